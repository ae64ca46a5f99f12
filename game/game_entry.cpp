// The game's entry function: project settings, start-up, main program, program end.
#include "game/game.h"

#include "runtime/spine/platform_commands.h"
#include "runtime/core/error_location.h"
#include "runtime/spine/runtime.h"

// Fixes a 320 x 240 screen at 60 frames per second before InitRuntime, then clears the error
// location; SetUpGame later sets the frame rate to 40.
void StartRuntime(const char* commandLine) {
  gScreenWidth = 320;
  gScreenHeight = 240;
  gFramesPerSecond = 60;
  gPointerOption = 1;
  gFullScreenOption = 1;
  gScreenMode = 0;
  gDebugMode = 0;
  InitRuntime(0, 0, commandLine, 0, "2");
  gErrorLocation.errorLine = 0.0;
  gErrorLocation.errorCode = 0.0;
  gErrorLocation.currentLine = 0.0;
}

void ProgramEntry(const char* commandLine) {
  gCommandLine.AssignCString(commandLine);
  StartRuntime(commandLine);
  GameMain();
  EndProgram();
}
