// The runtime's key emulation over the console's buttons: which GPIO bit each input
// button reads, and which emulated key codes the buttons and the stick hold down.
// The stand-in's keyboard map is built from the same tables.
#pragma once

#include <cstdint>

#include "platform/gp2x/console_devices.h"

namespace gp2x {

constexpr int kInputButtonCount = 11;
// GPIO bit of each input button 0 to 10.
constexpr int kInputButtonBits[kInputButtonCount] = {kGpioA,      kGpioB,       kGpioX,     kGpioY, kGpioClick, kGpioStart,
                                                     kGpioSelect, kGpioVolDown, kGpioVolUp, kGpioL, kGpioR};

// Input button numbers of the quit pair (volume down and volume up).
constexpr int kQuitButtonA = 7;
constexpr int kQuitButtonB = 8;

// What makes an emulated key read as down.
enum class KeySource : uint8_t { Button, QuitPair, StickUp, StickDown, StickLeft, StickRight };

// An emulated key: its scan code (extended keys as 128 + code), what holds it down and,
// for KeySource::Button, the input button.
struct EmulatedKey {
  uint8_t code;
  KeySource source;
  uint8_t button;
};

constexpr EmulatedKey kEmulatedKeys[] = {
    {1, KeySource::QuitPair, 0},      // Escape
    {15, KeySource::Button, 6},       // Tab
    {17, KeySource::Button, 3},       // W
    {28, KeySource::Button, 5},       // Enter
    {29, KeySource::Button, 2},       // Left Ctrl
    {30, KeySource::Button, 0},       // A
    {31, KeySource::Button, 2},       // S
    {32, KeySource::Button, 1},       // D
    {42, KeySource::Button, 9},       // Left Shift
    {44, KeySource::Button, 0},       // Z
    {45, KeySource::Button, 1},       // X
    {54, KeySource::Button, 10},      // Right Shift
    {57, KeySource::Button, 4},       // Space
    {58, KeySource::Button, 3},       // Caps Lock
    {200, KeySource::StickUp, 0},     // Up arrow
    {201, KeySource::Button, 8},      // Page Up
    {203, KeySource::StickLeft, 0},   // Left arrow
    {205, KeySource::StickRight, 0},  // Right arrow
    {208, KeySource::StickDown, 0},   // Down arrow
    {209, KeySource::Button, 7},      // Page Down
};

}  // namespace gp2x
