// Headless runs of the game's executable on the virtual clock, for the end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct GameRun {
  int status = -1;
  std::string out;
};

inline std::string GameDir() {
  const char* dir = std::getenv("MEADOW_GAME_DIR");
  return dir ? dir : "";
}

inline std::string SourceDir() {
  const char* dir = std::getenv("MEADOW_SOURCE_DIR");
  return dir ? dir : "";
}

// Runs the game with the extra environment settings `env` (NAME='value' words); collects its
// standard output and standard error and its exit status.
inline GameRun RunMeadow(const std::string& env) {
  GameRun run;
  const std::string command = "env -u DISPLAY " + env + " MEADOW_VIDEO=headless MEADOW_CLOCK=virtual " +
                              "SDL_AUDIODRIVER=dummy '" + GameDir() + "/meadow' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
