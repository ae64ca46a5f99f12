// Helpers of the fuzz targets: a scratch directory for inputs that parsers read as files,
// and a quiet standard output (the parsers' trace lines would drown the run).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

// A fresh directory for this process, removed at exit: in memory (/dev/shm) where there is
// one, since the saves sync every file they write, else under /tmp. Never destroyed itself,
// so that the exit handler can still read it.
inline const std::string& ScratchDir() {
  static const std::string* dir = [] {
    char inMemory[] = "/dev/shm/meadow-fuzz-XXXXXX";
    char onDisk[] = "/tmp/meadow-fuzz-XXXXXX";
    const char* made = mkdtemp(inMemory) != nullptr ? inMemory : mkdtemp(onDisk);
    auto* path = new std::string(made != nullptr ? made : "");
    std::atexit([] {
      std::error_code ignored;
      if (!ScratchDir().empty()) std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return path;
  }();
  return *dir;
}

// Writes the input as the file `name` of the scratch directory (sub-directories made as
// needed) and returns its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = std::filesystem::path(ScratchDir()) / name;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path.string();
}

// The whole of a file, empty when it cannot be read.
inline std::string ReadInput(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Trace lines go nowhere; findings are reported on the standard error.
inline void Quiet() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("fuzz: /dev/null");
}

// Enters the scratch directory and makes it the host console's root, so that console
// paths (/etc/pointercal, /mnt/sd) land inside it.
inline void UseScratchAsConsole() {
  setenv("MEADOW_ROOT", ScratchDir().c_str(), 1);
  if (chdir(ScratchDir().c_str()) != 0) std::perror("fuzz: chdir");
}

// The set-up of every target: quiet, and where it reads console paths or the current
// directory, the scratch directory as both. Returns 0 for LLVMFuzzerInitialize.
enum class Place { kAnywhere, kScratchConsole };
inline int SetUp(Place place) {
  Quiet();
  if (place == Place::kScratchConsole) UseScratchAsConsole();
  return 0;
}

}  // namespace fuzz
