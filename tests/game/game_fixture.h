// Fixture of the game routine tests: the runtime started once as the game starts it, and the
// game's state reset to a level start on an empty 51 x 51 level layer before each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/editor.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/map_layers.h"
#include "platform/host/host_console.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/graphics_commands.h"

class GameTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    started = true;
    host::Reset();
    testing::internal::CaptureStdout();
    StartRuntime(nullptr);
    testing::internal::GetCapturedStdout();
    BuildAnimStrings();
    ComputeAnimTotals();
  }

  void SetUp() override {
    host::SetButtons(0);
    host::ReleaseTouch();
    ClearBackground();
    LayerTiles(1)->Dim(51, 51);
    LayerBounds(1)->Dim(51, 51);
    gScreenW = 320;
    gScreenH = 240;
    gControlMode = 1;
    gLevel = 0;
    gCoins = 0;
    gHeartTaken = 0;
    gFadeCount = 0;
    gLevelDone = 0;
    gMessage.AssignCString("");
    gMessageTimer = 0;
    gHeroX = 50, gHeroY = 600, gHeroVX = 0, gHeroVY = 0, gJumpLatch = 0;
    gScrollX = 0, gScrollY = 0, gCameraVX = 1, gCameraVY = 1;
    gMaxScrollX = 496, gMaxScrollY = 576;
    gZoneLeft = 53, gZoneRight = 266, gZoneTop = 60, gZoneBottom = 180;
    gEditorOn = 0;
    gEditing = 0;
    gParticles.Dim(0);
    gPointerHeld = gPointer2Held = gTap = gDoubleTap = gDoubleTapWindow = gHoldTimer = 0;
  }

  // Cell value (tile code + 1) and bound code of one level cell.
  static void PutCell(int x, int y, double value, double bound) {
    SetTileCode(1, x, y, value);
    SetBoundCode(1, x, y, bound);
  }
};

// Taps the screen at (x, y) while it lives: down on every other run frame, up on the rest, so that
// every pointer wait of the main thread (which first waits for the pointer to be up) sees a press.
class Tapper {
 public:
  explicit Tapper(int x = 10, int y = 10) {
    std::string script;
    const std::string down = " touch " + std::to_string(x) + " " + std::to_string(y) + "\n";
    for (int frame = 1; frame <= kFrames; frame += 2) script += std::to_string(frame) + down + std::to_string(frame + 1) + "\n";
    EXPECT_TRUE(host::PlayInput(script));
  }
  ~Tapper() { host::PlayInput(""); }

 private:
  // Far more run frames than any message box of the tests takes.
  static constexpr int kFrames = 20000;
};
