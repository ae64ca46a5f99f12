// Shutdown's release of the engine objects; the 3D world is never released.
#include "runtime/spine/engine_objects.h"

#include "net/network_state.h"
#include "platform/gp2x/input_device.h"
#include "platform/gp2x/sound_device.h"
#include "runtime/spine/platform_commands.h"
#include "runtime/spine/sound_commands.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_device.h"

void ReleaseEngineObjects() {
  StopMusic();
  delete gGraphicsDevice;
  gGraphicsDevice = nullptr;
  if (gInputDevice != nullptr) {
    gInputDevice->Close();
    delete gInputDevice;
    gInputDevice = nullptr;
  }
  delete[] gSoundSlots;  // destroys the slots last to first, each freeing its sample
  gSoundSlots = nullptr;
  delete gSoundDevice;
  gSoundDevice = nullptr;
  DestroyNetworkState();
  ReleaseResourceLookups();
  ReleasePathPlanner();
}
