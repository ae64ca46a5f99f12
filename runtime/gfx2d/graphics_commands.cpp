// The 2D command wrappers over gGraphicsDevice and the screen device.
#include "runtime/gfx2d/graphics_commands.h"

#include "platform/gp2x/screen_device.h"
#include "runtime/gfx2d/graphics_device.h"

void ClearBackground() {
  gGraphicsDevice->FreeBackground(0);
  gScreen.Clear();
}

void GetScreenSize(double& width, double& height) {
  width = gGraphicsDevice->screenWidth;
  height = gGraphicsDevice->screenHeight;
}
