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

TEST(Playthrough, PlaysEveryLevelToTheEndOfGameTextAndExits) {
  if (GameDir().empty() || SourceDir().empty()) GTEST_SKIP() << "MEADOW_GAME_DIR or MEADOW_SOURCE_DIR not set";
  const std::string script = SourceDir() + "/tests/game/scripts/playthrough.txt";
  const Expectations e = ReadExpectations(script);
  ASSERT_EQ(e.lines.size(), 10u) << "a start and a goal line per level";
  ASSERT_EQ(e.marks.size(), 6u);
  ASSERT_GT(e.last, 0);

  const fs::path base = fs::temp_directory_path() / ("meadow-playthrough-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "root");
  fs::create_directories(base / "dump");
  // The script's "Exit" ends the program before the frame limit.
  const GameRun run = RunScript(script, e, (base / "root").string(), (base / "dump").string());
  EXPECT_EQ(run.status, 0) << run.out;

  // The level reached after each goal with the coin score, and the goal's message.
  size_t at = 0;
  for (const std::string& line : e.lines) {
    const size_t found = run.out.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
    at = found;
  }
  // "Exit" ends the program without looking for a level file.
  EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("level0-1b"), std::string::npos) << run.out;

  auto dumped = [&](int frame) { return fs::path(DumpedFrame((base / "dump").string(), frame)); };
  EXPECT_TRUE(fs::exists(dumped(e.last)));
  EXPECT_FALSE(fs::exists(dumped(e.last + 1))) << "the program went on after Exit";
  for (const Mark& m : e.marks) {
    ASSERT_TRUE(fs::exists(dumped(m.frame))) << m.name;
    EXPECT_TRUE(MatchesGoldenFile("playthrough_" + m.name, dumped(m.frame).string())) << m.name;
  }
  fs::remove_all(base);
}

}  // namespace
