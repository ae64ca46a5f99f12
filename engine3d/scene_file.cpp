// Scene files: textures and objects listed in an INI text, paths relative to the scene's folder.
#include "engine3d/scene_file.h"

#include <string>

#include "engine3d/kmo_file.h"
#include "engine3d/world3d.h"
#include "runtime/core/convert.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/ini_store.h"
#include "runtime/gfx2d/sprite_surface.h"

namespace {

// Number of the key in the section (0 for a missing key or a value that is not a number).
int32_t IniNumber(const IniStore& store, const char* section, const std::string& key) {
  return ToInt32Sat(IniValueOrNoData(store, BasicString(section), BasicString(key.c_str())).ToNumber());
}

// The section's "count" as the file says (below 0 counts as 0), or -1 past kSceneListLimit.
int32_t ListCount(const IniStore& store, const char* section) {
  const int32_t count = IniNumber(store, section, "count");
  if (count > kSceneListLimit) return -1;
  return count < 0 ? 0 : count;
}

// Resolves folder + the value of key k of the section into `out`; false when the key is
// missing or no file is found.
bool ResolveListed(const IniStore& store, const char* section, int32_t k, const std::string& folder, PathBuffer& out) {
  const BasicString* value = store.Find(section, std::to_string(k).c_str());
  if (value == nullptr) return false;
  const std::string path = folder + value->CStr();
  if (path.size() >= kPathBufferSize) return false;
  return ResolveReadPath(gDataLookup, path.c_str(), out) != 0;
}

// A scene's texture numbers count from 1; stored ones from 0.
int32_t TextureNumber(int32_t fromFile) { return fromFile > 0 ? fromFile - 1 : fromFile; }

}  // namespace

BasicString IniValueOrNoData(const IniStore& store, const BasicString& section, const BasicString& key) {
  const BasicString* value = store.Find(section.CStr(), key.CStr());
  return value != nullptr ? *value : BasicString("NO_DATA");
}

int32_t LoadScene3D(const char* name, ObjectSlot& slot, int32_t colourKey) {
  slot.present = 1;
  slot.isScene = 1;
  PathBuffer found;
  if (!ResolveReadPath(gDataLookup, name, found)) return 0;
  IniStore store;
  store.Load(BasicString(name));

  const std::string scene(name);
  const size_t cut = scene.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : scene.substr(0, cut + 1);

  const int32_t textureCount = ListCount(store, "textures");
  const int32_t objectCount = ListCount(store, "objects");
  if (textureCount < 0 || objectCount < 0) {
    store.Free();
    return 0;
  }
  slot.textures.Reserve(textureCount);
  for (int32_t k = 1; k <= textureCount; ++k) {
    slot.textureSurfaces.push_back(std::make_unique<SpriteSurface>());
    SpriteSurface& surface = *slot.textureSurfaces.back();
    if (ResolveListed(store, "textures", k, folder, found))
      surface.LoadImageFile(found, static_cast<uint32_t>(colourKey));
    slot.textures.Append(surface.width > 0 ? k - 1 : -1);
  }

  slot.ReserveMeshes(objectCount);
  slot.meshes.Resize(objectCount);
  int32_t loaded = 0;
  for (int32_t k = 1; k <= objectCount; ++k) {
    MeshObjectX& mesh = slot.meshes[k - 1];
    const bool resolved = ResolveListed(store, "objects", k, folder, found);
    if (resolved && LoadKmoFile(mesh, found, 0)) ++loaded;
    mesh.textureA = TextureNumber(IniNumber(store, "objects", std::to_string(k) + "ta"));
    mesh.textureB = TextureNumber(IniNumber(store, "objects", std::to_string(k) + "tb"));
    if (resolved) {
      mesh.BuildTriangles();
      mesh.ComputeBounds();
    }
  }
  store.Free();
  return loaded > 0 ? 1 : 0;
}
