// The error location and the hand-over to the registered program end.
#include "runtime/core/error_location.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/core/convert.h"

ErrorLocation gErrorLocation = {0.0, 0.0, 0.0, 0.0};
int gDebugMode = 0;

namespace {

constexpr int kHighestExitStatus = 255;

ProgramEndHook gProgramEnd = nullptr;

}  // namespace

void SetErrorCode(double code) {
  gErrorLocation.errorCode = code;
  gErrorLocation.errorLine = gErrorLocation.currentLine;
}

void SetSourcePosition(double position, double line) {
  gErrorLocation.secondPosition = position;
  gErrorLocation.currentLine = line;
}

int ExitStatus() {
  // exit() keeps only the low byte: 256, -256 or 1e12 must not read as success.
  const int32_t status = ToInt32Sat(gErrorLocation.errorCode);
  return status < 0 || status > kHighestExitStatus ? kHighestExitStatus : status;
}

void SetProgramEndHook(ProgramEndHook hook) { gProgramEnd = hook; }

void EndProgram() {
  if (gProgramEnd != nullptr) gProgramEnd();
  std::fflush(nullptr);
  std::exit(ExitStatus());
}

double EndNormally() {
  SetErrorCode(kErrorNone);
  EndProgram();
}

void FailWithError(int code) {
  SetErrorCode(code);
  EndProgram();
}
