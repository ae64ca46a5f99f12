// Whole-file and directory commands of the translated program.
#pragma once

#include "runtime/core/basic_string.h"

class StringArray;

// 1.0 when the file (any letter case of its last component) opens for reading through the read
// door, or is a directory; a FIFO or a device is as missing.
double FileExists(const BasicString& name);
// Size in bytes (unsigned 32-bit) of the file found as for FileExists; 0 when it does not open.
double FileSize(const BasicString& name);
// Copies the source into a new destination. A copy that fails part-way leaves no partial
// file, and an older destination file stays as it was.
void CopyFile(const BasicString& source, const BasicString& destination);
// chdir with its trace line; 1.0 on success.
double SetCurrentDir(const BasicString& path);
// The working directory with '/' separators, always ending in '/'.
BasicString GetCurrentDir();
int IsDirectory(const char* path);
// Fills `names` with the current directory's sub-directories, then its files matching
// `pattern`; returns directories * 65536 + files.
double ListDirectory(const BasicString& pattern, StringArray& names);
// Resets the data context and names its archive, then the music context.
void SetLookupArchiveNames(const BasicString& dataName, const BasicString& musicName);
