// Fixture for the input and platform tests: a private console root and power-on state per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/host_console.h"

class ConsoleTest : public ::testing::Test {
 protected:
  // `model` is "F100" or "F200".
  void PowerOn(const char* model = "F200") {
    setenv("MEADOW_MODEL", model, 1);
    host::Reset();
  }

  void SetUp() override {
    char pattern[] = "/tmp/meadow-input-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("MEADOW_ROOT", root_.c_str(), 1);
    setenv("MEADOW_CLOCK", "virtual", 1);
    setenv("MEADOW_VIDEO", "headless", 1);
    for (const char* name : {"MEADOW_DUMP", "MEADOW_DUMP_FRAMES", "MEADOW_FRAMES", "MEADOW_INPUT"}) unsetenv(name);
    PowerOn();
  }

  void TearDown() override {
    unsetenv("MEADOW_MODEL");
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

  void WriteConsoleFile(const std::string& consolePath, const std::string& text) {
    const std::string path = root_ + consolePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string root_;
};
