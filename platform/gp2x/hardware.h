// The one door from the system's code to the console: registers, physical mappings,
// device files, console paths, the clock and the menu hand-over.
//
// Everything in runtime/, platform/gp2x/, game/ and the engines reaches the hardware
// only through these calls. On the console they are thin wrappers over open, mmap,
// volatile loads and stores, gettimeofday, nanosleep and execl; on this machine
// platform/host implements them with an emulated register block, blitter, frame
// buffers and upper-memory window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <sys/types.h>

namespace hw {

// Physical addresses and sizes the system maps.
constexpr uint32_t kRegisterBlockPhys = 0xC0000000u;  // MMSP2 system registers, 64 KB
constexpr uint32_t kRegisterBlockSize = 0x10000u;
constexpr uint32_t kBlitterPhys = 0xE0020000u;        // 2D blitter, 256 bytes
constexpr uint32_t kBlitterSize = 0x100u;
constexpr uint32_t kUpperWindowPhys = 0x2000000u;     // upper memory, 32 MB
constexpr uint32_t kUpperWindowSize = 0x2000000u;

// Device files. OpenDevice takes the console's own path ("/dev/mem", "/dev/mmuhack",
// "/dev/GPIO", "/dev/touchscreen/wm97xx", "/dev/hda") and open(2) flags; it returns
// a descriptor or -1 with errno set.
int OpenDevice(const char* path, int flags);
int CloseDevice(int fd);
ssize_t ReadDevice(int fd, void* buffer, size_t count);
int IoctlDevice(int fd, unsigned long request, void* argument);

// Maps `length` bytes of physical memory at `physical` through the open "/dev/mem"
// descriptor (shared, readable and writable). Returns MAP_FAILED-like (void*)-1 on
// failure, as mmap does.
void* MapPhysical(int memFd, uint32_t physical, size_t length);

// Register access through a pointer inside a mapping returned by MapPhysical.
// Reads and writes may have side effects (vertical-sync status, display address,
// blitter start), so all register traffic goes through these.
uint16_t Read16(const volatile void* mapped, uint32_t offset);
void Write16(volatile void* mapped, uint32_t offset, uint16_t value);
uint32_t Read32(const volatile void* mapped, uint32_t offset);
void Write32(volatile void* mapped, uint32_t offset, uint32_t value);

// A console-absolute path ("/etc/pointercal", "/mnt/sd/...", "/usr/gp2x") as the
// file system of this platform holds it. Relative paths come back unchanged.
std::string ConsolePath(const char* path);

// The console's clock: time of day, local time and sleeps.
int GetTimeOfDay(struct timeval* now);
time_t Time(time_t* out);
int NanoSleep(const struct timespec* duration);
int USleep(unsigned microseconds);

// The platform's own shell commands ("sync", "/sbin/insmod mmuhack.o"): returns what
// system(3) would.
int RunSystemCommand(const char* command);

// execl(path, argument, nullptr): returns only when the program could not be run.
int ExecProgram(const char* path, const char* argument);

}  // namespace hw
