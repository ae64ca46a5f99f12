// Emulated physical memory of the console: upper window, system registers, blitter registers.
#include "platform/gp2x/hardware.h"
#include "platform/gp2x/mmsp2_registers.h"
#include "platform/host/host_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace host::detail {
namespace {

using namespace mmsp2;

// System register offsets with side effects.

// Blitter start register.

alignas(8) uint8_t gRegisters[hw::kRegisterBlockSize];
// Blitter register block; a 16- or 32-bit write of the kBlitStart word with bit 0 set runs
// RunBlitter on this block once the value is stored.
alignas(8) uint8_t gBlitter[hw::kBlitterSize];
// Mapped on first use by Arena() and kept for the rest of the process; ResetMemory zeroes it in
// place rather than unmapping it.
uint8_t* gArena = nullptr;

// The identity EEPROM behind the I2C controller: 256 bytes, identity at kIdentityOffset.
constexpr char kIdentity[] = "MEADOWHOST0001";

// State of the emulated I2C transfer: status writes set mode and acknowledged, control writes step
// the transfer, and pending is what reads of kI2cControl report as kI2cDone.
struct I2cBus {
  enum class Mode { Idle, Transmit, Receive };
  Mode mode = Mode::Idle;
  bool pending = false;
  bool addressPhase = false;
  bool acknowledged = false;
  int bytesWritten = 0;
  uint16_t pointer = 0;
  uint8_t eeprom[256] = {};

  // sizeof takes the terminating NUL too, so 15 bytes are copied at kIdentityOffset and the rest
  // of the EEPROM stays zero.
  I2cBus() { std::memcpy(eeprom + kIdentityOffset, kIdentity, sizeof kIdentity); }
};
I2cBus gI2c;
// When false, no device address matches, so every transfer is unacknowledged and kI2cDone never
// reads as set.
bool gChipPresent = true;
// Set by a kDisplayLowA write and consumed by the next kDisplayHighB write, which then presents
// without counting a frame.
bool gDisplaySetup = false;

void ResetI2c() {
  // Assigning a fresh I2cBus also rewrites the EEPROM with the identity and zeroes every other
  // byte.
  gI2c = I2cBus();
  gChipPresent = true;
  gDisplaySetup = false;
}

// memcpy allows offsets of any alignment and uses host byte order.
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint16_t Reg(uint32_t offset) { return Load16(gRegisters + offset); }
void SetReg(uint32_t offset, uint16_t v) { Store16(gRegisters + offset, v); }

// Status writes start and stop transfers; control writes advance them. Every
// completed step raises the pending bit, which the writer of the control
// register clears (kI2cGo has it clear).
void I2cStatusWritten(uint16_t value) {
  bool start = (value & kI2cStart) != 0;
  uint16_t mode = value & kI2cModeMask;
  if (!start) {
    gI2c.mode = I2cBus::Mode::Idle;
    gI2c.pending = false;
    return;
  }
  // The device address is whatever kI2cData holds when the start is written; masking bit 0 makes
  // an address with and without its read bit match alike.
  uint8_t device = static_cast<uint8_t>(Reg(kI2cData));
  gI2c.acknowledged = gChipPresent && (device & 0xFE) == kEepromAddress;
  if (mode == kI2cModeTransmit) {
    gI2c.mode = I2cBus::Mode::Transmit;
    gI2c.bytesWritten = 0;
    // A transmit start completes at once, raising pending only when acknowledged; a receive start
    // waits for a control write to finish its address phase.
    gI2c.pending = gI2c.acknowledged;
  } else if (mode == kI2cModeReceive) {
    gI2c.mode = I2cBus::Mode::Receive;
    gI2c.addressPhase = true;
    gI2c.pending = false;
  }
}

void I2cControlWritten() {
  gI2c.pending = false;
  if (!gI2c.acknowledged) return;  // nobody answers: pending never rises
  if (gI2c.mode == I2cBus::Mode::Transmit) {
    uint8_t byte = static_cast<uint8_t>(Reg(kI2cData));
    // The first two bytes form the pointer, high byte first: bytes 0x01 then 0x23 give 0x0123;
    // later bytes are only counted.
    if (gI2c.bytesWritten == 0) gI2c.pointer = static_cast<uint16_t>(byte << 8);
    else if (gI2c.bytesWritten == 1) gI2c.pointer = static_cast<uint16_t>(gI2c.pointer | byte);
    ++gI2c.bytesWritten;
    gI2c.pending = true;
  } else if (gI2c.mode == I2cBus::Mode::Receive) {
    // The first control write of a receive only ends the address phase; each later one loads a
    // byte into kI2cData and advances the pointer.
    if (gI2c.addressPhase) {
      gI2c.addressPhase = false;
    } else {
      // Only the low 8 bits index the EEPROM, so pointer 0x01FF reads eeprom[0xFF] and the next
      // read eeprom[0].
      SetReg(kI2cData, gI2c.eeprom[gI2c.pointer & 0xFF]);
      ++gI2c.pointer;
    }
    gI2c.pending = true;
  }
}

uint16_t RegisterRead(uint32_t offset) {
  uint16_t value = Reg(offset);
  // The stored status bit is ignored: vertical sync is computed live, and kI2cDone mirrors
  // pending.
  if (offset == kStatus) {
    value = static_cast<uint16_t>(InVerticalSync() ? (value | kVerticalSync) : (value & ~kVerticalSync));
  } else if (offset == kI2cControl) {
    value = static_cast<uint16_t>((value & ~kI2cDone) | (gI2c.pending ? kI2cDone : 0));
  }
  return value;
}

void RegisterWrite(uint32_t offset, uint16_t value) {
  SetReg(offset, value);
  if (offset == kDisplayLowA) {
    gDisplaySetup = true;
  } else if (offset == kDisplayHighB) {
    // The screen's set-up writes the first address pair around this one: that shows
    // the buffer but is not a presented frame.
    const bool counted = !gDisplaySetup;
    gDisplaySetup = false;
    // The address is the written high half over the stored kDisplayLowB, so the low half must be
    // written first.
    Present(static_cast<uint32_t>(value) << 16 | Reg(kDisplayLowB), counted);
  } else if (offset == kI2cStatus) {
    I2cStatusWritten(value);
  } else if (offset == kI2cControl) {
    I2cControlWritten();
  }
}

// Offset of `p` inside an area, or -1.
long OffsetIn(const volatile void* p, const uint8_t* base, size_t size) {
  auto addr = reinterpret_cast<uintptr_t>(p);
  auto start = reinterpret_cast<uintptr_t>(base);
  // The lower bound is tested before subtracting, so addresses below base cannot wrap; callers
  // pass the block size less the access width minus one, so an access lies wholly inside.
  if (base == nullptr || addr < start || addr - start >= size) return -1;
  return static_cast<long>(addr - start);
}

}  // namespace

uint8_t* Arena() {
  if (!gArena) {
    void* p = mmap(nullptr, hw::kUpperWindowSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Nothing can run without the upper window, so failure to reserve it ends the process.
    if (p == MAP_FAILED) {
      std::perror("host console: cannot reserve the upper memory window");
      std::abort();
    }
    gArena = static_cast<uint8_t*>(p);
  }
  return gArena;
}

void SetIdentityChipPresent(bool present) { gChipPresent = present; }

uint8_t* RegisterBlock() { return gRegisters; }
uint8_t* BlitterBlock() { return gBlitter; }

uint8_t* PhysicalToHost(uint32_t physical, size_t length) {
  auto inside = [&](uint32_t start, uint32_t size) {
    // The offset is bounded before size minus offset is taken, so it cannot wrap: with size 0x100,
    // offset 0xF0 and length 0x20, 0x20 > 0x10 gives false.
    return physical >= start && physical - start < size && length <= size - (physical - start);
  };
  if (inside(hw::kUpperWindowPhys, hw::kUpperWindowSize)) return Arena() + (physical - hw::kUpperWindowPhys);
  if (inside(hw::kRegisterBlockPhys, hw::kRegisterBlockSize)) return gRegisters + (physical - hw::kRegisterBlockPhys);
  if (inside(hw::kBlitterPhys, hw::kBlitterSize)) return gBlitter + (physical - hw::kBlitterPhys);
  return nullptr;
}

void ResetMemory() {
  // Dropping the pages zeroes them without touching 32 MB.
  if (madvise(Arena(), hw::kUpperWindowSize, MADV_DONTNEED) != 0) std::memset(gArena, 0, hw::kUpperWindowSize);
  std::memset(gRegisters, 0, sizeof gRegisters);
  std::memset(gBlitter, 0, sizeof gBlitter);
  ResetI2c();
}

}  // namespace host::detail

namespace hw {

using namespace host::detail;

uint16_t Read16(const volatile void* mapped, uint32_t offset) {
  const volatile uint8_t* p = static_cast<const volatile uint8_t*>(mapped) + offset;
  long reg = OffsetIn(p, gRegisters, sizeof gRegisters - 1);
  if (reg == kStatus) return RegisterRead(kStatus);  // the one poll it may sleep in
  ConsoleCalled();
  if (reg >= 0) return RegisterRead(static_cast<uint32_t>(reg));
  // Anything outside the register block, blitter included, is read straight through the mapped
  // pointer.
  return Load16(const_cast<const uint8_t*>(p));
}

void Write16(volatile void* mapped, uint32_t offset, uint16_t value) {
  ConsoleCalled();
  volatile uint8_t* p = static_cast<volatile uint8_t*>(mapped) + offset;
  long reg = OffsetIn(p, gRegisters, sizeof gRegisters - 1);
  if (reg >= 0) {
    RegisterWrite(static_cast<uint32_t>(reg), value);
    return;
  }
  // The blitter word is stored before the start check, so RunBlitter sees the value that started
  // it.
  Store16(const_cast<uint8_t*>(p), value);
  long blit = OffsetIn(p, gBlitter, sizeof gBlitter - 1);
  if (blit == kBlitStart && (value & 1)) RunBlitter(gBlitter);
}

uint32_t Read32(const volatile void* mapped, uint32_t offset) {
  ConsoleCalled();
  const volatile uint8_t* p = static_cast<const volatile uint8_t*>(mapped) + offset;
  long reg = OffsetIn(p, gRegisters, sizeof gRegisters - 3);
  if (reg >= 0) {
    auto r = static_cast<uint32_t>(reg);
    // Two 16-bit register reads, low half at r, each with its live bits applied.
    return RegisterRead(r) | static_cast<uint32_t>(RegisterRead(r + 2)) << 16;
  }
  return Load32(const_cast<const uint8_t*>(p));
}

void Write32(volatile void* mapped, uint32_t offset, uint32_t value) {
  ConsoleCalled();
  volatile uint8_t* p = static_cast<volatile uint8_t*>(mapped) + offset;
  long reg = OffsetIn(p, gRegisters, sizeof gRegisters - 3);
  if (reg >= 0) {
    auto r = static_cast<uint32_t>(reg);
    // Low half first, then high, each through RegisterWrite with its side effects.
    RegisterWrite(r, static_cast<uint16_t>(value));
    RegisterWrite(r + 2, static_cast<uint16_t>(value >> 16));
    return;
  }
  Store32(const_cast<uint8_t*>(p), value);
  long blit = OffsetIn(p, gBlitter, sizeof gBlitter - 3);
  if (blit == kBlitStart && (value & 1)) RunBlitter(gBlitter);
}

}  // namespace hw
