// The per-pixel step of every shader variant: depth test, texel fetch with its colour key, colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/pixel_forms.h"
#include "raster/raster_math.h"
#include "raster/rasterizer.h"

namespace swr {

// What a variant carries, as compile-time keys; `kSlot*` are positions among its varyings.
template <ShaderVariant V>
struct VariantKeys {
  static constexpr bool kTex = (V & kVariantTex) != 0;
  static constexpr bool kCol = (V & kVariantCol) != 0;
  static constexpr bool kLit = (V & kVariantLit) != 0;
  static constexpr bool kDepth = (V & kVariantDepth) != 0;
  static constexpr int kVaryings = VaryingCountOf(V);
  static constexpr int kSlotR = kTex ? 2 : 0;
  static constexpr int kSlotLight = (kTex ? 2 : 0) + (kCol ? 3 : 0);
  static constexpr ShaderVariant kWithoutDepth = V & ~kVariantDepth;
};

// The values one pixel is shaded with; a variant reads only its own fields.
struct PixelValues {
  int32_t z = 0;
  int32_t u = 0, v = 0;
  int32_t r = 0, g = 0, b = 0;
  int32_t light = 0;
};

// Names a variant's varyings, given in ClipVertex order.
template <ShaderVariant V>
inline PixelValues NamedValues(int32_t z, const int32_t* varyings) {
  using K = VariantKeys<V>;
  PixelValues p;
  p.z = z;
  if constexpr (K::kTex) {
    p.u = varyings[0];
    p.v = varyings[1];
  }
  if constexpr (K::kCol) {
    p.r = varyings[K::kSlotR];
    p.g = varyings[K::kSlotR + 1];
    p.b = varyings[K::kSlotR + 2];
  }
  if constexpr (K::kLit) p.light = varyings[K::kSlotLight];
  return p;
}

// p += d on the variant's fields, wrapping like the 32-bit registers they stand for.
template <ShaderVariant V>
inline void StepValues(PixelValues& p, const PixelValues& d) {
  using K = VariantKeys<V>;
  if constexpr (K::kDepth) p.z = AddWrap(p.z, d.z);
  if constexpr (K::kTex) {
    p.u = AddWrap(p.u, d.u);
    p.v = AddWrap(p.v, d.v);
  }
  if constexpr (K::kCol) {
    p.r = AddWrap(p.r, d.r);
    p.g = AddWrap(p.g, d.g);
    p.b = AddWrap(p.b, d.b);
  }
  if constexpr (K::kLit) p.light = AddWrap(p.light, d.light);
}

// The bound texture made ready for nearest-texel fetches with repeat.
struct TexelSampler {
  const uint16_t* lastRow = nullptr;  // row H - 1, where v = 0 lands
  ptrdiff_t width = 0;
  uint32_t widthMinus1 = 0;
  uint32_t heightMinus1 = 0;
  uint32_t key = 0x10000;  // never equal to a texel while the key is off
  bool scaledFetch = false;  // W and H at most 65536: a fraction times W - 1 fits 32 bits

  // False when there is no texture to sample (no pixels, or a size below 1).
  bool Prepare(const RasterTexture& t) {
    if (t.pixels == nullptr || t.width < 1 || t.height < 1) return false;
    width = t.width;
    widthMinus1 = static_cast<uint32_t>(t.width) - 1;
    heightMinus1 = static_cast<uint32_t>(t.height) - 1;
    lastRow = t.pixels + static_cast<ptrdiff_t>(heightMinus1) * width;
    key = TexelKeyOf(t);
    scaledFetch = widthMinus1 <= 0xFFFF && heightMinus1 <= 0xFFFF;
    return true;
  }

  // Only the fractions of u and v select the texel; the scale is W - 1 and H - 1, so
  // v = 0 is the last row and a growing v moves up the image. The products wrap in 32
  // bits, which keeps column < W and row < H for any size.
  uint32_t Fetch(int32_t u, int32_t v) const {
    const uint32_t column = ((static_cast<uint32_t>(u) & 0xFFFF) * widthMinus1) >> 16;
    const uint32_t up = ((static_cast<uint32_t>(v) & 0xFFFF) * heightMinus1) >> 16;
    return lastRow[static_cast<ptrdiff_t>(column) - static_cast<ptrdiff_t>(up) * width];
  }


};

// The light factor 0..256 of a 16.16 light: 31.0 (the vertex stage's brightest) is full
// brightness, below 0 is black.
inline uint32_t LightFactor(int32_t light) {
  constexpr int32_t kFullLight = 31 << 16;
  const uint32_t l = static_cast<uint32_t>(light < 0 ? 0 : (light > kFullLight ? kFullLight : light));
  return (l * 256u) / static_cast<uint32_t>(kFullLight);
}

// Colour channels below 0, left by the rounding of the gradients next to a channel of 0,
// count as 0; channels above 1.0 are not clamped (their field carries into the next).
inline uint32_t Channel(int32_t c) { return c < 0 ? 0u : static_cast<uint32_t>(c); }

// The RGB565 value a variant writes, before it is cut to 16 bits; t is the texel.
template <ShaderVariant V>
inline uint32_t ColourOf(uint32_t t, const PixelValues& p) {
  using K = VariantKeys<V>;
  uint32_t red, green, blue;
  if constexpr (K::kTex && !K::kCol) {
    return t;  // the light of TexLit takes no part in the pixel
  } else if constexpr (K::kTex && K::kCol) {
    red = (Channel(p.r) * ((t >> 11) << 3)) >> 19;
    green = (Channel(p.g) * (((t >> 5) & 63) << 2)) >> 18;
    blue = (Channel(p.b) * ((t & 31) << 3)) >> 19;
  } else if constexpr (K::kCol) {
    red = (255u * Channel(p.r)) >> 19;
    green = (255u * Channel(p.g)) >> 18;
    blue = (255u * Channel(p.b)) >> 19;
  } else {
    red = 31;
    green = 63;
    blue = 31;
  }
  if constexpr (K::kLit) {
    const uint32_t c = LightFactor(p.light);
    red = (red * c) >> 8;
    green = (green * c) >> 8;
    blue = (blue * c) >> 8;
  }
  return (red << 11) + (green << 5) + blue;
}

// One pixel: the depth test writes the depth before the texel is known, so a keyed texel
// still hides what lies behind it. depthRow is read only by Depth variants; fetch() gives
// the texel of Tex variants. Both tests are marked as usually passing: without the mark Clang
// lays a two-pixel loop out with a jump back after the second pixel's write.
template <ShaderVariant V, typename FetchTexel>
inline void ShadePixel(uint16_t* colourRow, uint16_t* depthRow, ptrdiff_t x, const PixelValues& p, uint32_t key,
                       FetchTexel fetch) {
  using K = VariantKeys<V>;
  if constexpr (K::kDepth) {
    const uint16_t d = static_cast<uint16_t>(static_cast<uint32_t>(p.z) >> 16);
    if (__builtin_expect(!DepthPasses(depthRow, x, d), 0)) return;
    depthRow[x] = d;
  }
  uint32_t texel = 0;
  if constexpr (K::kTex) {
    texel = fetch();
    if (__builtin_expect(texel == key, 0)) return;
  }
  colourRow[x] = static_cast<uint16_t>(ColourOf<V>(texel, p));
}

template <ShaderVariant V>
inline void ShadePixel(uint16_t* colourRow, uint16_t* depthRow, ptrdiff_t x, const TexelSampler& texture,
                       const PixelValues& p) {
  ShadePixel<V>(colourRow, depthRow, x, p, texture.key, [&] { return texture.Fetch(p.u, p.v); });
}

}  // namespace swr
