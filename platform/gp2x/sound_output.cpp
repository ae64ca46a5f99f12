// The mixer's output formats, silence and the one float to 16-bit conversion.
#include "platform/gp2x/sound_output.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gp2x/sound_error.h"

namespace {

template <int kBits, bool kSigned, bool kBigEndian>
void Put(const int16_t* in, size_t count, int volume, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const int v = in[i] * volume / kFullSoundVolume;
    if constexpr (kBits == 8) {
      // To the nearest of 256 steps (a shift alone is half a step low), the top one clamped.
      const int rounded = std::min((v + 128) >> 8, 127);
      out[i] = static_cast<uint8_t>(rounded ^ (kSigned ? 0 : 0x80));
    } else {
      const auto u = static_cast<uint16_t>(static_cast<uint16_t>(v) ^ (kSigned ? 0 : 0x8000));
      out[2 * i + (kBigEndian ? 1 : 0)] = static_cast<uint8_t>(u);
      out[2 * i + (kBigEndian ? 0 : 1)] = static_cast<uint8_t>(u >> 8);
    }
  }
}

// Silence for a few frames at a time, written through the format's own routine.
constexpr size_t kSilenceSamples = 1024;
const int16_t kSilence[kSilenceSamples] = {};

}  // namespace

PutSamples PutterFor(uint16_t format) {
  switch (format) {
    case AUDIO_U8: return Put<8, false, false>;
    case AUDIO_S8: return Put<8, true, false>;
    case AUDIO_U16LSB: return Put<16, false, false>;
    case AUDIO_S16LSB: return Put<16, true, false>;
    case AUDIO_U16MSB: return Put<16, false, true>;
    case AUDIO_S16MSB: return Put<16, true, true>;
    default: break;
  }
  SetSoundError("the mixer plays samples of an unknown format (0x%x)", format);
  return nullptr;
}

void PutSilence(PutSamples put, SoundOutput output, long frames, uint8_t* out) {
  for (size_t samples = static_cast<size_t>(frames * output.channels); samples > 0;) {
    const size_t n = std::min(samples, kSilenceSamples);
    put(kSilence, n, kFullSoundVolume, out);
    out += n * static_cast<size_t>(output.SampleBytes());
    samples -= n;
  }
}

void PlainFloatsToShorts(const float* in, size_t count, int16_t* out) {
  // Adding 1.5 x 2^23 leaves no bits below the point: the sum is rounded to the nearest whole
  // number as the float unit rounds, to even at a half, with no call per sample.
  constexpr float kRounder = 12582912.0f;
  for (size_t i = 0; i < count; ++i) {
    float v = in[i] * 32768.0f;
    v = v > -32768.0f ? v : -32768.0f;  // a NaN too
    v = v < 32767.0f ? v : 32767.0f;
    out[i] = static_cast<int16_t>(static_cast<int32_t>((v + kRounder) - kRounder));
  }
}

void FloatsToShorts(const float* in, size_t count, int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // Eight at a time, the same bits: max takes its second operand for a NaN, and the conversion
  // rounds to even at a half as the float unit does.
  const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
  for (; i + 8 <= count; i += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i), scale), low), high);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale), low), high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  PlainFloatsToShorts(in + i, count - i, out + i);
}
