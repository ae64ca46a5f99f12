// One piece of music opened as PLAYMUSIC opens it, then played through the mixer's music hook
// as the audio thread plays it, for music_instructions.sh to count under callgrind.
//   gp2x_music_bench PIECE [SECONDS]   (PIECE: one of the names below; SECONDS may be a fraction)
#include <SDL_mixer.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/sound_error.h"
#include "tests/platform/gp2x/sound_writer.h"

namespace {

// The console's mixer: 44100 Hz stereo, 256-frame calls.
constexpr SoundOutput kOutput{44100, 2, AUDIO_S16SYS};
constexpr int kCallFrames = 256;

// A chord with a slow swell: something a coder has to work at. `frames` 0: as long as it plays.
bool WritePiece(const std::string& path, int format, int rate, int channels, long frames) {
  SNDFILE* file = test_audio::OpenSoundWriter(path, format, rate, channels);
  if (file == nullptr) return false;
  std::vector<float> block(static_cast<size_t>(4096 * channels));
  bool ok = true;
  for (long at = 0; at < frames && ok;) {
    const long n = std::min(4096L, frames - at);
    for (long f = 0; f < n; ++f) {
      const double t = static_cast<double>(at + f) / rate;
      const double v = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                       0.1 * std::sin(2 * M_PI * 329.6 * t) * std::sin(2 * M_PI * 0.25 * t);
      for (int c = 0; c < channels; ++c) block[static_cast<size_t>(f * channels + c)] = static_cast<float>(v * (1 - 0.3 * c));
    }
    ok = sf_writef_float(file, block.data(), n) == n;
    at += n;
  }
  return sf_close(file) == 0 && ok;
}

// PLAYMUSIC's own share: the open and the first block.
__attribute__((noinline)) SoundFileResult BenchOpen(const char* path, std::unique_ptr<MusicStream>* music) {
  return MusicStream::Open(path, kOutput, music);
}

// The audio thread's share: the hook's calls for `frames` of output.
__attribute__((noinline)) uint64_t BenchPlay(MusicStream& music, long frames, std::vector<uint8_t>& call) {
  uint64_t sum = 0;
  for (long at = 0; at < frames; at += kCallFrames) {
    music.Fill(call.data(), static_cast<int>(call.size()), MIX_MAX_VOLUME);
    sum += call[0];
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // frames 0: a piece as long as it plays; else a short or odd one of that many frames.
  const struct {
    const char* name;
    int format, rate, channels;
    long frames;
  } pieces[] = {{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 0},
                {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0},
                {"wav", kWav, 22050, 1, 0},
                {"wav44", kWav, 44100, 2, 0},
                {"wav48", kWav, 48000, 2, 0},
                {"ogg1", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 1},
                {"flac1", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 1},
                {"wav1", kWav, 44100, 2, 1},
                {"wav22m1", kWav, 22050, 1, 1},
                {"wav11m1", kWav, 11289600, 1, 1},
                {"wav11m1000", kWav, 11289600, 1, 1000},
                {"wav11m1000x2", kWav, 11289600, 2, 1000},
                {"wav11m1000x8", kWav, 11289600, 8, 1000},
                {"wav384kx8", kWav, 384000, 8, 384000},
                {"wav1536kx2", kWav, 1536000, 2, 1536000}};
  const char* which = argc > 1 ? argv[1] : "ogg";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
  const long played = std::lround(44100 * seconds);
  for (const auto& p : pieces) {
    if (std::strcmp(p.name, which) != 0) continue;
    const std::string path = "/tmp/meadow-music-bench-" + std::to_string(getpid()) + "." + p.name;
    const long frames = p.frames > 0 ? p.frames : static_cast<long>(std::ceil(seconds * p.rate));
    if (!WritePiece(path, p.format, p.rate, p.channels, frames)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::unique_ptr<MusicStream> music;
    const SoundFileResult opened = BenchOpen(path.c_str(), &music);
    std::remove(path.c_str());
    if (opened != SoundFileResult::kDecoded) {
      std::printf("piece: %s refused: %s\n", p.name, SoundError());
      return 0;
    }
    std::vector<uint8_t> call(kCallFrames * static_cast<size_t>(kOutput.FrameBytes()));
    const uint64_t sum = BenchPlay(*music, played, call);
    std::printf("piece: %s, %ld frames at %d Hz, %d channels; seconds played: %g (%llu)\n", p.name, frames, p.rate,
                p.channels, seconds, static_cast<unsigned long long>(sum));
    return 0;
  }
  std::fprintf(stderr, "usage: gp2x_music_bench PIECE [SECONDS]; PIECE one of:");
  for (const auto& p : pieces) std::fprintf(stderr, " %s", p.name);
  std::fprintf(stderr, "\n");
  return 2;
}
