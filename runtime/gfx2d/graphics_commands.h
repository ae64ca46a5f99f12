// The 2D commands of the translated program: BASIC numbers in, device calls out.
#pragma once

// Frees background picture 0 and clears the back buffer.
void ClearBackground();
// The device's screen width and height.
void GetScreenSize(double& width, double& height);
