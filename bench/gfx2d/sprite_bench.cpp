// Keyed and blended sprite drawing through the 2D device against SDL 1.2's SDL_BlitSurface on the same
// scene, plain and with SDL_RLEACCEL (SDL's fastest setting for keyed and per-surface alpha blits).
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/paired_bench.h"
#include "platform/gp2x/screen_device.h"
#include "platform/gp2x/upper_memory.h"
#include "platform/host/host_console.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"

namespace {

constexpr int kScreenW = 320, kScreenH = 240;
constexpr int kTile = 16, kTileKinds = 4;
constexpr int kSprite = 32, kSprites = 64;
constexpr int kFirstTileSlot = 10, kSpriteSlot = 20;
constexpr uint32_t kKeyColour = 0x8000FF;  // 0xBBGGRR, RGB565 0xF810
constexpr uint16_t kKey565 = 0xF810;
// Weights of the new colour (of 255 for SDL, of 256 for the device): the device's translucent writer
// takes -alpha, its additive one alpha. SDL blends with the alpha cut to 5 bits and has a blit of its
// own for 128; 64, 128 and 200 cut to 5 bits without loss, 127 becomes 15/32.
constexpr int kAlphas[] = {127, 128, 64, 200};
constexpr int kAdditiveAlpha = 127;
// The tiles of a fade: every tile blended at this weight, the grid moved by a scroll that cuts the
// tiles at the screen's edges, as the game's fade draws them.
constexpr int kFadeAlpha = 200;
constexpr int kScrollX = -5, kScrollY = -11;

enum class Pass { kKeyed, kTranslucent, kAdditive };

// Tile k: a brick pattern with a transparent mortar line and a transparent corner cut.
uint32_t TilePixel(int k, int x, int y) {
  if (y % 8 == 7 || (x + (y / 8) * 8 + k * 3) % 16 == 15 || x + y < 3) return 0;
  return 0xFF000000u | static_cast<uint32_t>((80 + k * 40) | (40 + x * 8) << 8 | (20 + y * 6) << 16);
}

// A shaded ball, transparent outside its circle.
uint32_t SpritePixel(int x, int y) {
  const int dx = 2 * x - 31, dy = 2 * y - 31;
  if (dx * dx + dy * dy > 32 * 32) return 0;
  return 0xFF000000u | static_cast<uint32_t>((255 - x * 4) | (128 + y * 3) << 8 | (x * y / 4) << 16);
}

template <typename Fn>
void FillImage(RgbaImage& image, int w, int h, Fn pixel) {
  image.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pixel(x, y);
      uint8_t* p = image.PixelAt(x, y);
      p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
      p[3] = static_cast<uint8_t>(v >> 24);
    }
}

struct Position {
  int x, y;
};

// fn(tile kind, x, y) for each tile of the scrolled grid that reaches the screen.
template <typename Fn>
void ForEachFadeTile(Fn fn) {
  for (int ty = 0; ty <= kScreenH / kTile; ++ty)
    for (int tx = 0; tx <= kScreenW / kTile; ++tx) fn((tx * 3 + ty) % kTileKinds, tx * kTile + kScrollX, ty * kTile + kScrollY);
}

// Sprite positions from a fixed seed; some sprites are cut by the screen's edges.
const std::vector<Position>& SpritePositions() {
  static const std::vector<Position> positions = [] {
    std::vector<Position> p;
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < kSprites; ++i) {
      const int x = static_cast<int>(next() % (kScreenW + kSprite)) - kSprite / 2;
      const int y = static_cast<int>(next() % (kScreenH + kSprite)) - kSprite / 2;
      p.push_back({x, y});
    }
    return p;
  }();
  return positions;
}

// Our side: the 2D device on the host console's screen, sprites in its slots.
class OurScene {
 public:
  OurScene() {
    setenv("MEADOW_VIDEO", "headless", 0);
    setenv("MEADOW_CLOCK", "virtual", 0);
    setenv("MEADOW_ROOT", "/tmp/meadow-gfx2d-bench", 0);
    host::Reset();
    InitUpperMemory();
    device_ = new OpenGLArcwell();
    device_->SetScreen(kScreenW, kScreenH, 0, 60, 0);
    RgbaImage image;
    for (int k = 0; k < kTileKinds; ++k) {
      FillImage(image, kTile, kTile, [k](int x, int y) { return TilePixel(k, x, y); });
      device_->sprites[kFirstTileSlot + k].CreateFromImage(image, kKeyColour);
    }
    FillImage(image, kSprite, kSprite, SpritePixel);
    device_->sprites[kSpriteSlot].CreateFromImage(image, kKeyColour);
  }

  void DrawTiles() {
    for (int ty = 0; ty < kScreenH / kTile; ++ty)
      for (int tx = 0; tx < kScreenW / kTile; ++tx)
        device_->DrawSprite(kFirstTileSlot + (tx + ty) % kTileKinds, static_cast<float>(tx * kTile),
                            static_cast<float>(ty * kTile));
  }

  void DrawFadeTiles() {
    gScreen.SetAlpha(-kFadeAlpha);
    ForEachFadeTile([&](int k, int x, int y) {
      device_->DrawSprite(kFirstTileSlot + k, static_cast<float>(x), static_cast<float>(y));
    });
    gScreen.SetAlpha(0);
  }

  void DrawSprites(Pass pass, int alpha) {
    gScreen.SetAlpha(pass == Pass::kTranslucent ? -alpha : pass == Pass::kAdditive ? alpha : 0);
    for (const Position& p : SpritePositions())
      device_->DrawSprite(kSpriteSlot, static_cast<float>(p.x), static_cast<float>(p.y));
    gScreen.SetAlpha(0);
  }

  uint16_t At(int x, int y) const {
    gScreen.BlitterFlush();
    return gScreen.backBuffer[y * gScreen.width + x];
  }
  void Clear() {
    gScreen.BlitterFlush();
    std::memset(gScreen.backBuffer, 0, sizeof(uint16_t) * gScreen.width * gScreen.height);
  }

 private:
  OpenGLArcwell* device_;  // kept for the whole run
};

// SDL's side: software RGB565 surfaces with a colour key, and a sprite with per-surface alpha for each
// weight; with `rle`, both set with SDL_RLEACCEL.
class SdlScene {
 public:
  explicit SdlScene(bool rle) : rle_(rle) {
    screen_ = SDL_CreateRGBSurface(SDL_SWSURFACE, kScreenW, kScreenH, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int k = 0; k < kTileKinds; ++k) {
      tiles_[k] = Make(kTile, [k](int x, int y) { return TilePixel(k, x, y); });
      fadeTiles_[k] = Make(kTile, [k](int x, int y) { return TilePixel(k, x, y); });
      SDL_SetAlpha(fadeTiles_[k], SDL_SRCALPHA | (rle ? SDL_RLEACCEL : 0), static_cast<Uint8>(kFadeAlpha));
    }
    sprite_ = Make(kSprite, SpritePixel);
    for (size_t i = 0; i < std::size(kAlphas); ++i) {
      blendedSprites_[i] = Make(kSprite, SpritePixel);
      SDL_SetAlpha(blendedSprites_[i], SDL_SRCALPHA | (rle ? SDL_RLEACCEL : 0), static_cast<Uint8>(kAlphas[i]));
    }
  }
  ~SdlScene() {
    for (SDL_Surface* s : tiles_) SDL_FreeSurface(s);
    for (SDL_Surface* s : fadeTiles_) SDL_FreeSurface(s);
    for (SDL_Surface* s : blendedSprites_) SDL_FreeSurface(s);
    SDL_FreeSurface(sprite_);
    SDL_FreeSurface(screen_);
  }
  SdlScene(const SdlScene&) = delete;
  SdlScene& operator=(const SdlScene&) = delete;

  void DrawTiles() {
    for (int ty = 0; ty < kScreenH / kTile; ++ty)
      for (int tx = 0; tx < kScreenW / kTile; ++tx) {
        SDL_Rect at = {static_cast<Sint16>(tx * kTile), static_cast<Sint16>(ty * kTile), 0, 0};
        SDL_BlitSurface(tiles_[(tx + ty) % kTileKinds], nullptr, screen_, &at);
      }
  }

  void DrawFadeTiles() {
    ForEachFadeTile([&](int k, int x, int y) {
      SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
      SDL_BlitSurface(fadeTiles_[k], nullptr, screen_, &at);
    });
  }

  // SDL 1.2 has no additive blit: the additive rows time its alpha blit instead, and say so.
  void DrawSprites(Pass pass, int alpha) {
    SDL_Surface* s = sprite_;
    for (size_t i = 0; i < std::size(kAlphas); ++i)
      if (pass != Pass::kKeyed && kAlphas[i] == alpha) s = blendedSprites_[i];
    for (const Position& p : SpritePositions()) {
      SDL_Rect at = {static_cast<Sint16>(p.x), static_cast<Sint16>(p.y), 0, 0};
      SDL_BlitSurface(s, nullptr, screen_, &at);
    }
  }

  void Clear() { SDL_FillRect(screen_, nullptr, 0); }

  uint16_t At(int x, int y) const {
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(screen_->pixels) + y * screen_->pitch)[x];
  }

 private:
  template <typename Fn>
  SDL_Surface* Make(int side, Fn pixel) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 16, 0xF800, 0x07E0, 0x001F, 0);
    auto* rows = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint32_t v = pixel(x, y);
        const uint16_t c = (v >> 24) == 0 ? kKey565
                                          : static_cast<uint16_t>((v & 0xF8) << 8 | (v >> 5 & 0x7E0) | (v >> 19 & 0x1F));
        reinterpret_cast<uint16_t*>(rows + y * s->pitch)[x] = c;
      }
    SDL_SetColorKey(s, SDL_SRCCOLORKEY | (rle_ ? SDL_RLEACCEL : 0), kKey565);
    return s;
  }

  bool rle_;
  SDL_Surface* screen_;
  SDL_Surface* tiles_[kTileKinds];
  SDL_Surface* fadeTiles_[kTileKinds];
  SDL_Surface* sprite_;
  SDL_Surface* blendedSprites_[std::size(kAlphas)];
};

using Picture = std::vector<uint16_t>;

template <typename Scene>
Picture PictureOf(const Scene& scene) {
  Picture p;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) p.push_back(scene.At(x, y));
  return p;
}

// The sprites drawn one pixel at a time with the device's own pixel writer over `picture`: what our
// side must give exactly.
Picture DrawnPixelByPixel(Picture picture, Pass pass, int alpha) {
  for (const Position& p : SpritePositions())
    for (int y = 0; y < kSprite; ++y)
      for (int x = 0; x < kSprite; ++x) {
        const int sx = p.x + x, sy = p.y + y;
        const uint32_t v = SpritePixel(x, y);
        if (sx < 0 || sx >= kScreenW || sy < 0 || sy >= kScreenH || (v >> 24) == 0) continue;
        const uint16_t c = static_cast<uint16_t>((v & 0xF8) << 8 | (v >> 5 & 0x7E0) | (v >> 19 & 0x1F));
        uint16_t* at = &picture[sy * kScreenW + sx];
        if (pass == Pass::kKeyed) pixel_ops::Store{}(at, c);
        if (pass == Pass::kTranslucent) pixel_ops::Blend{static_cast<uint32_t>(alpha)}(at, c);
        if (pass == Pass::kAdditive) pixel_ops::Add{static_cast<uint32_t>(alpha)}(at, c);
      }
  return picture;
}

// The fade's tiles blended one pixel at a time with the device's own pixel writer over `picture`.
Picture FadedPixelByPixel(Picture picture) {
  ForEachFadeTile([&](int k, int tileX, int tileY) {
    for (int y = 0; y < kTile; ++y)
      for (int x = 0; x < kTile; ++x) {
        const int sx = tileX + x, sy = tileY + y;
        const uint32_t v = TilePixel(k, x, y);
        if (sx < 0 || sx >= kScreenW || sy < 0 || sy >= kScreenH || (v >> 24) == 0) continue;
        const uint16_t c = static_cast<uint16_t>((v & 0xF8) << 8 | (v >> 5 & 0x7E0) | (v >> 19 & 0x1F));
        pixel_ops::Blend{kFadeAlpha}(&picture[sy * kScreenW + sx], c);
      }
  });
  return picture;
}

// How many sprites cover each pixel.
std::vector<int> Layers() {
  std::vector<int> layers(kScreenW * kScreenH);
  for (const Position& p : SpritePositions())
    for (int y = 0; y < kSprite; ++y)
      for (int x = 0; x < kSprite; ++x) {
        const int sx = p.x + x, sy = p.y + y;
        if (sx >= 0 && sx < kScreenW && sy >= 0 && sy < kScreenH && (SpritePixel(x, y) >> 24) != 0)
          ++layers[sy * kScreenW + sx];
      }
  return layers;
}

// Largest difference of one channel between two pictures, in that channel's steps, per sprite over the
// pixel: each blended sprite may round its own way on either side.
double LargestStepPerLayer(const Picture& a, const Picture& b, const std::vector<int>& layers) {
  double largest = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (const auto& [shift, mask] : {std::pair<int, int>{11, 31}, {5, 63}, {0, 31}})
      largest = std::max(largest, std::abs((a[i] >> shift & mask) - (b[i] >> shift & mask)) /
                                      static_cast<double>(std::max(1, layers[i])));
  return largest;
}

// SDL blends with the alpha cut to 5 bits (127 becomes 15/32) and rounds its own way, its channels
// packed in one word: up to two steps a sprite.
constexpr double kSdlStepsPerLayer = 2;

}  // namespace

int main(int argc, char** argv) {
  bench::PairedBench bench(argc, argv);
  OurScene ours;
  SdlScene sdl(false), rle(true);

  // The same picture first: tiles exactly as SDL draws them, then each pass over them.
  auto drawTiles = [&] {
    ours.Clear();
    sdl.Clear();
    rle.Clear();
    ours.DrawTiles();
    sdl.DrawTiles();
    rle.DrawTiles();
  };
  drawTiles();
  const Picture tiles = PictureOf(ours);
  if (tiles != PictureOf(sdl) || tiles != PictureOf(rle)) bench::PairedBench::Mismatch("tiles");
  struct Case {
    std::string name;
    Pass pass;
    int alpha;
    double sdlSteps;  // largest difference of a channel from SDL's picture, plain or RLE, per sprite
  };
  std::vector<Case> cases = {{"keyed", Pass::kKeyed, 0, 0}};
  for (int alpha : kAlphas) cases.push_back({"translucent " + std::to_string(alpha), Pass::kTranslucent, alpha, 0});
  cases.push_back({"additive", Pass::kAdditive, kAdditiveAlpha, 0});
  for (Case& c : cases) {
    ours.DrawSprites(c.pass, c.alpha);
    sdl.DrawSprites(c.pass, c.alpha);
    rle.DrawSprites(c.pass, c.alpha);
    const Picture mine = PictureOf(ours);
    if (mine != DrawnPixelByPixel(tiles, c.pass, c.alpha)) bench::PairedBench::Mismatch(c.name + ": ours");
    if (c.pass == Pass::kKeyed && (mine != PictureOf(sdl) || mine != PictureOf(rle)))
      bench::PairedBench::Mismatch("keyed sprites against SDL");
    if (c.pass == Pass::kTranslucent) {
      static const std::vector<int> layers = Layers();
      c.sdlSteps = std::max(LargestStepPerLayer(mine, PictureOf(sdl), layers),
                            LargestStepPerLayer(mine, PictureOf(rle), layers));
      if (c.sdlSteps > kSdlStepsPerLayer) bench::PairedBench::Mismatch(c.name + " sprites against SDL");
    }
    drawTiles();
  }
  // The fade's tiles over the tiles: ours exactly as the pixel writer, SDL within its steps (the tiles
  // of the scrolled grid do not overlap: one layer).
  ours.DrawFadeTiles();
  sdl.DrawFadeTiles();
  rle.DrawFadeTiles();
  const Picture faded = PictureOf(ours);
  if (faded != FadedPixelByPixel(tiles)) bench::PairedBench::Mismatch("fade tiles: ours");
  const std::vector<int> oneLayer(kScreenW * kScreenH, 1);
  const double fadeSteps =
      std::max(LargestStepPerLayer(faded, PictureOf(sdl), oneLayer), LargestStepPerLayer(faded, PictureOf(rle), oneLayer));
  if (fadeSteps > kSdlStepsPerLayer) bench::PairedBench::Mismatch("fade tiles against SDL");
  drawTiles();

  const double frame = 1;
  bench.Row("tiles, keyed copy", [&] { ours.DrawTiles(); }, [&] { sdl.DrawTiles(); }, "SDL", frame);
  bench.Row("tiles, keyed copy (RLE)", [&] { ours.DrawTiles(); }, [&] { rle.DrawTiles(); }, "SDL with RLE", frame);
  for (const Case& c : cases) {
    if (c.pass == Pass::kAdditive) continue;
    std::string note;
    if (c.pass == Pass::kTranslucent) {
      char text[96];
      std::snprintf(text, sizeof text, "alpha blit at %d%s (pixels within %.2g step%s a sprite)", c.alpha,
                    c.alpha == 128 ? ", its 50% case" : ", 5-bit alpha", c.sdlSteps, c.sdlSteps == 1 ? "" : "s");
      note = text;
    }
    auto mine = [&] { ours.DrawSprites(c.pass, c.alpha); };
    bench.Row("sprites, " + c.name, mine, [&] { sdl.DrawSprites(c.pass, c.alpha); },
              "SDL" + (note.empty() ? "" : " " + note), frame);
    bench.Row("sprites, " + c.name + " (RLE)", mine, [&] { rle.DrawSprites(c.pass, c.alpha); },
              "SDL with RLE" + (note.empty() ? "" : ", " + note), frame);
  }
  char fadeNote[96];
  std::snprintf(fadeNote, sizeof fadeNote, "alpha blit of keyed tiles at %d, 5-bit alpha (pixels within %.2g step%s)",
                kFadeAlpha, fadeSteps, fadeSteps == 1 ? "" : "s");
  bench.Row("tiles, translucent (a fade)", [&] { ours.DrawFadeTiles(); }, [&] { sdl.DrawFadeTiles(); },
            std::string("SDL ") + fadeNote, frame);
  bench.Row("tiles, translucent (a fade) (RLE)", [&] { ours.DrawFadeTiles(); }, [&] { rle.DrawFadeTiles(); },
            std::string("SDL with RLE, ") + fadeNote, frame);
  bench.Row("sprites, additive", [&] { ours.DrawSprites(Pass::kAdditive, kAdditiveAlpha); },
            [&] { sdl.DrawSprites(Pass::kAdditive, kAdditiveAlpha); },
            "DIFFERENT OPERATION: SDL 1.2 has no additive blit; its alpha blit at 127", frame);
  bench.Row("sprites, additive (RLE)", [&] { ours.DrawSprites(Pass::kAdditive, kAdditiveAlpha); },
            [&] { rle.DrawSprites(Pass::kAdditive, kAdditiveAlpha); },
            "DIFFERENT OPERATION: SDL's alpha blit at 127 with RLE", frame);
  return 0;
}
