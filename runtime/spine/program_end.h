// Program end: shutdown of the engine objects, the error report and the hand-over to
// the console's menu program, registered as the floor's program-end hook.
#pragma once

#include "runtime/core/basic_string.h"
#include "runtime/core/error_location.h"

// Makes EndProgram run the full program end; start-up calls it, and so does this unit
// when it is linked in.
void RegisterProgramEnd();
// The same body as the C library's exit handler: returns instead of exiting.
void EndProgramAtExit();

void ShutdownRuntime();
[[noreturn]] void CallProgramAndEnd(BasicString& path);
