// meadow_assetgen ASSETS_DIR GAME_DIR: makes every data file the game reads from the text sources.
#include <cstdio>
#include <string>

#include "tools/assets/generate.h"
#include "tools/assets/tool_exit.h"

namespace {

int Run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ASSETS_DIR GAME_DIR\n", argv[0]);
    return 2;
  }
  std::string log;
  const bool ok = assets::GenerateAll(argv[1], argv[2], &log);
  std::fputs(log.c_str(), ok ? stdout : stderr);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { assets::EndTool(Run(argc, argv)); }
