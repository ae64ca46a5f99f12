// The check of a sound file's claimed length against its size.
#include "platform/gp2x/sound_guard.h"

#include <SDL.h>

namespace {

// What a claimed length may pass the file's size by: the end of a copy that was cut short.
constexpr int64_t kCutShortBytes = int64_t{64} << 10;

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

bool CheckSoundLength(const SF_INFO& info, int64_t fileBytes) {
  const uint64_t frameBytes = static_cast<uint64_t>(info.channels) * StoredSampleBytes(info.format);
  uint64_t claimed = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(info.frames), frameBytes, &claimed) ||
      claimed > static_cast<uint64_t>(fileBytes + kCutShortBytes)) {
    SDL_SetError("the file claims %lld frames, more than its %lld bytes hold", static_cast<long long>(info.frames),
                 static_cast<long long>(fileBytes));
    return false;
  }
  return true;
}
