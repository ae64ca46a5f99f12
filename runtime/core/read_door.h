// The one way the runtime opens an outside file for reading.
#pragma once

#include <cstdio>

// Opens `path` for reading without waiting (a FIFO with no writer would block an open for ever)
// and keeps it only when it is a regular file: a directory seeks to a huge size and fails every
// read, a device may never end, a FIFO waits for a writer. The descriptor kept waits on reads as
// any file does (O_NONBLOCK cleared) and is closed on exec. -1 (errno set) when it does not open
// or is no regular file (EISDIR for a directory, EINVAL for anything else).
int OpenReadDescriptor(const char* path);
// The same as a stream ("rb"); null when it does not open.
FILE* OpenForReading(const char* path);
