// The console's identity: the text of its identity EEPROM, else of its drive.
#pragma once

#include <string>

// The 24 identity bytes of the EEPROM behind the I2C controller (up to their first NUL);
// when a transfer step never completes, the drive's identity text; else "FA17ED".
std::string ReadConsoleIdentity();
