// Upper-memory allocator over the block table of the physical window.
#include "platform/gp2x/upper_memory.h"

#include <fcntl.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gp2x/hardware.h"

namespace {

constexpr int kMmuHackFailedStatus = 42;

// Runs that are never handed out: a hole at 48 MB, the two frame buffers, a hole at 54 MB.
struct ReservedRun {
  int32_t firstBlock;
  int32_t blocks;
};
constexpr ReservedRun kReservedRuns[] = {{22528, 32}, {16384, 512}, {19972, 150}, {17412, 150}};

int gMemDevice = -1;
uint8_t* gBase = nullptr;
// Entry of a run's first block: the run's length in blocks; every other entry 0.
int32_t gBlockTable[kUpperBlockCount];

// Offset of a pointer from the base, taken unsigned at full pointer width so that
// pointers below the base come out huge.
uintptr_t OffsetOf(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(gBase);
}

void* Allocate(uint32_t size) {
  assert(gBase != nullptr && "upper memory used before InitUpperMemory");
  assert(size != 0 && "upper memory asked for 0 bytes");
  const uint32_t blocks = ((size - 1) >> 10) + 1;
  uint32_t d = 0;
  for (;;) {
    while (d < kUpperBlockCount && gBlockTable[d] != 0) d += static_cast<uint32_t>(gBlockTable[d]);
    if (static_cast<uint64_t>(d) + blocks > kUpperBlockCount) {
      std::fputs("UpperMalloc out of mem!", stdout);
      return nullptr;
    }
    uint32_t taken = 0;
    for (uint32_t i = d + 1; i < d + blocks; ++i) {
      if (gBlockTable[i] != 0) {
        taken = i;
        break;
      }
    }
    if (taken == 0) break;
    d = taken;
  }
  gBlockTable[d] = static_cast<int32_t>(blocks);
  return gBase + static_cast<size_t>(d) * kUpperBlockSize;
}

}  // namespace

void InitUpperMemory() {
  if (gBase != nullptr) return;
  int hack = hw::OpenDevice("/dev/mmuhack", O_RDWR);
  if (hack < 0) {
    hw::RunSystemCommand("/sbin/insmod mmuhack.o");
    hack = hw::OpenDevice("/dev/mmuhack", O_RDWR);
    if (hack < 0) {
      std::puts("MMU hack failed");
      std::exit(kMmuHackFailedStatus);
    }
  }
  // The module only has to be loaded before the window is mapped.
  hw::CloseDevice(hack);

  gMemDevice = hw::OpenDevice("/dev/mem", O_RDWR);
  gBase = static_cast<uint8_t*>(hw::MapPhysical(gMemDevice, hw::kUpperWindowPhys, hw::kUpperWindowSize));
  std::printf("Got /dev/mem at %p\n", static_cast<void*>(gBase));

  std::memset(gBlockTable, 0, sizeof gBlockTable);
  for (const ReservedRun& run : kReservedRuns) gBlockTable[run.firstBlock] = run.blocks;
}

void CloseUpperMemory() {
  if (gBase == nullptr) return;
  hw::CloseDevice(gMemDevice);
  gMemDevice = -1;
  gBase = nullptr;
}

void* UpperMalloc(uint32_t size) { return Allocate(size); }

void* UpperMallocZeroed(uint32_t size) {
  void* p = Allocate(size);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

void UpperFree(void* pointer) {
  assert(pointer != nullptr && "upper memory free of null");
  const uintptr_t offset = OffsetOf(pointer);
  if (offset >= hw::kUpperWindowSize) {
    std::fprintf(stderr, "UpperFree of not UpperMalloced mem: %p\n", pointer);
    return;
  }
  if (offset % kUpperBlockSize != 0) std::fprintf(stderr, "delete error: %p\n", pointer);
  gBlockTable[offset / kUpperBlockSize] = 0;
}

int32_t GetUpperSize(const void* pointer) {
  const uintptr_t offset = OffsetOf(pointer);
  if (offset >= hw::kUpperWindowSize) {
    std::fprintf(stderr, "GetUpperSize of not UpperMalloced mem: %p\n", pointer);
    return -1;
  }
  return gBlockTable[offset / kUpperBlockSize] * static_cast<int32_t>(kUpperBlockSize);
}

uint32_t UpperToPhysical(const void* pointer) {
  return static_cast<uint32_t>(OffsetOf(pointer)) + hw::kUpperWindowPhys;
}

int UpperMemoryDevice() { return gMemDevice; }
