// Our rasterizer beside Mesa's off-screen renderer on the same textured depth-tested scenes.
//
//   raster_bench [--mesa llvmpipe|softpipe] [--rounds N] [--filter TEXT]
//       times both sides, interleaved, and prints ours / Mesa per scene (ns per filled pixel)
//   raster_bench callgrind
//       draws our scenes once each, for bench/raster/callgrind.sh (instructions per pixel)
//
// llvmpipe runs single-threaded (no rasterizer threads). Mesa draws the same triangles
// through glDrawArrays with an orthographic projection and a glFinish per frame, so its rows
// include its vertex stage (transform, clipping, set-up in floating point) besides the fill.
// Ours starts from projected vertices in the first row of each scene; the "whole pipeline"
// rows start from the same object-space vertices and matrices on both sides and run ours
// through the GL front end (display list, vertex and geometry stages) too. A frame is a
// clear of both buffers and the scene, on both sides.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/paired_bench.h"
#include "gl/sgl.h"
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
  std::string pipelineName;  // of its whole-pipeline row
};

// The screen covered once by a mesh of jittered quads at different depths.
Scene ScreenFill() {
  Scene scene{"screen of textured depth-tested tris", {}, "screen, whole pipeline"};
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
  Scene scene{"10,000 small textured depth-tested", {}, "10,000 small, whole pipeline"};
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

// The scene with its corners on the 28.4 grid and its texture coordinates on the 16.16 one,
// as our rasterizer takes them, so that every side reads the same values.
Scene OnFixedGrid(Scene scene) {
  for (SceneVertex& s : scene.vertices) {
    s.x = std::trunc(s.x * 16) / 16;
    s.y = std::trunc(s.y * 16) / 16;
    s.u = std::trunc(s.u * 65536) / 65536;
    s.v = std::trunc(s.v * 65536) / 65536;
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

// Mesa's side: a context drawing into its own RGB565 buffer with a 16-bit depth buffer, the
// texture bound with nearest texels and repeat, replacing the colour, and the triangles as a
// vertex array of x, y, z, u, v in a buffer object (drawing from client memory instead was
// measured as fast, within 3%). The caller sets the matrices.
struct Mesa {
  std::vector<uint16_t> colour = std::vector<uint16_t>(kWidth * kHeight);
  OSMesaContext context = nullptr;
  GLuint texture = 0;
  GLuint buffer = 0;
  GLsizei count = 0;

  Mesa(const std::vector<float>& array, const std::vector<uint16_t>& texels) {
    context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    if (context == nullptr || !OSMesaMakeCurrent(context, colour.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
      std::fprintf(stderr, "no OSMesa context\n");
      std::exit(1);
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, kWidth, kHeight);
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
    count = static_cast<GLsizei>(array.size() / 5);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(array.size() * sizeof(float)), array.data(), GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), nullptr);
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
  }
  Mesa(const Mesa&) = delete;
  Mesa& operator=(const Mesa&) = delete;
  ~Mesa() { OSMesaDestroyContext(context); }
  void Clear() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
  }
  void Draw() { glDrawArrays(GL_TRIANGLES, 0, count); }
};

// The projected triangles in GL's conventions: pixel centres at +0.5, texture coordinates
// scaled by (size - 1) / size as our texel rule is, rows flipped (the scenes keep u and v
// inside [0, 1), where our repeat and GL's agree); an orthographic projection of the screen.
std::vector<float> ProjectedArray(const Scene& scene) {
  std::vector<float> array;
  const float scale = static_cast<float>(kTexture - 1) / kTexture;
  for (const SceneVertex& s : scene.vertices) {
    // The depth ours gets, then moved to GL's conventions.
    const float depth = static_cast<float>(static_cast<int32_t>(s.depth * 65535.0f)) / 65535.0f;
    array.insert(array.end(), {s.x + 0.5f, s.y + 0.5f, 1.0f - 2.0f * depth, s.u * scale, s.v * scale});
  }
  return array;
}

void SetProjectedMatrices() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, kHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The whole pipeline. Object space is the screen's pixels (y down) with the depth as z; the
// modelview below takes them to clip space, the projection flips z, and a viewport of 512 x
// 256 pixels (cut to the screen) takes them back to the same positions. On that viewport a
// 28.4 position is a whole number of 16.16 steps in clip space, so our fixed-point stages are
// exact and both sides draw the very corners of the projected rows; every corner lies inside
// the view volume, so nothing is clipped.
constexpr int32_t kViewportX = -96, kViewportY = -8, kViewportWidth = 512, kViewportHeight = 256;
constexpr float kCentreX = kViewportX + kViewportWidth / 2, kCentreY = kViewportY + kViewportHeight / 2;
constexpr float kHalfWidth = kViewportWidth / 2, kHalfHeight = kViewportHeight / 2;
// Column-major, as SglMultMatrix and glLoadMatrixf take it: x' = (x - centre x) / half width,
// y' = (centre y - y) / half height, z' = 1 - 2 z.
constexpr float kModelview[16] = {1 / kHalfWidth, 0, 0, 0, 0, -1 / kHalfHeight, 0, 0, 0, 0, -2, 0,
                                  -kCentreX / kHalfWidth, kCentreY / kHalfHeight, 1, 1};

// The scene's corners as both sides read them, x, y, z, u, v.
std::vector<float> ObjectArray(const Scene& scene) {
  std::vector<float> array;
  for (const SceneVertex& s : scene.vertices) array.insert(array.end(), {s.x, s.y, s.depth, s.u, s.v});
  return array;
}

// Our whole pipeline: the object array recorded as a display list, drawn as the 3D engine
// draws its meshes (SglCallLists), through the projection SglOrtho(-1, 1, -1, 1, -1, 1) and the
// modelview above, with the depth test on, no culling and the texture bound.
struct OursPipeline {
  std::vector<uint16_t> colour = std::vector<uint16_t>(kWidth * kHeight);
  std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight);
  int32_t list = 0;

  OursPipeline(const std::vector<float>& array, const std::vector<uint16_t>& texels) {
    SglReset(colour.data(), depth.data(), kWidth, kHeight);
    SglViewport(kViewportX, kViewportY, kViewportWidth, kViewportHeight);
    SglCullFace(0);
    SglOrtho(-1, 1, -1, 1, -1, 1);
    SglLoadIdentity();
    SglMultMatrix(kModelview);
    SglSetDepthTest(1);
    SglBindTexture(texels.data(), kTexture, kTexture);
    list = SglGenLists(1);
    SglNewList(list);
    SglSubmitPrimitives(kSglTriangles, static_cast<int32_t>(array.size() / 5), array.data(), 1, 0, 1, 0, 0);
    SglEndList(0);
  }
  void Clear() {
    std::fill(colour.begin(), colour.end(), 0);
    std::fill(depth.begin(), depth.end(), 0xFFFF);
  }
  void Draw() { SglCallLists(list, 1); }
};

// The same pipeline in GL: the same viewport (GL counts its rows from the bottom), modelview and
// projection, the projection moved by half a pixel right and down (GL samples pixel centres,
// ours whole positions; both halves are exact in clip space), and a texture matrix that scales
// by (size - 1) / size as our texel rule does.
void SetPipelineMatrices() {
  glViewport(kViewportX, kHeight - kViewportY - kViewportHeight, kViewportWidth, kViewportHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glTranslatef(0.5f / kHalfWidth, -0.5f / kHalfHeight, 0);
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(kModelview);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  const float scale = static_cast<float>(kTexture - 1) / kTexture;
  glScalef(scale, scale, 1);
}

// The pixels both sides cover must agree; the texel chosen may differ by one where the
// interpolated coordinate lies within rounding of a texel edge.
void CheckSamePixels(const std::string& name, const std::vector<uint16_t>& ours, const std::vector<uint16_t>& mesa) {
  int covered = 0, coverageDiffers = 0, texelDiffers = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const bool a = ours[i] != 0, b = mesa[i] != 0;
    covered += a;
    coverageDiffers += a != b;
    texelDiffers += a && b && ours[i] != mesa[i];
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
  const auto count = [](const std::string& name, int fragments, auto&& draw) {
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    draw();
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    std::printf("%s: %d fragments\n", name.c_str(), fragments);
  };
  for (const Scene& scene : scenes) {
    Ours ours(scene, texels);
    ours.Clear();
    count(scene.name, CountFragments(scene, texels), [&] { ours.Draw(); });
  }
  for (const Scene& scene : scenes) {
    OursPipeline ours(ObjectArray(scene), texels);
    ours.Clear();
    count(scene.pipelineName, CountFragments(scene, texels), [&] { ours.Draw(); });
  }
  return 0;
}

// Checks and times one pair: ours and Mesa draw the scene once each, their pixels are compared,
// then frames of both are timed.
template <typename OursSide>
void TimedRow(bench::PairedBench& paired, const std::string& name, OursSide& ours, Mesa& mesa, int fragments,
              const std::string& note) {
  ours.Clear();
  ours.Draw();
  mesa.Clear();
  mesa.Draw();
  glFinish();
  CheckSamePixels(name, ours.colour, mesa.colour);
  paired.Row(
      name,
      [&] {
        ours.Clear();
        ours.Draw();
      },
      [&] {
        mesa.Clear();  // ends in glFinish
        mesa.Draw();
        glFinish();
      },
      note, fragments);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<uint16_t> texels = MakeTexture();
  const std::vector<Scene> scenes = {OnFixedGrid(ScreenFill()), OnFixedGrid(SmallTriangles())};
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
  const std::string mesaName = "Mesa " + driver + (driver == "llvmpipe" ? ", single thread" : "");

  bench::PairedBench paired(argc, argv);
  for (const Scene& scene : scenes) {
    if (paired.Wanted(scene.name)) {
      Ours ours(scene, texels);
      Mesa mesa(ProjectedArray(scene), texels);
      SetProjectedMatrices();
      TimedRow(paired, scene.name, ours, mesa, CountFragments(scene, texels),
               mesaName + ": GL vertex stage and fill; ours from projected vertices");
    }
    if (paired.Wanted(scene.pipelineName)) {
      const std::vector<float> array = ObjectArray(scene);
      OursPipeline ours(array, texels);
      // The front end must hand the rasterizer exactly the triangles of the projected row.
      Ours alone(scene, texels);
      alone.Clear();
      alone.Draw();
      ours.Clear();
      ours.Draw();
      if (ours.colour != alone.colour) bench::PairedBench::Mismatch(scene.pipelineName + " against our rasterizer alone");
      Mesa mesa(array, texels);
      SetPipelineMatrices();
      TimedRow(paired, scene.pipelineName, ours, mesa, CountFragments(scene, texels),
               mesaName + ": the same corners and matrices, GL vertex stage and fill");
    }
  }
  return 0;
}
