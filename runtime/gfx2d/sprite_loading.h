// Sprite, animation and background loading commands, and sprite and screen saving.
#pragma once

#include "runtime/core/basic_string.h"

// The loading commands find their file through the data resolver and leave the
// resolved path in `name`. Slot numbers are truncated; one outside the sprite slots
// does nothing and a load into it fails.

// Loads sprite `slot` with the device's sprite colour key; a name that does not
// resolve prints "LOADSPRITE: failed to open file: %s" and leaves the slot empty.
void LOADSPRITE(BasicString& name, double slot);
// The same with the fixed key 0x8000FF and no message; 1 loaded, 0 not.
int LoadSpriteKeyed(BasicString& name, double slot);
// A sprite cut into frames of frameWidth x frameHeight, left to right, then top to
// bottom; the caller's name stays as it was.
void LoadAnimSprite(const BasicString& name, double slot, double frameWidth, double frameHeight);
// Background picture 0, shown from the next frame on; when it does not load, the
// background is freed and the screen cleared.
void LoadBackground(BasicString& name);
// 1 written, 0 not; ".png" names (any case) are written as PNG, others as BMP.
int SaveScreen(const BasicString& name);
int SaveSprite(const BasicString& name, double slot);
