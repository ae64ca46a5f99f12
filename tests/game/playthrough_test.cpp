// The whole game played headless from the splash screen to the end-of-game text and the menu's
// "Exit", with the input script that tools/playthrough found against the game's own code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/game_run.h"
#include "tests/support/golden.h"

namespace fs = std::filesystem;

namespace {

// Plays tests/game/scripts/<name>.txt on the console `model` and checks what its comments promise:
// the trace lines in order, the golden frames, and that the program ended at the last frame.
void PlayScript(const std::string& name, const char* model, size_t lines, size_t marks) {
  const std::string script = SourceDir() + "/tests/game/scripts/" + name + ".txt";
  const Expectations e = ReadExpectations(script);
  ASSERT_EQ(e.lines.size(), lines) << name;
  ASSERT_EQ(e.marks.size(), marks) << name;
  ASSERT_GT(e.last, 0) << name;

  const fs::path base = fs::temp_directory_path() / ("meadow-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "root");
  fs::create_directories(base / "dump");
  // The frame limit only stops a run that went astray; the script ends the program first.
  const GameRun run = RunScript(script, e, (base / "root").string(), (base / "dump").string(),
                                "MEADOW_MODEL=" + std::string(model));
  EXPECT_EQ(run.status, 0) << run.out;

  size_t at = 0;
  for (const std::string& line : e.lines) {
    const size_t found = run.out.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << name << ": missing or out of order: " << line << "\n" << run.out;
    at = found;
  }
  // Leaving the game looks for no level file.
  EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("level0-1b"), std::string::npos) << run.out;

  auto dumped = [&](int frame) { return fs::path(DumpedFrame((base / "dump").string(), frame)); };
  EXPECT_TRUE(fs::exists(dumped(e.last))) << name;
  EXPECT_FALSE(fs::exists(dumped(e.last + 1))) << name << ": the program went on";
  for (const Mark& m : e.marks) {
    ASSERT_TRUE(fs::exists(dumped(m.frame))) << name << " " << m.name;
    EXPECT_TRUE(MatchesGoldenFile(name + "_" + m.name, dumped(m.frame).string())) << m.name;
  }
  fs::remove_all(base);
}

class Scripts : public testing::Test {
 protected:
  void SetUp() override {
    if (GameDir().empty() || SourceDir().empty()) GTEST_SKIP() << "MEADOW_GAME_DIR or MEADOW_SOURCE_DIR not set";
  }
};

// The level reached after each goal with the coin score, the goal's message, golden frames of the
// splash, the menu, level 0's first frame, a coin pickup with its dust, the goal message and the
// end-of-game text; then "Exit".
TEST_F(Scripts, PlaythroughPlaysEveryLevelToTheEndOfGameTextAndExits) { PlayScript("playthrough", "F200", 10, 6); }

// The notices, the editor switch, the menu during play with "Continue", and quitting from a box.
TEST_F(Scripts, MenuToursOnBothModels) {
  PlayScript("menu_tour", "F200", 1, 3);
  PlayScript("menu_tour_f100", "F100", 0, 1);
}

}  // namespace
