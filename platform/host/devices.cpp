// Device files of the console: memory, mmuhack, GPIO buttons, wm97xx touch screen, drive identity.
#include "platform/gp2x/console_devices.h"
#include "platform/gp2x/hardware.h"
#include "platform/host/host_internal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

namespace host::detail {
namespace {

enum class Device { Memory, MmuHack, Gpio, Touch, Drive };

using namespace gp2x;

constexpr size_t kDriveIdentityBytes = 142;   // the short identity block of that request
constexpr char kDriveSerial[] = "MEADOWHOSTDRIVE01";
constexpr uint16_t kTouchPressure = 400;

// The first words of a touch event; the rest of it stays zero.
void PutTouchEvent(uint8_t* event, uint16_t pressure, uint16_t rawX, uint16_t rawY) {
  std::memcpy(event + kTouchPressureAt, &pressure, 2);
  std::memcpy(event + kTouchRawXAt, &rawX, 2);
  std::memcpy(event + kTouchRawYAt, &rawY, 2);
}

struct DeviceFile {
  Device device;
  std::string path;
};

std::mutex gMutex;
// Never destroyed: exit handlers registered before it was built still close devices.
std::map<int, DeviceFile>& gOpen = *new std::map<int, DeviceFile>;
std::set<std::string> gMissing;   // injected: these paths fail to open
std::set<std::string> gFailing;   // injected: reads and requests on these fail
std::deque<RawTouchEvent> gTouchQueue;  // injected: raw events read before the held state

// The last descriptor that served on this thread, valid while the generation stays the same: the
// program reads the controls thousands of times a frame. Whatever can end a descriptor's service
// (a close, an injected failure) moves the generation on under gMutex, whichever thread does it.
struct LastLookup {
  uint64_t generation;
  int fd;
  Device device;
};
std::atomic<uint64_t> gGeneration{1};
thread_local LastLookup tLastLookup = {0, -1, Device::Memory};

[[gnu::noinline]] bool LookupInTable(int fd, Device* device) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gOpen.find(fd);
  if (it == gOpen.end()) {
    errno = EBADF;
    return false;
  }
  if (gFailing.count(it->second.path)) {
    errno = EIO;
    return false;
  }
  *device = it->second.device;
  tLastLookup = LastLookup{gGeneration.load(std::memory_order_relaxed), fd, *device};
  return true;
}

// The device behind a descriptor; false (errno EBADF or EIO) when it cannot serve.
bool Lookup(int fd, Device* device) {
  if (fd == tLastLookup.fd && tLastLookup.generation == gGeneration.load(std::memory_order_acquire)) {
    *device = tLastLookup.device;
    return true;
  }
  return LookupInTable(fd, device);
}

// A read of the buttons: the call of every wait, so it stays short.
ssize_t ReadGpio(void* buffer, size_t count) {
  InputPolledOrSlept();
  PumpEvents();
  InputPolled();
  const uint32_t word = CurrentButtons();
  if (count >= sizeof word) {
    std::memcpy(buffer, &word, sizeof word);  // a copy of fixed size
    return static_cast<ssize_t>(sizeof word);
  }
  std::memcpy(buffer, &word, count);
  return static_cast<ssize_t>(count);
}

// Never blocks: while nothing touches the screen every read is a pen-up event.
[[gnu::noinline]] ssize_t ReadTouch(void* buffer, size_t count) {
  InputPolledOrSlept();
  if (count < kTouchEventBytes) {
    errno = EINVAL;
    return -1;
  }
  PumpEvents();
  InputPolled();
  uint8_t event[kTouchEventBytes] = {};
  {
    std::unique_lock<std::mutex> lock(gMutex);
    if (!gTouchQueue.empty()) {
      const host::RawTouchEvent queued = gTouchQueue.front();
      gTouchQueue.pop_front();
      lock.unlock();
      if (queued.failedRead) {
        errno = EAGAIN;
        return -1;
      }
      PutTouchEvent(event, queued.pressure, queued.rawX, queued.rawY);
      std::memcpy(buffer, event, sizeof event);
      return static_cast<ssize_t>(sizeof event);
    }
  }
  InputState input = CurrentInput();
  if (input.touched) {
    PutTouchEvent(event, kTouchPressure, static_cast<uint16_t>(RawTouchX(input.x)),
                  static_cast<uint16_t>(RawTouchY(input.y)));
  }
  std::memcpy(buffer, event, sizeof event);
  return static_cast<ssize_t>(sizeof event);
}

}  // namespace

void SetDeviceMissing(const std::string& path, bool missing) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (missing) gMissing.insert(path);
  else gMissing.erase(path);
}

void SetDeviceFailing(const std::string& path, bool failing) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (failing) gFailing.insert(path);
  else gFailing.erase(path);
  gGeneration.fetch_add(1, std::memory_order_release);
}

void QueueTouchEvents(const std::vector<RawTouchEvent>& events) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTouchQueue.insert(gTouchQueue.end(), events.begin(), events.end());
}

bool TouchEventsQueued() {
  std::lock_guard<std::mutex> lock(gMutex);
  return !gTouchQueue.empty();
}

void ResetDevices() {
  std::lock_guard<std::mutex> lock(gMutex);
  gMissing.clear();
  gFailing.clear();
  gTouchQueue.clear();
}

}  // namespace host::detail

namespace hw {

using namespace host::detail;

// Each device gets a real descriptor on /dev/null so its number is unique and
// stays valid for the process; the table says which console device it stands for.
int OpenDevice(const char* path, int flags) {
  ConsoleCalled();
  // The screen is there from power-on: a run that cannot show one stops before it starts.
  EnsureDisplay();
  // The console opens its devices before its sound output: choose the sound driver now.
  static std::once_flag audioChosen;
  std::call_once(audioChosen, ChooseAudioDriver);
  // Its file system is there from power-on too: a root that cannot be made is said before the first frame.
  PrepareConsoleRoot();
  if (!path) {
    errno = EFAULT;
    return -1;
  }
  Device device;
  std::string p(path);
  if (p == "/dev/mem") device = Device::Memory;
  else if (p == "/dev/mmuhack") device = Device::MmuHack;
  else if (p == kGpioPath) device = Device::Gpio;
  else if (p == kTouchPath && GetSettings().touchModel) device = Device::Touch;
  else if (p == kDrivePath) device = Device::Drive;
  else {
    errno = ENOENT;
    return -1;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  if (gMissing.count(p)) {
    errno = ENOENT;
    return -1;
  }
  int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  gOpen[fd] = DeviceFile{device, p};
  return fd;
}

int CloseDevice(int fd) {
  ConsoleCalled();
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gOpen.erase(fd) == 0) {
      errno = EBADF;
      return -1;
    }
    gGeneration.fetch_add(1, std::memory_order_release);
  }
  return close(fd);
}

ssize_t ReadDevice(int fd, void* buffer, size_t count) {
  Device device;
  if (!Lookup(fd, &device)) {
    ConsoleCalled();
    return -1;
  }
  switch (device) {
    case Device::Gpio: return ReadGpio(buffer, count);
    case Device::Touch: return ReadTouch(buffer, count);
    default:
      ConsoleCalled();
      return 0;
  }
}

int IoctlDevice(int fd, unsigned long request, void* argument) {
  ConsoleCalled();
  Device device;
  if (!Lookup(fd, &device)) return -1;
  if (device != Device::Drive || request != kDriveIdentityRequest) {
    errno = ENOTTY;
    return -1;
  }
  if (!argument) {
    errno = EFAULT;
    return -1;
  }
  uint8_t block[kDriveIdentityBytes] = {};
  std::memcpy(block + kDriveIdentityOffset, kDriveSerial, sizeof kDriveSerial);
  std::memcpy(argument, block, sizeof block);
  return 0;
}

void* MapPhysical(int memFd, uint32_t physical, size_t length) {
  Device device;
  if (!Lookup(memFd, &device)) return MAP_FAILED;
  if (device != Device::Memory) {
    errno = EBADF;
    return MAP_FAILED;
  }
  uint8_t* p = length ? PhysicalToHost(physical, length) : nullptr;
  if (!p) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  return p;
}

}  // namespace hw
