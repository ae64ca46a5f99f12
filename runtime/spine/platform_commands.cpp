// Platform queries, command line, shell and file commands, and the shared-library registry.
#include "runtime/spine/platform_commands.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gp2x/hardware.h"
#include "platform/gp2x/mmsp2_registers.h"
#include "pathfind/planner.h"
#include "platform/gp2x/input_device.h"
#include "runtime/core/convert.h"
#include "runtime/core/number_array.h"
#include "runtime/core/growable_array.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/graphics_device.h"

BasicString gCommandLine;

namespace {

using namespace mmsp2;

// The identity EEPROM behind the console's I2C controller.
constexpr uint16_t kI2cGo = 0xEF;
constexpr uint16_t kI2cRelease = 0x40;
constexpr uint16_t kI2cEnable = 0x10;
constexpr uint16_t kI2cStartTransmit = 0xF0;
constexpr uint16_t kI2cStartReceive = 0xB0;
constexpr uint16_t kI2cStop = 0x90;
constexpr uint16_t kEepromAddress = 0xA0;
constexpr uint16_t kIdentityAddressHigh = 0x00;
constexpr uint16_t kIdentityAddressLow = 0x20;
constexpr int kIdentityBytes = 24;
constexpr long kI2cPollLimit = 10000000;

constexpr unsigned long kDriveIdentityRequest = 0x307;
constexpr size_t kDriveIdentityOffset = 40;
constexpr char kFallbackIdentity[] = "FA17ED";

constexpr int32_t kPathHashBits = 8;

uint8_t gReservedFlag = 1;

struct LibraryRegistry {
  GrowableArray<void*> handles;
  GrowableArray<BasicString> names;  // lower case, parallel to handles
};
LibraryRegistry gLibraries;

void FreeLibraryRegistry() {
  for (void* handle : gLibraries.handles) {
    if (handle != nullptr) dlclose(handle);
  }
  gLibraries.handles.Free();
  gLibraries.names.Free();  // destroys from the last name to the first
}

const bool gRegistryExitHandler = [] {
  std::atexit(FreeLibraryRegistry);
  return true;
}();

// The register block the identity query talks to, mapped once.
volatile void* RegisterBlock() {
  static volatile void* block = [] () -> volatile void* {
    const int fd = hw::OpenDevice("/dev/mem", O_RDWR);
    if (fd < 0) return nullptr;
    void* p = hw::MapPhysical(fd, hw::kRegisterBlockPhys, hw::kRegisterBlockSize);
    if (p == reinterpret_cast<void*>(-1)) {
      hw::CloseDevice(fd);
      return nullptr;
    }
    return p;
  }();
  return block;
}

bool WaitI2c(volatile void* regs) {
  for (long i = 0; i < kI2cPollLimit; ++i) {
    if (hw::Read16(regs, kI2cControl) & kI2cDone) return true;
  }
  return false;
}

// Reads the identity bytes from the EEPROM; false when a transfer step never completes.
bool ReadI2cIdentity(char (&answer)[32]) {
  std::memset(answer, 0, sizeof answer);
  volatile void* regs = RegisterBlock();
  if (regs == nullptr) return false;
  hw::Write16(regs, kI2cControl, kI2cGo);
  hw::Write16(regs, kI2cOwnAddress, kEepromAddress);
  hw::Write16(regs, kI2cStatus, kI2cEnable);
  int received = 0;
  [&] {
    hw::Write16(regs, kI2cData, kEepromAddress);
    hw::Write16(regs, kI2cStatus, kI2cStartTransmit);
    if (!WaitI2c(regs)) return;
    for (uint16_t byte : {kIdentityAddressHigh, kIdentityAddressLow}) {
      hw::Write16(regs, kI2cData, byte);
      hw::Write16(regs, kI2cControl, kI2cGo);
      if (!WaitI2c(regs)) return;
    }
    hw::Write16(regs, kI2cData, kEepromAddress);
    hw::Write16(regs, kI2cStatus, kI2cStartReceive);
    hw::Write16(regs, kI2cControl, kI2cGo);
    if (!WaitI2c(regs)) return;
    for (; received < kIdentityBytes; ++received) {
      hw::Write16(regs, kI2cControl, kI2cGo);
      if (!WaitI2c(regs)) return;
      answer[received] = static_cast<char>(hw::Read16(regs, kI2cData) & 0xFF);
    }
  }();
  hw::Write16(regs, kI2cStatus, kI2cStop);
  hw::Write16(regs, kI2cControl, kI2cGo);
  hw::USleep(10000);
  hw::Write16(regs, kI2cControl, kI2cRelease);
  hw::Write16(regs, kI2cStatus, 0);
  return received == kIdentityBytes;
}

// The drive's identity text, or false.
bool ReadDriveIdentity(BasicString& out) {
  const int fd = hw::OpenDevice("/dev/hda", O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  // Zeroed and larger than any identity block, so the text always ends inside it.
  uint8_t block[512] = {};
  const bool ok = hw::IoctlDevice(fd, kDriveIdentityRequest, block) == 0;
  hw::CloseDevice(fd);
  if (!ok) return false;
  block[sizeof block - 1] = 0;
  out.AssignCString(reinterpret_cast<const char*>(block + kDriveIdentityOffset));
  return true;
}

BasicString Identity() {
  char answer[32];
  if (ReadI2cIdentity(answer)) return BasicString(answer);
  BasicString drive;
  if (ReadDriveIdentity(drive)) return drive;
  return BasicString(kFallbackIdentity);
}

BasicString LocalTime() {
  const time_t now = hw::Time(nullptr);
  std::tm parts;
  localtime_r(&now, &parts);
  return FormatDateTime(parts);
}

}  // namespace

void AppendProgramArguments(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    gCommandLine.AppendCString(argv[i]);
    gCommandLine.AppendCString(" ");
  }
}

BasicString FormatDateTime(const std::tm& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%d-%d %2d:%2d:%2d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                time.tm_hour, time.tm_min, time.tm_sec);
  return BasicString(text);
}

BasicString PlatformInfo(const BasicString& key) {
  BasicString upper;
  upper.InitUpperCopy(key);
  const char* k = upper.CStr();
  if (upper.Length() == 0) return BasicString("GP2X");
  if (std::strncmp(k, "GLEXT:", 6) == 0) return BasicString("0");
  if (std::strcmp(k, "ID") == 0) return Identity();
  if (std::strcmp(k, "DEVICE") == 0) {
    const bool touch = gInputDevice != nullptr && gInputDevice->touchFd >= 0;
    return BasicString(touch ? "F200" : "F100");
  }
  if (std::strcmp(k, "TIME") == 0) return LocalTime();
  return BasicString("NO_DATA");
}

BasicString GetCommandLine() { return gCommandLine; }

void PrintToStdout(const BasicString& text) { std::printf("%s", text.CStr()); }

double RunShellCommand(BasicString& command, double wait, double unused, double& exitStatus) {
  // The background form goes to a copy: the caller's text may be run again.
  const bool fullScreen = gGraphicsDevice != nullptr && gGraphicsDevice->fullScreen != 0;
  if (gGraphicsDevice != nullptr) gGraphicsDevice->ClearFullScreenFlag();
  BasicString line(command);
  if (wait == 0.0) line.AppendCString(" &");
  std::fflush(stdout);
  exitStatus = static_cast<double>(std::system(line.CStr()));
  if (fullScreen) gGraphicsDevice->SetFullScreenFlag();
  return 1.0;
}

double RemoveFile(const BasicString& name) { return static_cast<double>(std::remove(name.CStr())); }

void RegisterLibrary(void* handle, const BasicString& name) {
  BasicString lower;
  lower.InitLowerCopy(name);
  gLibraries.handles.Append(handle);
  gLibraries.names.Append(lower);
}

void LookupLibrarySymbol(BasicString& library, const BasicString& symbol, void*& function) {
  function = nullptr;
  BasicString lower;
  lower.InitLowerCopy(library);
  library = lower;
  for (int32_t i = 0; i < gLibraries.names.Count(); ++i) {
    const BasicString& name = gLibraries.names[i];
    if (name.Length() != library.Length() || std::memcmp(name.CStr(), library.CStr(), name.Length()) != 0) continue;
    if (gLibraries.handles[i] != nullptr) {
      function = dlsym(gLibraries.handles[i], symbol.CStr());
      return;
    }
    break;
  }
  if (gDebugMode != 0) std::printf("Failed to load: %s", library.CStr());
}

double GetPlatformHandle() { return static_cast<double>(gPlatformHandle); }

void SetReservedFlag(double n) { gReservedFlag = n != 0.0 ? 1 : 0; }

void NoOpCommand() {}

void NoOpCommand2() {}

double FindPath(NumberArray& grid, NumberArray& path, double weight, double startX, double startY, double goalX,
                double goalY) {
  AStarPlanner planner;
  PlannerParams params = {};
  params.startX = ToInt32Sat(startX);
  params.startY = ToInt32Sat(startY);
  params.goalX = ToInt32Sat(goalX);
  params.goalY = ToInt32Sat(goalY);
  // The command's own flag bytes: the first set, the second clear (straight steps only).
  params.diagonalCost = 1;
  params.allowDiagonal = 0;
  params.maxNodes = 0;
  params.openCapacity = 0;
  params.hashBits = kPathHashBits;
  params.weight = weight >= 1.0 ? 1.0f : weight < 0.0 ? 0.0f : static_cast<float>(weight);
  params.width = grid.size[0];
  params.height = grid.size[1];
  params.map = grid.data;
  if (!planner.Setup(params)) return 0.0;
  planner.Start();
  if (!planner.Search()) {
    planner.Release();
    return 0.0;
  }
  int32_t n = 0;
  for (const Node* node = planner.Result(); node != nullptr; node = node->parent) ++n;
  if (n == 0) {
    path.Dim(0.0);
    planner.Release();
    return 0.0;
  }
  path.Dim(static_cast<double>(n), 2.0);
  int32_t row = n - 1;
  for (const Node* node = planner.Result(); node != nullptr; node = node->parent, --row) {
    *path.ElementAt(row, 0) = static_cast<double>(node->x);
    *path.ElementAt(row, 1) = static_cast<double>(node->y);
  }
  planner.Release();
  return static_cast<double>(path.size[0]);
}
