// Platform queries, command line, shell and file commands, and the shared-library registry.
#include "runtime/spine/platform_commands.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gp2x/console_identity.h"
#include "platform/gp2x/hardware.h"
#include "pathfind/planner.h"
#include "platform/gp2x/input_device.h"
#include "runtime/core/convert.h"
#include "runtime/core/number_array.h"
#include "runtime/core/growable_array.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/graphics_device.h"

BasicString gCommandLine;

namespace {

constexpr int32_t kPathHashBits = 8;

// Starts at 1; SetReservedFlag stores 1 for any non-zero number, so 0.5 or -3 give 1, and only
// exactly 0.0 gives 0.
uint8_t gReservedFlag = 1;

// Entry i of names belongs to entry i of handles; RegisterLibrary appends to both together, which
// keeps the two arrays the same length.
struct LibraryRegistry {
  GrowableArray<void*> handles;
  GrowableArray<BasicString> names;  // lower case, parallel to handles
};
LibraryRegistry gLibraries;

// Runs among the C library's exit handlers; registered null handles are skipped, and every other
// handle is closed before both arrays are freed.
void FreeLibraryRegistry() {
  for (void* handle : gLibraries.handles) {
    if (handle != nullptr) dlclose(handle);
  }
  gLibraries.handles.Free();
  gLibraries.names.Free();  // destroys from the last name to the first
}

// The path command's planner lives from call to call: its grid-sized arrays are made once for the
// largest grid seen instead of being allocated, faulted in and handed back to the system on every call.
AStarPlanner gPathPlanner;

// Evaluated once during static initialisation, so FreeLibraryRegistry is queued with atexit before
// main runs; the bool only holds the lambda's result.
const bool gRegistryExitHandler = [] {
  std::atexit(FreeLibraryRegistry);
  return true;
}();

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

// tm_year counts from 1900 and tm_mon from 0, hence the additions; %2d pads with a blank, so
// 9:05:03 prints as " 9: 5: 3", while the date parts get no padding.
BasicString FormatDateTime(const std::tm& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%d-%d %2d:%2d:%2d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                time.tm_hour, time.tm_min, time.tm_sec);
  return BasicString(text);
}

// The key is upper-cased into a copy first, so "time" and "Time" both reach the TIME branch; any
// key starting with GLEXT: answers "0" whatever follows, and DEVICE says F200 only when an input
// device exists with an open touch descriptor.
BasicString PlatformInfo(const BasicString& key) {
  BasicString upper;
  upper.InitUpperCopy(key);
  const char* k = upper.CStr();
  if (upper.Length() == 0) return BasicString("GP2X");
  if (std::strncmp(k, "GLEXT:", 6) == 0) return BasicString("0");
  if (std::strcmp(k, "ID") == 0) return BasicString(ReadConsoleIdentity().c_str());
  if (std::strcmp(k, "DEVICE") == 0) {
    const bool touch = gInputDevice != nullptr && gInputDevice->touchFd >= 0;
    return BasicString(touch ? "F200" : "F100");
  }
  if (std::strcmp(k, "TIME") == 0) return LocalTime();
  return BasicString("NO_DATA");
}

BasicString GetCommandLine() { return gCommandLine; }

void PrintToStdout(const BasicString& text) { std::printf("%s", text.CStr()); }

// Full-screen mode is dropped while the shell runs and set again only if it was on before; stdout
// is flushed so earlier output comes before the child's. With wait 0 the trailing " &" lets the
// shell return at once, so exitStatus then reflects the shell that launched the command. `unused`
// is ignored.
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

// There is no duplicate check: a second library under the same lowered name is stored, but lookup
// stops at the first entry with that name.
void RegisterLibrary(void* handle, const BasicString& name) {
  BasicString lower;
  lower.InitLowerCopy(name);
  gLibraries.handles.Append(handle);
  gLibraries.names.Append(lower);
}

// The caller's text is replaced by its lowered copy, then names are compared by length and bytes.
// The first matching entry decides: a non-null handle answers through dlsym, which may itself give
// null without a message, while a null handle ends the search. Leaving the loop without a usable
// handle prints the debug message.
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
  AStarPlanner& planner = gPathPlanner;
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
  // Clamped to 0..1: 2.5 gives 1.0, -3 gives 0.0, and 0.4 stays 0.4.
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
  // Result's parent chain runs from the goal back to the start; counting it first gives the row
  // count for Dim.
  for (const Node* node = planner.Result(); node != nullptr; node = node->parent) ++n;
  if (n == 0) {
    path.Dim(0.0);
    planner.Release();
    return 0.0;
  }
  path.Dim(static_cast<double>(n), 2.0);
  // Filling runs backwards along the chain: with three nodes goal, middle and start, rows 2, 1 and
  // 0 receive them, so row 0 holds the start.
  int32_t row = n - 1;
  for (const Node* node = planner.Result(); node != nullptr; node = node->parent, --row) {
    *path.ElementAt(row, 0) = static_cast<double>(node->x);
    *path.ElementAt(row, 1) = static_cast<double>(node->y);
  }
  planner.Release();
  return static_cast<double>(path.size[0]);
}

void ReleasePathPlanner() { gPathPlanner.FreeStorage(); }
