// The collision commands: thin wrappers over the world's object queries, with the debug
// drawing the debug flag asks for.
#include <cmath>

#include "engine3d/collision_queries.h"
#include "engine3d/commands3d.h"
#include "engine3d/world3d.h"
#include "runtime/core/convert.h"
#include "runtime/core/error_location.h"

namespace {

// Debug colours (0xBBGGRR) and widths of a hit and a miss.
constexpr uint32_t kRed = 0xFF;
constexpr uint32_t kGreen = 0xFF00;
constexpr uint32_t kYellow = 0xFFFF;
constexpr int32_t kHitWidth = 5;
constexpr int32_t kMissWidth = 1;
// How far a ray that hits nothing is drawn.
constexpr float kMissLength = 1000.0f;

float gQueryCentre[3];
float gQueryAxes[3][3];
float gRayEnd[3];

// The queries take the object-to-world matrix of the current level, composed first.
const float* LevelMatrix() {
  gWorld3D->ComposeTransforms();
  return gWorld3D->CurrentLevel().matrix.m;
}

// Frames compare unsigned with the group counts: a negative one is past the last.
uint32_t Frame(double frame) { return static_cast<uint32_t>(ToInt32Sat(frame)); }

}  // namespace

double CollideSphere3D(double slot, double frame, double radius, double x, double y, double z) {
  const float r = static_cast<float>(radius);
  gQueryCentre[0] = static_cast<float>(x);
  gQueryCentre[1] = static_cast<float>(y);
  gQueryCentre[2] = static_cast<float>(z);
  const int32_t hit = CollideObjectSphere(*gWorld3D, ToInt32Sat(slot), Frame(frame), LevelMatrix(), r,
                                          gQueryCentre[0], gQueryCentre[1], gQueryCentre[2]);
  if (gDebugMode != 0)
    gWorld3D->DrawSphere(gQueryCentre, r, hit != 0 ? kRed : kGreen, hit != 0 ? kHitWidth : kMissWidth);
  return hit != 0 ? 1.0 : 0.0;
}

double CollideBox3D(double slot, double frame, double x, double y, double z, double width, double height) {
  gQueryCentre[0] = static_cast<float>(x);
  gQueryCentre[1] = static_cast<float>(y);
  gQueryCentre[2] = static_cast<float>(z);
  const float halfWidth = static_cast<float>(width) / 2.0f, halfHeight = static_cast<float>(height) / 2.0f;
  const float axes[3][3] = {{halfWidth, 0.0f, 0.0f}, {0.0f, 0.0f, halfWidth}, {0.0f, halfHeight, 0.0f}};
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k) gQueryAxes[a][k] = axes[a][k];
  const int32_t hit = CollideObjectBox(*gWorld3D, ToInt32Sat(slot), Frame(frame), LevelMatrix(), gQueryCentre,
                                       gQueryAxes[0], gQueryAxes[1], gQueryAxes[2]);
  if (gDebugMode != 0)
    gWorld3D->DrawBox(gQueryCentre, gQueryAxes[0], gQueryAxes[1], gQueryAxes[2], hit != 0 ? kRed : kGreen,
                      hit != 0 ? kHitWidth : kMissWidth);
  return hit != 0 ? 1.0 : 0.0;
}

double CollideRay3D(double slot, double frame, double sx, double sy, double sz, double dx, double dy, double dz) {
  gQueryCentre[0] = static_cast<float>(sx);
  gQueryCentre[1] = static_cast<float>(sy);
  gQueryCentre[2] = static_cast<float>(sz);
  const float d[3] = {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)};
  const float distance = CollideObjectRay(*gWorld3D, ToInt32Sat(slot), Frame(frame), LevelMatrix(), gQueryCentre[0],
                                          gQueryCentre[1], gQueryCentre[2], d[0], d[1], d[2]);
  if (gDebugMode != 0) {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float along = distance != 0.0f ? distance : kMissLength;
    for (int k = 0; k < 3; ++k) gRayEnd[k] = gQueryCentre[k] + (length > 0.0f ? d[k] / length : 0.0f) * along;
    const uint32_t colour = distance > 0.0f ? kGreen : (distance < 0.0f ? kYellow : kRed);
    gWorld3D->DrawLine(gQueryCentre, gRayEnd, colour, static_cast<float>(distance != 0.0f ? kHitWidth : kMissWidth));
  }
  return distance;
}
