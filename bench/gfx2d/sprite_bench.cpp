// Keyed and blended sprite drawing through the 2D device against SDL 1.2's SDL_BlitSurface, same work side by side.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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
// Half of the new colour: -127 for the device's translucent writer, 127 for its additive one
// and for SDL's per-surface alpha.
constexpr int kAlpha = 127;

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

  void DrawSprites(Pass pass) {
    gScreen.SetAlpha(pass == Pass::kTranslucent ? -kAlpha : pass == Pass::kAdditive ? kAlpha : 0);
    for (const Position& p : SpritePositions())
      device_->DrawSprite(kSpriteSlot, static_cast<float>(p.x), static_cast<float>(p.y));
    gScreen.SetAlpha(0);
  }

  const uint16_t* Pixels() const { return gScreen.backBuffer; }

 private:
  OpenGLArcwell* device_;  // kept for the whole run
};

// SDL's side: software RGB565 surfaces with a colour key, and per-surface alpha for the blends.
class SdlScene {
 public:
  SdlScene() {
    screen_ = SDL_CreateRGBSurface(SDL_SWSURFACE, kScreenW, kScreenH, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int k = 0; k < kTileKinds; ++k) tiles_[k] = Make(kTile, [k](int x, int y) { return TilePixel(k, x, y); });
    sprite_ = Make(kSprite, SpritePixel);
    blendedSprite_ = Make(kSprite, SpritePixel);
    SDL_SetAlpha(blendedSprite_, SDL_SRCALPHA, kAlpha);
  }

  void DrawTiles() {
    for (int ty = 0; ty < kScreenH / kTile; ++ty)
      for (int tx = 0; tx < kScreenW / kTile; ++tx) {
        SDL_Rect at = {static_cast<Sint16>(tx * kTile), static_cast<Sint16>(ty * kTile), 0, 0};
        SDL_BlitSurface(tiles_[(tx + ty) % kTileKinds], nullptr, screen_, &at);
      }
  }

  // SDL 1.2 has no additive blit: its per-surface alpha blit does the additive pass's work.
  void DrawSprites(Pass pass) {
    SDL_Surface* s = pass == Pass::kKeyed ? sprite_ : blendedSprite_;
    for (const Position& p : SpritePositions()) {
      SDL_Rect at = {static_cast<Sint16>(p.x), static_cast<Sint16>(p.y), 0, 0};
      SDL_BlitSurface(s, nullptr, screen_, &at);
    }
  }

  const void* Pixels() const { return screen_->pixels; }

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
    SDL_SetColorKey(s, SDL_SRCCOLORKEY, kKey565);
    return s;
  }

  SDL_Surface* screen_;
  SDL_Surface* tiles_[kTileKinds];
  SDL_Surface* sprite_;
  SDL_Surface* blendedSprite_;
};

OurScene& Ours() {
  static OurScene scene;
  return scene;
}

SdlScene& Sdl() {
  static SdlScene scene;
  return scene;
}

template <typename Scene>
void Tiles(benchmark::State& state, Scene& scene) {
  for (auto _ : state) {
    scene.DrawTiles();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
}

template <typename Scene>
void Sprites(benchmark::State& state, Scene& scene, Pass pass) {
  for (auto _ : state) {
    scene.DrawSprites(pass);
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
}

// Keeps each run's time per iteration and prints ours / SDL per case at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }

  void PrintRatios() const {
    std::printf("\n%-22s %12s %12s %10s\n", "case (CPU ns)", "ours", "SDL", "ours/SDL");
    for (const char* name : {"Tiles", "Sprites", "SpritesTranslucent", "SpritesAdditive"}) {
      const auto ours = times_.find(std::string(name) + "/ours");
      const auto sdl = times_.find(std::string(name) + "/SDL");
      if (ours == times_.end() || sdl == times_.end()) continue;
      std::printf("%-22s %12.0f %12.0f %10.2f\n", name, ours->second, sdl->second, ours->second / sdl->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Tiles/ours", [](benchmark::State& s) { Tiles(s, Ours()); });
  benchmark::RegisterBenchmark("Tiles/SDL", [](benchmark::State& s) { Tiles(s, Sdl()); });
  const struct {
    const char* name;
    Pass pass;
  } passes[] = {{"Sprites", Pass::kKeyed}, {"SpritesTranslucent", Pass::kTranslucent}, {"SpritesAdditive", Pass::kAdditive}};
  for (const auto& p : passes) {
    const Pass pass = p.pass;
    benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(),
                                 [pass](benchmark::State& s) { Sprites(s, Ours(), pass); });
    benchmark::RegisterBenchmark((std::string(p.name) + "/SDL").c_str(),
                                 [pass](benchmark::State& s) { Sprites(s, Sdl(), pass); });
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
