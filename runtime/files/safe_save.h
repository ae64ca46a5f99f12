// Whole-file saves that never lose the old file: the data goes to a temporary file beside
// the target, which replaces the target only once everything was written, flushed and closed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Every whole-file writer (INI store, line file, pictures, level and object files, downloads)
// saves through this, so a full or read-only card, a size limit or a failing close leaves the
// old file as it was. A save that does not happen says so in one line on the standard error
// (ReportFailedSave), whoever made it.
//
//   SafeSave save(path);
//   if (save.file() == nullptr) return failure;     // nothing changed on disk
//   fwrite(data, 1, size, save.file());
//   if (!save.Commit()) return failure;             // old file kept, temporary removed
class SafeSave {
 public:
  // Opens the temporary file beside the target: the existing file of that name in any letter
  // case, else `path` itself. Prints the write chain's trace lines ("ok, write mode - simply
  // fopen now (%d)\n", "can't write to file: %s\n") on the same roads as OpenWriteFile. A
  // target the user made read-only, or a directory, is refused as a read-only card refuses
  // it; the file that replaces a target keeps the target's permission bits.
  explicit SafeSave(const char* path);
  // An uncommitted save is abandoned: its temporary file is closed and removed, and the
  // failure reported.
  ~SafeSave();
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;

  // Null when the temporary file could not be made; then nothing on disk changed.
  FILE* file() const { return file_; }
  // The file the save replaces when committed.
  const std::string& target() const { return target_; }

  // Flushes, syncs and closes the temporary file and renames it over the target. Returns
  // false after any write, flush, close or rename error (or with no file): the temporary
  // file is then removed and the target left as it was. A second call returns false.
  bool Commit();
  // Drops the save without a report: closes and removes the temporary file.
  void Abandon();

 private:
  // Opens the temporary file for `target`; false when that fails or the target is refused.
  bool Begin(const char* target);

  std::string target_;
  std::string temp_;
  FILE* file_ = nullptr;
  const char* refusal_ = nullptr;  // why an existing target must not be replaced
  int error_ = 0;                  // errno of the last failed attempt to begin
};

// Saves `size` bytes as the whole of `path` through SafeSave. Returns true when the new
// file is in place; false leaves the old one untouched.
bool SaveFileAtomically(const char* path, const void* data, size_t size);

// The one line on the standard error for a save that did not happen: "can't save FILE: CAUSE".
void ReportFailedSave(const char* path, const char* cause);
