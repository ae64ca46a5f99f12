// Shutdown's release of the engine objects; the 3D world is never released.
#include "runtime/core/engine_objects.h"

#include "net/network_state.h"

void ReleaseEngineObjects() {
  DestroyNetworkState();
}
