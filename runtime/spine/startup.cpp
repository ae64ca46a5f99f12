// Start-up settings, the executable-directory search and the timing commands.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/gp2x/hardware.h"
#include "runtime/spine/runtime.h"

int gScreenWidth = 0;
int gScreenHeight = 0;
int gFramesPerSecond = 0;
int gFullScreenOption = 0;
int gScreenMode = 0;
int gPointerOption = 0;
int gPlatformHandle = 0;

BasicString gAppName;
uint8_t gQuitOnButtonPair = 1;

void IgnoreFileSizeSignal() {
  // Past a file-size limit the kernel would end the program in the middle of a save; ignored,
  // the write fails with EFBIG and the save fails cleanly, keeping the old file.
  std::signal(SIGXFSZ, SIG_IGN);
}

void CutAtLastSeparator(BasicString& path) {
  const char* text = path.CStr();
  // Index 0 is never looked at: a program in the root directory keeps its whole path.
  for (int i = path.Length(); i >= 1; --i) {
    if (text[i] == '/' || text[i] == '\\') {
      path.TruncateAt(i);
      return;
    }
  }
}

void FindExeDirectory(BasicString& directory) {
  char* text = directory.GetBuffer(1024);
  text[0] = 0;
  std::puts("get pid");
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/%d/exe", static_cast<int>(getpid()));
  std::puts("read link");
  const ssize_t n = readlink(procPath, text, 512);
  if (n >= 0) {
    text[n] = 0;
    std::printf("exepath via /proc/ = %s\n", text);
  } else {
    std::puts("exepath via /proc/ failed");
    const char* underscore = std::getenv("_");
    char resolved[PATH_MAX];
    if (underscore != nullptr && realpath(underscore, resolved) != nullptr && underscore[0] != 0) {
      std::printf("getenv(\"_\") returns: %s\n", resolved);
      const size_t n = std::min<size_t>(std::strlen(resolved), 1023);
      std::memcpy(text, resolved, n);
      text[n] = 0;
    } else {
      std::puts("exepath totally failed");
      std::strcpy(text, "./");
    }
  }
  directory.RecountLength();
  CutAtLastSeparator(directory);
  const int result = chdir(directory.CStr());
  std::printf("chdir(\"%s\") = %d\n", directory.CStr(), result == 0 ? 1 : 0);
}

void SleepMs(uint32_t ms) {
  const timespec duration = {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000L)};
  hw::NanoSleep(&duration);
}
