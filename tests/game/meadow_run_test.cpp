// End-to-end: a headless run of the game's executable on the virtual clock.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/game/game_run.h"
#include "tests/support/golden.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines with their pointer values blanked, so that two runs compare.
std::string WithoutAddresses(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "0x") == 0) {
      out += "0x?";
      i += 2;
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      --i;
    } else {
      out += text[i];
    }
  }
  return out;
}

class MeadowRun : public testing::Test {
 protected:
  void SetUp() override {
    if (GameDir().empty()) GTEST_SKIP() << "MEADOW_GAME_DIR not set";
    base_ = fs::temp_directory_path() / ("meadow-run-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "root");
  }
  void TearDown() override { fs::remove_all(base_); }

  GameRun RunWithDump(const std::string& name, int frames) {
    fs::create_directories(base_ / name);
    return RunMeadow("MEADOW_ROOT='" + (base_ / "root").string() + "' MEADOW_FRAMES=" + std::to_string(frames) +
                     " MEADOW_DUMP='" + (base_ / name).string() + "'");
  }

  fs::path base_;
};

TEST_F(MeadowRun, StartsPresentsFramesAndEndsCleanly) {
  GameRun first = RunWithDump("a", 3);
  EXPECT_EQ(first.status, 0) << first.out;
  const char* expected[] = {"Got /dev/mem at", "Got blitter at:", "BackBuffer is", "chdir(\"", "Init OK", "shutdown",
                            "exit"};
  size_t at = 0;
  for (const char* line : expected) {
    const size_t found = first.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << first.out;
    at = found;
  }
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    EXPECT_TRUE(fs::exists(base_ / "a" / name)) << name;
  }
  EXPECT_FALSE(fs::exists(base_ / "a" / "frame-000004.png"));

  GameRun second = RunWithDump("b", 3);
  EXPECT_EQ(WithoutAddresses(first.out), WithoutAddresses(second.out));
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    EXPECT_EQ(ReadFile(base_ / "a" / name), ReadFile(base_ / "b" / name)) << name;
  }
}

// Both console models start; only the F200 has a touch screen.
TEST_F(MeadowRun, BothModelsStart) {
  for (const char* model : {"F100", "F200"}) {
    GameRun run = RunMeadow("MEADOW_ROOT='" + (base_ / "root").string() + "' MEADOW_FRAMES=3 MEADOW_MODEL=" + model);
    EXPECT_EQ(run.status, 0) << model << "\n" << run.out;
    EXPECT_NE(run.out.find("Init OK"), std::string::npos) << model;
    const bool noTouch = run.out.find("wm97xx device not present") != std::string::npos;
    EXPECT_EQ(noTouch, std::string(model) == "F100") << run.out;
  }
}

// Start-up draws "Loading..." and presents it; without a font file beside the
// executable the built-in font draws it.
TEST_F(MeadowRun, StartupShowsLoadingInTheBuiltInFont) {
  const fs::path lonely = base_ / "lonely";
  fs::create_directories(lonely / "dump");
  fs::copy_file(fs::path(GameDir()) / "meadow", lonely / "meadow");
  const std::string command = "env -u DISPLAY MEADOW_VIDEO=headless MEADOW_CLOCK=virtual SDL_AUDIODRIVER=dummy " +
                              std::string("MEADOW_ROOT='") + (base_ / "root").string() + "' MEADOW_FRAMES=2 " +
                              "MEADOW_DUMP_FRAMES=2 MEADOW_DUMP='" + (lonely / "dump").string() + "' '" +
                              (lonely / "meadow").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path actual = lonely / "dump" / "frame-000002.png";
  ASSERT_TRUE(fs::exists(actual));
  EXPECT_TRUE(MatchesGoldenFile("startup_loading_frame", actual.string()));
}

}  // namespace
