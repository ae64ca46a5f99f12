// Particles: bursts of single pixels that fly, fall under gravity and expire.
#include "game/particles.h"

#include "game/game_state.h"
#include "runtime/core/random.h"
#include "runtime/gfx2d/graphics_commands.h"

namespace {

constexpr double kGravity = 0.5;
constexpr double kFallLimit = 10;

}  // namespace

void SpawnParticles(double x, double y, double vxBase, double vyBase, double life, double alpha, double count,
                    double spread, double colour) {
  if (count < 0) return;
  const double t = spread * 20;
  for (double k = 0; k <= count; k = k + 1) {
    const double vx = RandomInteger(t) / 10 + vxBase - spread;
    const double vy = RandomInteger(t) / 10 + vyBase - spread;
    gParticles.Push(Particle(x, y, vx, vy, life, alpha, colour));
  }
}

void UpdateParticles() {
  for (int i = 0; i < gParticles.size[0]; ++i) {
    Particle& p = gParticles(i);
    p.life = p.life - 1;
    if (p.life < 0) {
      // The particle that moves into this place waits for the next pass.
      gParticles.Remove(i);
      continue;
    }
    p.x = p.x + p.vx;
    p.y = p.y + p.vy;
    p.vy = p.vy + kGravity;
    if (p.vy > kFallLimit) p.vy = kFallLimit;
  }
}

void DrawParticles() {
  for (int i = 0; i < gParticles.size[0]; ++i) {
    const Particle& p = gParticles(i);
    SetAlphaMode(p.alpha);
    SetPixel(p.x - gScrollX, p.y - gScrollY, p.colour);
  }
  SetAlphaMode(0);
}
