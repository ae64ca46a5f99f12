// The view of chunked sound files: any bytes as a file, the view made of them checked to hold
// the container's header, only the chunks it may keep (each once), and the data last, ending it;
// then the view read through libsndfile, started over, and read again.
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gp2x/sound_view.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SetUp(fuzz::Place::kAnywhere); }

namespace {

uint64_t Get(const std::vector<uint8_t>& b, size_t at, int bytes, bool bigEndian) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{b[at + static_cast<size_t>(i)]} << (bigEndian ? 8 * (bytes - 1 - i) : 8 * i);
  return v;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckView(const SoundView& view) {
  const int64_t size = view.Size();
  std::vector<uint8_t> b(static_cast<size_t>(size));
  Check(size >= 20 && view.Read(0, b.data(), size) == size);
  const std::string tag(b.begin(), b.begin() + 4), form(b.begin() + 8, b.begin() + 12);
  const bool big = tag == "RIFX" || tag == "FORM", rf64 = tag == "RF64";
  const bool aiff = form == "AIFF" || form == "AIFC", svx = form == "8SVX" || form == "16SV";
  Check(tag == "RIFF" || big || rf64);
  Check(tag == "FORM" ? aiff || svx : form == "WAVE");
  const std::vector<std::string> kept = aiff  ? std::vector<std::string>{"FVER", "COMM", "CHAN"}
                                        : svx ? std::vector<std::string>{"VHDR", "CHAN"}
                                              : std::vector<std::string>{"ds64", "fmt ", "fact"};
  const std::string dataId = aiff ? "SSND" : svx ? "BODY" : "data";
  Check(Get(b, 4, 4, big) == (rf64 ? 0xFFFFFFFFu : static_cast<uint64_t>(size - 8) & 0xFFFFFFFFu));
  std::vector<std::string> seen;
  for (size_t at = 12;;) {
    Check(at + 8 <= b.size());
    const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    const uint64_t length = Get(b, at + 4, 4, big);
    if (id == dataId) {
      const uint64_t rest = b.size() - at - 8;
      if (rf64) {
        Check(length == 0xFFFFFFFFu && seen.size() >= 1 && seen[0] == "ds64");
        Check(Get(b, 12 + 8, 8, false) == static_cast<uint64_t>(size - 8) && Get(b, 12 + 16, 8, false) == rest);
      } else {
        Check(length == rest);
      }
      break;
    }
    // One of the kinds kept, once; ds64 only in RF64, first; 8SVX's as long as they are read.
    size_t kind = 0;
    while (kind < kept.size() && kept[kind] != id) ++kind;
    Check(kind < kept.size() && (id != "ds64" || (rf64 && at == 12)));
    Check(!svx || length == (id == "VHDR" ? 20u : 4u));
    for (const std::string& before : seen) Check(before != id);
    seen.push_back(id);
    at += 8 + length + (rf64 ? 0 : length & 1);
  }
  Check(std::find(seen.begin(), seen.end(), kept[aiff ? 1 : svx ? 0 : 1]) != seen.end());
}

// libsndfile over the view, as the players read it: blocks to the end (a few), the start again.
void Decode(SoundView& view) {
  SF_INFO info{};
  SNDFILE* file = view.Open(&info);
  if (file == nullptr) return;
  constexpr sf_count_t kFrames = 256;
  std::vector<float> block(static_cast<size_t>(kFrames * info.channels));
  for (int i = 0; i < 64 && sf_readf_float(file, block.data(), kFrames) > 0; ++i) {
  }
  if (sf_seek(file, 0, SEEK_SET) == 0) static_cast<void>(sf_readf_float(file, block.data(), kFrames));
  sf_close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("sound", data, size);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::unique_ptr<SoundView> view;
  if (SoundView::Make(fd, static_cast<int64_t>(size), &view) == SoundView::Made::kView) {
    CheckView(*view);
    Decode(*view);
  }
  close(fd);
  return 0;
}
