// File channels: any bytes as a data file read through every read command, each chosen by
// the byte it would start at and issued only where the file still holds its bytes (a read
// past the end ends the program by design).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/core/basic_string.h"
#include "runtime/files/file_channels.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SetUp(fuzz::Place::kAnywhere); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("level.map", data, size);
  if (OpenChannelFile(4, BasicString(path.c_str()), 1) != 1.0) std::abort();
  const FileChannel& channel = gFileChannels[4];
  if (channel.length != static_cast<int32_t>(size)) std::abort();
  while (ChannelAtEnd(4) == 0.0) {
    const int32_t at = channel.position;
    if (at < 0 || at >= channel.length) std::abort();  // position and file out of step
    const int32_t left = channel.length - at;
    switch (data[at] % 8) {
      case 0: ReadChannelLine(4); break;
      case 1: ReadChannelNumberLine(4); break;
      case 2: if (left >= 2) ReadChannelWord(4); else ReadChannelByte(4); break;
      case 3: if (left >= 4) ReadChannelLong(4); else ReadChannelByte(4); break;
      case 4: if (left >= 8) ReadChannelDouble(4); else ReadChannelByte(4); break;
      case 5: ReadChannelBytes(4, 1 + data[at] / 8 % left); break;
      case 6: ReadChannelBytes(4, 0); ReadChannelByte(4); break;
      default: ReadChannelByte(4); break;
    }
    if (channel.position <= at) std::abort();  // every read moves on
  }
  CloseChannel(4);
  return 0;
}
