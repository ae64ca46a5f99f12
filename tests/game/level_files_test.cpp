// Level files: 5202 bytes of little-endian words row by row, negative values, and the failures.
#include "game/level_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/error_location.h"
#include "tests/game/game_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int Word(const std::vector<uint8_t>& bytes, int k) { return bytes[2 * k] | bytes[2 * k + 1] << 8; }

// Rows 100 to 107 of the last presented frame hold something drawn.
bool MessageShown(int row) {
  const std::vector<uint16_t> frame = host::LastPresentedFrame();
  for (int y = row; y < row + 8; ++y)
    for (int x = 0; x < 320; ++x)
      if (frame[static_cast<size_t>(y) * 320 + x] != 0) return true;
  return false;
}

class LevelFiles : public GameTest {
 protected:
  TempDir dir{"level-files"};
  std::string Stem(const char* name) const { return dir / name; }
};

TEST_F(LevelFiles, SavedWordsAreLittleEndianRowByRowWithNegativesAsTwosComplement) {
  const struct {
    int column, row;
    double tile, bound;
    int offset;  // bytes
    uint8_t tileLow, tileHigh, boundLow, boundHigh;
  } cases[] = {
      {0, 0, 1, 0x0101, 0, 0x01, 0x00, 0x01, 0x01},
      {2, 1, 300, 70000, 106, 0x2C, 0x01, 0x70, 0x11},   // word 53; bound keeps its low 16 bits
      {5, 3, -1, -5, 2 * (51 * 3 + 5), 0xFF, 0xFF, 0x00, 0x00},  // negative bound codes write 0
      {50, 50, 65535, 65535, 5200, 0xFF, 0xFF, 0xFF, 0xFF},  // the last word
      {50, 0, 17 * 256 + 4, 0xFF01, 100, 0x04, 0x11, 0x01, 0xFF},
  };
  for (const auto& c : cases) PutCell(c.column, c.row, c.tile, c.bound);
  EXPECT_EQ(SaveLevel(BasicString(Stem("lv").c_str())), 0);
  const std::vector<uint8_t> tiles = ReadBytes(Stem("lv") + ".map");
  const std::vector<uint8_t> bounds = ReadBytes(Stem("lv") + ".bnd");
  ASSERT_EQ(tiles.size(), 5202u);
  ASSERT_EQ(bounds.size(), 5202u);
  for (const auto& c : cases) {
    EXPECT_EQ(tiles[c.offset], c.tileLow) << c.column << "," << c.row;
    EXPECT_EQ(tiles[c.offset + 1], c.tileHigh) << c.column << "," << c.row;
    EXPECT_EQ(bounds[c.offset], c.boundLow) << c.column << "," << c.row;
    EXPECT_EQ(bounds[c.offset + 1], c.boundHigh) << c.column << "," << c.row;
  }
  EXPECT_EQ(Word(tiles, 1), 0);  // an empty cell

  // Read back: every word as 0 to 65535, negative cell values as value + 65536.
  LayerTiles(1)->Dim(51, 51);
  LayerBounds(1)->Dim(51, 51);
  EXPECT_EQ(LoadLevel(BasicString(Stem("lv").c_str())), 1);
  EXPECT_EQ(GetTileCode(1, 5, 3), 65534);
  EXPECT_EQ(GetBoundCode(1, 2, 1), 4464);
  EXPECT_EQ(GetBoundCode(1, 5, 3), 0);
  EXPECT_EQ(GetTileCode(1, 2, 1), 299);
}

TEST_F(LevelFiles, EveryWordSurvivesASaveAndALoad) {
  for (int row = 0; row < 51; ++row)
    for (int column = 0; column < 51; ++column) PutCell(column, row, (row * 51 + column) * 25 % 65536, (row * 51 + column) * 7919 % 65536);
  const NumberArray tiles(*LayerTiles(1)), bounds(*LayerBounds(1));
  SaveLevel(BasicString(Stem("all").c_str()));
  LayerTiles(1)->Dim(51, 51);
  LayerBounds(1)->Dim(51, 51);
  ASSERT_EQ(LoadLevel(BasicString(Stem("all").c_str())), 1);
  for (int row = 0; row < 51; ++row) {
    for (int column = 0; column < 51; ++column) {
      ASSERT_EQ((*LayerTiles(1))(row, column), tiles(row, column));
      ASSERT_EQ((*LayerBounds(1))(row, column), bounds(row, column));
    }
  }
}

TEST_F(LevelFiles, AShortFileLoadsLikeAMissingOneAndChangesNothing) {
  std::vector<uint8_t> full(5202, 0x07), shortFile(5200, 0x09);
  WriteBytes(Stem("short") + ".map", shortFile);
  WriteBytes(Stem("short") + ".bnd", full);
  PutCell(0, 0, 42, 0);
  double result;
  {
    Tapper tapper;
    result = LoadLevel(BasicString(Stem("short").c_str()));
  }
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(MessageShown(100));  // "....map not found"
  EXPECT_EQ((*LayerTiles(1))(0, 0), 42);
  EXPECT_EQ((*LayerTiles(1))(50, 50), 0);
  EXPECT_EQ(GetBoundCode(1, 50, 50), 0x0707);  // the bound file was whole and is read
}

// Either file of a pair in every shape a one-piece read could take differently from word-by-word
// reads: cut inside a word or a row, a byte, empty, longer, a directory, a FIFO with no writer,
// absent, or in another case.
TEST_F(LevelFiles, OnlyAWholeRegularFileLoadsWordForWordAndAnyOtherChangesNothing) {
  std::vector<uint8_t> words;
  for (int k = 0; k < 2601; ++k) {
    const int w = (k * 7919 + 3) & 0xFFFF;
    words.push_back(static_cast<uint8_t>(w));
    words.push_back(static_cast<uint8_t>(w >> 8));
  }
  const auto cut = [&](size_t n) { return std::vector<uint8_t>(words.begin(), words.begin() + static_cast<long>(n)); };
  std::vector<uint8_t> longer = words;
  longer.resize(words.size() + 300, 0xEE);
  const size_t midRow = 2 * (51 * 10 + 7);
  enum Shape { kBytes, kDirectory, kFifo, kAbsent, kOtherCase };
  const struct {
    const char* what;
    Shape shape;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"whole", kBytes, words, true},
      {"longer: the bytes after the last word are never read", kBytes, longer, true},
      {"in another letter case", kOtherCase, words, true},
      {"cut inside the last word", kBytes, cut(5201), false},
      {"cut inside a row", kBytes, cut(midRow + 1), false},
      {"cut at a row's end", kBytes, cut(2 * 51 * 20), false},
      {"one byte", kBytes, cut(1), false},
      {"empty", kBytes, {}, false},
      {"a directory", kDirectory, {}, false},
      {"a FIFO with no writer", kFifo, {}, false},
      {"absent", kAbsent, {}, false},
  };
  const std::vector<uint8_t> other(5202, 0x07);
  Watchdog dog(120, "loading level files of every shape (a FIFO's open would wait for a writer)");
  for (const bool boundOdd : {false, true}) {
    for (const auto& c : cases) {
      const std::string what = std::string(boundOdd ? "bound file " : "tile file ") + c.what;
      const std::string name = (boundOdd ? "b" : "t") + std::to_string(&c - cases);
      std::string oddName = name + (boundOdd ? ".bnd" : ".map");
      if (c.shape == kOtherCase) std::transform(oddName.begin(), oddName.end(), oddName.begin(), ::toupper);
      WriteBytes(Stem(name.c_str()) + (boundOdd ? ".map" : ".bnd"), other);
      if (c.shape == kBytes || c.shape == kOtherCase) WriteBytes(Stem(oddName.c_str()), c.bytes);
      if (c.shape == kDirectory) fs::create_directories(Stem(oddName.c_str()));
      if (c.shape == kFifo) {
        ASSERT_EQ(mkfifo(Stem(oddName.c_str()).c_str(), 0644), 0) << what;
      }
      LayerTiles(1)->Dim(51, 51);
      LayerBounds(1)->Dim(51, 51);
      PutCell(0, 0, 42, 43);
      double result;
      {
        Tapper tapper;
        result = LoadLevel(BasicString(Stem(name.c_str()).c_str()));
      }
      EXPECT_EQ(result, c.loads ? 1 : 0) << what;
      NumberArray& read = boundOdd ? *LayerBounds(1) : *LayerTiles(1);
      NumberArray& whole = boundOdd ? *LayerTiles(1) : *LayerBounds(1);
      for (int k = 0; k < 2601 && c.loads; ++k) {
        ASSERT_EQ(read(k / 51, k % 51), words[2 * k] | words[2 * k + 1] << 8) << what << ", word " << k;
      }
      if (!c.loads) {
        EXPECT_EQ(read(0, 0), boundOdd ? 43 : 42) << what;
        EXPECT_EQ(read(50, 50), 0) << what;
      }
      // The other file of the pair is read all the same.
      EXPECT_EQ(whole(0, 0), 0x0707) << what;
      EXPECT_EQ(whole(50, 50), 0x0707) << what;
      if (!c.loads && !boundOdd) {
        EXPECT_TRUE(MessageShown(100)) << what;
      }
    }
  }
}

// A file that opens but fails its read (here one whose start cannot be read) is no missing file:
// the program ends with error 3, as a failed channel read ends it.
TEST_F(LevelFiles, AFileThatOpensButCannotBeReadEndsTheProgramWithError3) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the mixer's thread may hold its lock at a fork
  for (const char* unreadable : {".map", ".bnd"}) {
    const std::string stem = Stem(unreadable + 1);
    WriteBytes(stem + ".map", std::vector<uint8_t>(5202, 0x07));
    WriteBytes(stem + ".bnd", std::vector<uint8_t>(5202, 0x07));
    fs::remove(stem + unreadable);
    fs::create_symlink("/proc/self/mem", stem + unreadable);
    EXPECT_EXIT(
        {
          Tapper tapper;  // taken for a missing file, the load would show its message and return
          LoadLevel(BasicString(stem.c_str()));
          std::_Exit(0);
        },
        testing::ExitedWithCode(kErrorFile), "")
        << unreadable;
  }
}

TEST_F(LevelFiles, AFailedSaveKeepsTheOldFileAndTheGameGoesOn) {
  // The old tile "file" cannot be replaced (it is a directory); the bound file saves.
  fs::create_directories(Stem("old") + ".map");
  WriteBytes(Stem("old") + ".bnd", std::vector<uint8_t>(5202, 0x33));
  PutCell(1, 0, 0, 0x0102);
  {
    Tapper tapper;
    EXPECT_EQ(SaveLevel(BasicString(Stem("old").c_str())), 0);
  }
  EXPECT_TRUE(MessageShown(100));  // "....map can't open"
  EXPECT_TRUE(fs::is_directory(Stem("old") + ".map"));
  const std::vector<uint8_t> bounds = ReadBytes(Stem("old") + ".bnd");
  ASSERT_EQ(bounds.size(), 5202u);
  EXPECT_EQ(Word(bounds, 1), 0x0102);
  // No temporary file is left beside them.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.path().filename().string().rfind("old", 0) == 0;
  EXPECT_EQ(files, 2);
}

}  // namespace
