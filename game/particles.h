// Particles: single pixels that fly, fall and expire (the hero's dust).
#pragma once

struct Particle {
  Particle() = default;
  Particle(double x, double y, double vx, double vy, double life, double alpha, double colour)
      : x(x), y(y), vx(vx), vy(vy), life(life), alpha(alpha), spare1(0.0), spare2(-1.0), colour(colour) {}
  void Assign(const Particle& other) { *this = other; }

  double x, y;
  double vx, vy;  // pixels per frame; gravity adds 0.5 to vy, up to 10
  double life;    // frames left; removed when below 0
  double alpha;   // blend value while drawn, 0 opaque
  double spare1, spare2;
  double colour;  // 0xBBGGRR
};

// Appends count + 1 particles at (x, y), each velocity component within +-spread of its base.
void SpawnParticles(double x, double y, double vxBase, double vyBase, double life, double alpha, double count,
                    double spread, double colour);
void UpdateParticles();
// One pixel per particle, at its position minus the level layer's scroll.
void DrawParticles();
