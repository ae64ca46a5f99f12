// The C entry point: the command line, then the game's entry function.
#include "game/game.h"
#include "runtime/spine/platform_commands.h"

int main(int argc, char** argv) {
  AppendProgramArguments(argc, argv);
  ProgramEntry(gCommandLine.CStr());
  return 0;
}
