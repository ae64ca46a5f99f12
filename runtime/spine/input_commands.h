// Input commands of the BASIC dialect: emulated keys, joystick, pointer, waits and line input.
#pragma once

#include "runtime/core/basic_string.h"

double KeyState(double code);
BasicString GetNewKeyText();
double GetJoystickButton(double joystick, double button);
double GetJoystickHatX(double joystick);
double GetJoystickHatY(double joystick);
double GetJoystickAxisX(double joystick);
double GetJoystickAxisY(double joystick);
double GetJoystickAxisZ(double joystick);
double GetJoystickAxisRX(double joystick);
double GetJoystickAxisRY(double joystick);
double GetJoystickAxisRZ(double joystick);
// x and y as whole numbers (x / 30000, y / 30000), then buttons 0 and 1.
void GetJoystickState(double& x, double& y, double& button0, double& button1);
double GetJoystickCount();
void StartForceFeedback(double joystick, double strength1, double strength2, double strength3);

// Reads the touch screen and clamps the pointer to the screen (stored back in the device).
void GetPointerState(double& x, double& y, double& button1, double& button2);
// 0 x motion, 1 y motion, 2 pressure, 3 to 5 the three flags; 0.0 without a touch read.
double GetPointerValue(double index);
void SetPointerPosition(double x, double y);
void SetPointerFlag(double n);
void SetQuitOnButtonPair(double n);

// Returns on the first key, pointer or joystick change, or after 15 short passes.
void WaitForAnyInput();
// Returns once a new key character has arrived and no further one follows.
void WaitForKeyPress();
// Waits for the pointer to be up, then pressed. A console without a touch screen uses
// its buttons instead, so the wait can end there too.
void WaitForPointerPress();
// Waits for the press that ended WaitForPointerPress to lift, so that it does nothing more.
void WaitForPointerRelease();

// Edits `text` on screen at (x, y) until Enter; frames are shown through ShowFrame.
void InputText(BasicString& text, double x, double y);
BasicString InputFileName();
double InputNumber(double x, double y);

// The frame flip's input step: polls the buttons, starts a fresh touch sample and ends
// the program (error code 0) while the quit pair is held and the quit switch is on.
void PollFrameInput();

