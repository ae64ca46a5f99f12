// The background cross-fade, which shows its own frames.
#include "runtime/spine/frame_commands.h"

#include "platform/gp2x/screen_device.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/spine/runtime.h"

namespace {

constexpr double kFadeMs = 1500.0;
constexpr float kFadeStart = 0.9f;

}  // namespace

void FadeToBackground(BasicString& name) {
  NoCaseSearch found;
  if (!ResolveReadPath(gDataLookup, name, &found)) return;
  OpenGLArcwell& device = *gGraphicsDevice;
  device.GrabBackground(2);
  device.LoadSpriteImage(1, found);
  device.FreeBackground(0);
  gScreen.Clear();

  // Additive drawing onto frames that start cleared: old x t + new x (1 - t).
  const double end = device.NowMs() + kFadeMs;
  float t = kFadeStart;
  do {
    SetAlphaMode(t);
    device.DrawBackground(2);
    SetAlphaMode(1.0f - t);
    device.DrawBackground(1);
    ShowFrame();
    t = static_cast<float>((end - device.NowMs()) / kFadeMs);
  } while (t < 1.0f && t > 0.0f);

  device.FreeBackground(1);
  device.FreeBackground(2);
  device.LoadSpriteImage(0, name.CStr());
  SetAlphaMode(0.0f);
  device.DrawBackground(0);
  ShowFrame();
}
