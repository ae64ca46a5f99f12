// Input scripts of headless runs: any bytes as a script; the lines taken are in frame order.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>
#include <string>

#include "platform/host/input_script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SetUp(fuzz::Place::kAnywhere); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<host::InputScriptLine> lines;
  std::string error;
  host::ParseInputScript(in, &lines, &error);
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].frame < lines[i - 1].frame) std::abort();
  return 0;
}
