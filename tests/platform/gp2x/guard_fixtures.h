// Sound files whose headers would hold the decoder or claim far more sound than they hold, and
// good files that come close: chunked ones written byte by byte, SDS ones patched.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>

#include <cstdint>
#include <functional>
#include <string>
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

struct ChunkFixture {
  std::string what;
  std::function<bool(const std::string& path)> write;
  int rate = 0;  // as SoundFixture's: 0 for a file refused before the decoder reads it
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
  rows.push_back({"WAV whose list fits the file and runs back", bytes(wav({LoopingList(), fmtData})), 0});
  rows.push_back({"WAV whose INFO chunk runs back", bytes(wav({LoopingList("INFO"), fmtData})), 0});
  rows.push_back({"WAV whose list follows a chunk of odd length", bytes(wav({oddChunk, LoopingList(), fmtData})), 0});
  rows.push_back({"RIFX whose list runs back",
                  bytes(ContainerBytes("RIFX", "WAVE", {LoopingList("LIST", true), fmtData}, true)), 0});
  {
    std::vector<std::vector<uint8_t>> chunks = Rf64Chunks(2000);
    chunks.push_back(LoopingList());
    rows.push_back({"RF64 whose list after its data runs back", bytes(ContainerBytes("RF64", "WAVE", chunks)), 0});
  }
  rows.push_back({"RF64 whose list follows a chunk of odd length",
                  bytes(ContainerBytes("RF64", "WAVE", {oddChunkUnpadded, LoopingList()})), 0});
  // Past 4 GB a chunk shorter than the file may have a negative length.
  rows.push_back({"5 GB sparse WAV whose JUNK chunk runs back", [=](const std::string& path) {
                    return WriteSparse(path, wav({fmtData, backOverItself}), off_t{5} << 30);
                  }, 0});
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
