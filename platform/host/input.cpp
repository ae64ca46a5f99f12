// Held controls of the host console: the state the GPIO and touch devices report, the
// window's keyboard map with its short presses, and the input script, stepped at each run frame.
#include "platform/gp2x/key_map.h"
#include "platform/host/host_internal.h"
#include "platform/host/input_script.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace host {
namespace {

// Indexed by GPIO bit.
const char* const kControlNames[] = {
    "UP", "UPLEFT", "LEFT", "DOWNLEFT", "DOWN", "DOWNRIGHT", "RIGHT", "UPRIGHT",
    "START", "SELECT", "L", "R", "A", "B", "X", "Y", "VOLUP", "VOLDOWN", "CLICK"};
static_assert(sizeof kControlNames / sizeof kControlNames[0] == gp2x::kGpioBitCount, "one name per GPIO bit");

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

// A line of the script as a refusal shows it: bytes that are not printable text escaped, and cut
// after kShownBytes, so that a wrong file cannot fill the terminal or write into it.
constexpr size_t kShownBytes = 60;

std::string Shown(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < kShownBytes; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (bytes.size() > kShownBytes) out += "...";
  return out;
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
      *reason = "unknown control '" + Shown(word) + "'";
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

bool ParseInputScript(std::istream& in, std::vector<InputScriptLine>* lines, std::string* error) {
  lines->clear();
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    // A byte order mark that an editor put before the first line is not part of it.
    if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::string content = text.substr(0, text.find('#'));
    if (content.find_first_not_of(" \t\r") == std::string::npos) continue;
    InputScriptLine line;
    std::string reason;
    bool ok = ParseLine(content, &line, &reason);
    if (ok && !lines->empty() && line.frame < lines->back().frame) {
      reason = "frame " + std::to_string(line.frame) + " comes after frame " + std::to_string(lines->back().frame);
      ok = false;
    }
    if (!ok) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      *error = "line " + std::to_string(number) + ": " + reason + ": " + Shown(text);
      return false;
    }
    lines->push_back(line);
  }
  return true;
}

}  // namespace host

namespace host::detail {
namespace {

using namespace gp2x;

// Default touch calibration: screen = (a * raw + c) / s, and likewise with e, f.
constexpr int64_t kCalA = kDefaultTouchCalibration.a;
constexpr int64_t kCalC = kDefaultTouchCalibration.c;
constexpr int64_t kCalE = kDefaultTouchCalibration.e;
constexpr int64_t kCalF = kDefaultTouchCalibration.f;
constexpr int64_t kCalS = kDefaultTouchCalibration.s;

// Keyboard layout of the window. Every key of the runtime's key emulation holds the
// controls that make it read as down, so a key pressed here reads back as itself:
//   arrows (two at once for diagonals), keypad 1-9: stick
//   Enter: START    Tab, Backspace: SELECT    Left Shift: L    Right Shift: R
//   Z, A: A         X, D: B                   S, Left Ctrl: X  W, Caps Lock: Y
//   Page Up, +: VOLUP    Page Down, -: VOLDOWN    Escape: VOLUP and VOLDOWN (the quit pair)
//   Space: CLICK    (F12, a screenshot, and the left mouse button, the touch screen, go to the display)
struct ScanKey {
  uint8_t code;  // scan code in the emulated key map
  SDLKey key;
};
constexpr ScanKey kScanKeys[] = {
    {1, SDLK_ESCAPE},   {15, SDLK_TAB},     {17, SDLK_w},        {28, SDLK_RETURN},    {29, SDLK_LCTRL},
    {30, SDLK_a},       {31, SDLK_s},       {32, SDLK_d},        {42, SDLK_LSHIFT},    {44, SDLK_z},
    {45, SDLK_x},       {54, SDLK_RSHIFT},  {57, SDLK_SPACE},    {58, SDLK_CAPSLOCK},  {200, SDLK_UP},
    {201, SDLK_PAGEUP}, {203, SDLK_LEFT},   {205, SDLK_RIGHT},   {208, SDLK_DOWN},     {209, SDLK_PAGEDOWN},
};
struct KeyBits {
  SDLKey key;
  uint32_t bits;
};
constexpr KeyBits kExtraKeys[] = {
    {SDLK_KP_ENTER, 1u << kGpioStart},  {SDLK_BACKSPACE, 1u << kGpioSelect}, {SDLK_KP_PLUS, 1u << kGpioVolUp},
    {SDLK_EQUALS, 1u << kGpioVolUp},    {SDLK_KP_MINUS, 1u << kGpioVolDown}, {SDLK_MINUS, 1u << kGpioVolDown},
    {SDLK_KP8, 1u << kGpioUp},          {SDLK_KP7, 1u << kGpioUpLeft},       {SDLK_KP4, 1u << kGpioLeft},
    {SDLK_KP1, 1u << kGpioDownLeft},    {SDLK_KP2, 1u << kGpioDown},         {SDLK_KP3, 1u << kGpioDownRight},
    {SDLK_KP6, 1u << kGpioRight},       {SDLK_KP9, 1u << kGpioUpRight},
};

// GPIO bits each key holds, built from the emulated key map and the extra keys.
struct KeyMap {
  uint32_t bits[SDLK_LAST] = {};
  KeyMap() {
    for (const EmulatedKey& emulated : kEmulatedKeys) {
      uint32_t held = 0;
      if (emulated.source == KeySource::Button) held = 1u << kInputButtonBits[emulated.button];
      if (emulated.source == KeySource::QuitPair)
        held = 1u << kInputButtonBits[kQuitButtonA] | 1u << kInputButtonBits[kQuitButtonB];
      for (const ScanKey& k : kScanKeys)
        if (k.code == emulated.code) bits[k.key] |= held;
    }
    for (const KeyBits& k : kExtraKeys) bits[k.key] |= k.bits;
  }
};
const KeyMap kKeyMap;

// A press of the window shorter than this many run frames lasts until then, so that a frame
// that starts after it still sees it, whenever the program reads.
constexpr uint64_t kShortPressFrames = 2;

InputState gInput;
bool gHeld[SDLK_LAST] = {};
std::vector<InputScriptLine> gScript;
size_t gScriptNext = 0;
uint64_t gScriptEndFrame = 0;   // run frame and clock of the last line that took effect
uint64_t gScriptEndNanos = 0;
bool gInputReady = false;

// Short presses of the window: keys released before kShortPressFrames had passed since their
// press, and the touch likewise. While a key is short, the word is that of the held and short keys
// together, so that two keys of one stick direction still make it.
uint64_t gKeyPressedAt[SDLK_LAST] = {};
bool gShortKey[SDLK_LAST] = {};
bool gAnyShortKey = false;
uint32_t gShortWord = 0;
struct ShortTouch {
  bool active = false;
  uint64_t pressedAt = 0;
  int x = 0, y = 0;
};
ShortTouch gShortTouch;
uint64_t gTouchPressedAt = 0;

bool StillShort(uint64_t pressedAt) { return RunFrameCount() < pressedAt + kShortPressFrames; }

// The GPIO word that a set of window keys holds.
uint32_t WordOf(const bool (&keys)[SDLK_LAST]) {
  uint32_t word = 0;
  for (int k = 0; k < SDLK_LAST; ++k)
    if (keys[k]) word |= kKeyMap.bits[k];
  const int dx = (keys[SDLK_RIGHT] ? 1 : 0) - (keys[SDLK_LEFT] ? 1 : 0);
  const int dy = (keys[SDLK_DOWN] ? 1 : 0) - (keys[SDLK_UP] ? 1 : 0);
  // One bit per direction, counter-clockwise from up, indexed by (dy + 1) * 3 + dx + 1.
  static const int kDirection[9] = {kGpioUpLeft, kGpioUp,    kGpioUpRight,  kGpioLeft, -1,
                                    kGpioRight,  kGpioDownLeft, kGpioDown, kGpioDownRight};
  const int bit = kDirection[(dy + 1) * 3 + dx + 1];
  if (bit >= 0) word |= 1u << bit;
  return word;
}

void UpdateShortWord() {
  bool keys[SDLK_LAST];
  gAnyShortKey = false;
  for (int k = 0; k < SDLK_LAST; ++k) {
    keys[k] = gHeld[k] || gShortKey[k];
    gAnyShortKey = gAnyShortKey || gShortKey[k];
  }
  gShortWord = gAnyShortKey ? WordOf(keys) : 0;
}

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

uint32_t CurrentButtons() {
  EnsureInput();
  return gAnyShortKey ? gShortWord : gInput.buttons;
}

InputState CurrentInput() {
  const uint32_t buttons = CurrentButtons();  // reads the script first, at the first use
  InputState state = gInput;
  state.buttons = buttons;
  if (gShortTouch.active && !state.touched) {
    state.touched = true;
    state.x = gShortTouch.x;
    state.y = gShortTouch.y;
  }
  return state;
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

void MouseChanged(bool down, int x, int y) {
  EnsureInput();
  if (down) {
    gTouchPressedAt = RunFrameCount();
    gShortTouch.active = false;
  } else if (gInput.touched && StillShort(gTouchPressedAt)) {
    gShortTouch = ShortTouch{true, gTouchPressedAt, x, y};
  }
  SetTouchPoint(down, down ? x : 0, down ? y : 0);
}

void MouseMoved(int x, int y) { SetTouchPoint(true, x, y); }

void ExpireShortPresses(uint64_t frame) {
  if (gAnyShortKey) {
    for (int k = 0; k < SDLK_LAST; ++k)
      if (gShortKey[k] && frame >= gKeyPressedAt[k] + kShortPressFrames) gShortKey[k] = false;
    UpdateShortWord();
  }
  if (gShortTouch.active && frame >= gShortTouch.pressedAt + kShortPressFrames) gShortTouch.active = false;
}

void KeyChanged(int key, bool down) {
  if (key <= 0 || key >= SDLK_LAST) return;
  if (down) {
    if (!gHeld[key]) gKeyPressedAt[key] = RunFrameCount();
    gShortKey[key] = false;
  } else if (gHeld[key] && StillShort(gKeyPressedAt[key])) {
    gShortKey[key] = true;
  }
  gHeld[key] = down;
  UpdateShortWord();
  SetButtonWord(WordOf(gHeld));
}

void ResetInput() {
  gInputReady = true;
  gInput = InputState();
  std::fill(std::begin(gHeld), std::end(gHeld), false);
  std::fill(std::begin(gShortKey), std::end(gShortKey), false);
  gAnyShortKey = false;
  gShortWord = 0;
  gShortTouch = ShortTouch();
  gScript.clear();
  gScriptNext = 0;
  gScriptEndFrame = 0;
  gScriptEndNanos = RunClockNanos();
  gScript = GetSettings().script;
  ApplyInputScript(0);
}

void PlayInput(std::vector<InputScriptLine> lines) {
  EnsureInput();
  const uint64_t now = RunFrameCount();
  for (InputScriptLine& line : lines) line.frame += now;
  gScript = std::move(lines);
  gScriptNext = 0;
  ApplyInputScript(now);
}

void ApplyInputScript(uint64_t frame) {
  EnsureInput();
  while (gScriptNext < gScript.size() && gScript[gScriptNext].frame <= frame) {
    const InputScriptLine& line = gScript[gScriptNext++];
    gInput.buttons = line.buttons;
    gInput.touched = line.touched;
    gInput.x = line.x;
    gInput.y = line.y;
    gScriptEndFrame = frame;
    gScriptEndNanos = RunClockNanos();
  }
}

bool InputScriptRanOut(uint64_t* frame, uint64_t* nanos) {
  EnsureInput();
  if (gScriptNext < gScript.size()) return false;
  *frame = gScriptEndFrame;
  *nanos = gScriptEndNanos;
  return true;
}

}  // namespace host::detail
