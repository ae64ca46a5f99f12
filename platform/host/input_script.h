// Headless input scripts: lines "FRAME [CONTROL ...] [touch X Y]" giving the held state from a frame on.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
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

// Parses a script. Malformed lines are reported on `warnings` as
// "<name>:<line>: <reason>: <text>" and skipped. The result is ordered by frame
// (lines of the same frame keep their order, so the last one wins).
std::vector<InputScriptLine> ParseInputScript(std::istream& in, const std::string& name, std::ostream& warnings);

}  // namespace host
