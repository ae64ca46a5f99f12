// The error location kept for program end's report, and the road every failed check takes.
//
// The floor only records the error and calls the program-end hook; the spine registers
// the real program end (shutdown, report, menu hand-over) at start-up.
#pragma once

struct ErrorLocation {
  double errorLine;
  double errorCode;
  double secondPosition;
  double currentLine;
};
extern ErrorLocation gErrorLocation;

// The project's debug flag (the game's entry sets it): program end's error report and the
// engines' debug traces read it.
extern int gDebugMode;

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

// The process exit status for the recorded error code: codes outside 0..255 give 255,
// so that no failure code reads as success.
int ExitStatus();

// Program end as the spine provides it; must not return. With no hook registered the
// process flushes its output and exits with ExitStatus().
using ProgramEndHook = void (*)();
void SetProgramEndHook(ProgramEndHook hook);

// Ends the program through the hook.
[[noreturn]] void EndProgram();
[[noreturn]] double EndNormally();
// Records `code` and ends the program: the one road of every failed check.
[[noreturn]] void FailWithError(int code);
