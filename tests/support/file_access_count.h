// Counts the files opened (fopen or open that succeeds) and the directory scans (opendir) under
// one directory, by standing in for the C library's own calls in the test executable.
#pragma once

#include <string>

struct FileAccessCount {
  int opens = 0;
  int scans = 0;
};

// Starts counting the accesses under `directory` (from zero); an empty directory stops.
void WatchFileAccess(const std::string& directory);
FileAccessCount WatchedFileAccess();
