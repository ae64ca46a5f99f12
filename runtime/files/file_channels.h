// The eight numbered file channels and the runtime's one line reader.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/core/basic_string.h"

constexpr int kChannelCount = 8;
// Longest line ReadTextLine delivers; its buffer holds one more byte for the NUL.
constexpr int kMaxLineLength = 1024;
constexpr int kLineBufferSize = kMaxLineLength + 1;

struct FileChannel {
  FILE* file = nullptr;   // null = closed
  int32_t length = 0;     // file size when opened for reading; 0 for writing
  int32_t position = 0;   // bytes consumed by reads since the open

  // Closes any open file, then opens `name` (any letter case) for reading.
  // Returns 1 when open.
  int OpenForRead(const char* name);
  // Closes the file and clears the record. False when the close failed: for a file
  // written through the channel, its last bytes did not reach the card.
  bool Close();
};

extern FileChannel gFileChannels[kChannelCount];

enum class LineEnd {
  kEndOfFile,  // the file had ended: no byte read
  kNewline,    // ended at a LF (CR LF and LF both removed)
  kFileEnd,    // the file ended inside the line
  kCapped,     // kMaxLineLength bytes without a LF; the rest follows on the next read
};

// Reads one line in pieces of 64 bytes into `buffer` (kLineBufferSize bytes), adding the
// bytes consumed to `position`. The line is NUL-terminated and ends at its first NUL.
LineEnd ReadTextLine(FILE* file, char* buffer, int32_t& position);

// ReadTextLine for the stores that keep lines in slots of `slotLength` bytes and a NUL:
// a longer line is cut there and the rest of it up to its line end is skipped.
LineEnd ReadSlotLine(FILE* file, char* slot, int slotLength, int32_t& position);

// OpenChannelFile and CloseChannel end the program with error 3 when closing the channel's
// previous file fails, as a failed write does; CloseAllChannels (run at exit) records the
// code and goes on closing.
double OpenChannelFile(double channel, const BasicString& name, double mode);
void CloseChannel(double channel);
void CloseAllChannels();
double ChannelAtEnd(double channel);

void WriteChannelByte(double channel, double value);
void WriteChannelWord(double channel, double value);
void WriteChannelLong(double channel, double value);
void WriteChannelDouble(double channel, double value);
void WriteChannelText(double channel, const BasicString& text);
void WriteChannelLine(double channel, const BasicString& text);
void WriteChannelNumberLine(double channel, double value);

double ReadChannelByte(double channel);
double ReadChannelWord(double channel);
double ReadChannelLong(double channel);
double ReadChannelDouble(double channel);
BasicString ReadChannelLine(double channel);
double ReadChannelNumberLine(double channel);
BasicString ReadChannelBytes(double channel, double count);
