// One piece of music opened as PLAYMUSIC opens it, then played through the mixer's music hook
// as the audio thread plays it, for music_instructions.sh to count under callgrind.
//   gp2x_music_bench ogg|flac|wav [SECONDS]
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

#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/sound_writer.h"

namespace {

// The console's mixer: 44100 Hz stereo, 256-frame calls.
constexpr SoundOutput kOutput{44100, 2, AUDIO_S16SYS};
constexpr int kCallFrames = 256;

// A chord with a slow swell: something a coder has to work at.
bool WritePiece(const std::string& path, int format, int rate, int channels, int seconds) {
  SNDFILE* file = test_audio::OpenSoundWriter(path, format, rate, channels);
  if (file == nullptr) return false;
  std::vector<float> second(static_cast<size_t>(rate * channels));
  bool ok = true;
  for (int s = 0; s < seconds && ok; ++s) {
    for (int f = 0; f < rate; ++f) {
      const double t = s + static_cast<double>(f) / rate;
      const double v = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                       0.1 * std::sin(2 * M_PI * 329.6 * t) * std::sin(2 * M_PI * 0.25 * t);
      for (int c = 0; c < channels; ++c) second[static_cast<size_t>(f * channels + c)] = static_cast<float>(v * (1 - 0.3 * c));
    }
    ok = sf_writef_float(file, second.data(), rate) == rate;
  }
  return sf_close(file) == 0 && ok;
}

// PLAYMUSIC's own share: the open and the first block.
__attribute__((noinline)) SoundFileResult BenchOpen(const char* path, std::unique_ptr<MusicStream>* music) {
  return MusicStream::Open(path, kOutput, music);
}

// The audio thread's share: the hook's calls for `seconds` of output.
__attribute__((noinline)) uint64_t BenchPlay(MusicStream& music, int seconds, std::vector<uint8_t>& call) {
  uint64_t sum = 0;
  for (long frames = 0; frames < 44100L * seconds; frames += kCallFrames) {
    music.Fill(call.data(), static_cast<int>(call.size()), MIX_MAX_VOLUME);
    sum += call[0];
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    int format, rate, channels;
  } pieces[] = {{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
                {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
                {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1}};
  const char* which = argc > 1 ? argv[1] : "ogg";
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  for (const auto& p : pieces) {
    if (std::strcmp(p.name, which) != 0) continue;
    const std::string path = "/tmp/meadow-music-bench-" + std::to_string(getpid()) + "." + p.name;
    if (!WritePiece(path, p.format, p.rate, p.channels, seconds)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::unique_ptr<MusicStream> music;
    const SoundFileResult opened = BenchOpen(path.c_str(), &music);
    std::remove(path.c_str());
    if (opened != SoundFileResult::kDecoded) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), SDL_GetError());
      return 1;
    }
    std::vector<uint8_t> call(kCallFrames * static_cast<size_t>(kOutput.FrameBytes()));
    const uint64_t sum = BenchPlay(*music, seconds, call);
    std::printf("piece: %s, %d Hz, %d channels; seconds played: %d (%llu)\n", p.name, p.rate, p.channels, seconds,
                static_cast<unsigned long long>(sum));
    return 0;
  }
  std::fprintf(stderr, "usage: gp2x_music_bench ogg|flac|wav [SECONDS]\n");
  return 2;
}
