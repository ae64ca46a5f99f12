// Input scripts of headless runs: any bytes as a script; the parse is ordered by frame.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/host/input_script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SetUp(fuzz::Place::kAnywhere); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream warnings;
  const auto lines = host::ParseInputScript(in, "fuzz", warnings);
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].frame < lines[i - 1].frame) std::abort();
  return 0;
}
