// The tools end without the runtime's exit trace, on every road out of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace {

// Each case runs one tool in a child process along a road that ends early. A wrong argument count
// must give status 2 and unreadable directories status 1, and in every case the captured output
// must be empty.
TEST(ToolExit, NoToolPrintsTheRuntimesExitTrace) {
  const struct {
    const char* what;
    const char* tool;
    const char* argument1;
    const char* argument2;
    int status;
  } cases[] = {
      {"generator, usage", MEADOW_ASSETGEN, nullptr, nullptr, 2},
      {"generator, no sources", MEADOW_ASSETGEN, "/nonexistent-meadow-assets", "/nonexistent-meadow-game", 1},
      {"contact sheet, usage", MEADOW_CONTACT_SHEET, nullptr, nullptr, 2},
      {"playthrough, usage", MEADOW_PLAYTHROUGH, nullptr, nullptr, 2},
      {"playthrough, no level files", MEADOW_PLAYTHROUGH, "/nonexistent-meadow-game", "/nonexistent-meadow-script", 1},
  };
  for (const auto& c : cases) {
    // A nullptr argument1 ends execl's list at once, so the usage cases start the tool with only
    // its own name, which is an argument count of one.
    const ChildResult run = RunInChild([&] { execl(c.tool, c.tool, c.argument1, c.argument2, nullptr); });
    EXPECT_TRUE(run.exited) << c.what;
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
}

}  // namespace
