// Line file: any bytes as a line-indexed text file; a put and the write-back keep every
// other line as it loaded. One input in eight is a file its user made read-only, which the
// write-back leaves byte for byte.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/files/line_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kLineFileLines; ++i) lines.push_back(gLineFile.Get(i));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SetUp(fuzz::Place::kScratchConsole); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("notes.txt", data, size);
  if (gLineFile.Switch(path.c_str()) != 0) std::abort();
  std::vector<std::string> expected = Lines();
  const int line = size > 0 ? data[0] : 7;
  gLineFile.Put(line, "put");
  const bool readOnly = size % 8 == 7;
  if (readOnly) chmod(path.c_str(), 0444);
  else expected[static_cast<size_t>(line)] = "put";
  gLineFile.Switch(nullptr);  // the write-back
  if (readOnly && fuzz::ReadInput(path) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  if (gLineFile.Switch(path.c_str()) != 0 || Lines() != expected) std::abort();
  gLineFile.Switch(nullptr);
  chmod(path.c_str(), 0644);
  return 0;
}
