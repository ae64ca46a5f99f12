// End-to-end: the level editor and its keyboard driven by touch scripts, headless on the virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/game_run.h"
#include "tests/support/golden.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLevelSide = 51;
constexpr uintmax_t kLevelFileBytes = 2 * kLevelSide * kLevelSide;

struct EditedCell {
  int column, row;
  unsigned value, bound;
};

// The script's "# saved NAME" stems, in order, and its "# cell COLUMN ROW VALUE BOUND" lines: the
// cells in which the first save differs from level 0.
struct EditorPromises {
  std::vector<std::string> saved;
  std::vector<EditedCell> cells;
};

EditorPromises ReadEditorPromises(const Expectations& e) {
  EditorPromises p;
  for (const auto& [word, rest] : e.notes) {
    std::istringstream words(rest);
    EditedCell c;
    if (word == "saved") p.saved.push_back(rest);
    if (word == "cell" && words >> c.column >> c.row >> c.value >> c.bound) p.cells.push_back(c);
  }
  return p;
}

std::vector<unsigned> ReadWords(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned> words;
  int low, high;
  while ((low = in.get()) != EOF && (high = in.get()) != EOF) words.push_back(static_cast<unsigned>(low | high << 8));
  return words;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class EditorRun : public testing::Test {
 protected:
  void SetUp() override {
    if (GameDir().empty() || SourceDir().empty()) GTEST_SKIP() << "MEADOW_GAME_DIR or MEADOW_SOURCE_DIR not set";
    base_ = fs::temp_directory_path() / ("meadow-editor-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "root");
    fs::create_directories(base_ / "dump");
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string Script(const char* name) { return SourceDir() + "/tests/game/scripts/" + name; }
  fs::path Dumped(int frame) { return DumpedFrame((base_ / "dump").string(), frame); }

  void ExpectEndsAtLastFrame(const GameRun& run, const Expectations& e) {
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(Dumped(e.last)));
    EXPECT_FALSE(fs::exists(Dumped(e.last + 1))) << "the program went on";
  }

  // Plays tests/game/scripts/`name` and expects it to end at its last frame; returns its promises.
  Expectations PlayToTheEnd(const char* name, size_t marks) {
    const std::string script = Script(name);
    const Expectations e = ReadExpectations(script);
    EXPECT_EQ(e.marks.size(), marks) << name;
    ExpectEndsAtLastFrame(RunScript(script, e, (base_ / "root").string(), (base_ / "dump").string()), e);
    for (const Mark& m : e.marks) EXPECT_TRUE(fs::exists(Dumped(m.frame))) << m.name;
    return e;
  }

  void ExpectGoldens(const Expectations& e, const std::string& prefix) {
    for (const Mark& m : e.marks) {
      ASSERT_TRUE(fs::exists(Dumped(m.frame))) << m.name;
      EXPECT_TRUE(MatchesGoldenFile(prefix + m.name, Dumped(m.frame).string())) << m.name;
    }
  }

  fs::path base_;
};

TEST_F(EditorRun, DrawsSavesUnderATypedNameAndLoadsBack) {
  const std::string script = Script("editor.txt");
  const Expectations e = ReadExpectations(script);
  const EditorPromises p = ReadEditorPromises(e);
  ASSERT_EQ(p.saved.size(), 2u);
  ASSERT_FALSE(p.cells.empty());
  // The game saves next to its executable: a copy of the game directory keeps the build's clean.
  const fs::path game = base_ / "game";
  fs::copy(GameDir(), game, fs::copy_options::recursive);
  const GameRun run = RunScript(script, e, (base_ / "root").string(), (base_ / "dump").string(), "", game.string());
  ExpectEndsAtLastFrame(run, e);

  std::vector<std::vector<unsigned>> saved[2];
  for (const char* ext : {".map", ".bnd"}) {
    for (size_t i = 0; i < 2; ++i) {
      const fs::path file = game / (p.saved[i] + ext);
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(fs::file_size(file), kLevelFileBytes) << file;
      saved[i].push_back(ReadWords(file));
    }
  }
  // The first save is level 0 with the drawn cells; erased and re-picked cells are back as they were.
  for (size_t f = 0; f < 2; ++f) {
    std::vector<unsigned> expected = ReadWords(game / (f == 0 ? "level00b.map" : "level00b.bnd"));
    ASSERT_EQ(expected.size(), kLevelFileBytes / 2);
    for (const EditedCell& c : p.cells) expected[c.row * kLevelSide + c.column] = f == 0 ? c.value : c.bound;
    EXPECT_EQ(saved[0][f], expected) << (f == 0 ? "tiles" : "bounds");
    // The second save came after the level changed and the first was loaded back.
    EXPECT_EQ(saved[1][f], saved[0][f]) << (f == 0 ? "tiles" : "bounds");
  }
  ExpectGoldens(e, "editor_");
}

TEST_F(EditorRun, NeedsATouchScreenOnTheF100) {
  const std::string script = Script("editor-f100.txt");
  const Expectations e = ReadExpectations(script);
  ASSERT_EQ(e.marks.size(), 3u);
  const GameRun run = RunScript(script, e, (base_ / "root").string(), (base_ / "dump").string(), "MEADOW_MODEL=F100");
  ExpectEndsAtLastFrame(run, e);
  ExpectGoldens(e, "editor_f100_");
  // "Editor" left the menu as it was: the same row highlighted, still "Editor [OFF]".
  EXPECT_EQ(ReadBytes(Dumped(e.marks[0].frame)), ReadBytes(Dumped(e.marks[2].frame)));
}

// A script answers the press-to-continue waits of a failed load: time passes in a wait that
// presents nothing, so its frames reach it; and the press that dismisses a message lifts before
// the editor runs again, so it taps nothing under it ("Ex" here).
TEST_F(EditorRun, AnswersAMissingLevelMessageAndTheAnswerGoesNoFurther) {
  const Expectations e = PlayToTheEnd("editor_missing_level.txt", 2);
  ASSERT_EQ(e.marks.size(), 2u);
  EXPECT_NE(ReadBytes(Dumped(e.marks[0].frame)), ReadBytes(Dumped(e.marks[1].frame))) << "the messages showed";
}

// The top and bottom 16 rows of a dumped frame, where the editor draws its toolbar and picker bar,
// leaving out the toolbar's tab when `withTab` is false.
std::string EditorStrips(const fs::path& frame, bool withTab) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!ReadPngRgb(frame.string(), rgb, w, h)) return "unreadable";
  std::string strips;
  for (int y = 0; y < h; ++y) {
    if (y >= 16 && y < h - 16) continue;
    const int width = withTab || y >= 16 ? w : w - 8;
    strips.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<size_t>(y) * w * 3, static_cast<size_t>(width) * 3);
  }
  return strips;
}

// Switched on during a level, the editor shows nothing and takes no tap until the level starts
// again; from then on it works.
TEST_F(EditorRun, DoesNothingUntilTheLevelStartsAgain) {
  const Expectations e = PlayToTheEnd("editor_not_ready.txt", 3);
  ASSERT_EQ(e.marks.size(), 3u);
  const fs::path before = Dumped(e.marks[0].frame), tapped = Dumped(e.marks[1].frame), started = Dumped(e.marks[2].frame);
  EXPECT_EQ(EditorStrips(tapped, true), EditorStrips(before, true)) << "the editor showed before it was set up";
  EXPECT_NE(EditorStrips(started, true), EditorStrips(before, true)) << "no tab after the level started again";
  EXPECT_EQ(EditorStrips(started, false), EditorStrips(before, false)) << "the tab is all the editor shows";
}

}  // namespace
