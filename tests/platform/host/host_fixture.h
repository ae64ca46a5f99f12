// Shared fixture of the host console tests: a fresh console root and power-on state per test.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gp2x/hardware.h"
#include "platform/host/host_console.h"
#include "tests/support/console_root.h"

// Reads an 8-bit RGB PNG; empty when it cannot.
inline std::vector<uint8_t> ReadRgb(const std::string& path, int* width, int* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

// Sets (or, given nullptr, unsets) an environment variable for its lifetime, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    had_ = before != nullptr;
    if (had_) before_ = before;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), before_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string before_;
  bool had_ = false;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = console_.path();
    ASSERT_FALSE(root_.empty());
    console_.Use();
    host::Reset();
    memFd_ = hw::OpenDevice("/dev/mem", 2);
    ASSERT_GE(memFd_, 0);
    regs_ = hw::MapPhysical(memFd_, hw::kRegisterBlockPhys, hw::kRegisterBlockSize);
    blit_ = hw::MapPhysical(memFd_, hw::kBlitterPhys, hw::kBlitterSize);
    ASSERT_NE(regs_, reinterpret_cast<void*>(-1));
    ASSERT_NE(blit_, reinterpret_cast<void*>(-1));
  }

  void TearDown() override { hw::CloseDevice(memFd_); }

  // Host pointer to the 16-bit pixel at a physical address.
  static uint16_t* Pixel(uint32_t physical) { return reinterpret_cast<uint16_t*>(host::PhysicalMemory(physical, 2)); }

  ConsoleRoot console_{"meadow-host-test"};
  std::string root_;
  int memFd_ = -1;
  void* regs_ = nullptr;
  void* blit_ = nullptr;
};
