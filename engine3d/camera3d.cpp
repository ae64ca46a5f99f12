// The world's perspective projection, look-at camera and sixteen-level transform stack.
#include <cmath>

#include "engine3d/world3d.h"
#include "gl/sgl.h"
#include "runtime/gfx2d/graphics_device.h"

namespace {

// The stored view tangent widens the angle by 5 degrees, up to 89.
constexpr float kViewWidening = 5.0f;
constexpr float kWidestViewDegrees = 89.0f;
constexpr float kWidestViewRadians = 1.5533431f;

}  // namespace

void Arcwell3D::SetProjection(float nearValue, float farValue, float angle) {
  frameFlag = 0;
  const float widened = angle + kViewWidening;
  // The stored tangent uses the widened angle, but SglPerspective below gets the angle as given.
  // For example, 60 widens to 65 and its radians are taken, while 90 widens to 95, which is past
  // 89, so the fixed radian cap is used.
  const float theta = widened > kWidestViewDegrees ? kWidestViewRadians : widened * kDegreesToRadians3D;
  viewTangent = static_cast<float>(std::tan(static_cast<double>(theta)));
  up = {0.0f, 1.0f, 0.0f};
  nearPlane = nearValue;
  farPlane = farValue;
  float aspect = 0.0f;  // no viewport: the front end takes the identity
  if (device != nullptr && device->viewportH > 0)
    aspect = static_cast<float>(device->viewportW) / static_cast<float>(device->viewportH);
  SglPerspective(angle, aspect, nearValue, farValue);
  SglSetDepthTest(1);
  worldFlag = 0;
  // A new projection also empties the transform stack back to a fresh level 0.
  currentLevel = 0;
  levels[0].Reset();
  SetCullMode(0);
  paramA = 0.0f;
  paramB = 0.0f;
  if (device != nullptr) device->BindSpriteTexture(-1);
}

void Arcwell3D::SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ) {
  eye = {eyeX, eyeY, eyeZ};
  target = {targetX, targetY, targetZ};
  // The up vector comes from SetProjection, so a camera set before any projection uses whatever up
  // holds.
  SglLookAt(eyeX, eyeY, eyeZ, targetX, targetY, targetZ, up.x, up.y, up.z);
  currentLevel = 0;
  levels[0].Reset();
}

void Arcwell3D::ComposeTransforms() { CurrentLevel().Compose(); }

void Arcwell3D::ApplyTransforms() {
  ComposeTransforms();
  SglMultMatrix(CurrentLevel().matrix.m);
}

TransformLevel& Arcwell3D::RestartLevel() {
  TransformLevel& level = CurrentLevel();
  // A level restarts on its parent's matrix, or on the identity at level 0, so a move or scale
  // replaces the level's earlier offset and scale.
  level.Restart(currentLevel > 0 ? levels[currentLevel - 1].matrix : Matrix4x4::Identity());
  return level;
}

void Arcwell3D::MoveLevel(float x, float y, float z) {
  float* offset = RestartLevel().offset;
  offset[0] = x, offset[1] = y, offset[2] = z;
}

void Arcwell3D::ScaleLevel(float x, float y, float z) {
  float* scale = RestartLevel().scale;
  scale[0] = x, scale[1] = y, scale[2] = z;
}

void Arcwell3D::PushLevel() {
  // The last level has no level above it: the push is ignored.
  if (currentLevel + 1 >= kTransformLevels) return;
  // The current level is composed first so that its matrix is up to date when the new level opens
  // on it.
  ComposeTransforms();
  const Matrix4x4& parent = levels[currentLevel].matrix;
  ++currentLevel;
  levels[currentLevel].OpenOn(parent);
}

void Arcwell3D::PopLevel() {
  // Popping at level 0 clears that level instead of going below it.
  if (currentLevel > 0)
    --currentLevel;
  else
    levels[0].Reset();
}

void CameraLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX,
                  float upY, float upZ) {
  // Unlike SetCamera, this stores neither eye nor target and leaves the transform stack untouched.
  SglLookAt(eyeX, eyeY, eyeZ, centreX, centreY, centreZ, upX, upY, upZ);
}
