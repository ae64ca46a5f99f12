// Platform and system commands: console queries, command line, shell, files, libraries, grid paths.
#pragma once

#include <ctime>

#include "runtime/core/basic_string.h"

class NumberArray;

// Every program argument from the program's own path on, each followed by one blank.
extern BasicString gCommandLine;
// The entry point's part: appends argv[0] to argv[argc - 1] to gCommandLine.
void AppendProgramArguments(int argc, char** argv);

// Answers "" (console name), "GLEXT:...", "ID", "DEVICE" and "TIME" in any letter case;
// anything else gives "NO_DATA".
BasicString PlatformInfo(const BasicString& key);
BasicString GetCommandLine();
void PrintToStdout(const BasicString& text);
// Runs the command through the shell, in the background unless `wait` is non-zero; the
// shell's status goes to `exitStatus`. Returns 1.0. The caller's text is not changed.
double RunShellCommand(BasicString& command, double wait, double unused, double& exitStatus);
double RemoveFile(const BasicString& name);
// Finds a function of a registered library; `function` stays null when there is none.
// The caller's library name is lowered.
void LookupLibrarySymbol(BasicString& library, const BasicString& symbol, void*& function);
// Adds a loaded library to the registry under its lowered name; the registry closes it at exit.
void RegisterLibrary(void* handle, const BasicString& name);
double GetPlatformHandle();
void SetReservedFlag(double n);
// Plans a path over the grid's cell costs (first index x, second y; 0 or below is
// blocked) with straight steps. Fills `path` with one row (x, y) per cell from start to
// goal and returns the row count; 0.0 when there is no path (`path` untouched when the
// task is refused, emptied when the search finds nothing).
// One planner serves every call and keeps its arrays, sized to the largest grid seen, until
// ReleasePathPlanner (which shutdown calls); a repeated search then allocates nothing.
double FindPath(NumberArray& grid, NumberArray& path, double weight, double startX, double startY, double goalX,
                double goalY);
void ReleasePathPlanner();
void NoOpCommand();
void NoOpCommand2();

// The "TIME" answer for a broken-down local time: year-month-day hh:mm:ss, the last
// three right-aligned in two characters.
BasicString FormatDateTime(const std::tm& time);
