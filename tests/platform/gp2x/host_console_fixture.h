// Fixture for the input and platform tests: a private console root and power-on state per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/host_console.h"
#include "tests/support/console_root.h"

class ConsoleTest : public ::testing::Test {
 protected:
  // `model` is "F100" or "F200".
  void PowerOn(const char* model = "F200") {
    setenv("MEADOW_MODEL", model, 1);
    host::Reset();
  }

  void SetUp() override {
    root_ = console_.path();
    ASSERT_FALSE(root_.empty());
    console_.Use();
    PowerOn();
  }

  void TearDown() override { unsetenv("MEADOW_MODEL"); }

  void WriteConsoleFile(const std::string& consolePath, const std::string& text) {
    const std::string path = root_ + consolePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  ConsoleRoot console_{"meadow-input-test"};
  std::string root_;
};
