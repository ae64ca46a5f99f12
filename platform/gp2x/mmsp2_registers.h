// Register map of the console's MMSP2 system block and 2D blitter: offsets and bits
// shared by the code that programs them and the stand-in that answers them.
#pragma once

#include <cstdint>

namespace mmsp2 {

// System registers, 16-bit, offsets from the register block's base.
constexpr uint32_t kClockEnableA = 0x0904;
constexpr uint32_t kClockEnableB = 0x090A;
constexpr uint32_t kPll = 0x0910;
constexpr uint32_t kStatus = 0x1182;
constexpr uint16_t kVerticalSync = 0x10;   // status bit: set during vertical sync
constexpr uint32_t kDisplayLowA = 0x290E;  // first display address pair, set-up only
constexpr uint32_t kDisplayHighA = 0x2910;
constexpr uint32_t kDisplayLowB = 0x2912;  // second pair, written by every flip
constexpr uint32_t kDisplayHighB = 0x2914;
constexpr uint32_t kI2cControl = 0x0D00;
constexpr uint32_t kI2cStatus = 0x0D02;
constexpr uint32_t kI2cOwnAddress = 0x0D04;
constexpr uint32_t kI2cData = 0x0D06;
constexpr uint16_t kI2cDone = 0x10;  // control bit: transfer step done
// I2C control values: go on with the transfer (clears the done bit), release the bus.
constexpr uint16_t kI2cGo = 0xFF & ~kI2cDone;
constexpr uint16_t kI2cRelease = 0x40;
// I2C status bits: enable, start (clear: stop), and the transfer mode.
constexpr uint16_t kI2cEnable = 0x10;
constexpr uint16_t kI2cStart = 0x20;
constexpr uint16_t kI2cModeMask = 0xC0;
constexpr uint16_t kI2cModeTransmit = 0xC0;
constexpr uint16_t kI2cModeReceive = 0x80;
constexpr uint16_t kI2cStartTransmit = kI2cModeTransmit | kI2cStart | kI2cEnable;
constexpr uint16_t kI2cStartReceive = kI2cModeReceive | kI2cStart | kI2cEnable;
constexpr uint16_t kI2cStop = kI2cModeReceive | kI2cEnable;
// The identity EEPROM on the I2C bus: its address and the identity bytes at 0x0020.
constexpr uint16_t kEepromAddress = 0xA0;
constexpr uint16_t kIdentityOffset = 0x20;
constexpr int kIdentityBytes = 24;

// Blitter registers, 32-bit, offsets from the blitter's base.
constexpr uint32_t kBlitDstControl = 0x00;
constexpr uint32_t kBlitDstAddress = 0x04;
constexpr uint32_t kBlitDstPitch = 0x08;
constexpr uint32_t kBlitSrcControl = 0x0C;
constexpr uint32_t kBlitSrcAddress = 0x10;
constexpr uint32_t kBlitSrcPitch = 0x14;
constexpr uint32_t kBlitPatternControl = 0x20;
constexpr uint32_t kBlitPatternA = 0x24;
constexpr uint32_t kBlitPatternB = 0x28;
constexpr uint32_t kBlitSize = 0x2C;
constexpr uint32_t kBlitOperation = 0x30;
constexpr uint32_t kBlitStart = 0x34;
constexpr uint32_t kBlitBusy = 1;        // start register bit 0 while running
constexpr uint32_t kBlitOddPixel = 0x10;  // in both controls: the first pixel is the odd one
constexpr uint32_t kBlitKeyed = 0x800;   // operation mode bit: colour key in bits 16..31
constexpr uint8_t kRopSource = 0xCC;
constexpr uint8_t kRopPattern = 0xF0;
constexpr uint8_t kRopDestination = 0xAA;

}  // namespace mmsp2
