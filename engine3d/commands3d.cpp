// The 3D commands: argument conversion and the calls into the world and the 2D device.
#include "engine3d/commands3d.h"

#include <cstdio>

#include "engine3d/world3d.h"
#include "runtime/core/convert.h"
#include "runtime/core/error_location.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/safe_save.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/text_commands.h"

// Stays -1 until SetTextures3D; SetProjection3D puts both texture numbers back to -1, so textures
// must be set after the projection to stick.
int32_t gTextureA3D = -1;
int32_t gTextureB3D = -1;
// DrawSpriteInScene3D changes the world's cull mode and restores it from here, so this must track
// every SetCullMode3D and SetProjection3D.
int32_t gCullMode3D = 0;

namespace {

// LimitWidth clamps line widths and point sizes to this range: 0.25 becomes 1 and 600 becomes 512.
constexpr float kSmallestLineWidth = 1.0f;
constexpr float kLargestLineWidth = 512.0f;
// The GetFaceData3D array has one row per corner and columns x, y, z, u, v, packed colour, nx, ny,
// nz.
constexpr int kFaceCorners = 3;
constexpr int kFaceColumns = 9;

// Points and results of the line, point and projection commands.
float gLineStart[3];
float gLineEnd[3];
float gPointAt[3];
float gProjected[3];

// The argument conversions: coordinates to float, numbers to int and colours to unsigned,
// both truncated and saturated.
float F(double v) { return static_cast<float>(v); }
int32_t I(double v) { return ToInt32Sat(v); }
uint32_t U(double v) { return ToUint32Sat(v); }

// Only texture A is bound, and only when a graphics device exists.
void BindTextureA() {
  if (gGraphicsDevice != nullptr) gGraphicsDevice->BindSpriteTexture(gTextureA3D);
}

float LimitWidth(double width) {
  if (width < kSmallestLineWidth) return kSmallestLineWidth;
  if (width > kLargestLineWidth) return kLargestLineWidth;
  return F(width);
}

// The slot's object, or null for a number outside the table.
ObjectSlot* SlotOf(double slot) {
  // The conversion saturates, so a slot of 1e12 becomes the largest int32 and fails IsSlot instead
  // of wrapping into the table.
  const int32_t n = I(slot);
  return Arcwell3D::IsSlot(n) ? &gWorld3D->slots[n] : nullptr;
}

}  // namespace

void ResetViewport3D() { gGraphicsDevice->SetViewport(0, 0, 0, 0); }

void SetTextures3D(double a, double b) {
  gTextureA3D = I(a);
  gTextureB3D = I(b);
  BindTextureA();
}

void SetParamPair3D(double a, double b) { gWorld3D->SetParamPair(F(a), F(b)); }

// -4.7 truncates to -4, and -4 % 3 is -1, so negative numbers give negative modes.
void SetNormalMode3D(double n) { gWorld3D->normalMode = I(n) % 3; }

// Every object starts with a strip, and NewStrip3D adds a marker of that same kind.
void StartObject3D(double slot) { gWorld3D->StartObject(I(slot), kKindStrip); }

void AddVertex3D(double x, double y, double z, double u, double v, double colour) {
  gWorld3D->AddVertex(F(x), F(y), F(z), F(u), F(v), U(colour));
}

void NewStrip3D() { gWorld3D->AddPrimitiveMarker(kKindStrip); }

void EndObject3D() { gWorld3D->EndObject(); }

void SaveObject3D(const BasicString& file, double slot) {
  const int32_t n = I(slot);
  if (gWorld3D->SaveObject(file.CStr(), n) != 0) return;
  // A file that could not be written was reported by the save; a slot with nothing in it is said here.
  if (!Arcwell3D::IsSlot(n) || gWorld3D->slots[n].meshes.Count() == 0) {
    // The message is at most 34 characters even for the longest int, well inside 64.
    char cause[64];
    std::snprintf(cause, sizeof cause, "slot %d holds no object", static_cast<int>(n));
    ReportFailedSave(file.CStr(), cause);
  }
}

void LoadObject3D(BasicString& file, double slot) {
  // A file the resolver cannot find is neither loaded nor reported here.
  if (ResolveReadPath(gDataLookup, file) == 0) return;
  gWorld3D->LoadObject(file.CStr(), I(slot));
}

void DrawObject3D(double slot, double frame, double frame2, double blend, double flag) {
  BindTextureA();
  // Any nonzero flag, negative included, is passed as 1.
  gWorld3D->DrawObject(I(slot), I(frame), I(frame2), F(blend), flag != 0.0 ? 1 : 0);
}

void DrawObjectFrame3D(double slot, double frame) {
  BindTextureA();
  // The frame is passed twice, with blend 0 and flag 0.
  gWorld3D->DrawObject(I(slot), I(frame), I(frame), 0.0f, 0);
}

void ClearDepth3D() { gWorld3D->ClearDepthBuffer(); }

void SetUpVector3D(double x, double y, double z) { gWorld3D->SetUpVector(F(x), F(y), F(z)); }

void SetCamera3D(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ) {
  gWorld3D->SetCamera(F(eyeX), F(eyeY), F(eyeZ), F(targetX), F(targetY), F(targetZ));
}

void SetProjection3D(double nearValue, double farValue, double angle) {
  gWorld3D->SetProjection(F(nearValue), F(farValue), F(angle));
  // The projection also resets culling and the textures, then binds texture -1.
  gCullMode3D = 0;
  gWorld3D->SetCullMode(0);
  gTextureA3D = gTextureB3D = -1;
  BindTextureA();
}

void SetCullMode3D(double mode) {
  // 0.5 gives 1 and -0.1 gives -1; a NaN fails both comparisons and gives -1.
  gCullMode3D = mode == 0.0 ? 0 : (mode > 0.0 ? 1 : -1);
  gWorld3D->SetCullMode(gCullMode3D);
}

void SetWorldFlag3D(double value) { gWorld3D->worldFlag = value != 0.0 ? 1 : 0; }

void Move3D(double x, double y, double z) { gWorld3D->MoveLevel(F(x), F(y), F(z)); }

void Scale3D(double x, double y, double z) { gWorld3D->ScaleLevel(F(x), F(y), F(z)); }

void Rotate3D(double angle, double x, double y, double z) {
  // The rotation is only queued; the collision commands call ComposeTransforms before reading the
  // level's matrix.
  gWorld3D->CurrentLevel().QueueRotation(F(angle), F(x), F(y), F(z));
}

void PushMatrix3D() { gWorld3D->PushLevel(); }

void PopMatrix3D() { gWorld3D->PopLevel(); }

double GetFaceCount3D(double slot) {
  const ObjectSlot* s = SlotOf(slot);
  if (s == nullptr) return 0.0;
  // Only group 0 of each mesh counts, and records are summed before dividing, so meshes of 4 and 5
  // records give 9 / 3 = 3 faces, not 1 + 1.
  int64_t records = 0;
  for (const MeshObjectX& mesh : s->meshes)
    if (mesh.groups.Count() > 0) records += mesh.groups[0].triangles.Count();
  return static_cast<double>(records / 3);
}

void GetFaceData3D(double slot, double frame, double face, NumberArray& array) {
  // Dimensioning comes before any check, so an unknown slot still leaves a 3 x 9 array.
  array.Dim(kFaceCorners, kFaceColumns);
  const ObjectSlot* s = SlotOf(slot);
  if (s == nullptr) return;
  const int32_t g = I(frame);
  double running = 0.0;
  const MeshGroup* found = nullptr;
  int32_t k = -1;
  for (const MeshObjectX& mesh : s->meshes) {
    // A mesh without this frame's group is skipped and adds nothing to the running face count.
    if (g < 0 || g >= mesh.groups.Count()) continue;
    const int32_t faces = mesh.groups[g].triangles.Count() / 3;
    // Faces are numbered across the meshes in order: with 2 and 5 faces, face 3.5 misses the first
    // mesh, then 2 + 5 > 3.5 selects the second with k = I(1.5) = 1.
    if (running + faces > face) {
      found = &mesh.groups[g];
      k = I(face - running);
      break;
    }
    running += faces;
  }
  // A face of -0.5 truncates to k = 0 and reads the first face; only faces of -1 and below give a
  // negative k and stop here.
  if (found == nullptr || k < 0) return;
  for (int corner = 0; corner < kFaceCorners; ++corner) {
    const MeshVertex& r = found->triangles[3 * k + corner];
    const double row[kFaceColumns] = {r.position.x, r.position.y, r.position.z, r.u,           r.v,
                                      static_cast<double>(r.packedColour), r.normal.x, r.normal.y, r.normal.z};
    for (int c = 0; c < kFaceColumns; ++c) array(corner, c) = row[c];
  }
}

int32_t ProjectWorldToScreen(float, float, float, float*, float*, float*) { return 0; }
int32_t UnprojectScreenToWorld(float, float, float, float*, float*, float*) { return 0; }

void ScreenFromWorld3D(double x, double y, double z, double& sx, double& sy, double& sz) {
  // The hook returns 0, so the outputs keep their previous values.
  if (ProjectWorldToScreen(F(x), F(y), F(z), &gProjected[0], &gProjected[1], &gProjected[2]) == 0) return;
  sx = gProjected[0];
  sy = gProjected[1];
  sz = gProjected[2];
}

void WorldFromScreen3D(double x, double y, double z, double& wx, double& wy, double& wz) {
  // Screen rows count down from the top, the world's y goes up.
  const float flipped = static_cast<float>(gGraphicsDevice->screenHeight - 1) - F(y);
  // With a screen height of 480, row 0 becomes 479 and row 479 becomes 0.
  if (UnprojectScreenToWorld(F(x), flipped, F(z), &gProjected[0], &gProjected[1], &gProjected[2]) == 0) return;
  wx = gProjected[0];
  wy = gProjected[1];
  wz = gProjected[2];
}

void DrawSpriteInScene3D(double sprite, double x, double y, double z, double scale) {
  // The sprite number keeps only its low 16 bits, read as signed: 65535 and -1 both give -1, and
  // 70000 gives 4464.
  const int16_t n = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(I(sprite))));
  // The world's cull mode is forced to -1 for the sprite and then set back to the last mode given.
  gWorld3D->SetCullMode(-1);
  gGraphicsDevice->DrawSprite3D(n, F(x), F(y), F(z), F(scale));
  gWorld3D->SetCullMode(gCullMode3D);
}

void PrintTextInScene3D(const BasicString& text, double x, double y, double z, double scale) {
  gGraphicsDevice->PrintText3D(gCurrentFont, text.CStr(), F(x), F(y), F(z), F(scale));
}

void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, double colour) {
  gLineStart[0] = F(x1);
  gLineStart[1] = F(y1);
  gLineStart[2] = F(z1);
  gLineEnd[0] = F(x2);
  gLineEnd[1] = F(y2);
  gLineEnd[2] = F(z2);
  // The colour saturates to unsigned, and the width is clamped to 1..512.
  gWorld3D->DrawLine(gLineStart, gLineEnd, U(colour), LimitWidth(width));
}

void DrawPoint3D(double x, double y, double z, double size, double colour) {
  gPointAt[0] = F(x);
  gPointAt[1] = F(y);
  gPointAt[2] = F(z);
  gWorld3D->DrawPoint(gPointAt, U(colour), LimitWidth(size));
}

void DebugPrint3D(const char* text) {
  // Both branches write the text followed by a newline to standard output.
  if (gDebugMode != 0) {
    BasicString line(text);
    line.AppendCString("\n");
    std::fwrite(line.CStr(), 1, static_cast<size_t>(line.Length()), stdout);
  } else {
    std::puts(text);
  }
}

void ReservedCommandA3D(double n, double value) { gWorld3D->ReservedA(I(n), U(value)); }

void ReservedCommandB3D(double n, double value, double a, double b, double c, double d, double e, double f,
                        double g) {
  // The debug mode is passed through alongside the converted arguments.
  gWorld3D->ReservedB(I(n), U(value), F(a), F(b), F(c), F(d), F(e), F(f), F(g), gDebugMode);
}

void ReservedCommandC3D(double a, double b, double c) { gWorld3D->ReservedC(F(a), F(b), F(c)); }

void ReservedCommandD3D(double value, double n, double a, double b) { gWorld3D->ReservedD(U(value), I(n), F(a), F(b)); }

// E, F and G accept their arguments and do nothing; F always answers 0.
void ReservedCommandE3D() {}

double ReservedCommandF3D(double, const BasicString&, const BasicString&) { return 0.0; }

void ReservedCommandG3D(const BasicString&) {}
