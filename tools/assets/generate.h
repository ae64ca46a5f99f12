// The whole generation: every file of the manifest into a game directory.
#pragma once

#include <string>

namespace assets {

// Writes every file named in ASSETS_DIR/manifest.txt into game_dir; the log gets one line per level
// and every problem. False when any file could not be made.
bool GenerateAll(const std::string& assets_dir, const std::string& game_dir, std::string* log);

}  // namespace assets
