// Scene files: an INI text beginning ";KMW" that puts several objects and their textures into one slot.
#pragma once

#include <cstdint>

#include "runtime/core/basic_string.h"

class IniStore;
struct ObjectSlot;

// The value of the key in the first section of that name (any letter case), or "NO_DATA".
BasicString IniValueOrNoData(const IniStore& store, const BasicString& section, const BasicString& key);

// Most textures or objects a scene may list; a larger count refuses the file.
constexpr int32_t kSceneListLimit = 4096;

// Loads the scene into the (emptied) slot, which becomes present and a scene. Texture k of
// the scene becomes the slot's texture surface k (key: 0xBBGGRR); object k its mesh k - 1.
// Entries whose key is missing stay empty. Returns 1 when at least one object loaded, 0 when
// the scene file cannot be read, lists too many, or no object loaded.
int32_t LoadScene3D(const char* name, ObjectSlot& slot, int32_t colourKey);
