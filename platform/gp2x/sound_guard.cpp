// Checks of a sound file's own chunk lengths and claimed length against its size.
#include "platform/gp2x/sound_guard.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace {

// A chunk's id and 32-bit length.
constexpr int64_t kChunkHeader = 8;
constexpr int64_t kLengthBytes = 4;
// The container's id, its length and its form ("WAVE", "AIFF"): the first chunk follows.
constexpr int64_t kFirstChunk = 12;
// libsndfile keeps at most 100 KiB of a header in hand and reads no chunk past that, so nothing
// beyond this many bytes of chunk headers and lists can reach its walks.
constexpr int64_t kMostHeaderBytes = int64_t{128} << 10;

constexpr uint32_t Tag(const char (&tag)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(tag[3]));
}

// The chunked containers whose header walks skip a chunk by its 32-bit length.
struct Container {
  uint32_t tag;
  bool bigEndian;
  bool padsOdd;  // an odd-length chunk is followed by a pad byte
  bool lists;    // its LIST and INFO chunks are walked sub-chunk by sub-chunk
  bool ds64;     // a ds64 chunk gives the data chunk's 64-bit length
};
constexpr Container kContainers[] = {
    {Tag("RIFF"), false, true, true, false},
    {Tag("RIFX"), true, true, true, false},
    {Tag("RF64"), false, false, true, true},
    {Tag("FORM"), true, true, false, false},
};

// The file's bytes through a window read by offset; bytes past the end read as zero, as the
// decoder's own header reads give them.
class FileBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}

  uint32_t Get32(int64_t at, bool bigEndian) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
      value |= static_cast<uint32_t>(Byte(at + i)) << shift;
    }
    return value;
  }
  uint64_t GetLe64(int64_t at) { return Get32(at, false) | static_cast<uint64_t>(Get32(at + 4, false)) << 32; }

 private:
  uint8_t Byte(int64_t at) {
    if (at < start_ || at >= start_ + filled_) {
      start_ = at;
      filled_ = std::max<ssize_t>(0, pread(fd_, window_, sizeof window_, static_cast<off_t>(at)));
    }
    return at - start_ < filled_ ? window_[at - start_] : 0;
  }

  int fd_;
  int64_t start_ = 0;
  int64_t filled_ = 0;
  uint8_t window_[4096];
};

// libsndfile skips a chunk or a LIST's sub-chunk by its 32-bit length taken as a signed count,
// and its LIST walk tests the length with a 32-bit sum that wraps: a length within 2^32 of the
// bytes already read passes as short and sends the walk back. Eight bytes or more back, to a
// point still in the file, it reads the same id and length again, for ever (a length of 7 or
// less back still moves on). `at` is where the length lies; an odd length is rounded up first.
bool RunsBack(uint32_t length, int64_t at) {
  const int64_t back = -static_cast<int64_t>(static_cast<int32_t>(length));
  return back >= kChunkHeader && back <= at + kLengthBytes + 1;
}

bool Refuse(int64_t at) {
  SDL_SetError("the length at byte %lld of the file's header runs back into it", static_cast<long long>(at));
  return false;
}

// Bytes one sample takes in the file at least, for encodings that store it whole; 0 for the
// compressed ones and for FLAC, whose sample type names what it decodes to.
uint64_t StoredSampleBytes(int format) {
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) return 0;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_DPCM_8:
      return 1;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_DPCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

// Answers a fault of libsndfile's RIFF LIST walk (a 115-byte WAV held it for good) and of its
// top-level chunk walks in files past 4 GB, where a length shorter than the file can be negative.
bool CheckSoundChunks(int fd, int64_t size) {
  FileBytes bytes(fd);
  const uint32_t tag = bytes.Get32(0, true);
  const Container* container =
      std::find_if(std::begin(kContainers), std::end(kContainers), [tag](const Container& c) { return c.tag == tag; });
  if (container == std::end(kContainers)) return true;
  const bool big = container->bigEndian;
  uint64_t ds64Data = 0;  // without one the walk goes on through the data: more than the decoder reads
  int64_t examined = 0;
  for (int64_t at = kFirstChunk; at + kChunkHeader <= size && examined < kMostHeaderBytes;) {
    const uint32_t id = bytes.Get32(at, true), length = bytes.Get32(at + kLengthBytes, big);
    examined += kChunkHeader;
    // A length past the file's end stops the top-level walks after their jump.
    if (length < static_cast<uint64_t>(size) && RunsBack(length, at + kLengthBytes)) return Refuse(at + kLengthBytes);
    const int64_t body = at + kChunkHeader;
    if (container->lists && (id == Tag("LIST") || id == Tag("INFO"))) {
      // Any even offset of the list may be read as a sub-chunk's length, whatever the walk took
      // for ids before it: every one is checked.
      const int64_t end = std::min({body + static_cast<int64_t>(length), size, body + kMostHeaderBytes - examined});
      for (int64_t field = body; field < end; field += 2)
        if (RunsBack(bytes.Get32(field, big), field)) return Refuse(field);
      examined += end - body;
    }
    if (container->ds64 && id == Tag("ds64")) ds64Data = bytes.GetLe64(body + 8);  // after the RIFF size
    const uint64_t skip = container->ds64 && id == Tag("data") ? ds64Data : length;
    const uint64_t next = kChunkHeader + skip + (container->padsOdd ? skip & 1 : 0);
    if (next > static_cast<uint64_t>(size - at)) break;
    at += static_cast<int64_t>(next);
  }
  return true;
}

sf_count_t FramesTheBytesHold(const SF_INFO& info, int64_t fileBytes) {
  const uint64_t frameBytes = static_cast<uint64_t>(info.channels) * StoredSampleBytes(info.format);
  if (frameBytes == 0) return info.frames;
  return std::min<sf_count_t>(info.frames, fileBytes / static_cast<int64_t>(frameBytes));
}
