// Device files: buttons, touch events through the default calibration, drive identity, missing devices.
#include "tests/platform/host/host_fixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include <thread>

namespace {

using DevicesTest = HostTest;

// The input device's calibration with the defaults of a missing /etc/pointercal.
int CalibrateX(int raw) { return (6203 * raw - 1501397) >> 16; }
int CalibrateY(int raw) { return (-4200 * raw + 16132680) >> 16; }

struct TouchEvent {
  uint16_t pressure, x, y;
};

TouchEvent ReadTouch(int fd) {
  uint8_t event[16];
  EXPECT_EQ(hw::ReadDevice(fd, event, sizeof event), 16);
  TouchEvent t;
  std::memcpy(&t, event, sizeof t);
  return t;
}

TEST_F(DevicesTest, UnknownDevicesAreMissing) {
  for (const char* path : {"/dev/fb0", "/dev/gpio", "/dev/mem2", "/etc/pointercal", "", "/dev/touchscreen"}) {
    errno = 0;
    EXPECT_EQ(hw::OpenDevice(path, O_RDONLY), -1) << path;
    EXPECT_EQ(errno, ENOENT) << path;
  }
  for (const char* path : {"/dev/mem", "/dev/mmuhack", "/dev/GPIO", "/dev/touchscreen/wm97xx", "/dev/hda"}) {
    int fd = hw::OpenDevice(path, O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(hw::CloseDevice(fd), 0) << path;
    EXPECT_EQ(hw::CloseDevice(fd), -1) << path;
  }
}

TEST_F(DevicesTest, GpioReportsTheHeldWord) {
  int fd = hw::OpenDevice("/dev/GPIO", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  uint32_t word = 0xFFFFFFFF;
  EXPECT_EQ(hw::ReadDevice(fd, &word, 4), 4);
  EXPECT_EQ(word, 0u);
  host::SetButtons(host::kUpLeft | host::kA | host::kClick);
  EXPECT_EQ(hw::ReadDevice(fd, &word, 4), 4);
  EXPECT_EQ(word, (1u << 1) | (1u << 12) | (1u << 18));
  // A read gives at most the word, and no more than was asked for.
  uint8_t bytes[8];
  std::memset(bytes, 0xEE, sizeof bytes);
  EXPECT_EQ(hw::ReadDevice(fd, bytes, 2), 2);
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[2], 0xEE);
  EXPECT_EQ(hw::ReadDevice(fd, bytes, sizeof bytes), 4);
  EXPECT_EQ(bytes[2], 0x04);
  EXPECT_EQ(bytes[4], 0xEE);
  hw::CloseDevice(fd);
}

TEST_F(DevicesTest, TouchEventsCalibrateBackToTheTouchedPixel) {
  int fd = hw::OpenDevice("/dev/touchscreen/wm97xx", O_RDONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadTouch(fd).pressure, 0);
  for (int x = 0; x < 320; ++x) {
    host::SetTouch(x, 239 - x * 239 / 319);
    TouchEvent t = ReadTouch(fd);
    ASSERT_NE(t.pressure, 0);
    ASSERT_EQ(CalibrateX(t.x), x);
  }
  for (int y = 0; y < 240; ++y) {
    host::SetTouch(7, y);
    ASSERT_EQ(CalibrateY(ReadTouch(fd).y), y);
  }
  EXPECT_EQ(CalibrateX(ReadTouch(fd).x), 7);  // every read while held reports the same point
  host::ReleaseTouch();
  EXPECT_EQ(ReadTouch(fd).pressure, 0);
  uint8_t small[8];
  EXPECT_EQ(hw::ReadDevice(fd, small, sizeof small), -1);
  hw::CloseDevice(fd);
}

TEST_F(DevicesTest, ModelWithoutTouchScreenHasNoTouchDevice) {
  setenv("MEADOW_MODEL", "F100", 1);
  host::Reset();
  errno = 0;
  EXPECT_EQ(hw::OpenDevice("/dev/touchscreen/wm97xx", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  int gpio = hw::OpenDevice("/dev/GPIO", O_RDWR);
  EXPECT_GE(gpio, 0);
  hw::CloseDevice(gpio);
}

TEST_F(DevicesTest, DriveAnswersIdentityQueryOnly) {
  int fd = hw::OpenDevice("/dev/hda", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  char block[512];
  std::memset(block, 0x55, sizeof block);
  ASSERT_EQ(hw::IoctlDevice(fd, 0x307, block), 0);
  EXPECT_STREQ(block + 40, "MEADOWHOSTDRIVE01");
  EXPECT_EQ(block[142], 0x55) << "writes only the short identity block";
  errno = 0;
  EXPECT_EQ(hw::IoctlDevice(fd, 0x30D, block), -1);
  EXPECT_EQ(errno, ENOTTY);
  hw::CloseDevice(fd);
  int gpio = hw::OpenDevice("/dev/GPIO", O_RDWR);
  EXPECT_EQ(hw::IoctlDevice(gpio, 0x307, block), -1);
  hw::CloseDevice(gpio);
}

TEST_F(DevicesTest, InjectedFailuresLastUntilReset) {
  host::SetDeviceMissing("/dev/mmuhack");
  errno = 0;
  EXPECT_EQ(hw::OpenDevice("/dev/mmuhack", O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
  int gpio = hw::OpenDevice("/dev/GPIO", O_RDWR);
  ASSERT_GE(gpio, 0);
  host::SetDeviceFailing("/dev/GPIO");
  uint32_t word = 0;
  errno = 0;
  EXPECT_EQ(hw::ReadDevice(gpio, &word, 4), -1);
  EXPECT_EQ(errno, EIO);
  host::SetDeviceFailing("/dev/GPIO", false);
  EXPECT_EQ(hw::ReadDevice(gpio, &word, 4), 4);
  host::SetDeviceFailing("/dev/hda");
  host::Reset();
  int mmu = hw::OpenDevice("/dev/mmuhack", O_RDWR);
  EXPECT_GE(mmu, 0);
  hw::CloseDevice(mmu);
  int hda = hw::OpenDevice("/dev/hda", O_RDONLY);
  char block[142];
  EXPECT_EQ(hw::IoctlDevice(hda, 0x307, block), 0);
  hw::CloseDevice(hda);
  hw::CloseDevice(gpio);
}

// A descriptor that has served is remembered for the next read: a failure injected, a close (from
// any thread) and a new device under the same number must still show at once.
TEST_F(DevicesTest, ReadsFollowFailuresClosesAndReopens) {
  int fd = hw::OpenDevice("/dev/GPIO", O_RDWR);
  ASSERT_GE(fd, 0);
  uint32_t word = 0;
  EXPECT_EQ(hw::ReadDevice(fd, &word, 4), 4);
  host::SetDeviceFailing("/dev/GPIO");
  errno = 0;
  EXPECT_EQ(hw::ReadDevice(fd, &word, 4), -1);
  EXPECT_EQ(errno, EIO);
  host::SetDeviceFailing("/dev/GPIO", false);
  EXPECT_EQ(hw::ReadDevice(fd, &word, 4), 4);

  // Closed on another thread after this one read it.
  std::thread([fd] { EXPECT_EQ(hw::CloseDevice(fd), 0); }).join();
  errno = 0;
  EXPECT_EQ(hw::ReadDevice(fd, &word, 4), -1);
  EXPECT_EQ(errno, EBADF);

  // The touch screen under the number the buttons had: a short read is refused, a whole event served.
  int touch = hw::OpenDevice("/dev/touchscreen/wm97xx", O_RDONLY);
  ASSERT_EQ(touch, fd);
  errno = 0;
  EXPECT_EQ(hw::ReadDevice(touch, &word, 4), -1);
  EXPECT_EQ(errno, EINVAL);

  hw::CloseDevice(touch);
}

}  // namespace
