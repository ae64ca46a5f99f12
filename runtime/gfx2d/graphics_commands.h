// The 2D commands of the translated program: BASIC numbers in, device calls out.
#pragma once

#include <cstdint>

// Device time (milliseconds) at the last two frame flips and at the end of start-up,
// kept by the frame flip.
extern double gFrameTimeMs;
extern double gPrevFrameTimeMs;
extern double gStartTimeMs;

// Numbers are truncated toward zero where the device takes ints, rounded to single
// precision where it takes floats, and converted to 32-bit unsigned for colours (0xBBGGRR).

// Frees background picture 0 and clears the back buffer.
void ClearBackground();
// 0: opaque stores; below 0: translucent by |value|; above 0: additive by value (-1..1 full).
void SetAlphaMode(double value);

void DrawSprite(double n, double x, double y);
void StretchSprite(double n, double x, double y, double w, double h);
// Scales the sprite by zoomX, zoomY about the centre of the sprite drawn at (x, y).
void ZoomSprite(double n, double x, double y, double zoomX, double zoomY);
void DrawSpriteRotated(double n, double x, double y, double angle);
void DrawSpriteRotoZoom(double n, double x, double y, double angle, double zoom);
void DrawAnimFrame(double n, double frame, double x, double y);
void DrawAnimFrameRotoZoom(double n, double frame, double x, double y, double angle, double zoom);
void DrawAnimFrameScaled(double n, double frame, double x, double y, double w, double h);
// 1.0 when the sprites overlap in a solid pixel, else 0.0.
double SpritesCollide(double s1, double x1, double y1, double s2, double x2, double y2);
double AnimFramesCollide(double s1, double f1, double x1, double y1, double s2, double f2, double x2, double y2);
double GrabSprite(double n, double x, double y, double w, double h);
// The whole screen into background picture 0.
void GrabBackground();
void GetSpriteSize(double n, double& width, double& height);
int GetSpriteTextureHandle(int n);
// The device's screen width and height.
void GetScreenSize(double& width, double& height);

void DrawLine(double x1, double y1, double x2, double y2, double colour);
void SetPixel(double x, double y, double colour);
void DrawRect(double x, double y, double w, double h, double colour);
double GetPixel(double x, double y);
// w or h below 1: the whole screen.
void SetViewport(double x, double y, double w, double h);

void CreateScreen(double n, double slot, double w, double h);
// A negative number leaves the screen in use, any other uses screen trunc(n).
void UseScreen(double n);

// n < 0: untextured.
void StartPolygon(double n);
void AddPolygonVertex(double x, double y, double u, double v, double colour);
void EndPolygon();

void SetFrameRate(double framesPerSecond);
double IsFullScreen();
// Milliseconds between the last two frame flips, 1.0 when that is not positive.
double GetFrameTime();
// Milliseconds since the end of start-up.
double GetRunningTimeMs();
void SetDrawingFlag(double value);
