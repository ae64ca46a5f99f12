// Shared fixture of the host console tests: a fresh console root and power-on state per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/gp2x/hardware.h"
#include "platform/host/host_console.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/meadow-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("MEADOW_ROOT", root_.c_str(), 1);
    setenv("MEADOW_CLOCK", "virtual", 1);
    setenv("MEADOW_VIDEO", "headless", 1);
    for (const char* name : {"MEADOW_DUMP", "MEADOW_DUMP_FRAMES", "MEADOW_FRAMES", "MEADOW_INPUT", "MEADOW_MODEL"})
      unsetenv(name);
    host::Reset();
    memFd_ = hw::OpenDevice("/dev/mem", 2);
    ASSERT_GE(memFd_, 0);
    regs_ = hw::MapPhysical(memFd_, hw::kRegisterBlockPhys, hw::kRegisterBlockSize);
    blit_ = hw::MapPhysical(memFd_, hw::kBlitterPhys, hw::kBlitterSize);
    ASSERT_NE(regs_, reinterpret_cast<void*>(-1));
    ASSERT_NE(blit_, reinterpret_cast<void*>(-1));
  }

  void TearDown() override {
    hw::CloseDevice(memFd_);
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

  // Host pointer to the 16-bit pixel at a physical address.
  static uint16_t* Pixel(uint32_t physical) { return reinterpret_cast<uint16_t*>(host::PhysicalMemory(physical, 2)); }

  std::string root_;
  int memFd_ = -1;
  void* regs_ = nullptr;
  void* blit_ = nullptr;
};
