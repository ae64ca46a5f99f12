// Case-insensitive file lookup, the write chain and the read-path resolver contexts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/core/basic_string.h"

// Every path handled by the lookup is at most 1023 bytes; every output buffer holds 1024.
constexpr int kPathBufferSize = 1024;
using PathBuffer = char[kPathBufferSize];

// Finds a readable file whatever the letter case of the last component of `path`.
// Returns 1 with the found path in `out`, else 0. `out` may be the buffer of `path`.
// Every name is tried through the read door (runtime/core/read_door.h): a regular file is
// found, and so is a directory (it opens "rb" as a file would, though no reader reads it);
// a FIFO, a device or a file that cannot be read is not, and the search passes over such an
// entry as if it were not there.
int GetNoCaseName4Input(const char* path, PathBuffer& out);

// One case-insensitive search, kept with the file it opened, so that the readers after
// it (a picture's BMP and PNG readers) neither open nor search again: they print the
// lines their own searches would from the record.
struct NoCaseSearch {
  enum class Result { Exact, Matched, NoDirectory, NoMatch, TooLong };
  Result result = Result::NoMatch;
  bool hasDirectory = false;      // the name has a '/'
  PathBuffer wanted = {};         // the name searched for
  PathBuffer directory = {};      // its directory part, "." without one
  PathBuffer entry = {};          // the matching entry (Matched)
  PathBuffer path = {};           // the file found (Exact, Matched)
  FILE* file = nullptr;           // `path` open through the read door (none for a directory); closed by the owner

  NoCaseSearch() = default;
  NoCaseSearch(const NoCaseSearch&) = delete;
  NoCaseSearch& operator=(const NoCaseSearch&) = delete;
  ~NoCaseSearch() { Close(); }
  void Close();
  // Hands the open file over to the caller, who closes it; the record keeps none.
  FILE* Take() {
    FILE* taken = file;
    file = nullptr;
    return taken;
  }
  bool Found() const { return result == Result::Exact || result == Result::Matched; }
};
// The search of GetNoCaseName4Input without its trace lines, leaving the file open in
// `search.file`; true when it opened.
bool SearchNoCase(const char* path, NoCaseSearch& search);
// GetNoCaseName4Input's trace lines for the search.
void PrintNoCaseSearch(const NoCaseSearch& search);

// The file GetNoCaseName4Input finds under `name` (with its trace lines), as the search opened
// it through the read door: the one open of every reader that finds its file in any letter
// case. Null when nothing was found, or a directory was.
FILE* OpenNoCaseForReading(const char* name);
// Reads an open file from where it stands to its end, trusting no size a seek gives. False on
// a read error.
bool ReadToEnd(FILE* file, std::vector<uint8_t>& out);

// What ReadFileStart found and read.
struct FileStart {
  bool opened = false;  // a regular file was found under the name and opened
  bool failed = false;  // a read failed before the file's end
  size_t bytes = 0;     // bytes read from its start: fewer than asked when the file is shorter
};
// Reads the first `count` bytes of the file found under `name` in any letter case (with the
// lookup's trace lines), opened through the read door, in one piece.
FileStart ReadFileStart(const char* name, void* out, size_t count);

// The write chain of every writer: removes the file, then opens the case-corrected
// name, else the plain name, with "wb". Returns null (after a trace line) on failure.
FILE* OpenWriteFile(const char* path);

// One context of the read-path resolver: the plain name first, then an entry of its
// resource archive unpacked into a temporary file the context owns.
struct ResourceLookup {
  uint8_t enabled = 1;          // cleared for good when the archive is unusable
  char archiveName[kPathBufferSize] = {};
  char tempPath[kPathBufferSize] = {};  // temporary file of the last archive hit

  // Enables the context, removes its temporary file and empties both names.
  void Reset();
};

extern ResourceLookup* gMusicLookup;
extern ResourceLookup* gDataLookup;

// Returns 1 when `out` names a readable file (the name itself, unchanged, or a
// temporary file unpacked from the archive). `out` may be the same buffer as `name`.
// A null context tries the plain road only.
int ResolveReadPath(ResourceLookup* context, const char* name, PathBuffer& out);
// Resolves `name` in place: its buffer is given room for a full path first. With `opened`,
// the file found is left open in it with the search that found it (an archive entry as
// an exact find of its temporary file), for a reader that opens nothing itself.
int ResolveReadPath(ResourceLookup* context, BasicString& name, NoCaseSearch* opened = nullptr);

// Start-up: creates the music context, then the data context, and names the
// executable's directory as the archive of both.
void CreateResourceLookups(const BasicString& exeDir);
// Shutdown: resets (removing the temporary files) and frees the music context, then
// the data context. Safe to call again.
void ReleaseResourceLookups();
