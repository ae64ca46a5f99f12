// Shared fixtures of the file tests: a scratch directory tree and whole-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Makes a fresh directory under /tmp, enters it, and removes it afterwards. The console
// root of the host stand-in is a sub-directory "console" of it.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& Dir() const { return dir_; }
  std::string ConsoleRoot() const { return dir_ + "/console"; }

 private:
  std::string dir_;
  std::string previous_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The permission bits of a file, -1 when it is not there.
int ModeOf(const std::string& path);
// Runs `body` with the standard output captured; returns what it printed.
template <typename F>
std::string Captured(F&& body) {
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}
