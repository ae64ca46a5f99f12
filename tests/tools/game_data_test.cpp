// The game directory's data files, read the way the game's loaders read them.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/assets/art.h"
#include "tools/assets/generate.h"
#include "tools/assets/image.h"
#include "tools/assets/level.h"
#include "tools/assets/level_check.h"

namespace {

using assets::Image;
using assets::Rgba;

// The build's game directory from the environment, else the one this test was built beside.
std::string GameDir() {
  const char* dir = std::getenv("MEADOW_GAME_DIR");
  // An empty variable counts as unset.
  return dir && *dir ? dir : MEADOW_BUILT_GAME_DIR;
}

std::string SourceDir() {
  const char* dir = std::getenv("MEADOW_SOURCE_DIR");
  return dir && *dir ? dir : MEADOW_BUILT_SOURCE_DIR;
}

// A file that cannot be read records a test failure and yields an empty vector, so later size
// checks fail too.
std::vector<uint8_t> Bytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(assets::ReadFile(GameDir() + "/" + name, &bytes)) << name;
  return bytes;
}

struct PngHeader {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
};

// The header as libpng gives it, without any transformation.
PngHeader ReadPngHeader(const std::string& path) {
  // ok stays false when the file cannot be opened or its header cannot be read.
  PngHeader h;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return h;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here with a nonzero value on a read error, which skips setting h.ok.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    h.depth = png_get_bit_depth(png, info);
    h.type = png_get_color_type(png, info);
    h.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return h;
}

Image Picture(const std::string& name) {
  Image img;
  int type = 0;
  std::string error;
  EXPECT_TRUE(assets::ReadPng(GameDir() + "/" + name, &img, &type, &error)) << error;
  return img;
}

bool IsKey(Rgba p) { return p.r == 255 && p.g == 0 && p.b == 255; }

// Little-endian. The top byte is cast first because a byte of 128 or more, shifted 24 bits as an
// int, would overflow.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

class GameData : public ::testing::Test {};

TEST_F(GameData, PicturesHaveTheSizesAndColourTypesTheLoadersTake) {
  struct Case {
    const char* file;
    png_uint_32 width, height;
    int type;
  } cases[] = {
      {"graphics/elso.png", 256, 256, PNG_COLOR_TYPE_RGB},       // 16 x 16 frames 0..255, keyed
      {"graphics/Backgr.png", 256, 128, PNG_COLOR_TYPE_RGB},     // 32 x 32 frames
      {"graphics/Zentrik.png", 320, 240, PNG_COLOR_TYPE_RGB},
      {"graphics/menubkgr2.png", 320, 240, PNG_COLOR_TYPE_RGB},
      {"smalfont.png", 128, 64, PNG_COLOR_TYPE_RGB_ALPHA},       // 128 glyphs of 8 x 8
      {"bigfont.png", 320, 176, PNG_COLOR_TYPE_RGB_ALPHA},       // 128 glyphs of 20 x 22
  };
  for (const Case& c : cases) {
    const PngHeader h = ReadPngHeader(GameDir() + "/" + c.file);
    ASSERT_TRUE(h.ok) << c.file;
    EXPECT_EQ(h.width, c.width) << c.file;
    EXPECT_EQ(h.height, c.height) << c.file;
    EXPECT_EQ(h.depth, 8) << c.file;
    EXPECT_EQ(h.type, c.type) << c.file;
  }
}

TEST_F(GameData, TileSetFramesTheGameDrawsAreThereAndFrame255IsClear) {
  const Image tiles = Picture("graphics/elso.png");
  ASSERT_EQ(tiles.width, 256);
  // Counts the non-key pixels of a 16 x 16 frame. Frame f sits at column f % 16 and row f / 16 of
  // the sheet; frame 86, for example, starts at (96, 80).
  auto frame_ink = [&](int f) {
    int ink = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ink += !IsKey(tiles.At((f % 16) * 16 + x, (f / 16) * 16 + y));
    return ink;
  };
  // The hero, the dog, both coins, the heart, the blood-sucker and animations 7 to 16.
  for (int f = 86; f <= 106; ++f) EXPECT_GT(frame_ink(f), 0) << "frame " << f;
  for (int f = 150; f <= 164; ++f) EXPECT_GT(frame_ink(f), 0) << "frame " << f;
  // Frame 255 has to be all key colour, that is, fully transparent.
  EXPECT_EQ(frame_ink(255), 0);
  // The loader keys exact magenta; no other pixel may fall on the key once made 16-bit.
  for (const Rgba& p : tiles.pixels) {
    if (IsKey(p)) continue;
    // Any pixel that only looks close to magenta but converts to the key's 16-bit value would turn
    // transparent in the game.
    ASSERT_NE(assets::ToRgb565(p), assets::ToRgb565(Rgba{255, 0, 255, 255}));
  }
}

TEST_F(GameData, BackgroundLayerIsCoveredByOpaqueTiles) {
  const Image backgr = Picture("graphics/Backgr.png");
  // A background cell holds frame + 1, so a 0 word would be an empty cell.
  const std::vector<uint16_t> map = assets::BytesToWords(Bytes("Backgrbackgr1MapData.map"));
  ASSERT_EQ(map.size(), 400u);
  // Backgr.png is 256 x 128 with 32 x 32 frames, which gives 8 columns and 32 frames.
  const int columns = backgr.width / 32, frames = columns * (backgr.height / 32);
  for (uint16_t v : map) {
    ASSERT_GE(v, 1) << "an empty background cell shows black";
    const int f = v - 1;
    ASSERT_LT(f, frames);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_FALSE(IsKey(backgr.At((f % columns) * 32 + x, (f / columns) * 32 + y))) << "frame " << f;
  }
}

TEST_F(GameData, FontsHaveAGlyphForEveryPrintableCharacter) {
  for (const char* name : {"smalfont.png", "bigfont.png"}) {
    const Image font = Picture(name);
    // The glyphs are laid out 16 across and 8 down: 8 x 8 in smalfont (128 x 64) and 20 x 22 in
    // bigfont (320 x 176). Character code c is at column c % 16, row c / 16.
    const int cw = font.width / 16, ch = font.height / 8;
    for (int code = 32; code < 127; ++code) {
      int ink = 0;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          const Rgba p = font.At((code % 16) * cw + x, (code / 16) * ch + y);
          // Pixels with alpha 0 are background, not ink.
          if (p.a == 0) continue;
          ++ink;
          // The fonts are keyed on black: ink must not read as black in 16 bits.
          ASSERT_NE(assets::ToRgb565(p), 0) << name << " code " << code;
        }
      if (code == ' ')
        EXPECT_EQ(ink, 0) << name;
      else
        EXPECT_GT(ink, 0) << name << " has no glyph for '" << static_cast<char>(code) << "'";
    }
  }
}

TEST_F(GameData, StartUpFontIsA24BitBottomUpBmpOfTheSmallFont) {
  const std::vector<uint8_t> b = Bytes("smalfont.bmp");
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  // The standard BMP header: file size at offset 2, pixel offset at 10, info header size at 14,
  // width and height at 18 and 22, planes and bits per pixel at 26 and 28.
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 54u);                        // no palette
  EXPECT_EQ(U32(b, 14), 40u);                        // info header
  EXPECT_EQ(U32(b, 18), 128u);
  EXPECT_EQ(U32(b, 22), 64u);                        // positive: bottom-up
  EXPECT_EQ(U16(b, 26), 1);
  EXPECT_EQ(U16(b, 28), 24);
  // A row is 128 x 3 = 384 bytes, already a multiple of 4, so there is no padding: 54 + 384 x 64
  // bytes in all.
  EXPECT_EQ(b.size(), 54u + 128 * 3 * 64);
  // Same glyphs as the PNG font, black where the PNG is clear.
  const Image png = Picture("smalfont.png");
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      // The BMP is bottom-up, so PNG row y is stored as file row 63 - y. Each pixel is stored
      // blue, green, red, which is why p[2] holds red.
      const uint8_t* p = &b[54 + static_cast<size_t>(63 - y) * 384 + static_cast<size_t>(x) * 3];
      const Rgba q = png.At(x, y);
      const Rgba want = q.a == 0 ? Rgba{0, 0, 0, 255} : q;
      ASSERT_EQ(p[2], want.r);
      ASSERT_EQ(p[1], want.g);
      ASSERT_EQ(p[0], want.b);
    }
}

// In the sound output's own format (44100 Hz, 16-bit, stereo): the mixer keeps the file's samples
// as they are, with nothing to convert at the load every level start makes.
TEST_F(GameData, SoundsAreShort16BitPcmInTheMixersOwnFormat) {
  // An overwrite flag of 0 keeps any driver the caller already chose.
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed to load samples
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  // The mixer is opened in the same format the files must have, so the byte comparison after
  // loading shows whether any conversion took place.
  ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 256), 0) << Mix_GetError();
  for (const char* name : {"pim_jump.wav", "pim_treasure3.wav"}) {
    const std::vector<uint8_t> b = Bytes(name);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    // The RIFF size counts everything after the "RIFF" tag and the size field itself, which are 8
    // bytes.
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(U16(b, 20), 1) << "PCM";
    EXPECT_EQ(U16(b, 22), 2) << "stereo";
    EXPECT_EQ(U32(b, 24), 44100u);
    EXPECT_EQ(U32(b, 28), 44100u * 4) << "bytes a second";
    EXPECT_EQ(U16(b, 32), 4) << "bytes a frame";
    EXPECT_EQ(U16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    const uint32_t data = U32(b, 40);
    // The data chunk must follow the 44-byte header directly and end the file, holding whole
    // 4-byte frames.
    ASSERT_EQ(data + 44, b.size());
    ASSERT_EQ(data % 4, 0u);
    // Bytes divided by 4 gives frames, and frames divided by 44100 gives seconds. For example,
    // 17640 bytes is 4410 frames, or 0.1 s.
    const double seconds = data / 4 / 44100.0;
    EXPECT_GT(seconds, 0.05) << name;
    EXPECT_LT(seconds, 0.6) << name;
    int peak = 0;
    // Each frame holds the left sample at i and the right one at i + 2. The bound stops before an
    // incomplete frame.
    for (size_t i = 44; i + 3 < b.size(); i += 4) {
      ASSERT_EQ(U16(b, i), U16(b, i + 2)) << name << ": both sides play the same sample";
      peak = std::max(peak, std::abs(static_cast<int16_t>(U16(b, i))));
    }
    EXPECT_GT(peak, 4000) << name << " is nearly silent";
    Mix_Chunk* chunk = Mix_LoadWAV((GameDir() + "/" + name).c_str());
    ASSERT_NE(chunk, nullptr) << name << ": " << Mix_GetError();
    // alen counts bytes, so it is compared with the data chunk's byte size.
    EXPECT_EQ(chunk->alen, data) << name;
    EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), chunk->abuf)) << name << ": the mixer changed the samples";
    Mix_FreeChunk(chunk);
  }
  Mix_CloseAudio();
  SDL_Quit();
}

TEST_F(GameData, BuiltInMapsHaveTheirSizesAndWordCodings) {
  struct Case {
    const char* stem;
    size_t words;
    bool actors_negative;
  } cases[] = {{"elsoMap2", 4000, false}, {"elsoMap1", 2601, true}, {"elsoMap3", 2601, false}, {"Backgrbackgr1", 400, false}};
  for (const Case& c : cases) {
    const std::vector<uint16_t> tiles = assets::BytesToWords(Bytes(std::string(c.stem) + "MapData.map"));
    const std::vector<uint16_t> bounds = assets::BytesToWords(Bytes(std::string(c.stem) + "BoundMapData.bnd"));
    EXPECT_EQ(tiles.size(), c.words) << c.stem;
    EXPECT_EQ(bounds.size(), c.words) << c.stem;
    // elsoMap2's words are not checked for actors.
    if (c.stem == std::string("elsoMap2")) continue;  // read without any transform
    for (uint16_t v : tiles) {
      // The loaders turn words above 255 into negative values (or, for the level layer, into an
      // actor of kind 65536 - v over the empty frame): only kinds with an animation may appear.
      if (v <= 255) continue;
      ASSERT_TRUE(c.actors_negative) << c.stem << " word " << v;
      // For example, word 65534 stands for kind 2. Any word above 255 must give a kind from 2 to
      // 15.
      ASSERT_GE(65536 - v, 2) << c.stem;
      ASSERT_LE(65536 - v, 15) << c.stem;
    }
  }
}

TEST_F(GameData, LevelsKeepTheRules) {
  for (int n = 0; n < 5; ++n) {
    const std::string stem = "level0" + std::to_string(n) + "b";
    const std::vector<uint8_t> map = Bytes(stem + ".map"), bnd = Bytes(stem + ".bnd");
    // 5202 bytes is 2601 16-bit words, the same word count as elsoMap1 and elsoMap3.
    ASSERT_EQ(map.size(), 5202u) << stem;
    ASSERT_EQ(bnd.size(), 5202u) << stem;
    const assets::LevelReport r =
        assets::CheckLevel(assets::BytesToWords(map), assets::BytesToWords(bnd), n == 0);
    for (const std::string& p : r.problems) ADD_FAILURE() << stem << ": " << p;
    EXPECT_GE(r.route_coin_points, 200) << stem;
    EXPECT_TRUE(r.goal_reachable) << stem;
    EXPECT_GT(r.hint_cells, 0) << stem;
    if (n == 0) {
      EXPECT_GE(r.route_hearts, 1);
      EXPECT_GE(r.dogs, 1);
    }
  }
}

TEST_F(GameData, FilesAreExactlyWhatTheSourcesMake) {
  const std::string source = SourceDir();
  char dir[] = "/tmp/meadow_assets_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string log;
  // Regenerates everything from the sources into a fresh temporary directory, so the test compares
  // against a full new build, not an incremental one.
  ASSERT_TRUE(assets::GenerateAll(source + "/assets", dir, &log)) << log;
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(assets::ReadLines(source + "/assets/manifest.txt", &lines, &error));
  std::vector<std::string> files;
  for (const std::string& line : lines) {
    std::vector<std::string> w = assets::Words(line);
    // Lines with fewer than three words and lines starting with '#' are skipped. Level and map
    // entries each name two output files, and every other entry names one.
    if (w.size() < 3 || w[0][0] == '#') continue;
    if (w[0] == "level") {
      files.push_back(w[1] + ".map");
      files.push_back(w[1] + ".bnd");
    } else if (w[0] == "map") {
      files.push_back(w[1] + "MapData.map");
      files.push_back(w[1] + "BoundMapData.bnd");
    } else {
      files.push_back(w[1]);
    }
  }
  // Guards against an empty or misread manifest making the loop below pass without checking
  // anything.
  EXPECT_GE(files.size(), 27u);
  for (const std::string& f : files) {
    std::vector<uint8_t> fresh;
    ASSERT_TRUE(assets::ReadFile(std::string(dir) + "/" + f, &fresh)) << f;
    EXPECT_TRUE(fresh == Bytes(f)) << f << " differs from a fresh generation";
    // Each file is removed once compared, so the directories can be removed afterwards.
    std::remove((std::string(dir) + "/" + f).c_str());
  }
  // std::remove deletes a directory only when it is empty, so the graphics subdirectory goes
  // before the directory itself.
  std::remove((std::string(dir) + "/graphics").c_str());
  std::remove(dir);
}

}  // namespace
