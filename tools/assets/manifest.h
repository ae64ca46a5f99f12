// The list of game files and the sources each is made from (assets/manifest.txt).
#pragma once

#include <string>
#include <vector>

namespace assets {

// One line: KIND OUTPUT SOURCE [OPTIONS...]. Kinds: tileset, font, picture, sound, level, map.
struct ManifestEntry {
  std::string kind, output, source;
  std::vector<std::string> options;
};

bool ReadManifest(const std::string& assets_dir, std::vector<ManifestEntry>* entries, std::string* error);
// The files a manifest line writes into the game directory.
std::vector<std::string> OutputsOf(const ManifestEntry& entry);

}  // namespace assets
