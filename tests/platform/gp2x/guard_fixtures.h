// Sound files whose headers would hold the decoder or claim far more sound than they hold, and
// good files that come close: chunked ones written byte by byte, SDS ones patched; and lists that
// would hold libsndfile's walk hidden behind each chunk kind it reads.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/platform/gp2x/sound_writer.h"

namespace test_audio {

inline void PutOrdered32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (bigEndian ? 8 * (3 - i) : 8 * i)));
}

// One chunk: its id, its length (the body's, unless given) and its body, padded to an even
// length when `pad`.
inline std::vector<uint8_t> ChunkBytes(const char* id, const std::vector<uint8_t>& body, bool bigEndian = false,
                                       bool pad = true, int64_t length = -1) {
  std::vector<uint8_t> out;
  PutTag(out, id);
  PutOrdered32(out, length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(body.size()), bigEndian);
  out.insert(out.end(), body.begin(), body.end());
  if (pad && body.size() % 2) out.push_back(0);
  return out;
}

// A container ("RIFF", "RIFX", "RF64", "FORM") of `form` holding `chunks`.
inline std::vector<uint8_t> ContainerBytes(const char* tag, const char* form, const std::vector<std::vector<uint8_t>>& chunks,
                                           bool bigEndian = false) {
  std::vector<uint8_t> body;
  PutTag(body, form);
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> out;
  PutTag(out, tag);
  PutOrdered32(out, std::string(tag) == "RF64" ? 0xFFFFFFFFu : static_cast<uint32_t>(body.size()), bigEndian);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The fmt and data chunks of 500 frames of 16-bit stereo at 44100 Hz.
inline std::vector<uint8_t> GoodWavChunks() {
  WavFormat f;
  f.frames = 500;
  return WavChunks(f);
}

// A list whose one sub-chunk's length, -9 rounded up to -8, takes the walk back to that
// sub-chunk's id.
inline std::vector<uint8_t> LoopingList(const char* id = "LIST", bool bigEndian = false) {
  std::vector<uint8_t> body;
  if (std::string(id) == "LIST") PutTag(body, "INFO");
  PutTag(body, "abcd");
  PutOrdered32(body, 0xFFFFFFF7u, bigEndian);
  PutOrdered32(body, 0, bigEndian);
  return ChunkBytes(id, body, bigEndian);
}

// A ds64 chunk giving the data chunk's length.
inline std::vector<uint8_t> Ds64(uint64_t dataBytes) {
  std::vector<uint8_t> body;
  for (uint64_t v : {uint64_t{0}, dataBytes, uint64_t{0}}) {
    Put32(body, static_cast<uint32_t>(v));
    Put32(body, static_cast<uint32_t>(v >> 32));
  }
  Put32(body, 0);  // no table
  return ChunkBytes("ds64", body);
}

// The good chunks of an RF64: its data chunk's length left to the ds64 chunk.
inline std::vector<std::vector<uint8_t>> Rf64Chunks(uint64_t ds64Data) {
  std::vector<uint8_t> wav = GoodWavChunks();
  const size_t fmt = 8 + 16;
  std::vector<uint8_t> data(wav.begin() + fmt, wav.end());
  for (int i = 4; i < 8; ++i) data[i] = 0xFF;
  return {Ds64(ds64Data), std::vector<uint8_t>(wav.begin(), wav.begin() + fmt), data};
}

// The LIST walk's fault as it was found: 115 bytes, a list that claims 0x350007 bytes, and
// sub-chunks of 0xFF bytes with one length of -8 among them.
inline std::vector<uint8_t> FoundListFault() {
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, 107);
  PutTag(out, "WAVE");
  PutTag(out, "LIST");
  Put32(out, 0x350007);
  out.resize(115, 0xFF);
  out[20 + 36] = 0xF8;
  return out;
}

// A header of `bytes` made a sparse file of `size` bytes.
inline bool WriteSparse(const std::string& path, const std::vector<uint8_t>& bytes, off_t size) {
  return WriteBytes(path, bytes) && truncate(path.c_str(), size) == 0;
}

// An SDS of `frames` 16-bit mono samples at 22050 Hz whose header claims `claimed` (at most
// 2^21 - 1), cut to `keep` bytes when given. SDS takes 21 header bytes and 127 for every 40
// samples.
inline bool WriteSdsClaiming(const std::string& path, int frames, uint32_t claimed, off_t keep = -1) {
  SNDFILE* file = OpenSoundWriter(path, SF_FORMAT_SDS | SF_FORMAT_PCM_16, 22050, 1);
  if (file == nullptr) return false;
  std::vector<short> samples(static_cast<size_t>(frames), 1000);
  const bool written = sf_writef_short(file, samples.data(), frames) == frames;
  if (sf_close(file) != 0 || !written) return false;
  FILE* out = std::fopen(path.c_str(), "r+b");
  if (out == nullptr) return false;
  // The length in samples, 7 bits a byte, low first, after the sample number, width and period.
  const uint8_t length[3] = {static_cast<uint8_t>(claimed & 0x7F), static_cast<uint8_t>(claimed >> 7 & 0x7F),
                             static_cast<uint8_t>(claimed >> 14 & 0x7F)};
  const bool patched = std::fseek(out, 10, SEEK_SET) == 0 && std::fwrite(length, 1, 3, out) == 3;
  return std::fclose(out) == 0 && patched && (keep < 0 || truncate(path.c_str(), keep) == 0);
}

// GoodWavChunks in RIFX's order: every field and sample big-endian.
inline std::vector<uint8_t> RifxWavChunks() {
  std::vector<uint8_t> c = GoodWavChunks();
  // The fmt length, its fields (tag, channels, rate, bytes a second, block, bits), the data length.
  const std::pair<size_t, size_t> fields[] = {{4, 4}, {8, 2}, {10, 2}, {12, 4}, {16, 4}, {20, 2}, {22, 2}, {28, 4}};
  for (const auto& f : fields) std::reverse(c.begin() + static_cast<long>(f.first), c.begin() + static_cast<long>(f.first + f.second));
  for (size_t i = 32; i + 1 < c.size(); i += 2) std::swap(c[i], c[i + 1]);
  return c;
}

// The same sound (500 frames of 16-bit stereo at 44100 Hz) in the chunks of one container kind:
// the chunk before its format chunk (AIFF-C's FVER, RF64's ds64), its format chunk and its data.
struct ChunkedSound {
  const char* tag;
  const char* form;
  bool bigEndian;
  bool pads;  // odd-length chunks padded to even (all but RF64)
  std::vector<uint8_t> lead, format, data;

  // The file: `before` the format chunk, `between` it and the data, `after` the data.
  std::vector<uint8_t> With(const std::vector<std::vector<uint8_t>>& between,
                            const std::vector<std::vector<uint8_t>>& before = {},
                            const std::vector<std::vector<uint8_t>>& after = {}) const {
    std::vector<std::vector<uint8_t>> chunks = before;
    if (!lead.empty()) chunks.push_back(lead);
    chunks.push_back(format);
    chunks.insert(chunks.end(), between.begin(), between.end());
    chunks.push_back(data);
    chunks.insert(chunks.end(), after.begin(), after.end());
    return ContainerBytes(tag, form, chunks, bigEndian);
  }
  std::vector<uint8_t> Plain() const { return With({}); }
  std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, int64_t length = -1) const {
    return ChunkBytes(id, body, bigEndian, pads, length);
  }
};

inline ChunkedSound WaveSound(const std::string& tag) {
  if (tag == "RF64") {
    const std::vector<std::vector<uint8_t>> c = Rf64Chunks(2000);
    return {"RF64", "WAVE", false, false, c[0], c[1], c[2]};
  }
  const bool rifx = tag == "RIFX";
  const std::vector<uint8_t> c = rifx ? RifxWavChunks() : GoodWavChunks();
  const size_t fmt = 8 + 16;
  return {rifx ? "RIFX" : "RIFF", "WAVE", rifx, true, {}, std::vector<uint8_t>(c.begin(), c.begin() + fmt),
          std::vector<uint8_t>(c.begin() + fmt, c.end())};
}

// The WAV's samples big-endian in an SSND chunk; AIFF-C's COMM names no compression.
inline std::vector<uint8_t> CommBytes(bool aifc, uint16_t channels = 2) {
  std::vector<uint8_t> comm;
  for (uint8_t b : {0, 2, 0, 0, 1, 0xF4, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) comm.push_back(b);
  comm[1] = static_cast<uint8_t>(channels);
  if (aifc) {
    PutTag(comm, "NONE");
    comm.push_back(0);  // an empty name, padded to even
    comm.push_back(0);
  }
  return ChunkBytes("COMM", comm, true);
}
inline ChunkedSound AiffSound(bool aifc) {
  const std::vector<uint8_t> rifx = RifxWavChunks();
  std::vector<uint8_t> ssnd(8, 0);  // no offset, no block size
  ssnd.insert(ssnd.end(), rifx.begin() + 32, rifx.end());
  return {"FORM", aifc ? "AIFC" : "AIFF", true, true,
          aifc ? ChunkBytes("FVER", {0xA2, 0x80, 0x51, 0x40}, true) : std::vector<uint8_t>(), CommBytes(aifc),
          ChunkBytes("SSND", ssnd, true)};
}

// 8-bit (8SVX) or 16-bit (16SV) mono at 44100 Hz: the WAV's left channel.
inline ChunkedSound SvxSound(bool sixteen) {
  std::vector<uint8_t> vhdr;
  PutOrdered32(vhdr, 500, true);  // one-shot samples
  PutOrdered32(vhdr, 0, true);    // repeat samples
  PutOrdered32(vhdr, 0, true);    // samples per cycle
  for (uint8_t b : {0xAC, 0x44, 1, 0}) vhdr.push_back(b);  // 44100 Hz, one octave, no compression
  PutOrdered32(vhdr, 0x10000, true);
  const std::vector<uint8_t> rifx = RifxWavChunks();
  std::vector<uint8_t> body;
  for (size_t i = 32; i + 3 < rifx.size(); i += 4) body.insert(body.end(), rifx.begin() + static_cast<long>(i), rifx.begin() + static_cast<long>(i) + (sixteen ? 2 : 1));
  return {"FORM", sixteen ? "16SV" : "8SVX", true, true, {}, ChunkBytes("VHDR", vhdr, true), ChunkBytes("BODY", body, true)};
}

// A chunked file that hides a list whose sub-chunk runs back: it loads as `twin` does (the same
// file without the list and what hides it), or, with no twin, is refused saying `says`.
struct HiddenListFixture {
  std::string what;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> twin;
  std::string says;
};

inline std::vector<HiddenListFixture> HiddenListFixtures() {
  std::vector<HiddenListFixture> rows;
  const auto filled = [](size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x10 + i);
    return b;
  };
  const auto counting = [](size_t n, size_t at, uint32_t count, bool bigEndian) {  // zeros but a count at `at`
    std::vector<uint8_t> b(n - 4, 0);
    PutOrdered32(b, count, bigEndian);
    std::rotate(b.begin() + static_cast<long>(at), b.end() - 4, b.end());
    return b;
  };
  for (const std::string tag : {"RIFF", "RIFX", "RF64"}) {
    const ChunkedSound s = WaveSound(tag);
    const bool rifx = s.bigEndian, rf64 = tag == "RF64";
    const std::string kind = tag + " ";
    const std::vector<uint8_t> list = LoopingList("LIST", rifx);
    const auto hidden = [&](const std::string& what, const std::vector<uint8_t>& chunk) {
      rows.push_back({kind + "list behind " + what, s.With({chunk, list}), s.Plain(), ""});
    };
    // libsndfile reads a fact chunk's count whatever its length.
    for (size_t n = 0; n <= 4; ++n) hidden("a fact chunk of " + std::to_string(n) + " bytes", s.Chunk("fact", filled(n)));
    {
      WavFormat mono;
      mono.channels = 1;
      mono.rate = 22050;
      std::vector<uint8_t> fmt = WavChunks(mono);
      fmt.resize(8 + 16);
      if (rifx) fmt = ChunkBytes("fmt ", {0, 1, 0, 1, 0, 0, 0x56, 0x22, 0, 0, 0xAC, 0x44, 0, 2, 0, 16}, true);
      hidden("a second format chunk, of another sound", fmt);
    }
    if (!rf64) hidden("a ds64 chunk of no data", s.Chunk("ds64", std::vector<uint8_t>(28, 0)));
    hidden("an smpl chunk of 20 bytes", s.Chunk("smpl", filled(20)));
    hidden("an smpl chunk claiming 1000 loops", s.Chunk("smpl", counting(36, 28, 1000, rifx)));
    hidden("a cue chunk claiming 1000 points", s.Chunk("cue ", counting(4, 0, 1000, rifx)));
    hidden("an inst chunk of 3 bytes", s.Chunk("inst", filled(3)));
    hidden("a PEAK chunk of 4 bytes", s.Chunk("PEAK", filled(4)));
    hidden("a bext chunk of 10 bytes", s.Chunk("bext", filled(10)));
    hidden("an acid chunk of 8 bytes", s.Chunk("acid", filled(8)));
    hidden("a cart chunk of 8 bytes", s.Chunk("cart", filled(8)));
    hidden("an iXML chunk of 3 bytes", s.Chunk("iXML", filled(3)));
    hidden("a DISP chunk of 1 byte", s.Chunk("DISP", filled(1)));
    hidden("a levl chunk of 2 bytes", s.Chunk("levl", filled(2)));
    hidden("an id3 chunk of 5 bytes", s.Chunk("id3 ", filled(5)));
    hidden("a JUNK chunk of 1 byte", s.Chunk("JUNK", filled(1)));
    {
      std::vector<uint8_t> adtl;
      PutTag(adtl, "adtl");
      const std::vector<uint8_t> label = s.Chunk("labl", filled(4), 100);
      adtl.insert(adtl.end(), label.begin(), label.end());
      hidden("an adtl list whose label runs past it", s.Chunk("LIST", adtl));
    }
    rows.push_back({kind + "list before the format chunk", s.With({}, {list}), s.Plain(), ""});
    rows.push_back({kind + "list after the data", s.With({}, {}, {list}), s.Plain(), ""});
    if (rf64) {
      // Too short to give the data's length: the data chunk's own gives it.
      std::vector<uint8_t> data = s.data;
      data[4] = 0xD0;  // 2000
      data[5] = 0x07;
      data[6] = data[7] = 0;
      rows.push_back({kind + "ds64 chunk of 16 bytes", ContainerBytes("RF64", "WAVE", {Ds64(0), s.format, data}, false),
                      s.Plain(), ""});
      rows.back().bytes[12 + 4] = 16;
      rows.back().bytes.erase(rows.back().bytes.begin() + 12 + 8 + 16, rows.back().bytes.begin() + 12 + 8 + 28);
      continue;
    }
    {
      std::vector<uint8_t> data = s.data;
      for (int i = 4; i < 8; ++i) data[static_cast<size_t>(i)] = i == (rifx ? 4 : 7) ? 0x7F : 0xF0;  // 0x7FFFFFF0
      rows.push_back({kind + "data claiming 2 GB", ContainerBytes(s.tag, s.form, {s.format, data}, rifx), s.Plain(), ""});
    }
    // Refused, at once.
    const auto refused = [&](const std::string& what, const std::vector<uint8_t>& bytes, const std::string& says) {
      rows.push_back({kind + what, bytes, {}, says});
    };
    refused("data of 1 byte before a list", ContainerBytes(s.tag, s.form, {s.format, s.Chunk("data", {0x12}), list}, rifx),
            "the file holds no sound");
    {
      std::vector<uint8_t> fmt = s.format;
      fmt[rifx ? 7 : 4] = 14;
      fmt.erase(fmt.end() - 2, fmt.end());
      refused("format chunk of 14 bytes before a list", ContainerBytes(s.tag, s.form, {fmt, list, s.data}, rifx),
              "the format chunk holds 14 bytes, fewer than the 16 its encoding needs");
    }
    const auto retagged = [&](uint16_t tag) {
      std::vector<uint8_t> fmt = s.format;
      fmt[rifx ? 8 : 9] = static_cast<uint8_t>(tag >> 8);
      fmt[rifx ? 9 : 8] = static_cast<uint8_t>(tag);
      return fmt;
    };
    refused("IMA ADPCM format chunk of 16 bytes before a list", ContainerBytes(s.tag, s.form, {retagged(0x11), list, s.data}, rifx),
            "the format chunk holds 16 bytes, fewer than the 20 its encoding needs");
    refused("MPEG format chunk of 16 bytes before a list", ContainerBytes(s.tag, s.form, {retagged(0x55), list, s.data}, rifx),
            "the format chunk holds 16 bytes, fewer than the 30 its encoding needs");
    refused("extensible format chunk of 16 bytes before a list", ContainerBytes(s.tag, s.form, {retagged(0xFFFE), list, s.data}, rifx),
            "the format chunk holds 16 bytes, fewer than the 40 its encoding needs");
    {
      std::vector<uint8_t> body(s.format.begin() + 8, s.format.end());
      body[rifx ? 0 : 1] = 0;
      body[rifx ? 1 : 0] = 2;  // MS ADPCM
      for (uint8_t b : {0, 0, 0xF4, 0x07}) body.push_back(b);  // no extra size, 2036 samples a block
      body.push_back(rifx ? 0 : 7);  // 7 coefficient pairs, for 28 bytes that are not there
      body.push_back(rifx ? 7 : 0);
      body.resize(body.size() + 8, 0);
      refused("MS ADPCM format chunk of 30 bytes claiming 7 coefficients",
              ContainerBytes(s.tag, s.form, {s.Chunk("fmt ", body), list, s.data}, rifx),
              "the format chunk holds 30 bytes, fewer than the 50 its encoding needs");
    }
    refused("format tag 0x1234", ContainerBytes(s.tag, s.form, {retagged(0x1234), list, s.data}, rifx),
            "the file's encoding (format tag 0x1234) is not one the decoder reads");
    refused("data before its format chunk", ContainerBytes(s.tag, s.form, {s.data, list, s.format}, rifx),
            "the file holds no format chunk before its sample data");
    refused("list and no data", ContainerBytes(s.tag, s.form, {s.format, list}, rifx), "the file holds no sample data");
    {
      // The walk gives up after 1024 chunks: reading a file of empty chunks costs a read a chunk.
      std::vector<std::vector<uint8_t>> chunks(2000, s.Chunk("JUNK", {}));
      chunks.insert(chunks.end(), {s.format, s.data});
      refused("format chunk after 2000 empty chunks", ContainerBytes(s.tag, s.form, chunks, rifx),
              "the file holds no format chunk before its sample data");
    }
    refused("format chunk of no bytes before a list", ContainerBytes(s.tag, s.form, {s.Chunk("fmt ", {}), list, s.data}, rifx),
            "the format chunk holds 0 bytes, fewer than the 16 its encoding needs");
    {
      std::vector<uint8_t> fmt = retagged(0x0002);
      refused("MS ADPCM format chunk of 16 bytes before a list", ContainerBytes(s.tag, s.form, {fmt, list, s.data}, rifx),
              "the format chunk holds 16 bytes, fewer than the 22 its encoding needs");
      std::vector<uint8_t> body(fmt.begin() + 8, fmt.end());
      body.resize(5000, 0);
      refused("format chunk of 5000 bytes before a list", ContainerBytes(s.tag, s.form, {s.Chunk("fmt ", body), list, s.data}, rifx),
              "the format chunk holds 5000 bytes, more than the 4096 the decoder takes");
      fmt = s.Chunk("fmt ", std::vector<uint8_t>(body.begin(), body.begin() + 16), 20);
      refused("format chunk running past the end", ContainerBytes(s.tag, s.form, {fmt}, rifx),
              "the format chunk runs past the end of the file");
    }
  }
  for (bool aifc : {false, true}) {
    const ChunkedSound s = AiffSound(aifc);
    const std::string kind = aifc ? "AIFF-C " : "AIFF ";
    const std::vector<uint8_t> list = LoopingList("LIST", true);
    const auto hidden = [&](const std::string& what, const std::vector<uint8_t>& chunk) {
      rows.push_back({kind + "list behind " + what, s.With({chunk, list}), s.Plain(), ""});
    };
    hidden("a MARK chunk of 1 byte", s.Chunk("MARK", filled(1)));
    hidden("an INST chunk of 3 bytes", s.Chunk("INST", filled(3)));
    hidden("a COMT chunk claiming 1000 comments", s.Chunk("COMT", {0x03, 0xE8}));
    hidden("an APPL chunk of 2 bytes", s.Chunk("APPL", filled(2)));
    hidden("a CHAN chunk of 4 bytes", s.Chunk("CHAN", filled(4)));
    hidden("a PEAK chunk of 4 bytes", s.Chunk("PEAK", filled(4)));
    hidden("a second COMM chunk, of another sound", CommBytes(aifc, 1));
    if (aifc) hidden("an FVER chunk of 2 bytes", s.Chunk("FVER", filled(2)));
    if (!aifc) hidden("an FVER chunk of 28 bytes", s.Chunk("FVER", std::vector<uint8_t>(28, 0)));
    rows.push_back({kind + "two sound data chunks, a list and the COMM chunk between",
                    ContainerBytes(s.tag, s.form, {s.data, list, s.format, s.Chunk("SSND", filled(12))}, true), s.Plain(), ""});
    rows.push_back({kind + "sound data before its COMM chunk, a list between",
                    ContainerBytes(s.tag, s.form, {s.lead, s.data, list, s.format}, true), s.Plain(), ""});
    std::vector<uint8_t> comm = s.format;
    comm[7] = 16;
    comm.erase(comm.begin() + 8 + 16, comm.end());
    rows.push_back({kind + "COMM chunk of 16 bytes before a list",
                    ContainerBytes(s.tag, s.form, {s.lead, comm, list, s.data}, true), {},
                    "the COMM chunk holds 16 bytes, fewer than the 18 its encoding needs"});
    // Sound data chunks that hold no samples (libsndfile refuses one of no bytes saying only that
    // something went wrong).
    const std::vector<uint8_t> lead(8, 0);  // the offset and the block size
    const std::pair<const char*, std::vector<uint8_t>> empty[] = {
        {"of no bytes", s.Chunk("SSND", {})},
        {"of its offset and block size alone", s.Chunk("SSND", lead)},
        {"claiming 2000 bytes of samples, the file ending before them", s.Chunk("SSND", lead, 2008)}};
    for (const auto& [what, ssnd] : empty)
      rows.push_back({kind + "list and a sound data chunk " + what,
                      ContainerBytes(s.tag, s.form, {s.lead, s.format, list, ssnd}, true), {}, "the file holds no sample data"});
  }
  for (bool sixteen : {false, true}) {
    const ChunkedSound s = SvxSound(sixteen);
    const std::string kind = sixteen ? "16SV " : "8SVX ";
    // libsndfile's walk goes back to these chunks' own ids for ever; the view's ends there.
    for (const char* id : {"NAME", "ANNO", "AUTH", "(c) "}) {
      const std::vector<uint8_t> back = s.Chunk(id, {}, 0xFFFFFFF8u);
      rows.push_back({kind + id + " chunk whose length runs back, after the data", s.With({}, {}, {back}), s.Plain(), ""});
      rows.push_back({kind + id + " chunk whose length runs back, before the data", s.With({back}), {},
                      "the file holds no sample data"});
    }
    // Left alone, a mono sound: read as 4 bytes, the fifth left out.
    rows.push_back({kind + "list behind a CHAN chunk of 5 bytes", s.With({s.Chunk("CHAN", {0, 0, 0, 2, 0x55}), LoopingList("LIST", true)}),
                    s.Plain(), ""});
    rows.push_back({kind + "list behind a CHAN chunk of 2 bytes", s.With({s.Chunk("CHAN", filled(2)), LoopingList("LIST", true)}),
                    s.Plain(), ""});
    {
      std::vector<uint8_t> vhdr(s.format.begin() + 8, s.format.end());
      vhdr.resize(24, 0);
      rows.push_back({kind + "VHDR chunk of 24 bytes", ContainerBytes(s.tag, s.form, {s.Chunk("VHDR", vhdr), s.data}, true),
                      s.Plain(), ""});
      vhdr.resize(18);
      rows.push_back({kind + "VHDR chunk of 18 bytes", ContainerBytes(s.tag, s.form, {s.Chunk("VHDR", vhdr), s.data}, true), {},
                      "the VHDR chunk holds 18 bytes, fewer than the 20 its encoding needs"});
    }
  }
  return rows;
}

struct ChunkFixture {
  std::string what;
  std::function<bool(const std::string& path)> write;
  int rate = 0;  // as SoundFixture's: 0 for a file refused at once
};

inline std::vector<ChunkFixture> ChunkFixtures() {
  const auto bytes = [](std::vector<uint8_t> b) {
    return [b = std::move(b)](const std::string& path) { return WriteBytes(path, b); };
  };
  const std::vector<uint8_t> fmtData = GoodWavChunks();
  const std::vector<uint8_t> oddChunk = ChunkBytes("abcd", {1, 2, 3}, false, true);
  const std::vector<uint8_t> oddChunkUnpadded = ChunkBytes("abcd", {1, 2, 3}, false, false);
  const std::vector<uint8_t> backOverItself = ChunkBytes("JUNK", {}, false, true, 0xFFFFFFF8u);
  std::vector<uint8_t> manyEmpty;
  for (int i = 0; i < 20000; ++i) {
    const std::vector<uint8_t> empty = ChunkBytes("JUNK", {});
    manyEmpty.insert(manyEmpty.end(), empty.begin(), empty.end());
  }
  std::vector<uint8_t> aiffComm = ChunkBytes("COMM", {0, 2, 0, 0, 1, 0xF4, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, true);
  const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const auto info = [&](const std::vector<uint8_t>& comment) {
    std::vector<uint8_t> body;
    PutTag(body, "INFO");
    const std::vector<uint8_t> c = ChunkBytes("ICMT", comment);
    body.insert(body.end(), c.begin(), c.end());
    return ChunkBytes("LIST", body);
  };
  const auto wav = [&](std::vector<std::vector<uint8_t>> chunks) { return ContainerBytes("RIFF", "WAVE", chunks); };

  std::vector<ChunkFixture> rows;
  rows.push_back({"WAV of 115 bytes whose list walk runs back", bytes(FoundListFault()), 0});
  // The decoder sees none of these lists: the files play.
  rows.push_back({"WAV whose list fits the file and runs back", bytes(wav({LoopingList(), fmtData})), 44100});
  rows.push_back({"WAV whose INFO chunk runs back", bytes(wav({LoopingList("INFO"), fmtData})), 44100});
  rows.push_back({"WAV whose list follows a chunk of odd length", bytes(wav({oddChunk, LoopingList(), fmtData})), 44100});
  rows.push_back({"RIFX whose list runs back", bytes(ContainerBytes("RIFX", "WAVE", {LoopingList("LIST", true), RifxWavChunks()}, true)),
                  44100});
  {
    std::vector<std::vector<uint8_t>> chunks = Rf64Chunks(2000);
    chunks.push_back(LoopingList());
    rows.push_back({"RF64 whose list after its data runs back", bytes(ContainerBytes("RF64", "WAVE", chunks)), 44100});
  }
  rows.push_back({"RF64 whose list follows a chunk of odd length",
                  bytes(ContainerBytes("RF64", "WAVE", {oddChunkUnpadded, LoopingList()})), 0});
  // Past 4 GB a chunk shorter than the file may have a negative length.
  rows.push_back({"5 GB sparse WAV whose JUNK chunk runs back", [=](const std::string& path) {
                    return WriteSparse(path, wav({fmtData, backOverItself}), off_t{5} << 30);
                  }, 44100});
  rows.push_back({"5 GB sparse AIFF whose FVER chunk runs back", [=](const std::string& path) {
                    return WriteSparse(path, ContainerBytes("FORM", "AIFF", {aiffComm, ChunkBytes("FVER", {}, true, true, 0xFFFFFFF8u)}, true),
                                       off_t{5} << 30);
                  }, 0});

  // Close to those, and good.
  rows.push_back({"WAV whose comment holds 0xFF bytes", bytes(wav({fmtData, info(std::vector<uint8_t>(8, 0xFF))})), 44100});
  rows.push_back({"WAV whose comment is UTF-8", bytes(wav({fmtData, info(text("Ça a été ôté, même là"))})), 44100});
  rows.push_back({"WAV ending in a chunk whose length runs back", bytes(wav({fmtData, backOverItself})), 44100});
  rows.push_back({"WAV whose looping list lies past the header the decoder keeps",
                  bytes(wav({fmtData, manyEmpty, LoopingList()})), 44100});
  {
    // The list's fields past what the decoder keeps of a header are never read.
    std::vector<uint8_t> far(int64_t{130} << 10);
    Put32(far, 0xFFFFFFF8u);
    rows.push_back({"WAV whose list runs back only past the header the decoder keeps",
                    bytes(wav({fmtData, ChunkBytes("LIST", far)})), 44100});
  }
  rows.push_back({"RF64", bytes(ContainerBytes("RF64", "WAVE", Rf64Chunks(2000))), 44100});
  rows.push_back({"RF64 whose ds64 claims more data than any file",
                  bytes(ContainerBytes("RF64", "WAVE", Rf64Chunks((uint64_t{1} << 63) - 9))), 44100});
  rows.push_back({"AIFF with a list of lengths that run back",
                  bytes(ContainerBytes("FORM", "AIFF", {aiffComm, LoopingList("LIST", true),
                                                         ChunkBytes("SSND", std::vector<uint8_t>(8 + 2000), true)}, true)),
                  44100});
  return rows;
}

}  // namespace test_audio
