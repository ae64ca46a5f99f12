// The runtime's spine: project settings, start-up and the frame flip.
#pragma once

#include <cstdint>

#include "runtime/core/basic_string.h"

// Project settings, written by the game's entry before InitRuntime reads them.
extern int gScreenWidth;
extern int gScreenHeight;
extern int gFramesPerSecond;
extern int gFullScreenOption;
extern int gScreenMode;
extern int gPointerOption;
extern int gDebugMode;
extern int gPlatformHandle;

extern BasicString gAppName;
extern uint8_t gQuitOnButtonPair;

int InitRuntime(int platformHandle, int unused1, const char* unused2, int unused3, const char* appName);
void ShowFrame();
void SleepMs(uint32_t ms);
// Start-up's first step: writes past a file-size limit fail instead of ending the program.
void IgnoreFileSizeSignal();
void BusyWaitMs(double ms);

// Cuts a path at its last '/' or '\\' (never at index 0): the executable's directory.
void CutAtLastSeparator(BasicString& path);
// Enters the executable's directory and leaves its path in `directory`.
void FindExeDirectory(BasicString& directory);
