// Scratch directory trees for the file tests.
#include "tests/runtime/files/file_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/host_console.h"
#include "runtime/files/file_lookup.h"

namespace {

// Callback for the nftw walk in TearDown: if std::remove returns nonzero, the walk stops.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

}  // namespace

void ScratchDirTest::SetUp() {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  previous_ = cwd;
  // mkdtemp rewrites the trailing XXXXXX in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/meadow-files-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  setenv("MEADOW_ROOT", ConsoleRoot().c_str(), 1);
  host::Reset();
}

void ScratchDirTest::TearDown() {
  ReleaseResourceLookups();
  ASSERT_EQ(chdir(previous_.c_str()), 0);
  // FTW_DEPTH visits a directory's entries before the directory itself, so each directory is
  // already empty when it is removed; FTW_PHYS removes links themselves instead of following them.
  nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int ModeOf(const std::string& path) {
  struct stat info;
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type: a
  // regular file with mode 0100644 gives 0644.
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}
