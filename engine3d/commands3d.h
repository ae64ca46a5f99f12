// The 3D commands: the translated program's entry points into the 3D world.
//
// Numbers arrive as doubles: slot, frame and sprite numbers are truncated toward zero
// (saturating), colours truncated to unsigned, coordinates rounded to float. Slot, frame,
// mesh and face numbers outside their ranges do nothing or answer 0. Commands whose feature
// this system does not carry accept their arguments and do nothing.
#pragma once

#include <cstdint>

#include "runtime/core/basic_string.h"
#include "runtime/core/number_array.h"

// Texture numbers bound before objects are drawn (B rides along unused), and the mode.
extern int32_t gTextureA3D;
extern int32_t gTextureB3D;
// The cull mode last given, restored after a sprite is drawn in the scene.
extern int32_t gCullMode3D;

void ResetViewport3D();
void SetTextures3D(double a, double b);
void SetParamPair3D(double a, double b);
// Normal mode = n mod 3, the remainder taking n's sign.
void SetNormalMode3D(double n);

void StartObject3D(double slot);
void AddVertex3D(double x, double y, double z, double u, double v, double colour);
void NewStrip3D();
void EndObject3D();
// The slot's first mesh as an object file; a save that fails says why on the standard error.
void SaveObject3D(const BasicString& file, double slot);
// `file` is rewritten in place with the path the resolver found.
void LoadObject3D(BasicString& file, double slot);

void DrawObject3D(double slot, double frame, double frame2, double blend, double flag);
void DrawObjectFrame3D(double slot, double frame);
void ClearDepth3D();

void SetUpVector3D(double x, double y, double z);
void SetCamera3D(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ);
void SetProjection3D(double nearValue, double farValue, double angle);
// 0 no culling, above 0 back faces, below 0 front faces.
void SetCullMode3D(double mode);
void SetWorldFlag3D(double value);

void Move3D(double x, double y, double z);
void Scale3D(double x, double y, double z);
void Rotate3D(double angle, double x, double y, double z);
void PushMatrix3D();
void PopMatrix3D();

// Collision queries against a slot's object at a frame, under the current level.
double CollideSphere3D(double slot, double frame, double radius, double x, double y, double z);
// A box square in x and z: width across the ground, height upwards, centred on (x, y, z).
double CollideBox3D(double slot, double frame, double x, double y, double z, double width, double height);
// The signed distance of the nearest hit ahead, else the nearest behind, else 0.
double CollideRay3D(double slot, double frame, double sx, double sy, double sz, double dx, double dy, double dz);

// Faces of frame 0 over the slot's meshes.
double GetFaceCount3D(double slot);
// Dimensions `array` 3 x 9 and fills it with face `face` of the frame: per corner position,
// u, v, packed colour and normal; left cleared when there is no such face.
void GetFaceData3D(double slot, double frame, double face, NumberArray& array);

// The projection hooks fail on this system: the outputs are left as they were.
void ScreenFromWorld3D(double x, double y, double z, double& sx, double& sy, double& sz);
void WorldFromScreen3D(double x, double y, double z, double& wx, double& wy, double& wz);
int32_t ProjectWorldToScreen(float x, float y, float z, float* sx, float* sy, float* sz);
int32_t UnprojectScreenToWorld(float x, float y, float z, float* wx, float* wy, float* wz);

void DrawSpriteInScene3D(double sprite, double x, double y, double z, double scale);
void PrintTextInScene3D(const BasicString& text, double x, double y, double z, double scale);
void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, double colour);
void DrawPoint3D(double x, double y, double z, double size, double colour);
void DebugPrint3D(const char* text);

void ReservedCommandA3D(double n, double value);
void ReservedCommandB3D(double n, double value, double a, double b, double c, double d, double e, double f,
                        double g);
void ReservedCommandC3D(double a, double b, double c);
void ReservedCommandD3D(double value, double n, double a, double b);
void ReservedCommandE3D();
double ReservedCommandF3D(double n, const BasicString& a, const BasicString& b);
void ReservedCommandG3D(const BasicString& text);

// Queues a 16-element one-dimensional array (column-major) as a matrix on the current level;
// other shapes are ignored.
void SetMatrixFromArray3D(const NumberArray& array);
// Each value times 255, truncated (negative gives 0), low 8 bits, handed to the world; an
// array without elements ends the program with error 9.
void SetByteTableFromArray3D(const NumberArray& array);
// One entry of that table.
uint8_t ByteOfNumber3D(double value);
