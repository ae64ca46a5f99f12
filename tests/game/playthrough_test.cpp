// The whole game played headless from the splash screen to the end-of-game text and the menu's
// "Exit", with the input script that tools/playthrough found against the game's own code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/game_run.h"
#include "tests/support/golden.h"

namespace fs = std::filesystem;

namespace {

struct Mark {
  int frame;
  std::string name;
};

// What the script's comment lines promise: trace lines in order, frames for golden pictures,
// and the last frame before the program ends.
struct Expectations {
  std::vector<std::string> lines;
  std::vector<Mark> marks;
  int last = 0;
};

Expectations ReadExpectations(const std::string& path) {
  Expectations e;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# expect ", 0) == 0) e.lines.push_back(line.substr(9));
    std::istringstream words(line);
    std::string hash, word;
    words >> hash >> word;
    if (word == "mark") {
      Mark m;
      words >> m.frame >> m.name;
      e.marks.push_back(m);
    } else if (word == "last") {
      words >> e.last;
    }
  }
  return e;
}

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
  std::string frames = std::to_string(e.last) + "," + std::to_string(e.last + 1);
  for (const Mark& m : e.marks) frames += "," + std::to_string(m.frame);
  // The frame limit only stops a run that went astray; the script's "Exit" ends the program first.
  const GameRun run = RunMeadow("MEADOW_ROOT='" + (base / "root").string() + "' MEADOW_INPUT='" + script +
                                "' MEADOW_FRAMES=" + std::to_string(e.last + 200) + " MEADOW_DUMP_FRAMES=" + frames +
                                " MEADOW_DUMP='" + (base / "dump").string() + "'");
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

  auto dumped = [&](int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    return base / "dump" / name;
  };
  EXPECT_TRUE(fs::exists(dumped(e.last)));
  EXPECT_FALSE(fs::exists(dumped(e.last + 1))) << "the program went on after Exit";
  for (const Mark& m : e.marks) {
    ASSERT_TRUE(fs::exists(dumped(m.frame))) << m.name;
    EXPECT_TRUE(MatchesGoldenFile("playthrough_" + m.name, dumped(m.frame).string())) << m.name;
  }
  fs::remove_all(base);
}

}  // namespace
