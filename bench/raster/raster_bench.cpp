// Our rasterizer beside Mesa's off-screen renderer on the same textured depth-tested scenes.
//
//   raster_bench [--mesa llvmpipe|softpipe] [--rounds N] [--filter TEXT]
//       times both sides, interleaved, and prints ours / Mesa per scene (ns per filled pixel)
//   raster_bench callgrind
//       draws our scenes once each, for bench/raster/callgrind.sh (instructions per pixel)
//
// llvmpipe runs single-threaded (no rasterizer threads). Mesa draws the same triangles
// through glDrawArrays with an orthographic projection and a glFinish per frame, so its rows
// include its vertex stage (transform, clipping, set-up in floating point) besides the fill;
// ours starts from projected vertices. A frame is a clear of both buffers and the scene, on
// both sides.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/paired_bench.h"
#include "raster/rasterizer.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTexture = 64;
constexpr uint16_t kKey = 0xF810;

// One vertex in screen pixels (sample points on whole pixels, y down), depth 0..1, u, v.
struct SceneVertex {
  float x, y, depth, u, v;
};

struct Scene {
  std::string name;
  std::vector<SceneVertex> vertices;  // three per triangle
};

// The screen covered once by a mesh of jittered quads at different depths.
Scene ScreenFill() {
  Scene scene{"screen of textured depth-tested tris", {}};
  std::mt19937 random(1);
  constexpr int kColumns = 10, kRows = 8;
  std::vector<SceneVertex> grid((kColumns + 1) * (kRows + 1));
  for (int j = 0; j <= kRows; ++j)
    for (int i = 0; i <= kColumns; ++i) {
      // Inner points jittered off the pixel grid; the border one pixel beyond the screen.
      const float jx = (i == 0) ? -1.0f : (i == kColumns ? 1.0f : static_cast<float>(random() % 17) - 8 + 0.25f);
      const float jy = (j == 0) ? -1.0f : (j == kRows ? 1.0f : static_cast<float>(random() % 13) - 6 + 0.25f);
      grid[j * (kColumns + 1) + i] = {i * 32.0f + jx, j * 30.0f + jy,
                                       0.2f + 0.6f * static_cast<float>(random() % 1000) / 1000.0f, i * 0.09f,
                                       j * 0.11f};
    }
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kColumns; ++i) {
      const SceneVertex& a = grid[j * (kColumns + 1) + i];
      const SceneVertex& b = grid[j * (kColumns + 1) + i + 1];
      const SceneVertex& c = grid[(j + 1) * (kColumns + 1) + i];
      const SceneVertex& d = grid[(j + 1) * (kColumns + 1) + i + 1];
      scene.vertices.insert(scene.vertices.end(), {a, c, b, b, c, d});
    }
  return scene;
}

// 10,000 small triangles at random places and depths.
Scene SmallTriangles() {
  Scene scene{"10,000 small textured depth-tested", {}};
  std::mt19937 random(2);
  for (int i = 0; i < 10000; ++i) {
    const float x = static_cast<float>(random() % (kWidth - 12)), y = static_cast<float>(random() % (kHeight - 12));
    const float depth = 0.1f + 0.8f * static_cast<float>(random() % 1000) / 1000.0f;
    const float size = 3.0f + static_cast<float>(random() % 60) / 10.0f;
    const float u = static_cast<float>(random() % 89) / 100.0f, v = static_cast<float>(random() % 89) / 100.0f;
    scene.vertices.push_back({x, y, depth, u, v});
    scene.vertices.push_back({x + size * 0.3f, y + size, depth, u, v + 0.1f});
    scene.vertices.push_back({x + size, y + size * 0.4f, depth, u + 0.1f, v});
  }
  return scene;
}

std::vector<uint16_t> MakeTexture() {
  std::vector<uint16_t> texels(kTexture * kTexture);
  for (int y = 0; y < kTexture; ++y)
    for (int x = 0; x < kTexture; ++x) {
      const uint16_t t = static_cast<uint16_t>(((x * 31 / 63) << 11) | ((y * 63 / 63) << 5) | ((x ^ y) & 31));
      texels[y * kTexture + x] = t == kKey ? t + 1 : t;
    }
  return texels;
}

// Our side: projected vertices made once, drawn through the bound TexDepth routine.
struct Ours {
  std::vector<uint16_t> colour = std::vector<uint16_t>(kWidth * kHeight);
  std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight);
  swr::RasterizerSubdivAffine r;
  std::vector<ClipVertex> vertices;

  Ours(const Scene& scene, const std::vector<uint16_t>& texels) {
    r.targets = RendererTargets{depth.data(), colour.data(), kWidth, kWidth, kHeight};
    r.texture = RasterTexture{texels.data(), kTexture, kTexture, kKey, 1};
    r.SetClipRect(0, 0, kWidth, kHeight);
    r.perspectiveCorrect = 0;
    swr::BindRasterizer(r, swr::kVariantTex | swr::kVariantDepth);
    for (const SceneVertex& s : scene.vertices) {
      ClipVertex v{};
      v.x = static_cast<int32_t>(s.x * 16);
      v.y = static_cast<int32_t>(s.y * 16);
      v.z = static_cast<int32_t>(s.depth * 65535.0f) << 16;
      v.w = 0x10000;
      v.varyings[0] = static_cast<int32_t>(s.u * 65536);
      v.varyings[1] = static_cast<int32_t>(s.v * 65536);
      vertices.push_back(v);
    }
  }
  void Clear() {
    std::fill(colour.begin(), colour.end(), 0);
    std::fill(depth.begin(), depth.end(), 0xFFFF);
  }
  void Draw() {
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) r.DrawTriangle(&vertices[i], &vertices[i + 1], &vertices[i + 2]);
  }
};

// Mesa's side: the same triangles, with sample points and texel addressing matched to ours
// (pixel centres at +0.5, texture coordinates scaled by (size - 1) / size, rows flipped;
// the scenes keep u and v inside [0, 1), where our repeat and GL's agree).
struct Mesa {
  std::vector<uint16_t> colour = std::vector<uint16_t>(kWidth * kHeight);
  OSMesaContext context = nullptr;
  std::vector<float> array;  // x, y, z, u, v per vertex
  GLuint texture = 0;

  Mesa(const Scene& scene, const std::vector<uint16_t>& texels) {
    context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    if (context == nullptr || !OSMesaMakeCurrent(context, colour.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
      std::fprintf(stderr, "no OSMesa context\n");
      std::exit(1);
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    std::vector<uint16_t> flipped(texels.size());
    for (int y = 0; y < kTexture; ++y)
      std::memcpy(&flipped[y * kTexture], &texels[(kTexture - 1 - y) * kTexture], kTexture * sizeof(uint16_t));
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTexture, kTexture, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, flipped.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    const float scale = static_cast<float>(kTexture - 1) / kTexture;
    for (const SceneVertex& s : scene.vertices) {
      // The same 28.4 and 16.16 values ours gets, then moved to GL's conventions.
      const float x = static_cast<float>(static_cast<int32_t>(s.x * 16)) / 16.0f;
      const float y = static_cast<float>(static_cast<int32_t>(s.y * 16)) / 16.0f;
      const float depth = static_cast<float>(static_cast<int32_t>(s.depth * 65535.0f)) / 65535.0f;
      const float u = static_cast<float>(static_cast<int32_t>(s.u * 65536)) / 65536.0f;
      const float v = static_cast<float>(static_cast<int32_t>(s.v * 65536)) / 65536.0f;
      array.insert(array.end(), {x + 0.5f, y + 0.5f, 1.0f - 2.0f * depth, u * scale, v * scale});
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), array.data());
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), array.data() + 3);
  }
  ~Mesa() { OSMesaDestroyContext(context); }
  void Clear() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
  }
  void Draw() { glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(array.size() / 5)); }
};

// The pixels both sides cover must agree; the texel chosen may differ by one where the
// interpolated coordinate lies within rounding of a texel edge.
void CheckSamePixels(const std::string& name, const Ours& ours, const Mesa& mesa) {
  int covered = 0, coverageDiffers = 0, texelDiffers = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const bool a = ours.colour[i] != 0, b = mesa.colour[i] != 0;
    covered += a;
    coverageDiffers += a != b;
    texelDiffers += a && b && ours.colour[i] != mesa.colour[i];
  }
  std::printf("%s: %d pixels covered, %d differ in coverage, %d (%.2f%%) in texel\n", name.c_str(), covered,
              coverageDiffers, texelDiffers, 100.0 * texelDiffers / std::max(covered, 1));
  if (coverageDiffers > covered / 400 || texelDiffers > covered / 50) bench::PairedBench::Mismatch(name);
}

int CountFragments(const Scene& scene, const std::vector<uint16_t>& texels) {
  // Every covered pixel of every triangle: drawn one triangle at a time on a fresh depth buffer.
  Ours one(scene, texels);
  swr::BindRasterizer(one.r, swr::kVariantTex);
  int fragments = 0;
  for (size_t i = 0; i + 2 < one.vertices.size(); i += 3) {
    std::fill(one.colour.begin(), one.colour.end(), 0);
    one.r.DrawTriangle(&one.vertices[i], &one.vertices[i + 1], &one.vertices[i + 2]);
    for (uint16_t c : one.colour) fragments += c != 0;
  }
  return fragments;
}

int RunCallgrind(const std::vector<Scene>& scenes, const std::vector<uint16_t>& texels) {
  for (const Scene& scene : scenes) {
    Ours ours(scene, texels);
    ours.Clear();
    const int fragments = CountFragments(scene, texels);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    ours.Draw();
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(scene.name.c_str());
    std::printf("%s: %d fragments\n", scene.name.c_str(), fragments);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<uint16_t> texels = MakeTexture();
  const std::vector<Scene> scenes = {ScreenFill(), SmallTriangles()};
  if (argc > 1 && std::strcmp(argv[1], "callgrind") == 0) return RunCallgrind(scenes, texels);
  std::string driver = "llvmpipe";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--mesa") == 0) driver = argv[i + 1];
  }
  // Read by Mesa when the first context makes its screen.
  setenv("GALLIUM_DRIVER", driver.c_str(), 1);
  // No rasterizer threads: llvmpipe then fills in the calling thread, as ours does. (With one,
  // it bins in this thread while its own thread fills, two cores at once.)
  setenv("LP_NUM_THREADS", "0", 1);

  bench::PairedBench paired(argc, argv);
  for (const Scene& scene : scenes) {
    if (!paired.Wanted(scene.name)) continue;
    Ours ours(scene, texels);
    Mesa mesa(scene, texels);
    ours.Clear();
    ours.Draw();
    mesa.Clear();
    mesa.Draw();
    glFinish();
    CheckSamePixels(scene.name, ours, mesa);
    const int fragments = CountFragments(scene, texels);
    paired.Row(
        scene.name,
        [&] {
          ours.Clear();
          ours.Draw();
        },
        [&] {
          mesa.Clear();  // ends in glFinish
          mesa.Draw();
          glFinish();
        },
        "Mesa " + driver + (driver == "llvmpipe" ? ", single thread" : "") + ": GL vertex stage and fill", fragments);
  }
  return 0;
}
