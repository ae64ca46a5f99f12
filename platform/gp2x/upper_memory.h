// Upper-memory allocator: the 32 MB physical window above 32 MB, handed out in 1 KB blocks.
//
// Pixel buffers live here so that the blitter, which works on physical addresses, can
// read them. Use only after InitUpperMemory; never free null or ask for 0 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kUpperBlockSize = 1024;
constexpr int32_t kUpperBlockCount = 32768;

// Maps the window (once) after making sure the mmuhack module is present; ends the
// process with status 42 when it cannot be. Does nothing when already mapped.
void InitUpperMemory();
// Closes the memory device and forgets the window (the mapping stays).
void CloseUpperMemory();

// First-fit run of ceil(size / 1024) blocks, or null with "UpperMalloc out of mem!".
void* UpperMalloc(uint32_t size);
// The same, with the first `size` bytes cleared.
void* UpperMallocZeroed(uint32_t size);
void UpperFree(void* pointer);
// Bytes of the run starting in the pointer's block; 0 inside a run or for a free
// block; -1 for a pointer outside the window.
int32_t GetUpperSize(const void* pointer);
// Physical address of a pointer into the window, as the blitter needs it.
uint32_t UpperToPhysical(const void* pointer);

// Descriptor of the open "/dev/mem" (for the screen device's mappings); -1 when closed.
int UpperMemoryDevice();
