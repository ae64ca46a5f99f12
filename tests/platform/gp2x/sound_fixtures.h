// Small sound files of every format the decoder reads, good and malformed, for the sample and
// music tests: written by libsndfile where it writes them, byte by byte where it would not.
#pragma once

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gp2x/sample_load.h"
#include "tests/platform/gp2x/guard_fixtures.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/platform/gp2x/sound_writer.h"

// The console's mixer rate, and the output the mixer opens there.
constexpr int kMixerRate = 44100;
constexpr SoundOutput kConsole{kMixerRate, 2, AUDIO_S16SYS};

namespace test_audio {

// The file decoded for `output`, as 16-bit samples of this machine's byte order; empty when refused.
inline std::vector<int16_t> Decoded(const std::string& path, SoundOutput output, SoundFileResult* result = nullptr,
                             size_t mostBytes = kMostSoundBytes) {
  SoundBytes bytes;
  const SoundFileResult got = DecodeSoundFile(path.c_str(), output, &bytes, mostBytes);
  if (result != nullptr) *result = got;
  const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
  return std::vector<int16_t>(samples, samples + bytes.size() / sizeof(int16_t));
}

constexpr int kFixtureFrames = 500;

// `frames` of a tone at `rate` on `channels` (a different pitch on each), in libsndfile's
// `format`; false when it does not write them.
inline bool WriteSound(const std::string& path, int format, int rate, int channels, int frames = kFixtureFrames) {
  SNDFILE* file = OpenSoundWriter(path, format, rate, channels);
  if (file == nullptr) return false;
  std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i / channels) * (1 + i % channels)));
  const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

// The same in a child process: libvorbisenc keeps a block for good on some layouts (six
// channels), which the test's own leak check must not count. Only while the test runs no other
// thread: a child forked while another thread holds an allocator lock would wait for ever.
inline bool WriteSoundApart(const std::string& path, int format, int rate, int channels, int frames = kFixtureFrames) {
  const pid_t child = fork();
  if (child == 0) _exit(WriteSound(path, format, rate, channels, frames) ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline void PutBe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  PutBe16(out, static_cast<uint16_t>(v >> 16));
  PutBe16(out, static_cast<uint16_t>(v));
}

// An AIFF of 16-bit silence; the rate as the 80-bit float AIFF keeps it (0: all zero bits).
inline std::vector<uint8_t> AiffBytes(uint16_t channels, uint32_t rate, uint32_t frames = kFixtureFrames) {
  std::vector<uint8_t> comm;
  PutBe16(comm, channels);
  PutBe32(comm, frames);
  PutBe16(comm, 16);
  int shift = 0;
  while (rate >> shift > 1) ++shift;
  PutBe16(comm, rate == 0 ? 0 : static_cast<uint16_t>(16383 + shift));
  PutBe32(comm, rate == 0 ? 0 : rate << (31 - shift));
  PutBe32(comm, 0);
  const uint32_t data = frames * channels * 2u;
  std::vector<uint8_t> out;
  PutTag(out, "FORM");
  PutBe32(out, 4 + 8 + 18 + 8 + 8 + data);
  PutTag(out, "AIFF");
  PutTag(out, "COMM");
  PutBe32(out, 18);
  out.insert(out.end(), comm.begin(), comm.end());
  PutTag(out, "SSND");
  PutBe32(out, 8 + data);
  out.resize(out.size() + 8 + data);
  return out;
}

// An 8SVX of 8-bit silence at `rate`.
inline std::vector<uint8_t> SvxBytes(uint16_t rate, uint32_t frames = kFixtureFrames) {
  std::vector<uint8_t> out;
  PutTag(out, "FORM");
  PutBe32(out, 4 + 8 + 20 + 8 + frames);
  PutTag(out, "8SVX");
  PutTag(out, "VHDR");
  PutBe32(out, 20);
  PutBe32(out, frames);  // one-shot samples
  PutBe32(out, 0);       // repeat samples
  PutBe32(out, 0);       // samples per cycle
  PutBe16(out, rate);
  out.push_back(1);  // octaves
  out.push_back(0);  // no compression
  PutBe32(out, 0x10000);
  PutTag(out, "BODY");
  PutBe32(out, frames);
  out.resize(out.size() + frames);
  return out;
}

// A VOC of one 16-bit PCM block (the kind that holds any rate and channel count) of silence.
inline std::vector<uint8_t> VocBytes(uint8_t channels, uint32_t rate, uint32_t frames = kFixtureFrames) {
  const char magic[] = "Creative Voice File\x1A";
  std::vector<uint8_t> out(magic, magic + 20);
  Put16(out, 26);      // header size
  Put16(out, 0x0114);  // version
  Put16(out, static_cast<uint16_t>(~0x0114 + 0x1234));
  const uint32_t data = frames * (channels > 0 ? channels : 1u) * 2u;
  out.push_back(9);
  const uint32_t length = 12 + data;
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  Put32(out, rate);
  out.push_back(16);
  out.push_back(channels);
  Put16(out, 4);  // 16-bit PCM
  Put32(out, 0);
  out.resize(out.size() + data);
  out.push_back(0);  // terminator
  return out;
}

inline WavFormat Wav(uint16_t channels, uint32_t rate) {
  WavFormat f;
  f.channels = channels;
  f.rate = rate;
  f.frames = kFixtureFrames;
  return f;
}

// A WAV whose header claims `frames` of 16-bit stereo at 44100 Hz, the data a hole in the file.
inline bool WriteSparseWav(const std::string& path, uint32_t frames) {
  WavFormat f = Wav(2, 44100);
  f.frames = 0;
  std::vector<uint8_t> bytes = RiffWave(WavChunks(f));
  const uint32_t data = frames * 4;
  const uint32_t riff = static_cast<uint32_t>(bytes.size()) - 8 + data;
  for (int i = 0; i < 4; ++i) {
    bytes[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(data >> (8 * i));
  }
  return WriteBytes(path, bytes) && truncate(path.c_str(), static_cast<off_t>(bytes.size() + data)) == 0;
}

// A FLAC of `frames` of 16-bit stereo at 44100 Hz whose header gives `total` as its length (0:
// unknown).
inline bool WriteFlacClaiming(const std::string& path, uint64_t total, int frames = kFixtureFrames) {
  if (!WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, frames)) return false;
  FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) return false;
  // STREAMINFO after "fLaC" and its block header: 36 bits of length from its 22nd byte's low half.
  uint8_t bytes[5];
  bool ok = std::fseek(file, 8 + 13, SEEK_SET) == 0 && std::fread(bytes, 1, 5, file) == 5;
  bytes[0] = static_cast<uint8_t>((bytes[0] & 0xF0) | ((total >> 32) & 0x0F));
  for (int i = 1; i < 5; ++i) bytes[i] = static_cast<uint8_t>(total >> (8 * (4 - i)));
  ok = ok && std::fseek(file, 8 + 13, SEEK_SET) == 0 && std::fwrite(bytes, 1, 5, file) == 5;
  return std::fclose(file) == 0 && ok;
}

// A FLAC of 16-bit stereo at 44100 Hz of no frames and of unknown length: its STREAMINFO alone
// (libsndfile writes nothing for a FLAC without frames).
inline std::vector<uint8_t> FlacBytesWithoutFrames() {
  std::vector<uint8_t> out;
  PutTag(out, "fLaC");
  PutBe32(out, 0x80000000u | 34);  // the last metadata block, STREAMINFO, 34 bytes
  PutBe16(out, 4096);              // smallest and largest block
  PutBe16(out, 4096);
  for (int i = 0; i < 6; ++i) out.push_back(0);  // smallest and largest frame: unknown
  // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of length.
  const uint64_t fields = uint64_t{44100} << 44 | uint64_t{1} << 41 | uint64_t{15} << 36;
  PutBe32(out, static_cast<uint32_t>(fields >> 32));
  PutBe32(out, static_cast<uint32_t>(fields));
  out.resize(out.size() + 16);  // no MD5
  return out;
}

// An Ogg Vorbis of stereo 44100 Hz whose identification header is given `channels` (a byte:
// 256 does not fit) and `rate`, its page checksum made anew.
inline bool WriteOggClaiming(const std::string& path, uint8_t channels, uint32_t rate) {
  if (!WriteSound(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2)) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first page holds the identification packet alone: 27 + 1 header bytes, then 1 + "vorbis",
  // a 4-byte version, the channels and the rate.
  constexpr size_t kCrc = 22, kPacket = 28, kChannels = kPacket + 11, kRate = kPacket + 12;
  if (b.size() < kPacket + 30 || b[26] != 1) return false;
  const size_t page = kPacket + b[27];
  b[kChannels] = channels;
  for (int i = 0; i < 4; ++i) b[kRate + i] = static_cast<uint8_t>(rate >> (8 * i));
  for (int i = 0; i < 4; ++i) b[kCrc + i] = 0;
  uint32_t crc = 0;
  for (size_t i = 0; i < page; ++i) {
    crc ^= static_cast<uint32_t>(b[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) b[kCrc + i] = static_cast<uint8_t>(crc >> (8 * i));
  return WriteBytes(path, b);
}

struct SoundFixture {
  std::string what;
  std::function<bool(const std::string& path)> write;
  int rate = 0;  // of a file that loads: its frames become kFixtureFrames x 44100 / rate
  bool bounded = false;  // refused as a sample for its length alone: music, which streams, plays it
  bool loads() const { return rate > 0; }
  bool plays() const { return loads() || bounded; }
};

// Every row, one file each; `loads` rows decode, the others must fail cleanly.
inline std::vector<SoundFixture> SoundFixtures() {
  std::vector<SoundFixture> rows;
  const auto written = [](int format, int rate, int channels) {
    return [=](const std::string& path) {
      return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG ? WriteSoundApart(path, format, rate, channels)
                                                              : WriteSound(path, format, rate, channels);
    };
  };
  const auto bytes = [](std::vector<uint8_t> b) {
    return [b = std::move(b)](const std::string& path) { return WriteBytes(path, b); };
  };
  const struct {
    const char* name;
    int format;
    int most;  // channels libsndfile writes in it, of the 8 at most tried here
  } formats[] = {{"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8},
                 {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8},
                 {"8SVX", SF_FORMAT_SVX | SF_FORMAT_PCM_S8, 1},
                 {"VOC", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 2},
                 {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8}};
  for (const auto& f : formats) {
    const std::string name = f.name;
    for (int channels = 1; channels <= std::min(f.most, 2); ++channels)
      for (int rate : {8000, 11025, 22050, 44100, 48000})
        rows.push_back({name + " " + std::to_string(channels) + "ch " + std::to_string(rate) + " Hz",
                        written(f.format, rate, channels), rate});
    if (f.most > 2)
      for (int channels : {3, 6, 8})
        rows.push_back({name + " " + std::to_string(channels) + "ch", written(f.format, 44100, channels), 44100});
    // libvorbis will not encode at 1 Hz (and libsndfile then leaks its encoder): said below.
    if ((f.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG) rows.push_back({name + " 1 Hz", written(f.format, 1, 1), 0});
  }
  rows.push_back({"Ogg Vorbis 1 Hz", [](const std::string& path) { return WriteOggClaiming(path, 2, 1); }, 0});
  // Folded down to the output, at most 3,072,000 samples a second (the converter's bound).
  rows.push_back({"WAV 256ch at 12 kHz", written(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 12000, 256), 12000});
  rows.push_back({"AIFF 256ch at 12 kHz", written(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 12000, 256), 12000});
  rows.push_back({"WAV 256ch at 44.1 kHz, past the samples a second", written(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 256), 0});

  // Headers libsndfile would not write.
  rows.push_back({"WAV 0 Hz", bytes(RiffWave(WavChunks(Wav(2, 0)))), 0});
  rows.push_back({"WAV 0ch", bytes(RiffWave(WavChunks(Wav(0, 44100)))), 0});
  rows.push_back({"WAV 256ch by hand", bytes(RiffWave(WavChunks(Wav(256, 11025)))), 11025});
  rows.push_back({"WAV 2 GHz", bytes(RiffWave(WavChunks(Wav(2, 2000000000)))), 0});
  rows.push_back({"AIFF 0 Hz", bytes(AiffBytes(2, 0)), 0});
  rows.push_back({"AIFF 0ch", bytes(AiffBytes(0, 44100)), 0});
  rows.push_back({"AIFF 3ch by hand", bytes(AiffBytes(3, 44100)), 44100});
  rows.push_back({"8SVX 0 Hz", bytes(SvxBytes(0)), 0});
  rows.push_back({"8SVX 101 Hz", bytes(SvxBytes(101)), 0});
  rows.push_back({"8SVX 16 kHz by hand", bytes(SvxBytes(16000)), 16000});
  rows.push_back({"VOC 0 Hz", bytes(VocBytes(1, 0)), 0});
  rows.push_back({"VOC 0ch", bytes(VocBytes(0, 44100)), 0});
  rows.push_back({"VOC 6ch by hand", bytes(VocBytes(6, 22050)), 22050});
  rows.push_back({"Ogg Vorbis 0 Hz", [](const std::string& path) { return WriteOggClaiming(path, 2, 0); }, 0});
  rows.push_back({"Ogg Vorbis 0ch (or 256, which its byte cannot hold)",
                  [](const std::string& path) { return WriteOggClaiming(path, 0, 44100); }, 0});
  rows.push_back({"Ogg Vorbis re-checksummed", [](const std::string& path) { return WriteOggClaiming(path, 2, 44100); },
                  44100});
  {
    WavFormat f = Wav(2, 44100);
    std::vector<uint8_t> chunks = WavChunks(f);
    chunks.erase(chunks.begin() + 8 + 14, chunks.begin() + 8 + 16);  // the bit depth cut off
    chunks[4] = 14;
    rows.push_back({"WAV format chunk of 14 bytes", bytes(RiffWave(chunks)), 0});
  }
  {
    std::vector<uint8_t> chunks;
    PutTag(chunks, "LIST");
    Put32(chunks, 0xFFFFFFF8u);  // 8 + this wraps to the chunk's own start
    std::vector<uint8_t> rest = WavChunks(Wav(2, 44100));
    chunks.insert(chunks.end(), rest.begin(), rest.end());
    rows.push_back({"WAV chunk length that loops back", bytes(RiffWave(chunks)), 0});
    rows.push_back({"3 GB sparse WAV whose first chunk loops back", [chunks](const std::string& path) {
                      return WriteBytes(path, RiffWave(chunks)) && truncate(path.c_str(), off_t{3} << 30) == 0;
                    }, 0});
  }
  {
    WavFormat f = Wav(2, 44100);
    f.frames = 0;
    rows.push_back({"WAV with no frames", bytes(RiffWave(WavChunks(f))), 0});
  }
  rows.push_back({"256 MB of zeros", [](const std::string& path) {
                    return WriteBytes(path, {0}) && truncate(path.c_str(), off_t{256} << 20) == 0;
                  }, 0});
  rows.push_back({"text", bytes({'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'}), 0});

  // The bound: 64 MB of 44100 Hz stereo is 16,777,216 frames.
  rows.push_back({"WAV past the bound", [](const std::string& path) { return WriteSparseWav(path, 17000000); }, 0, true});
  rows.push_back({"FLAC", written(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2), 22050});
  rows.push_back({"FLAC of unknown length", [](const std::string& path) { return WriteFlacClaiming(path, 0); },
                  44100});
  // Music that would start over for ever without giving a frame.
  rows.push_back({"FLAC of unknown length with no frames", bytes(FlacBytesWithoutFrames()), 0});
  rows.push_back({"FLAC claiming more than the bound",
                  [](const std::string& path) { return WriteFlacClaiming(path, 17000000); }, 0, true});
  // Chunk lengths that would hold the decoder, and good files close to them.
  for (ChunkFixture& row : ChunkFixtures()) rows.push_back({row.what, row.write, row.rate});
  // An SDS whose header claims 2,097,151 samples, cut to 1,000 bytes: 500 16-bit samples at most,
  // where libsndfile would make up all it claims.
  rows.push_back({"SDS claiming far more than it holds",
                  [](const std::string& path) { return WriteSdsClaiming(path, 600, 0x1FFFFF, 1000); }, 22050});
  return rows;
}

// Every row written into `dir` (fixture-0, fixture-1, ...), before the test starts a thread of its
// own (a mixer, a watchdog); false in `written` for a row that could not be written.
struct WrittenFixture {
  SoundFixture row;
  std::string path;
  bool written;
};
inline std::vector<WrittenFixture> WriteSoundFixtures(const std::string& dir) {
  std::vector<WrittenFixture> out;
  for (SoundFixture& row : SoundFixtures()) {
    const std::string path = dir + "/fixture-" + std::to_string(out.size());
    const bool written = row.write(path);
    out.push_back({std::move(row), path, written});
  }
  return out;
}

}  // namespace test_audio
