// The C entry point: the command line, then the game's entry function.
#include "game/game.h"

int main(int argc, char** argv) {
  BasicString commandLine;
  for (int i = 0; i < argc; ++i) {
    commandLine.AppendCString(argv[i]);
    commandLine.AppendCString(" ");
  }
  ProgramEntry(commandLine.CStr());
  return 0;
}
