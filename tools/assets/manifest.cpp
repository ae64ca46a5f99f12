// Reading of the asset manifest.
#include "tools/assets/manifest.h"

#include "tools/assets/art.h"

namespace assets {

// Reads assets_dir/manifest.txt and appends one entry per line, skipping blank lines and any line
// whose first word starts with '#'. Words past the third become the entry's options. The vector is
// appended to, not cleared. On the first line with fewer than three words it stops, with the path
// and 1-based line number in the error, and keeps the entries already added.
bool ReadManifest(const std::string& assets_dir, std::vector<ManifestEntry>* entries, std::string* error) {
  std::vector<std::string> lines;
  const std::string path = assets_dir + "/manifest.txt";
  if (!ReadLines(path, &lines, error)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w = Words(lines[i]);
    if (w.empty() || w[0][0] == '#') continue;
    if (w.size() < 3) {
      *error = path + ":" + std::to_string(i + 1) + ": want KIND OUTPUT SOURCE";
      return false;
    }
    entries->push_back(ManifestEntry{w[0], w[1], w[2], std::vector<std::string>(w.begin() + 3, w.end())});
  }
  return true;
}

std::vector<std::string> OutputsOf(const ManifestEntry& entry) {
  // A level writes a .map and a .bnd file with OUTPUT as their stem. A map adds MapData.map and
  // BoundMapData.bnd to OUTPUT. Every other kind writes OUTPUT as named.
  if (entry.kind == "level") return {entry.output + ".map", entry.output + ".bnd"};
  if (entry.kind == "map") return {entry.output + "MapData.map", entry.output + "BoundMapData.bnd"};
  return {entry.output};
}

}  // namespace assets
