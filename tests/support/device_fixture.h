// Fixture of tests that draw through the 2D device: a set-up 320 x 240 screen and a fresh device as gGraphicsDevice.
#pragma once

#include <memory>

#include "runtime/gfx2d/graphics_device.h"
#include "tests/platform/gp2x/console_fixture.h"

class DeviceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    device = std::make_unique<OpenGLArcwell>();
    gGraphicsDevice = device.get();
    device->SetScreen(320, 240, 0, 60, 0);
  }
  void TearDown() override {
    gGraphicsDevice = nullptr;
    device.reset();
    ScreenTest::TearDown();
  }

  std::unique_ptr<OpenGLArcwell> device;
};
