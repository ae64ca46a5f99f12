// Creation and release of the engine objects, in start-up's and shutdown's order.
#pragma once

// Shutdown's release steps: music, 2D device, input, sound slots and device, network
// state, resolver contexts, the path command's kept arrays. Each object is released only
// once; its pointer is nulled.
void ReleaseEngineObjects();
