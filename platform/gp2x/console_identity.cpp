// The identity query: the EEPROM behind the I2C controller, else the drive's identity block.
#include "platform/gp2x/console_identity.h"

#include <fcntl.h>

#include <cstdint>
#include <cstring>

#include "platform/gp2x/console_devices.h"
#include "platform/gp2x/hardware.h"
#include "platform/gp2x/mmsp2_registers.h"

namespace {

using namespace gp2x;
using namespace mmsp2;

// Reads the console's identity through the I2C controller in the mapped register block, driving
// each transfer step and polling its done bit. If a step never completes, it reads the drive's
// identity block through an ioctl instead. If that also fails, it returns a fixed text. The
// register block is mapped once and kept for the life of the process.
constexpr uint16_t kIdentityAddressHigh = kIdentityOffset >> 8;
constexpr uint16_t kIdentityAddressLow = kIdentityOffset & 0xFF;
constexpr long kI2cPollLimit = 10000000;
constexpr unsigned kI2cReleaseDelayUs = 10000;
constexpr char kFallbackIdentity[] = "FA17ED";

// The register block the identity query talks to, mapped once.
volatile void* RegisterBlock() {
  // The static lambda runs only on the first call, so a failed open or map leaves null for good
  // and no later call retries.
  static volatile void* block = [] () -> volatile void* {
    const int fd = hw::OpenDevice("/dev/mem", O_RDWR);
    if (fd < 0) return nullptr;
    void* p = hw::MapPhysical(fd, hw::kRegisterBlockPhys, hw::kRegisterBlockSize);
    if (p == reinterpret_cast<void*>(-1)) {
      hw::CloseDevice(fd);
      return nullptr;
    }
    return p;
  }();
  return block;
}

// Spins up to 10,000,000 reads of the control register and returns false if the done bit never
// appears.
bool WaitI2c(volatile void* regs) {
  for (long i = 0; i < kI2cPollLimit; ++i) {
    if (hw::Read16(regs, kI2cControl) & kI2cDone) return true;
  }
  return false;
}

// Reads the identity bytes from the EEPROM; false when a transfer step never completes.
bool ReadI2cIdentity(char (&answer)[32]) {
  // Zeroing keeps the text terminated: at most 24 of the 32 bytes are filled, so bytes 24 to 31
  // stay 0.
  std::memset(answer, 0, sizeof answer);
  volatile void* regs = RegisterBlock();
  if (regs == nullptr) return false;
  hw::Write16(regs, kI2cControl, kI2cGo);
  hw::Write16(regs, kI2cOwnAddress, kEepromAddress);
  hw::Write16(regs, kI2cStatus, kI2cEnable);
  int received = 0;
  // A failed wait returns from the lambda to the shared stop-and-release steps below, with
  // `received` holding how many bytes arrived.
  [&] {
    hw::Write16(regs, kI2cData, kEepromAddress);
    hw::Write16(regs, kI2cStatus, kI2cStartTransmit);
    if (!WaitI2c(regs)) return;
    // Sends the EEPROM offset 0x20 as high byte 0x00 and then low byte 0x20.
    for (uint16_t byte : {kIdentityAddressHigh, kIdentityAddressLow}) {
      hw::Write16(regs, kI2cData, byte);
      hw::Write16(regs, kI2cControl, kI2cGo);
      if (!WaitI2c(regs)) return;
    }
    hw::Write16(regs, kI2cData, kEepromAddress);
    hw::Write16(regs, kI2cStatus, kI2cStartReceive);
    hw::Write16(regs, kI2cControl, kI2cGo);
    if (!WaitI2c(regs)) return;
    for (; received < kIdentityBytes; ++received) {
      hw::Write16(regs, kI2cControl, kI2cGo);
      if (!WaitI2c(regs)) return;
      answer[received] = static_cast<char>(hw::Read16(regs, kI2cData) & 0xFF);
    }
  }();
  // Runs after success and failure alike, so the bus is always stopped and released.
  hw::Write16(regs, kI2cStatus, kI2cStop);
  hw::Write16(regs, kI2cControl, kI2cGo);
  hw::USleep(kI2cReleaseDelayUs);
  hw::Write16(regs, kI2cControl, kI2cRelease);
  hw::Write16(regs, kI2cStatus, 0);
  return received == kIdentityBytes;
}

// The drive's identity text, or false.
bool ReadDriveIdentity(std::string& out) {
  const int fd = hw::OpenDevice(kDrivePath, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  // Zeroed and larger than any identity block, so the text always ends inside it.
  uint8_t block[512] = {};
  const bool ok = hw::IoctlDevice(fd, kDriveIdentityRequest, block) == 0;
  hw::CloseDevice(fd);
  if (!ok) return false;
  block[sizeof block - 1] = 0;
  out = reinterpret_cast<const char*>(block + kDriveIdentityOffset);
  return true;
}

}  // namespace

std::string ReadConsoleIdentity() {
  char answer[32];
  // The text ends at the first NUL, so an EEPROM whose first byte is 0 yields an empty string
  // rather than a fallback.
  if (ReadI2cIdentity(answer)) return answer;
  std::string drive;
  if (ReadDriveIdentity(drive)) return drive;
  return kFallbackIdentity;
}
