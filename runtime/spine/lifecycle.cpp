// Start-up (InitRuntime), the frame flip (ShowFrame) and the device-time waits.
#include <cstdio>
#include <cstdlib>

#include "engine3d/world3d.h"
#include "net/network_state.h"
#include "platform/gp2x/input_device.h"
#include "platform/gp2x/screen_device.h"
#include "platform/gp2x/sound_device.h"
#include "runtime/core/convert.h"
#include "runtime/spine/program_end.h"
#include "runtime/spine/input_commands.h"
#include "runtime/core/random.h"
#include "runtime/spine/runtime.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/text_commands.h"

namespace {

// Passed to IsaacMakeAhead once in every ShowFrame.
constexpr int kRandomHalfStepsAFrame = 1;

}  // namespace

int InitRuntime(int platformHandle, int, const char*, int, const char* appName) {
  IgnoreFileSizeSignal();
  RegisterProgramEnd();
  std::atexit(EndProgramAtExit);

  gGraphicsDevice = new OpenGLArcwell();
  // If SetScreen fails, start-up stops here, before input, sound, network and the 3D world are
  // created.
  if (gGraphicsDevice->SetScreen(gScreenWidth, gScreenHeight, 0, gFramesPerSecond, gScreenMode) == 0) return 0;
  gAppName.AssignCString(appName);

  gInputDevice = new InputDevice();
  gSoundDevice = new SoundDevice();
  gSoundSlots = new SoundSlot[kSoundSlotCount];

  CreateNetworkState();
  // The 3D world is given the 2D device, and the random generator is seeded from the device clock,
  // so the seed changes from run to run.
  gWorld3D = new Arcwell3D(gGraphicsDevice);
  IsaacSeed(static_cast<uint32_t>(ToInt32Sat(gGraphicsDevice->NowMs())));

  if (gFullScreenOption != 0) gGraphicsDevice->SetFullScreenFlag();
  else gGraphicsDevice->ClearFullScreenFlag();

  gInputDevice->Open(gPlatformHandle, platformHandle, gPointerOption != 0 ? 1 : 0);
  gCurrentFont = 0;
  BasicString exeDirectory;
  FindExeDirectory(exeDirectory);
  CreateResourceLookups(exeDirectory);

  // ShowLoadingText draws into this cleared, shown screen with the viewport reset and font slot 0.
  ClearBackground();
  gStartTimeMs = gFrameTimeMs = gPrevFrameTimeMs = gGraphicsDevice->NowMs();
  gGraphicsDevice->ShowScreen();
  gGraphicsDevice->SetViewport(0, 0, 0, 0);
  ShowLoadingText();

  ShowFrame();
  // All three frame times are set again after the loading frame, so time spent loading does not
  // count as program time.
  gStartTimeMs = gFrameTimeMs = gPrevFrameTimeMs = gGraphicsDevice->NowMs();
  gInputDevice->pointerFlag = gPointerOption == 0 ? 1 : 0;
  std::puts("Init OK");
  return 0;
}

// The input step can end the program before the flip, and so can a flip that returns 0.0. After
// the flip, alpha, blend factor, background 0, viewport and 3D texture mode are reset, so every
// frame starts from background 0.
void ShowFrame() {
  gPrevFrameTimeMs = gFrameTimeMs;
  gFrameTimeMs = gGraphicsDevice->NowMs();
  PollFrameInput();  // ends the program on the quit button pair
  gWorld3D->SetFrameFlag(0);
  if (gGraphicsDevice->ShowScreen() == 0.0) {
    SetErrorCode(kErrorNone);
    EndProgram();
  }
  gScreen.SetAlpha(0);
  gGraphicsDevice->blendFactor = 1.0f;
  gGraphicsDevice->DrawBackground(0);
  gGraphicsDevice->SetViewport(0, 0, 0, 0);
  SetTextureMode3D(0.0);
  // Half a random step made ahead each frame, so that a burst of numbers (a landing's dust draws
  // 22 at once) does not make all its steps in one frame.
  IsaacMakeAhead(kRandomHalfStepsAFrame);
}

void BusyWaitMs(double ms) {
  // The target is elapsed time since start plus ms, with no sleep while waiting. At 1000 ms
  // elapsed, a wait of 50 spins until 1050 ms; zero or a negative ms returns after the first
  // check.
  const double target = (gGraphicsDevice->NowMs() - gStartTimeMs) + ms;
  while (gGraphicsDevice->NowMs() - gStartTimeMs < target) {
  }
}
