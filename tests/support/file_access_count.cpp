// fopen and opendir of the test executable: counted, then passed to the C library's own.
#include "tests/support/file_access_count.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

std::string gWatched;
FileAccessCount gCount;

bool Watched(const char* path) {
  return !gWatched.empty() && path != nullptr && std::strncmp(path, gWatched.c_str(), gWatched.size()) == 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void WatchFileAccess(const std::string& directory) {
  gWatched = directory;
  gCount = FileAccessCount();
}

FileAccessCount WatchedFileAccess() { return gCount; }

extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
  FILE* file = next(path, mode);
  if (file != nullptr && Watched(path)) ++gCount.opens;
  return file;
}

extern "C" DIR* opendir(const char* path) {
  static const auto next = Next<DIR* (*)(const char*)>("opendir");
  if (Watched(path)) ++gCount.scans;
  return next(path);
}
