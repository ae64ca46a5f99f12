// The view of chunked sound files that libsndfile reads: lists hidden behind every chunk kind
// hold neither road, well-formed files read the same through it, and it holds only what
// playback uses.
#include "platform/gp2x/sound_view.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/guard_fixtures.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/sound_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

// One file's outcome on both roads: each road's result, the SDL error text read straight after
// that road, the decoded sample, and what music gave on its first pass. The played field stays
// empty when music did not open or the sample decoded nothing.
struct Roads {
  SoundFileResult sample, music;
  std::string sampleSays, musicSays;
  std::vector<int16_t> samples, played;  // the sample's and the music's first pass
};

// The file loaded as a sample and opened as music; music plays as many frames as the sample holds.
Roads Load(const std::string& path) {
  Roads r;
  r.samples = test_audio::Decoded(path, kConsole, &r.sample);
  // The error text is taken before music is opened, so the music road's message cannot overwrite
  // the sample's.
  r.sampleSays = SDL_GetError();
  std::unique_ptr<MusicStream> music;
  r.music = MusicStream::Open(path.c_str(), kConsole, &music);
  r.musicSays = SDL_GetError();
  // Music is played only for exactly as many samples as the sample road decoded, so comparing
  // played with samples checks that both roads give the same frames. When the sample decoded
  // nothing, played stays empty and equals it.
  if (music != nullptr && !r.samples.empty()) {
    r.played.resize(r.samples.size());
    // The length is in bytes: 500 stereo frames are 1000 int16 samples, or 2000 bytes. The volume
    // is MIX_MAX_VOLUME, so the played samples can equal the decoded ones.
    music->Fill(reinterpret_cast<uint8_t*>(r.played.data()), static_cast<int>(r.played.size() * sizeof(int16_t)),
                MIX_MAX_VOLUME);
  }
  return r;
}

// Each file loads at once as its twin without the list does, or is refused at once saying why,
// on both roads. The watchdog stands for libsndfile's endless walk: a row takes milliseconds,
// also under the sanitizers.
TEST(SoundViewTest, ListsHiddenBehindAnyChunkHoldNeitherRoad) {
  TempDir temp("meadow-sound-view");
  const std::string path = temp / "hidden", twinPath = temp / "twin";
  Watchdog dog(60, "loading files that hide a list libsndfile would walk for ever");
  for (const test_audio::HiddenListFixture& row : test_audio::HiddenListFixtures()) {
    ASSERT_TRUE(test_audio::WriteBytes(path, row.bytes)) << row.what;
    const Roads got = Load(path);
    // A row with no twin is one that must be refused. Both roads must refuse it, and each road's
    // error text must equal the row's `says` exactly.
    if (row.twin.empty()) {
      EXPECT_EQ(got.sample, SoundFileResult::kRefused) << row.what;
      EXPECT_EQ(got.music, SoundFileResult::kRefused) << row.what;
      EXPECT_EQ(got.sampleSays, row.says) << row.what;
      EXPECT_EQ(got.musicSays, row.says) << row.what;
      continue;
    }
    // The twin is the same file without the hidden list. It is loaded first as the reference and
    // must decode to two samples a frame for kFixtureFrames frames, or the row's comparison means
    // nothing.
    ASSERT_TRUE(test_audio::WriteBytes(twinPath, row.twin)) << row.what;
    const Roads twin = Load(twinPath);
    ASSERT_EQ(twin.sample, SoundFileResult::kDecoded) << row.what << ": the twin: " << twin.sampleSays;
    ASSERT_EQ(twin.samples.size(), 2u * test_audio::kFixtureFrames) << row.what;
    EXPECT_EQ(got.sample, SoundFileResult::kDecoded) << row.what << ": " << got.sampleSays;
    EXPECT_EQ(got.music, SoundFileResult::kDecoded) << row.what << ": " << got.musicSays;
    // The file with the hidden list must decode to the twin's samples, and music must play those
    // same samples on its first pass.
    EXPECT_EQ(got.samples, twin.samples) << row.what;
    EXPECT_EQ(got.played, twin.samples) << row.what;
  }
}

// The chunk-length fixtures, both roads: refused at once, or 500 frames.
TEST(SoundViewTest, ChunkFixturesLoadOrAreRefusedAtOnce) {
  TempDir temp("meadow-sound-view-chunks");
  const std::string path = temp / "chunks";
  Watchdog dog(60, "loading files whose chunk lengths run back");
  for (const test_audio::ChunkFixture& row : test_audio::ChunkFixtures()) {
    ASSERT_TRUE(row.write(path)) << row.what;
    // A positive rate marks a fixture that must load; zero or below marks one that must be refused
    // on both roads.
    const bool good = row.rate > 0;
    const Roads got = Load(path);
    EXPECT_EQ(got.sample == SoundFileResult::kDecoded, good) << row.what << ": " << got.sampleSays;
    EXPECT_EQ(got.music == SoundFileResult::kDecoded, good) << row.what << ": " << got.musicSays;
    // A refused row yields no samples. Because Load skips playing when nothing decoded, played
    // then equals the empty samples too.
    EXPECT_EQ(got.samples.size(), good ? 2u * test_audio::kFixtureFrames : 0u) << row.what;
    EXPECT_EQ(got.played, got.samples) << row.what;
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

// What libsndfile reports and decodes of a file: through the view or on the file itself.
struct Reading {
  // Whether libsndfile opened the file. When it is false, every other field keeps its default.
  bool open = false;
  SF_INFO info{};
  bool mapped = false;
  // The channel map, cleared when the file carries none, so that files without a map compare equal
  // rather than by the contents of an unused buffer.
  std::vector<int> map;
  std::vector<int> samples, again;  // up to 65536 frames; the first block again after a seek to 0
};

// Takes ownership of `file` and closes it; a null file returns a Reading with only open false.
// `info` is copied as libsndfile reported it at the open.
Reading Read(SNDFILE* file, const SF_INFO& info) {
  Reading r;
  r.open = file != nullptr;
  if (!r.open) return r;
  r.info = info;
  r.map.resize(static_cast<size_t>(info.channels));
  // The map is read only when SFC_GET_CHANNEL_MAP_INFO answers SF_TRUE; otherwise it is cleared
  // below.
  r.mapped = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, r.map.data(), info.channels * static_cast<int>(sizeof(int))) == SF_TRUE;
  if (!r.mapped) r.map.clear();
  std::vector<int> block(static_cast<size_t>(4096 * info.channels));
  // Reads 4096-frame blocks until a read gives none or at least 65536 frames are held. With full
  // blocks that is exactly 16 reads. Only the frames each read returned are appended.
  for (sf_count_t got; r.samples.size() < 65536u * static_cast<size_t>(info.channels) &&
                       (got = sf_readf_int(file, block.data(), 4096)) > 0;)
    r.samples.insert(r.samples.end(), block.begin(), block.begin() + got * info.channels);
  // After a seek to the start, one block is read again. If the seek fails, `again` stays empty,
  // and a negative count is clamped to zero frames.
  if (sf_seek(file, 0, SEEK_SET) == 0) {
    const sf_count_t got = sf_readf_int(file, block.data(), 4096);
    r.again.assign(block.begin(), block.begin() + std::max<sf_count_t>(got, 0) * info.channels);
  }
  sf_close(file);
  return r;
}

// A tone on every channel in libsndfile's `format`, with what `extra` sets on the writer.
bool WriteTones(const std::string& path, int format, int channels, int frames,
                const std::function<bool(SNDFILE*)>& extra = nullptr) {
  SNDFILE* file = test_audio::OpenSoundWriter(path, format, 44100, channels);
  if (file == nullptr) return false;
  // `extra` runs after the open and before any sample is written. Its failure is remembered, but
  // the samples are still written and the file closed.
  bool ok = extra == nullptr || extra(file);
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.4f * static_cast<float>(std::sin(0.03 * static_cast<double>(i / static_cast<size_t>(channels)) * (1 + i % 3)));
  ok = sf_writef_float(file, samples.data(), frames) == frames && ok;
  return sf_close(file) == 0 && ok;
}

// Overwrites `bytes` at offset `at` in place, leaving the file's length unchanged unless the write
// runs past its end.
bool Patch(const std::string& path, long at, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) return false;
  const bool ok = std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Metadata libsndfile writes into a WAV: an INFO list, cue points, a sampler chunk, a
// broadcast extension.
bool WithMetadata(SNDFILE* file) {
  // Every setting below is attempted even when an earlier one failed, because each call comes
  // before `&& ok`.
  bool ok = sf_set_string(file, SF_STR_TITLE, "Meadow") == 0 && sf_set_string(file, SF_STR_COMMENT, "a tone") == 0;
  SF_CUES cues{};
  cues.cue_count = 2;
  cues.cue_points[0] = {1, 0, SF_STR_TITLE, 0, 0, 10, {}};
  cues.cue_points[1] = {2, 100, SF_STR_TITLE, 0, 0, 200, {}};
  ok = sf_command(file, SFC_SET_CUE, &cues, sizeof cues) == SF_TRUE && ok;
  SF_INSTRUMENT inst{};
  inst.basenote = 60;
  inst.velocity_hi = inst.key_hi = 127;
  inst.loop_count = 1;
  inst.loops[0] = {SF_LOOP_FORWARD, 10, 300, 0};
  ok = sf_command(file, SFC_SET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE && ok;
  SF_BROADCAST_INFO bext{};
  std::snprintf(bext.description, sizeof bext.description, "a tone");
  return sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE && ok;
}

// The map is captured by copy, so the returned writer step outlives its argument. The const_cast
// only fits sf_command's non-const pointer parameter.
std::function<bool(SNDFILE*)> Mapped(std::vector<int> map) {
  return [map](SNDFILE* file) {
    return sf_command(file, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()),
                      static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
  };
}

// The view changes nothing libsndfile makes of a well-formed file: its format, length, channel
// map and every sample, and the samples again after a seek to the start (music loops so). The
// descriptor's offset is neither used nor moved.
TEST(SoundViewTest, WellFormedFilesReadTheSameThroughTheView) {
  TempDir temp("meadow-sound-view-same");
  struct Case {
    std::string what;
    std::function<bool(const std::string&)> write;
    // True expects Make to give a view. False expects kNotChunked, after which the file is not
    // read through a view.
    bool chunked = true;
  };
  std::vector<Case> cases;
  const struct {
    const char* name;
    int major;
  } majors[] = {{"WAV", SF_FORMAT_WAV},
                {"RIFX", SF_FORMAT_WAV | SF_ENDIAN_BIG},
                {"WAVEX", SF_FORMAT_WAVEX},
                {"RF64", SF_FORMAT_RF64},
                {"AIFF", SF_FORMAT_AIFF},
                {"AIFF little-endian", SF_FORMAT_AIFF | SF_ENDIAN_LITTLE},
                {"8SVX", SF_FORMAT_SVX}};
  const struct {
    const char* name;
    int sub;
    int channels;
  } subs[] = {{"8-bit", SF_FORMAT_PCM_U8, 2},     {"signed 8-bit", SF_FORMAT_PCM_S8, 2}, {"16-bit", SF_FORMAT_PCM_16, 2},
              {"24-bit", SF_FORMAT_PCM_24, 2},    {"32-bit", SF_FORMAT_PCM_32, 2},      {"float", SF_FORMAT_FLOAT, 2},
              {"double", SF_FORMAT_DOUBLE, 2},    {"u-law", SF_FORMAT_ULAW, 2},         {"A-law", SF_FORMAT_ALAW, 2},
              {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 2}, {"MS ADPCM", SF_FORMAT_MS_ADPCM, 2}, {"GSM 6.10", SF_FORMAT_GSM610, 1},
              {"G.721", SF_FORMAT_G721_32, 1},    {"DWVW 16", SF_FORMAT_DWVW_16, 1}};
  // Every major format is tried with every encoding, and sf_format_check drops the pairs
  // libsndfile will not write. The format and channels are copied out so the lambda captures
  // values, not loop variables.
  for (const auto& m : majors)
    for (const auto& s : subs) {
      SF_INFO probe{};
      probe.samplerate = 44100;
      probe.channels = s.channels;
      probe.format = m.major | s.sub;
      if (sf_format_check(&probe) == SF_FALSE) continue;
      const int format = probe.format, channels = s.channels;
      cases.push_back({std::string(m.name) + " " + s.name,
                       [=](const std::string& p) { return WriteTones(p, format, channels, 3000); }});
    }
  cases.push_back({"WAV with an INFO list, cue points, a sampler chunk and a broadcast extension",
                   [](const std::string& p) { return WriteTones(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 3000, WithMetadata); }});
  cases.push_back({"float WAV with the same", [](const std::string& p) {
                     return WriteTones(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 3000, WithMetadata);
                   }});
  cases.push_back({"AIFF-C with a CHAN map, C L R", [](const std::string& p) {
                     return WriteTones(p, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 3, 3000,
                                       Mapped({SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}));
                   }});
  cases.push_back({"AIFF with a CHAN map, 5.1 in C L R Ls Rs LFE order", [](const std::string& p) {
                     return WriteTones(p, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 6, 3000,
                                       Mapped({SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,
                                               SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE}));
                   }});
  // The fold fixtures' masks, set in the written format chunk: 20 bytes into its body.
  for (uint32_t mask : {0x7u, 0xCu, 0xBu, 0x33u, 0x107u, 0x3Fu, 0x60Fu, 0x63Fu}) {
    // One channel per bit set in the mask: 0x3F gives 6 channels, 0x107 gives 4 and 0x63F gives 8.
    const int channels = __builtin_popcount(mask);
    cases.push_back({"WAVEX masked " + std::to_string(mask), [=](const std::string& p) {
                       // 12 bytes of RIFF header plus 8 of the format chunk's header, which is
                       // written first, put its body at byte 20. The mask is written low byte
                       // first over the 4 bytes at byte 40.
                       return WriteTones(p, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, channels, 3000) &&
                              Patch(p, 12 + 8 + 20, {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8), 0, 0});
                     }});
  }
  // 44 header bytes plus 3000 frames × 2 channels × 2 bytes = 12044. Cutting 3 leaves 11997 data
  // bytes: 2999 whole frames and one stray byte.
  cases.push_back({"WAV cut 3 bytes short", [](const std::string& p) {
                     return WriteTones(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 3000) && truncate(p.c_str(), 44 + 12000 - 3) == 0;
                   }});
  cases.push_back({"AIFF cut 3 bytes short", [](const std::string& p) {
                     return WriteTones(p, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 3000) && truncate(p.c_str(), 54 + 12000 - 3) == 0;
                   }});
  // A 44-byte header whose RIFF length (byte 4) and data length (byte 40) are both set to
  // 0xFFFFFFFF. Truncating to 44 + 0xFFFFFFFF then grows the file sparsely, so the data really
  // holds every byte its length claims.
  cases.push_back({"4 GB sparse WAV whose data takes all its length can say", [](const std::string& p) {
                     std::vector<uint8_t> wav = test_audio::RiffWave(test_audio::WavChunks(test_audio::Wav(2, 44100)));
                     wav.resize(44);
                     for (size_t at : {4u, 40u}) std::fill(wav.begin() + static_cast<long>(at), wav.begin() + static_cast<long>(at) + 4, 0xFF);
                     return test_audio::WriteBytes(p, wav) && truncate(p.c_str(), off_t{44} + 0xFFFFFFFF) == 0;
                   }});
  cases.push_back({"WAV of no frames", [](const std::string& p) { return WriteTones(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0); }});
  // Two real game sounds are read from MEADOW_GAME_DIR; the test fails when it is unset.
  const char* game = std::getenv("MEADOW_GAME_DIR");
  ASSERT_NE(game, nullptr);
  for (const char* name : {"pim_jump.wav", "pim_treasure3.wav"}) {
    const std::string from = std::string(game) + "/" + name;
    cases.push_back({name, [from](const std::string& p) {
                       std::ifstream in(from, std::ios::binary);
                       return in && test_audio::WriteBytes(p, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
                     }});
  }
  cases.push_back({"FLAC, not chunked", [](const std::string& p) { return WriteTones(p, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 3000); }, false});
  cases.push_back({"CAF with a map, not chunked", [](const std::string& p) {
                     return WriteTones(p, SF_FORMAT_CAF | SF_FORMAT_PCM_16, 3, 3000,
                                       Mapped({SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}));
                   }, false});
  // If sf_format_check dropped most pairs, the test fails here rather than passing on a handful of
  // files.
  ASSERT_GT(cases.size(), 60u);

  const std::string path = temp / "same";
  for (const Case& c : cases) {
    ASSERT_TRUE(c.write(path)) << c.what;
    // Two descriptors to the same file: one for the view and one for libsndfile to read directly
    // as the reference.
    const int viewFd = open(path.c_str(), O_RDONLY), fileFd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(viewFd, 0);
    ASSERT_GE(fileFd, 0);
    // The view's descriptor is moved to byte 5. Any read through the view that relied on the
    // offset would start there and differ, and the check after reading shows the offset was not
    // moved.
    ASSERT_EQ(lseek(viewFd, 5, SEEK_SET), 5);
    // The size comes from the reference descriptor, which is then rewound so libsndfile reads it
    // from the header.
    const off_t size = lseek(fileFd, 0, SEEK_END);
    ASSERT_EQ(lseek(fileFd, 0, SEEK_SET), 0);
    std::unique_ptr<SoundView> view;
    const SoundView::Made made = SoundView::Make(viewFd, size, &view);
    ASSERT_EQ(made, c.chunked ? SoundView::Made::kView : SoundView::Made::kNotChunked) << c.what << ": " << SDL_GetError();
    // Files that are not chunked are only checked for the kNotChunked answer, so both descriptors
    // are closed here.
    if (!c.chunked) {
      close(viewFd);
      close(fileFd);
      continue;
    }
    SF_INFO viewInfo{}, fileInfo{};
    const Reading seen = Read(view->Open(&viewInfo), viewInfo);
    // SF_TRUE hands fileFd to libsndfile, so closing in Read closes it. viewFd stays the test's
    // own and is closed just below.
    const Reading file = Read(sf_open_fd(fileFd, SFM_READ, &fileInfo, SF_TRUE), fileInfo);
    EXPECT_EQ(lseek(viewFd, 0, SEEK_CUR), 5) << c.what;
    close(viewFd);
    // sf_strerror with no file reports the last failed open.
    ASSERT_TRUE(file.open) << c.what << ": " << sf_strerror(nullptr);
    ASSERT_TRUE(seen.open) << c.what << ": " << sf_strerror(nullptr);
    EXPECT_EQ(seen.info.frames, file.info.frames) << c.what;
    EXPECT_EQ(seen.info.samplerate, file.info.samplerate) << c.what;
    EXPECT_EQ(seen.info.channels, file.info.channels) << c.what;
    EXPECT_EQ(seen.info.format, file.info.format) << c.what;
    EXPECT_EQ(seen.mapped, file.mapped) << c.what;
    EXPECT_EQ(seen.map, file.map) << c.what;
    EXPECT_EQ(seen.samples, file.samples) << c.what;
    EXPECT_EQ(seen.again, file.again) << c.what;
  }
}

// The chunks of a view in order up to its data, as "id length" texts.
std::vector<std::string> ChunksOf(const SoundView& view, bool bigEndian, uint32_t* containerLength) {
  // The whole view is read into memory at once; the read must return all Size() bytes.
  std::vector<uint8_t> b(static_cast<size_t>(view.Size()));
  EXPECT_EQ(view.Read(0, b.data(), view.Size()), view.Size());
  // Reads a 32-bit length low byte first, or high byte first for the big-endian AIFF containers.
  const auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (bigEndian ? 8 * (3 - i) : 8 * i);
    return v;
  };
  *containerLength = get32(4);
  std::vector<std::string> out;
  // Chunks start after the 12-byte container header, and the walk stops when fewer than 8 bytes
  // remain for a chunk header.
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(reinterpret_cast<const char*>(&b[at]), 4);
    const uint32_t length = get32(at + 4);
    out.push_back(id + " " + std::to_string(length));
    // The walk stops at the data chunk without stepping past it, so a length such as RF64's
    // 4294967295 is listed but never used to move.
    if (id == "data" || id == "SSND") break;
    // Odd lengths are followed by one pad byte: a 13-byte chunk at 12 puts the next one at 12 + 8
    // + 13 + 1 = 34.
    at += 8 + size_t{length} + (length & 1);
  }
  return out;
}

// What the view keeps of files that carry much more, and the lengths it gives them.
TEST(SoundViewTest, TheViewHoldsOnlyWhatPlaybackUses) {
  TempDir temp("meadow-sound-view-kept");
  const std::string path = temp / "kept";
  const struct {
    const char* what;
    std::function<bool(const std::string&)> write;
    bool bigEndian;
    std::vector<std::string> chunks;
  } cases[] = {
      {"WAV with metadata", [](const std::string& p) { return WriteTones(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 3000, WithMetadata); },
       false, {"fmt  16", "data 12000"}},
      {"float WAV with metadata", [](const std::string& p) { return WriteTones(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 3000, WithMetadata); },
       false, {"fmt  16", "fact 4", "data 24000"}},
      {"AIFF-C with a CHAN map", [](const std::string& p) {
         return WriteTones(p, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 3, 3000,
                           Mapped({SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}));
       }, true, {"FVER 4", "COMM 24", "CHAN 12", "SSND 36008"}},
      {"WAV cut 3 bytes short", [](const std::string& p) {
         return WriteTones(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 3000) && truncate(p.c_str(), 44 + 12000 - 3) == 0;
       }, false, {"fmt  16", "data 11997"}},
      {"RF64 with its list after the data", [](const std::string& p) {
         std::vector<std::vector<uint8_t>> chunks = test_audio::Rf64Chunks(2000);
         chunks.push_back(test_audio::LoopingList());
         return test_audio::WriteBytes(p, test_audio::ContainerBytes("RF64", "WAVE", chunks));
       }, false, {"ds64 28", "fmt  16", "data 4294967295"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.write(path)) << c.what;
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const off_t size = lseek(fd, 0, SEEK_END);
    std::unique_ptr<SoundView> view;
    ASSERT_EQ(SoundView::Make(fd, size, &view), SoundView::Made::kView) << c.what;
    uint32_t length = 0;
    const std::vector<std::string> chunks = ChunksOf(*view, c.bigEndian, &length);
    EXPECT_EQ(chunks, c.chunks) << c.what;
    // RF64 leaves 0xFFFFFFFF in the container and data lengths. The real lengths are in the ds64
    // body at byte 20 (12 header bytes plus 8 of ds64's), as two 64-bit values, each low byte
    // first.
    if (c.chunks.front() == "ds64 28") {  // RF64: the lengths are the ds64 chunk's
      std::vector<uint8_t> ds64(16);
      ASSERT_EQ(view->Read(20, ds64.data(), 16), 16);
      uint64_t riff = 0, data = 0;
      // Going from byte 7 down to byte 0 builds each 64-bit value with the low byte first.
      for (int i = 7; i >= 0; --i) {
        riff = riff << 8 | ds64[static_cast<size_t>(i)];
        data = data << 8 | ds64[static_cast<size_t>(8 + i)];
      }
      EXPECT_EQ(length, 0xFFFFFFFFu) << c.what;
      EXPECT_EQ(riff, static_cast<uint64_t>(view->Size() - 8)) << c.what;
      EXPECT_EQ(data, 2000u) << c.what;
    } else {
      // Other containers must give the length of what the view keeps, its size less the 8 bytes of
      // id and length.
      EXPECT_EQ(length, static_cast<uint64_t>(view->Size() - 8)) << c.what;
    }
    close(fd);
  }
}

// A seek the view cannot take leaves libsndfile where it was: never before the view's start, and
// no position wrapped round past 64 bits, from which a read would start outside the header.
TEST(SoundViewTest, SeeksStayWithinTheView) {
  TempDir temp("meadow-sound-view-seek");
  const std::string path = temp / "seek.wav";
  ASSERT_TRUE(WriteTones(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 100));
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::unique_ptr<SoundView> view;
  ASSERT_EQ(SoundView::Make(fd, lseek(fd, 0, SEEK_END), &view), SoundView::Made::kView);
  const int64_t size = view->Size();
  const struct {
    int64_t offset;
    int whence;
    int64_t to;  // -1: refused, the position kept
  } seeks[] = {
      {10, SEEK_SET, 10},  {-4, SEEK_CUR, 6},          {-7, SEEK_CUR, -1},
      {-1, SEEK_SET, -1},  {0, SEEK_END, size},        {-size - 1, SEEK_END, -1},
      {INT64_MAX, SEEK_CUR, -1}, {-size, SEEK_END, 0}, {INT64_MAX, SEEK_SET, INT64_MAX},
      {1, SEEK_CUR, -1},
  };
  // `at` is where the view should be. A refused seek keeps it, and SeekTo(0, SEEK_CUR) reports it
  // without moving. Traced: 10, then 6; −7 from 6 is refused; END gives size; INT64_MAX from size
  // would overflow and is refused; −size from END gives 0; INT64_MAX from the start is taken; one
  // more would wrap and is refused.
  int64_t at = 0;
  for (const auto& s : seeks) {
    EXPECT_EQ(view->SeekTo(s.offset, s.whence), s.to) << s.offset << " from " << s.whence;
    if (s.to >= 0) at = s.to;
    EXPECT_EQ(view->SeekTo(0, SEEK_CUR), at) << s.offset << " from " << s.whence;
  }
  close(fd);
}

}  // namespace
