// The game's global state: program flow, hero, camera, score, messages, pointer and the shared arrays.
#pragma once

#include "game/particles.h"
#include "runtime/core/basic_string.h"
#include "runtime/core/number_array.h"
#include "runtime/core/record_array.h"
#include "runtime/core/string_array.h"

// Program flow and platform.
extern double gLevel;  // -1: no game in progress; 0 to 4 the levels; above 4 finished
extern double gQuit;
extern double gNewGame;
extern double gLevelDone;
extern double gFadeCount;  // 100 at a goal or fall, counts down while the screen fades
extern BasicString gPlatformName;
extern BasicString gDeviceName;
extern double gNoTouch;
extern double gScreenW, gScreenH;
extern double gControlMode;  // 1 gravity and jumps, 0 free movement
extern BasicString gLevelStem;

// Hero, camera, score and messages.
extern double gHeroX, gHeroY, gHeroVX, gHeroVY;
extern double gScrollX, gScrollY, gCameraVX, gCameraVY;
extern double gMaxScrollX, gMaxScrollY;
extern double gZoneLeft, gZoneRight, gZoneTop, gZoneBottom;
extern double gCoins;
extern double gHeartTaken;
extern double gCellEvent;
extern BasicString gMessage;
extern double gMessageTimer;
extern double gAnimCounter;
extern double gTileW, gTileH;
extern double gJumpLatch;

// Pointer state, written by UpdatePointerTaps.
extern double gPointerX, gPointerY;
extern double gPointerHeld, gPointer2Held;
extern double gTap, gDoubleTap;
extern double gDoubleTapWindow;
extern double gHoldTimer;

// Arrays.
extern StringArray gAnimStrings;  // animations 1 to 16; element 0 stays empty
extern NumberArray gAnimTotals;
extern StringArray gMainMenu, gNewGameBox, gNotImplementedBox, gNeedTouchBox, gEndOfGameText;
extern RecordArray<Particle> gParticles;
