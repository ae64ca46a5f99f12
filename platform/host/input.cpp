// Held controls of the host console: the state the GPIO and touch devices report, and the input script.
#include "platform/host/host_internal.h"
#include "platform/host/input_script.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

namespace host {
namespace {

const char* const kControlNames[] = {
    "UP", "UPLEFT", "LEFT", "DOWNLEFT", "DOWN", "DOWNRIGHT", "RIGHT", "UPRIGHT",
    "START", "SELECT", "L", "R", "A", "B", "X", "Y", "VOLUP", "VOLDOWN", "CLICK"};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ParseInt(const std::string& text, long long* out) {
  if (text.empty()) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size() || text.size() > 18) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  *out = std::stoll(text);
  return true;
}

// One line; false with a reason when malformed.
bool ParseLine(const std::string& text, InputScriptLine* line, std::string* reason) {
  std::istringstream words(text);
  std::string word;
  words >> word;
  long long frame = 0;
  if (!ParseInt(word, &frame) || frame < 0) {
    *reason = "frame number expected";
    return false;
  }
  line->frame = static_cast<uint64_t>(frame);
  while (words >> word) {
    if (Upper(word) == "TOUCH") {
      std::string xs, ys;
      long long x = 0, y = 0;
      if (line->touched) {
        *reason = "second touch";
        return false;
      }
      if (!(words >> xs >> ys) || !ParseInt(xs, &x) || !ParseInt(ys, &y)) {
        *reason = "touch needs X and Y";
        return false;
      }
      if (x < 0 || x >= host::detail::kScreenWidth || y < 0 || y >= host::detail::kScreenHeight) {
        *reason = "touch outside the 320x240 screen";
        return false;
      }
      line->touched = true;
      line->x = static_cast<int>(x);
      line->y = static_cast<int>(y);
      continue;
    }
    int bit = ControlBit(word);
    if (bit < 0) {
      *reason = "unknown control '" + word + "'";
      return false;
    }
    line->buttons |= 1u << bit;
  }
  return true;
}

}  // namespace

int ControlBit(const std::string& name) {
  std::string upper = Upper(name);
  for (int i = 0; i < static_cast<int>(sizeof kControlNames / sizeof kControlNames[0]); ++i)
    if (upper == kControlNames[i]) return i;
  return -1;
}

std::vector<InputScriptLine> ParseInputScript(std::istream& in, const std::string& name, std::ostream& warnings) {
  std::vector<InputScriptLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    std::string content = text.substr(0, text.find('#'));
    if (content.find_first_not_of(" \t\r") == std::string::npos) continue;
    InputScriptLine line;
    std::string reason;
    if (ParseLine(content, &line, &reason)) {
      lines.push_back(line);
    } else {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      warnings << name << ":" << number << ": " << reason << ": " << text << "\n";
    }
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const InputScriptLine& a, const InputScriptLine& b) { return a.frame < b.frame; });
  return lines;
}

}  // namespace host

namespace host::detail {
namespace {

// Default touch calibration: screen = (a * raw + c) / s, and likewise with e, f.
constexpr int64_t kCalA = 6203;
constexpr int64_t kCalC = -1501397;
constexpr int64_t kCalE = -4200;
constexpr int64_t kCalF = 16132680;
constexpr int64_t kCalS = 65536;

InputState gInput;
std::vector<InputScriptLine> gScript;
size_t gScriptNext = 0;
bool gInputReady = false;

// The script is read at the first use of the input state.
void EnsureInput() {
  if (!gInputReady) ResetInput();
}

int ClampRaw(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 0xFFFF)); }

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

// The smallest raw x with a * raw + c >= x * s; since a < s it calibrates back to x.
int RawTouchX(int x) { return ClampRaw(-FloorDiv(-(x * kCalS - kCalC), kCalA)); }

// e is negative: the largest raw y with e * raw + f >= y * s, which stays below (y + 1) * s.
int RawTouchY(int y) { return ClampRaw(FloorDiv(kCalF - y * kCalS, -kCalE)); }

InputState CurrentInput() {
  EnsureInput();
  return gInput;
}

void SetButtonWord(uint32_t word) {
  EnsureInput();
  gInput.buttons = word;
}

void SetTouchPoint(bool touched, int x, int y) {
  EnsureInput();
  gInput.touched = touched;
  gInput.x = x;
  gInput.y = y;
}

void ResetInput() {
  gInputReady = true;
  gInput = InputState();
  gScript.clear();
  gScriptNext = 0;
  const std::string& path = GetSettings().inputScript;
  if (path.empty()) return;
  std::ifstream in(path);
  if (!in) {
    std::cerr << "MEADOW_INPUT: cannot read " << path << "\n";
    return;
  }
  gScript = ParseInputScript(in, path, std::cerr);
  ApplyInputScript(0);
}

void ApplyInputScript(uint64_t frame) {
  EnsureInput();
  while (gScriptNext < gScript.size() && gScript[gScriptNext].frame <= frame) {
    const InputScriptLine& line = gScript[gScriptNext++];
    gInput.buttons = line.buttons;
    gInput.touched = line.touched;
    gInput.x = line.x;
    gInput.y = line.y;
  }
}

}  // namespace host::detail
