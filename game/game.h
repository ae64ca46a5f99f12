// The game's entry function and main program.
#pragma once

#include "runtime/core/basic_string.h"

// Sets the project settings, starts the runtime, runs the game and ends the program.
[[noreturn]] void ProgramEntry(const char* commandLine);
// The main program; returns only by ending the program.
void GameMain();

// GameMain's parts. After the splash: the platform text, frame rate, camera zone, data load and
// menu texts.
void SetUpGame();
// A level start: the level files of gLevel, the start values, the sounds and the editor.
void BeginLevel();
// One frame of play, from the keys to the frame flip and the menu key; `menuDelay` is the frames
// left in which the menu keys are not read.
void PlayFrame(double& menuDelay);
