// The game's entry function and main program.
#pragma once

#include "runtime/core/basic_string.h"

// Sets the project settings, starts the runtime, runs the game and ends the program.
[[noreturn]] void ProgramEntry(const char* commandLine);
// The main program; returns only by ending the program.
void GameMain();
