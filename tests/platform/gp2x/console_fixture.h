// Shared fixture of the console device tests: a powered-on host console and a set-up screen.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gp2x/hardware.h"
#include "platform/gp2x/screen_device.h"
#include "platform/gp2x/upper_memory.h"
#include "platform/host/host_console.h"

// Power-on host console with upper memory mapped afresh; no screen set up.
class UpperMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gScreen.Release();
    CloseUpperMemory();
    host::Reset();
    InitUpperMemory();
  }

  // Closed here rather than by the exit handler: the host's table of open devices is
  // destroyed before exit handlers run, so closing one there fails.
  void TearDown() override {
    gScreen.Release();
    CloseUpperMemory();
  }

  // Block number of a pointer into the window.
  static int Block(const void* p) { return static_cast<int>((UpperToPhysical(p) - hw::kUpperWindowPhys) / 1024); }
};

// The same with a 320 x 240 screen set up and a full-screen viewport.
class ScreenTest : public UpperMemoryTest {
 protected:
  void SetUp() override {
    UpperMemoryTest::SetUp();
    gScreen.Init(0, 320, 240, 0);
    gScreen.SetAlpha(0);  // a test before may have left another mode
    SetOrigin(0, 0, 320, 240);
  }

 public:
  static void SetOrigin(int x, int y, int w, int h) {
    gScreen.originX = x;
    gScreen.originY = y;
    gScreen.clipWidth = w;
    gScreen.clipHeight = h;
  }
  static uint16_t& At(int x, int y) { return gScreen.backBuffer[y * 320 + x]; }
  static void FillBack(uint16_t value) {
    for (int i = 0; i < 320 * 240; ++i) gScreen.backBuffer[i] = value;
  }
  // Every pixel a different mix of channel values, for blends.
  static void FillVaried() {
    for (uint32_t i = 0; i < 320 * 240; ++i) gScreen.backBuffer[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  }
  static std::vector<uint16_t> BackPixels() { return {gScreen.backBuffer, gScreen.backBuffer + 320 * 240}; }
};
