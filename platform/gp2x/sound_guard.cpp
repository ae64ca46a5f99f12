// The length a sound file's own bytes can hold, whatever its header claims.
#include "platform/gp2x/sound_guard.h"

#include <algorithm>

namespace {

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

sf_count_t FramesTheBytesHold(const SF_INFO& info, int64_t fileBytes) {
  const uint64_t frameBytes = static_cast<uint64_t>(info.channels) * StoredSampleBytes(info.format);
  if (frameBytes == 0) return info.frames;
  return std::min<sf_count_t>(info.frames, fileBytes / static_cast<int64_t>(frameBytes));
}
