// Program end: the error location, shutdown of the engine objects and the hand-over
// to the console's menu program.
#pragma once

#include "runtime/core/basic_string.h"

struct ErrorLocation {
  double errorLine;
  double errorCode;
  double secondPosition;
  double currentLine;
};
extern ErrorLocation gErrorLocation;

// Error codes kept in ErrorLocation::errorCode.
enum ErrorCode : int {
  kErrorNone = 0,
  kErrorFile = 3,         // file channel not open, or a read or write failed
  kErrorArgument = 7,     // argument out of range, or no memory for an array
  kErrorRecordArray = 8,  // push onto a 2-D record array, or a bad remove
  kErrorIndex = 9,        // array index out of range
  kErrorNoData = 20,      // DATA read with no list or past its end
};

void SetErrorCode(double code);
void SetSourcePosition(double position, double line);

// Ends the program: shutdown, error report, back to the executable's directory,
// "sync", then the menu hand-over. When every hand-over fails the process exits with
// the recorded error code as its status.
[[noreturn]] void EndProgram();
// The same body as the C library's exit handler: returns instead of exiting.
void EndProgramAtExit();
[[noreturn]] double EndNormally();
// Records `code` and ends the program: the one road of every failed check.
[[noreturn]] void FailWithError(int code);

void ShutdownRuntime();
[[noreturn]] void CallProgramAndEnd(BasicString& path);
