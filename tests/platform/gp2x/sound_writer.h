// Opening a sound file for writing through libsndfile, for the sound tests and benches.
#pragma once

#include <sndfile.h>

#include <string>

namespace test_audio {

// A writer of libsndfile's `format` at `rate` on `channels`; null when it does not write that.
inline SNDFILE* OpenSoundWriter(const std::string& path, int format, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  return sf_open(path.c_str(), SFM_WRITE, &info);
}

}  // namespace test_audio
