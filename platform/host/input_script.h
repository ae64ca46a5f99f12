// Headless input scripts: lines "FRAME [CONTROL ...] [touch X Y]" giving the held state from a frame on.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace host {

struct InputScriptLine {
  uint64_t frame = 0;      // presented-frame count from which the state holds
  uint32_t buttons = 0;    // GPIO word
  bool touched = false;
  int x = 0;               // touch point in screen pixels
  int y = 0;
};

// GPIO bit of a control name (UP ... UPRIGHT, START ... CLICK, any letter case), or -1.
int ControlBit(const std::string& name);

// Parses a script into `lines`, in order (lines of the same frame keep their order, so the last one
// wins). Stops at the first line that is malformed or goes back to an earlier frame: false, with
// "line <n>: <reason>: <text>" in `error`.
bool ParseInputScript(std::istream& in, std::vector<InputScriptLine>* lines, std::string* error);

}  // namespace host
