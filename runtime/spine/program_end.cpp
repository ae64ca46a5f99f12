// Program end: shutdown of the engine objects, error report, menu hand-over.
#include "runtime/spine/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/gp2x/hardware.h"
#include "runtime/spine/engine_objects.h"
#include "runtime/spine/runtime.h"

namespace {

// Set while the C library runs its exit handlers: a nested exit would be undefined.
bool gExiting = false;

// Body shared by the direct call and the exit handler; returns when every hand-over failed.
void RunProgramEnd() {
  ShutdownRuntime();
  if (gDebugMode != 0) {
    std::puts("-End On Line");
    std::printf("%d\n", static_cast<int>(gErrorLocation.errorCode));
    std::printf("%d\n", static_cast<int>(gErrorLocation.errorLine) - 1);
    std::printf("%d\n", static_cast<int>(gErrorLocation.currentLine));
    std::printf("%d\n", static_cast<int>(gErrorLocation.secondPosition));
  }
  BasicString directory;
  FindExeDirectory(directory);
  hw::RunSystemCommand("sync");

  std::fflush(stdout);
  hw::ExecProgram("gp2xmenu.pge", "gp2xmenu.gpe");
  hw::ExecProgram("gp2xmenu.pgu", "gp2xmenu.gpu");
  hw::ExecProgram("gp2xmenu", "gp2xmenu");
  const std::string menuDir = hw::ConsolePath("/usr/gp2x");
  const int changed = chdir(menuDir.c_str());
  std::printf("chdir(\"%s\") = %d\n", "/usr/gp2x", changed == 0 ? 1 : 0);
  std::fflush(stdout);
  hw::ExecProgram("gp2xmenu", "gp2xmenu");

  std::puts("exit");
  std::fflush(stdout);
}

[[noreturn]] void EndProgramFromHook() {
  RunProgramEnd();
  if (gExiting) {
    // Ended from inside an exit handler (a static destructor or the console
    // clean-up): the C library is already finishing, so leave at once.
    std::fflush(nullptr);
    _exit(ExitStatus());
  }
  gExiting = true;
  std::exit(ExitStatus());
}

// Failed checks of the floor end the program fully even before start-up has run.
const bool gProgramEndRegistered = [] {
  RegisterProgramEnd();
  return true;
}();

}  // namespace

void RegisterProgramEnd() { SetProgramEndHook(EndProgramFromHook); }

void EndProgramAtExit() {
  gExiting = true;
  RunProgramEnd();
}

void ShutdownRuntime() {
  std::puts("shutdown");
  std::fflush(stdout);
  ReleaseEngineObjects();
}

void CallProgramAndEnd(BasicString& path) {
  ShutdownRuntime();
  std::fflush(stdout);
  hw::ExecProgram(path.CStr(), path.CStr());
  std::printf("failed to call: %s\n", path.CStr());
  EndNormally();
}
