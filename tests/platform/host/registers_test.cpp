// System registers: vertical sync on the virtual clock, display address, identity over I2C, mappings.
#include "tests/platform/host/host_fixture.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using RegistersTest = HostTest;

TEST_F(RegistersTest, VerticalSyncRisesSixtyTimesASecond) {
  std::vector<uint64_t> rises, falls;
  bool last = (hw::Read16(regs_, 0x1182) & 0x10) != 0;
  while (rises.size() < 8) {
    bool now = (hw::Read16(regs_, 0x1182) & 0x10) != 0;
    if (now && !last) rises.push_back(host::VirtualClockNanos());
    if (!now && last) falls.push_back(host::VirtualClockNanos());
    last = now;
    ASSERT_LT(host::VirtualClockNanos(), 1000000000u) << "no sync edges";
  }
  for (size_t i = 1; i < rises.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(rises[i] - rises[i - 1]), 1e9 / 60, 20000.0);
  }
  ASSERT_FALSE(falls.empty());
  uint64_t fall = 0;
  for (uint64_t f : falls)
    if (f > rises[0]) {
      fall = f;
      break;
    }
  ASSERT_GT(fall, rises[0]);
  EXPECT_LT(fall - rises[0], 1e9 / 60 / 4) << "blanking should be a short part of the period";
}

TEST_F(RegistersTest, WaitingForSyncLikeTheFlipTakesAboutAFrame) {
  // A thousand flips' worth of sync waits stays on the virtual clock.
  for (int frame = 0; frame < 1000; ++frame) {
    while (hw::Read16(regs_, 0x1182) & 0x10) {
    }
    while (!(hw::Read16(regs_, 0x1182) & 0x10)) {
    }
  }
  EXPECT_NEAR(static_cast<double>(host::VirtualClockNanos()), 1000 * 1e9 / 60, 1e9 / 60 * 2);
}

// On the real clock a program polling the sync status or the time with nothing between its reads
// makes the stand-in sleep. Each sync read from the second on sleeps until the status next changes,
// and each time read from the third on for a millisecond, so however late the sleeps end, 100 ms
// of polling the sync takes at most 2 + 12 edges + 1 reads and 50 ms of polling the time at most
// 2 + 50 + 1: the bound of 200 holds on any machine, where spinning makes hundreds of thousands.
uint64_t MonotonicNanos() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

TEST_F(RegistersTest, OnTheRealClockPollingTheSyncOrTheTimeSleeps) {
  unsetenv("MEADOW_CLOCK");
  host::Reset();
  uint64_t start = MonotonicNanos();
  int reads = 0;
  while (MonotonicNanos() - start < 100000000u) {
    hw::Read16(regs_, 0x1182);
    ++reads;
  }
  EXPECT_LE(reads, 200) << "sync reads in 100 ms";
  timeval now{};
  start = MonotonicNanos();
  reads = 0;
  while (MonotonicNanos() - start < 50000000u) {
    hw::GetTimeOfDay(&now);
    ++reads;
  }
  EXPECT_LE(reads, 200) << "time reads in 50 ms";
  setenv("MEADOW_CLOCK", "virtual", 1);
  host::Reset();
}

// On the real clock the console's time of day starts at the machine's and never goes back, however
// far the machine's is stepped back during a run: the frame limiter waits for a schedule on it.
TEST_F(RegistersTest, OnTheRealClockTheTimeOfDayNeverGoesBack) {
  unsetenv("MEADOW_CLOCK");
  host::Reset();
  timeval machine{}, before{}, after{};
  gettimeofday(&machine, nullptr);
  hw::GetTimeOfDay(&before);
  const time_t secondsBefore = hw::Time(nullptr);
  EXPECT_NEAR(static_cast<double>(before.tv_sec), static_cast<double>(machine.tv_sec), 3600.0) << "the machine's";
  host::StepMachineTimeOfDay(-20 * 1000000000LL);
  hw::GetTimeOfDay(&after);
  EXPECT_FALSE(timercmp(&after, &before, <)) << after.tv_sec << " after " << before.tv_sec;
  EXPECT_GE(hw::Time(nullptr), secondsBefore);
  setenv("MEADOW_CLOCK", "virtual", 1);
  host::Reset();
}

// On the real clock the seconds Time() gives are those of the console's time of day, whose start is
// read first, then again once the machine's time has been stepped back: not the machine's seconds,
// nor those of another clock that never goes back.
TEST_F(RegistersTest, OnTheRealClockTimeGivesTheSecondsOfTheTimeOfDayAfterAStepBack) {
  unsetenv("MEADOW_CLOCK");
  host::Reset();
  for (const bool stepped : {false, true}) {
    if (stepped) host::StepMachineTimeOfDay(-20 * 1000000000LL);
    timeval before{}, after{};
    time_t given = 0;
    hw::GetTimeOfDay(&before);
    const time_t seconds = hw::Time(&given);
    hw::GetTimeOfDay(&after);
    EXPECT_EQ(given, seconds) << stepped;
    EXPECT_GE(seconds, before.tv_sec) << stepped;
    EXPECT_LE(seconds, after.tv_sec) << stepped;
  }
  setenv("MEADOW_CLOCK", "virtual", 1);
  host::Reset();
}

// On the real clock a program that has polled the controls for a whole console frame without
// presenting one is waiting for input: its sleeps shorter than a millisecond become one (counted,
// not timed). Before that, and again once it presents a frame, they stay as asked.
TEST_F(RegistersTest, OnTheRealClockALongInputWaitNapsAMillisecond) {
  unsetenv("MEADOW_CLOCK");
  host::Reset();
  const int gpio = hw::OpenDevice("/dev/GPIO", 2);
  uint32_t word = 0;
  const timespec shortSleep = {0, 100000}, longSleep = {0, 2000000};
  hw::Write16(regs_, 0x2914, 0x0310);
  hw::ReadDevice(gpio, &word, 4);
  hw::NanoSleep(&shortSleep);
  EXPECT_EQ(host::WaitNaps(), 0u) << "a wait shorter than a frame";
  while (host::RunFrames() < 2) {  // a console frame of waiting has passed
    hw::ReadDevice(gpio, &word, 4);
    hw::NanoSleep(&longSleep);
  }
  const uint64_t before = host::WaitNaps();
  EXPECT_EQ(before, 0u) << "sleeps of a millisecond or more are never naps";
  for (int i = 0; i < 3; ++i) {
    hw::ReadDevice(gpio, &word, 4);
    hw::NanoSleep(&shortSleep);
  }
  EXPECT_EQ(host::WaitNaps(), 3u);
  hw::Write16(regs_, 0x2914, 0x0310);  // a presented frame: no longer waiting
  hw::ReadDevice(gpio, &word, 4);
  hw::NanoSleep(&shortSleep);
  EXPECT_EQ(host::WaitNaps(), 3u);
  hw::CloseDevice(gpio);
  setenv("MEADOW_CLOCK", "virtual", 1);
  host::Reset();
}

TEST_F(RegistersTest, PlainRegistersReadBackWhatWasWritten) {
  for (uint32_t offset : {0x0904u, 0x090Au, 0x0910u, 0x290Eu, 0x2910u}) {
    hw::Write16(regs_, offset, static_cast<uint16_t>(0x5900 + offset));
    EXPECT_EQ(hw::Read16(regs_, offset), static_cast<uint16_t>(0x5900 + offset)) << std::hex << offset;
  }
  EXPECT_EQ(host::PresentedFrames(), 0u);
}

TEST_F(RegistersTest, DisplayAddressHighWordPresentsTheFrame) {
  uint16_t* buffer = Pixel(0x3381000);
  for (int i = 0; i < 320 * 240; ++i) buffer[i] = static_cast<uint16_t>(i * 7);
  hw::Write16(regs_, 0x2912, 0x1000);
  EXPECT_EQ(host::PresentedFrames(), 0u);
  hw::Write16(regs_, 0x2914, 0x0338);
  EXPECT_EQ(host::PresentedFrames(), 1u);
  EXPECT_EQ(host::LastPresentedAddress(), 0x3381000u);
  std::vector<uint16_t> frame = host::LastPresentedFrame();
  ASSERT_EQ(frame.size(), 320u * 240u);
  EXPECT_EQ(std::memcmp(frame.data(), buffer, 320 * 240 * 2), 0);
  buffer[0] = 0xFFFF;  // the copy was taken at presentation
  EXPECT_EQ(host::LastPresentedFrame()[0], 0);
}

// The identity query exactly as the platform command drives the controller.
bool WaitPending(void* regs) {
  for (int i = 0; i < 10000000; ++i)
    if (hw::Read16(regs, 0xD00) & 0x10) return true;
  return false;
}

std::string ReadIdentity(void* regs) {
  char answer[32] = {};
  int received = 0;
  hw::Write16(regs, 0xD00, 0xEF);
  hw::Write16(regs, 0xD04, 0xA0);
  hw::Write16(regs, 0xD02, 0x10);
  hw::Write16(regs, 0xD06, 0xA0);
  hw::Write16(regs, 0xD02, 0xF0);
  bool ok = WaitPending(regs);
  for (uint16_t byte : {0x00, 0x20}) {
    if (!ok) break;
    hw::Write16(regs, 0xD06, byte);
    hw::Write16(regs, 0xD00, 0xEF);
    ok = WaitPending(regs);
  }
  if (ok) {
    hw::Write16(regs, 0xD06, 0xA0);
    hw::Write16(regs, 0xD02, 0xB0);
    hw::Write16(regs, 0xD00, 0xEF);
    ok = WaitPending(regs);
  }
  for (; ok && received < 24; ++received) {
    hw::Write16(regs, 0xD00, 0xEF);
    if (!(ok = WaitPending(regs))) break;
    answer[received] = static_cast<char>(hw::Read16(regs, 0xD06) & 0xFF);
  }
  hw::Write16(regs, 0xD02, 0x90);
  hw::Write16(regs, 0xD00, 0xEF);
  hw::USleep(10000);
  hw::Write16(regs, 0xD00, 0x40);
  hw::Write16(regs, 0xD02, 0);
  return received == 24 ? std::string(answer) : std::string("<failed>");
}

TEST_F(RegistersTest, IdentityQueryOverI2cIsStable) {
  std::string first = ReadIdentity(regs_);
  EXPECT_EQ(first, "MEADOWHOST0001");
  EXPECT_EQ(ReadIdentity(regs_), first);
  host::SetIdentityChipPresent(false);
  EXPECT_EQ(ReadIdentity(regs_), "<failed>");
  host::Reset();
  EXPECT_EQ(ReadIdentity(regs_), first);
}

TEST_F(RegistersTest, MappingsCoverOnlyTheConsoleAreas) {
  struct Case {
    uint32_t physical;
    size_t length;
    bool ok;
  };
  const Case cases[] = {
      {0x2000000, 0x2000000, true},  {0x3101000, 153600, true},     {0x3FFFFFF, 1, true},
      {0x3FFFFFF, 2, false},         {0x1FFFFFF, 2, false},         {0x2000000, 0x2000001, false},
      {0xC0000000, 0x10000, true},   {0xC0000000, 0x10001, false},  {0xE0020000, 0x100, true},
      {0xE0020080, 0x81, false},     {0x0, 0x1000, false},          {0x2000000, 0, false},
  };
  for (const Case& c : cases) {
    void* p = hw::MapPhysical(memFd_, c.physical, c.length);
    EXPECT_EQ(p != reinterpret_cast<void*>(-1), c.ok) << std::hex << c.physical << " +" << c.length;
  }
  EXPECT_EQ(hw::MapPhysical(memFd_, 0x3101000, 153600), host::PhysicalMemory(0x3101000));
  EXPECT_EQ(static_cast<uint8_t*>(hw::MapPhysical(memFd_, 0x2000000, 0x2000000)) + 0x1101000,
            host::PhysicalMemory(0x3101000));

  int gpio = hw::OpenDevice("/dev/GPIO", 2);
  ASSERT_GE(gpio, 0);
  errno = 0;
  EXPECT_EQ(hw::MapPhysical(gpio, 0x2000000, 4096), reinterpret_cast<void*>(-1));
  EXPECT_EQ(errno, EBADF);
  hw::CloseDevice(gpio);
  EXPECT_EQ(hw::MapPhysical(gpio, 0x2000000, 4096), reinterpret_cast<void*>(-1));
}

TEST_F(RegistersTest, ResetZeroesMemoryButKeepsMappings) {
  uint8_t* window = static_cast<uint8_t*>(hw::MapPhysical(memFd_, 0x2000000, 0x2000000));
  window[12345] = 7;
  hw::Write16(regs_, 0x0910, 0x5904);
  hw::Write16(regs_, 0x2914, 0x0310);
  host::Reset();
  EXPECT_EQ(window[12345], 0);
  EXPECT_EQ(hw::Read16(regs_, 0x0910), 0);
  EXPECT_EQ(host::PresentedFrames(), 0u);
  EXPECT_EQ(hw::MapPhysical(memFd_, 0x2000000, 16), window);
}

}  // namespace
