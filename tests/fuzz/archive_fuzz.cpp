// Resource archive: any bytes as the archive file, looked up by name through the resolver
// (trailer, directory, entry data, LZO unpacking, temporary file), and as packed data for
// both decoder modes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host_console.h"
#include "runtime/files/archive.h"
#include "runtime/files/file_lookup.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp(fuzz::Place::kScratchConsole);
  host::Reset();
  fuzz::WriteInput("mnt/sd/.keep", nullptr, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("game.hmq", data, size);
  ResourceLookup context;
  std::memcpy(context.archiveName, path.c_str(), path.size() + 1);
  for (const char* name : {"x.png", "gfx\\Song.ogg", "tiles.png"}) {
    PathBuffer out = {};
    // A served entry names a file that reads.
    if (ResolveReadPath(&context, name, out) && std::strcmp(out, context.tempPath) != 0) std::abort();
  }
  context.Reset();

  if (size <= INT32_MAX) {
    for (int32_t mode : {PackedDecoder::kModeLzo, PackedDecoder::kModeLzss}) {
      PackedDecoder decoder(mode);
      const int32_t produced = decoder.Decode(data, static_cast<int32_t>(size));
      if (produced < 0 || produced > decoder.OutputLength()) std::abort();
      // What the decoder's own packer makes comes back whole.
      if (mode == PackedDecoder::kModeLzss && decoder.OutputLength() > 0 && decoder.OutputLength() < 4096) {
        const std::string plain(reinterpret_cast<const char*>(decoder.Output()),
                                static_cast<size_t>(decoder.OutputLength()));
        // One packer for the run: every Encode starts its match table over, and a packer made for
        // each input would take a quarter of a megabyte of fresh memory each time.
        static PackedDecoder packer(PackedDecoder::kModeLzss);
        packer.Encode(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int32_t>(plain.size()));
        PackedDecoder again(mode);
        again.Decode(packer.Output(), packer.OutputLength());
        if (std::string(reinterpret_cast<const char*>(again.Output()), static_cast<size_t>(again.OutputLength())) !=
            plain)
          std::abort();
      }
    }
  }
  return 0;
}
