// Headless runs of the game's executable on the virtual clock, for the end-to-end tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/watchdog.h"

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

// A game run that has not ended by then never will (a wait no script can answer): the
// watchdog ends the test with a message instead of the test runner's timeout. The slowest run
// (a minute of console time in the menu) took up to 129 s in the sanitizer build with every core busy.
constexpr int kGameRunBoundSeconds = 720;

// Runs the game with the extra environment settings `env` (NAME='value' words); collects its
// standard output and standard error and its exit status.
// `dir` holds the executable and its data (the game directory unless given); a run past
// `boundSeconds` ends the test.
inline GameRun RunMeadow(const std::string& env, const std::string& dir = GameDir(),
                         int boundSeconds = kGameRunBoundSeconds) {
  GameRun run;
  // `env` comes last, so that it may set the video or the clock otherwise.
  const std::string command = "env -u DISPLAY MEADOW_VIDEO=headless MEADOW_CLOCK=virtual SDL_AUDIODRIVER=dummy " + env +
                              " '" + dir + "/meadow' 2>&1";
  int out[2];
  if (pipe(out) != 0) return run;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that the watchdog can end the shell and the game together.
    setpgid(0, 0);
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return run;
  }
  setpgid(pid, pid);
  Watchdog dog(boundSeconds, "the game run with " + env);
  dog.Watch(pid);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct Mark {
  int frame;
  std::string name;
};

// What the script's comment lines promise: trace lines in order, frames for golden pictures,
// and the last frame before the program ends; any other "# WORD REST" line is kept as (WORD, REST).
struct Expectations {
  std::vector<std::string> lines;
  std::vector<Mark> marks;
  int last = 0;
  std::vector<std::pair<std::string, std::string>> notes;
};

inline Expectations ReadExpectations(const std::string& path) {
  Expectations e;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# expect ", 0) == 0) e.lines.push_back(line.substr(9));
    std::istringstream words(line);
    std::string hash, word;
    words >> hash >> word;
    if (word == "mark") {
      Mark m;
      words >> m.frame >> m.name;
      e.marks.push_back(m);
    } else if (word == "last") {
      words >> e.last;
    } else if (hash == "#" && !word.empty() && word != "expect") {
      std::string rest;
      std::getline(words >> std::ws, rest);
      e.notes.emplace_back(word, rest);
    }
  }
  return e;
}

// The picture of presented frame `frame` in a dump directory.
inline std::string DumpedFrame(const std::string& dumpDir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
  return dumpDir + name;
}

// Plays `script` with the console root `root`, dumping the frames its marks name, its last frame and
// the one after it into `dumpDir`. The frame limit only stops a run that went astray.
inline GameRun RunScript(const std::string& script, const Expectations& e, const std::string& root,
                         const std::string& dumpDir, const std::string& env = "", const std::string& dir = GameDir()) {
  std::string frames = std::to_string(e.last) + "," + std::to_string(e.last + 1);
  for (const Mark& m : e.marks) frames += "," + std::to_string(m.frame);
  return RunMeadow(env + " MEADOW_ROOT='" + root + "' MEADOW_INPUT='" + script +
                       "' MEADOW_FRAMES=" + std::to_string(e.last + 200) + " MEADOW_DUMP_FRAMES=" + frames +
                       " MEADOW_DUMP='" + dumpDir + "'",
                   dir);
}
