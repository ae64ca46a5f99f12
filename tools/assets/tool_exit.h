// The end of every asset tool.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace assets {

// Ends the tool with `status`, its output flushed, without the exit handlers: the tools run the
// game's own code, which links in the runtime's handlers, and those would restore a console the
// tool never started and print the screen's "Cleaning up..." into every build's log.
[[noreturn]] inline void EndTool(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace assets
