// The view of a chunked sound file that libsndfile reads: a built header, then the file's samples.
#include "platform/gp2x/sound_view.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/gp2x/sound_error.h"

namespace {

// A chunk's id and 32-bit length.
constexpr int64_t kChunkHeader = 8;
// The container's id, its length and its form ("WAVE", "AIFF"): the first chunk follows.
constexpr int64_t kFirstChunk = 12;
// Chunks walked at most: a file whose chunks are empty would otherwise cost a read per 8 bytes.
constexpr int kMostChunks = 1024;
// The longest header chunk passed on; every encoding's format needs far less.
constexpr uint32_t kMostHeaderChunk = 4096;
// An RF64 ds64 chunk: the RIFF, data and sample counts (64 bits each) and an empty table.
constexpr uint32_t kDs64Bytes = 28;
constexpr uint32_t kNoLength = 0xFFFFFFFF;
// An AIFF sound data chunk's offset and block size, before its samples.
constexpr int64_t kSsndLead = 8;

constexpr uint32_t Tag(const char (&tag)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(tag[3]));
}

// The header chunks a view may hold, in the order it holds them.
enum Slot { kLead, kFormat, kFact, kChan, kSlots };
// A chunk kind the view keeps, the first of its kind, where its length holds the bytes the
// decoder reads of it (0 for the format chunk of WAVE: they depend on its encoding). Of a
// trimmed kind the decoder reads that many bytes whatever its length says, and goes on from
// there: the view holds those bytes alone.
struct Kept {
  uint32_t id;
  Slot slot;
  uint32_t reads;
  bool trimmed;
  const char* name;  // in refusals
};
constexpr Kept kWaveKept[] = {{Tag("fmt "), kFormat, 0, false, "format"}, {Tag("fact"), kFact, 4, false, "fact"}};
constexpr Kept kRf64Kept[] = {{Tag("ds64"), kLead, kDs64Bytes, false, "ds64"},
                              {Tag("fmt "), kFormat, 0, false, "format"},
                              {Tag("fact"), kFact, 4, false, "fact"}};
// libsndfile reads 18 bytes of COMM (AIFF-C's compression and name only where they are there)
// and CHAN's layout only where its 12 bytes are; FVER it skips.
constexpr Kept kAiffKept[] = {{Tag("FVER"), kLead, 0, false, "FVER"},
                              {Tag("COMM"), kFormat, 18, false, "COMM"},
                              {Tag("CHAN"), kChan, 0, false, "CHAN"}};
// 8SVX and 16SV: the 20 bytes of VHDR and CHAN's 4 (stereo) are read as they are.
constexpr Kept kSvxKept[] = {{Tag("VHDR"), kFormat, 20, true, "VHDR"}, {Tag("CHAN"), kChan, 4, true, "CHAN"}};

struct Container {
  uint32_t tag, form;
  bool bigEndian;
  bool padsOdd;  // an odd-length chunk is followed by a pad byte (libsndfile reads RF64 without)
  bool rf64;     // its data's length is the ds64 chunk's, which the view writes anew
  bool aiff;     // its format chunk may follow the sound data
  const Kept* kept;
  size_t keptKinds;
  uint32_t dataId;
};
template <size_t N>
constexpr Container Chunked(const char (&tag)[5], const char (&form)[5], bool big, bool pads, bool rf64, bool aiff,
                            const Kept (&kept)[N], const char (&data)[5]) {
  return {Tag(tag), Tag(form), big, pads, rf64, aiff, kept, N, Tag(data)};
}
constexpr Container kContainers[] = {
    Chunked("RIFF", "WAVE", false, true, false, false, kWaveKept, "data"),
    Chunked("RIFX", "WAVE", true, true, false, false, kWaveKept, "data"),
    Chunked("RF64", "WAVE", false, false, true, false, kRf64Kept, "data"),
    Chunked("FORM", "AIFF", true, true, false, true, kAiffKept, "SSND"),
    Chunked("FORM", "AIFC", true, true, false, true, kAiffKept, "SSND"),
    Chunked("FORM", "8SVX", true, true, false, false, kSvxKept, "BODY"),
    Chunked("FORM", "16SV", true, true, false, false, kSvxKept, "BODY"),
};

uint16_t Get16(const uint8_t* p, bool bigEndian) {
  return static_cast<uint16_t>(bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}
uint32_t Get32(const uint8_t* p, bool bigEndian) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(p[i]) << (bigEndian ? 8 * (3 - i) : 8 * i);
  return value;
}
uint64_t GetLe64(const uint8_t* p) { return Get32(p, false) | static_cast<uint64_t>(Get32(p + 4, false)) << 32; }

void PutOrdered(std::vector<uint8_t>& out, uint64_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (bigEndian ? 8 * (bytes - 1 - i) : 8 * i)));
}

// `bytes` of the file at `at`, by offset; false when the file holds fewer.
bool ReadFile(int fd, int64_t at, void* to, size_t bytes) {
  auto* out = static_cast<uint8_t*>(to);
  for (size_t done = 0; done < bytes;) {
    const ssize_t got = pread(fd, out + done, bytes - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// WAVE format tags libsndfile decodes, with the bytes of the fmt chunk it reads for each.
struct Encoding {
  uint16_t tag;
  uint32_t reads;
};
constexpr uint16_t kMsAdpcm = 0x0002;
constexpr Encoding kEncodings[] = {
    {0x0001, 16},  // PCM
    {0x0003, 16},  // IEEE float
    {0x0006, 16},  // A-law
    {0x0007, 16},  // mu-law
    {0x0040, 16},  // G.721 ADPCM
    {0x0011, 20},  // IMA ADPCM: and the samples per block
    {0x0031, 20},  // GSM 6.10: and the samples per block
    {0x0055, 30},  // MPEG layer 3
    {0xFFFE, 40},  // extensible: the channel mask and the sub-format
};
// MS ADPCM: the samples per block, the count of coefficient pairs, then 4 bytes a pair.
constexpr uint32_t kMsAdpcmCount = 20, kMsAdpcmReads = 22, kMsAdpcmPair = 4;

// A chunk found by the walk and kept: where its body lies in the file and its length.
struct Chunk {
  int64_t at = -1;
  uint64_t length = 0;
  std::vector<uint8_t> body;  // read for the header chunks only
  bool found() const { return at >= 0; }
};

void RefuseChunk(const char* what, uint32_t length, uint32_t bound, bool shortOfIt) {
  SetSoundError("the %s chunk holds %u bytes, %s than the %u %s", what, length, shortOfIt ? "fewer" : "more", bound,
                shortOfIt ? "its encoding needs" : "the decoder takes");
}

// The bytes of the format chunk libsndfile reads for its encoding; 0, SDL's error text set, for an
// encoding it does not decode.
uint32_t FormatReads(const Chunk& fmt, bool bigEndian) {
  if (fmt.body.size() < 2) return 16;  // shorter than any: refused for its length
  const uint16_t tag = Get16(fmt.body.data(), bigEndian);
  if (tag == kMsAdpcm) {
    if (fmt.body.size() < kMsAdpcmReads) return kMsAdpcmReads;
    return kMsAdpcmReads + kMsAdpcmPair * Get16(fmt.body.data() + kMsAdpcmCount, bigEndian);
  }
  for (const Encoding& e : kEncodings)
    if (e.tag == tag) return e.reads;
  SetSoundError("the file's encoding (format tag 0x%04X) is not one the decoder reads", tag);
  return 0;
}

}  // namespace

SoundView::Made SoundView::Make(int fd, int64_t size, std::unique_ptr<SoundView>* view) {
  view->reset();
  uint8_t head[kFirstChunk] = {};  // a file shorter than this is of no container
  static_cast<void>(ReadFile(fd, 0, head, sizeof head));
  const uint32_t tag = Get32(head, true), form = Get32(head + 8, true);
  const Container* c = std::find_if(std::begin(kContainers), std::end(kContainers),
                                    [&](const Container& k) { return k.tag == tag && k.form == form; });
  if (c == std::end(kContainers)) return Made::kNotChunked;
  const bool big = c->bigEndian;

  Chunk kept[kSlots], data;
  for (int64_t at = kFirstChunk, walked = 0; walked < kMostChunks && at + kChunkHeader <= size; ++walked) {
    uint8_t chunk[kChunkHeader] = {};  // a file that shrank under the walk reads as empty chunks
    static_cast<void>(ReadFile(fd, at, chunk, sizeof chunk));
    const uint32_t id = Get32(chunk, true);
    const int64_t body = at + kChunkHeader;
    uint64_t length = Get32(chunk + 4, big);
    const Kept* kind = std::find_if(c->kept, c->kept + c->keptKinds, [id](const Kept& k) { return k.id == id; });
    if (id == c->dataId && !data.found()) {
      if (c->rf64 && kept[kLead].body.size() >= kDs64Bytes) length = GetLe64(kept[kLead].body.data() + 8);
      data.at = body;
      data.length = length;
      // WAVE keeps nothing after its data (libsndfile wants the format before it); AIFF may
      // give its COMM after.
      if (!c->aiff || kept[kFormat].found()) break;
    } else if (kind != c->kept + c->keptKinds && !kept[kind->slot].found()) {
      Chunk& k = kept[kind->slot];
      k.at = body;
      k.length = length;
      k.body.resize(std::min<uint64_t>(length, kMostHeaderChunk));
      if (!ReadFile(fd, body, k.body.data(), k.body.size())) k.body.clear();
    }
    const uint64_t next = static_cast<uint64_t>(kChunkHeader) + length + (c->padsOdd ? length & 1 : 0);
    if (next > static_cast<uint64_t>(size - at)) break;
    at += static_cast<int64_t>(next);
  }

  // A header chunk passes when the file holds it whole (at most kMostHeaderChunk bytes), or the
  // bytes read of a trimmed one, and its length holds what the decoder reads of it.
  const auto passes = [](const Chunk& k, const Kept& kind, uint32_t reads) {
    return k.found() && k.length >= reads && (kind.trimmed ? k.body.size() >= reads : k.body.size() == k.length);
  };
  const Kept& formatKind = *std::find_if(c->kept, c->kept + c->keptKinds, [](const Kept& k) { return k.slot == kFormat; });
  const Chunk& format = kept[kFormat];
  if (!format.found()) {
    SetSoundError("%s", c->aiff ? "the file holds no format chunk" : "the file holds no format chunk before its sample data");
    return Made::kRefused;
  }
  const uint32_t formatReads = formatKind.reads != 0 ? formatKind.reads : FormatReads(format, big);
  if (formatReads == 0) return Made::kRefused;
  if (!passes(format, formatKind, formatReads)) {
    const auto length = static_cast<uint32_t>(format.length);
    if (format.length < formatReads) {
      RefuseChunk(formatKind.name, length, formatReads, true);
    } else if (format.length > kMostHeaderChunk) {
      RefuseChunk(formatKind.name, length, kMostHeaderChunk, false);
    } else {
      SetSoundError("the %s chunk runs past the end of the file", formatKind.name);
    }
    return Made::kRefused;
  }
  const int64_t dataBytes =
      data.found() ? static_cast<int64_t>(std::min<uint64_t>(data.length, static_cast<uint64_t>(size - data.at))) : 0;
  // An SSND chunk's samples follow its offset and block size (libsndfile refuses one of no bytes
  // saying only that something went wrong).
  if (!data.found() || (c->aiff && dataBytes <= kSsndLead)) {
    SetSoundError("the file holds no sample data");
    return Made::kRefused;
  }

  std::vector<uint8_t> header;
  PutOrdered(header, tag, 4, true);
  PutOrdered(header, 0, 4, big);  // the view's length, set below
  PutOrdered(header, form, 4, true);
  if (c->rf64) {
    PutOrdered(header, Tag("ds64"), 4, true);
    PutOrdered(header, kDs64Bytes, 4, false);
    PutOrdered(header, 0, 8, false);  // the view's length, set below
    PutOrdered(header, static_cast<uint64_t>(dataBytes), 8, false);
    const Chunk& ds64 = kept[kLead];
    PutOrdered(header, ds64.body.size() >= kDs64Bytes ? GetLe64(ds64.body.data() + 16) : 0, 8, false);
    PutOrdered(header, 0, 4, false);  // no table
  }
  for (const Kept* k = c->kept; k != c->kept + c->keptKinds; ++k) {
    const Chunk& chunk = kept[k->slot];
    const uint32_t reads = k->slot == kFormat ? formatReads : k->reads;
    if ((k->slot == kLead && c->rf64) || !passes(chunk, *k, reads)) continue;
    const uint64_t length = k->trimmed ? reads : chunk.length;
    PutOrdered(header, k->id, 4, true);
    PutOrdered(header, length, 4, big);
    header.insert(header.end(), chunk.body.begin(), chunk.body.begin() + static_cast<long>(length));
    if (c->padsOdd && (length & 1) != 0) header.push_back(0);
  }
  PutOrdered(header, c->dataId, 4, true);
  PutOrdered(header, c->rf64 ? kNoLength : static_cast<uint64_t>(dataBytes), 4, big);

  const uint64_t total = header.size() + static_cast<uint64_t>(dataBytes);
  std::vector<uint8_t> length;
  // Past 4 GB its low 32 bits: libsndfile goes by the data chunk's length.
  PutOrdered(length, c->rf64 ? kNoLength : total - kChunkHeader, 4, big);
  std::copy(length.begin(), length.end(), header.begin() + 4);
  if (c->rf64) {
    length.clear();
    PutOrdered(length, total - kChunkHeader, 8, false);
    std::copy(length.begin(), length.end(), header.begin() + kFirstChunk + kChunkHeader);
  }
  view->reset(new SoundView(fd, std::move(header), data.at, dataBytes));
  return Made::kView;
}

SNDFILE* SoundView::Open(SF_INFO* info) {
  static SF_VIRTUAL_IO io = {Length, Seek, ReadNext, Write, Tell};
  at_ = 0;
  return sf_open_virtual(&io, SFM_READ, info, this);
}

int64_t SoundView::Read(int64_t at, void* to, int64_t bytes) const {
  auto* out = static_cast<uint8_t*>(to);
  const auto head = static_cast<int64_t>(header_.size());
  int64_t done = 0;
  if (at < head) {
    done = std::min(bytes, head - at);
    std::memcpy(out, header_.data() + at, static_cast<size_t>(done));
  }
  while (done < bytes && at + done < Size()) {
    const int64_t in = at + done - head;
    const ssize_t got = pread(fd_, out + done, static_cast<size_t>(std::min(bytes - done, dataBytes_ - in)),
                              static_cast<off_t>(dataAt_ + in));
    if (got <= 0) break;
    done += got;
  }
  return done;
}

sf_count_t SoundView::Length(void* view) { return static_cast<SoundView*>(view)->Size(); }

int64_t SoundView::SeekTo(int64_t offset, int whence) {
  const int64_t from = whence == SEEK_CUR ? at_ : whence == SEEK_END ? Size() : 0;
  int64_t to = 0;
  if (__builtin_add_overflow(from, offset, &to) || to < 0) return -1;
  at_ = to;
  return to;
}

sf_count_t SoundView::Seek(sf_count_t offset, int whence, void* view) {
  return static_cast<SoundView*>(view)->SeekTo(offset, whence);
}

sf_count_t SoundView::ReadNext(void* to, sf_count_t bytes, void* view) {
  auto* v = static_cast<SoundView*>(view);
  const int64_t got = v->Read(v->at_, to, bytes);
  v->at_ += got;
  return got;
}

sf_count_t SoundView::Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t SoundView::Tell(void* view) { return static_cast<SoundView*>(view)->at_; }
