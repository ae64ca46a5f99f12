// Whole-file saves through a temporary file and a rename.
#include "runtime/files/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/files/file_lookup.h"

namespace {

// The temporary file's name: the target's with a suffix, in the same directory, so that the
// rename never crosses a file system.
std::string TempNameFor(const std::string& target) { return target + ".saving"; }

// Why an existing target must not be replaced, or null. Root passes every access(W_OK)
// test, and the console and the test machines run as root, so the mode bits decide first: a
// file without a write bit for anybody was made read-only by its user. For other users
// access() also refuses a file they may not write (another user's, or on a read-only card).
const char* RefusalOf(const struct stat& info, const char* path) {
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file is read-only";
  if (::access(path, W_OK) != 0) return std::strerror(errno);
  return nullptr;
}

// Creates the temporary file afresh (a stale one from a crash is replaced) with the
// permission bits `mode`, or the defaults when it is negative.
FILE* CreateTemp(const std::string& temp, int mode) {
  std::remove(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // The file descriptor stays writable whatever the bits say; a card that keeps no bits is no error.
  if (mode >= 0) (void)::fchmod(fd, static_cast<mode_t>(mode));
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    std::remove(temp.c_str());
    errno = error;
  }
  return f;
}

}  // namespace

void ReportFailedSave(const char* path, const char* cause) {
  std::fprintf(stderr, "can't save %s: %s\n", path != nullptr ? path : "", cause);
}

bool SafeSave::Begin(const char* target) {
  target_ = target;
  temp_ = TempNameFor(target_);
  int mode = -1;
  struct stat info;
  if (::stat(target, &info) == 0) {
    // Refused on every road, as a read-only card refuses it: no new file beside it.
    refusal_ = RefusalOf(info, target);
    if (refusal_ != nullptr) return false;
    mode = static_cast<int>(info.st_mode & 0777);
  }
  file_ = CreateTemp(temp_, mode);
  if (file_ == nullptr) error_ = errno;
  return file_ != nullptr;
}

SafeSave::SafeSave(const char* path) {
  if (path == nullptr || path[0] == 0) {
    std::printf("can't write to file: %s\n", "");
    ReportFailedSave("", "no file name");
    return;
  }
  PathBuffer corrected;
  if (GetNoCaseName4Input(path, corrected) && Begin(corrected)) return;
  bool opened = refusal_ == nullptr && Begin(path);
  std::printf("ok, write mode - simply fopen now (%d)\n", opened ? 1 : 0);
  if (!opened && refusal_ == nullptr) opened = Begin(path);
  if (opened) return;
  std::printf("can't write to file: %s\n", path);
  ReportFailedSave(target_.c_str(), refusal_ != nullptr ? refusal_ : std::strerror(error_));
}

SafeSave::~SafeSave() {
  if (file_ == nullptr) return;
  // Left without a commit: the writer gave up, after a write error or for its own reasons.
  const int error = std::ferror(file_) ? errno : 0;
  Abandon();
  ReportFailedSave(target_.c_str(), error != 0 ? std::strerror(error) : "the save was not finished");
}

void SafeSave::Abandon() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_.c_str());
}

bool SafeSave::Commit() {
  if (file_ == nullptr) return false;
  // A write that failed earlier left its errno: later calls set errno only when they fail too.
  int error = std::ferror(file_) ? (errno != 0 ? errno : EIO) : 0;
  if (error == 0 && std::fflush(file_) != 0) error = errno;
  // The data must be on the card before the rename makes it the only copy.
  if (error == 0 && ::fsync(::fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (error == 0 && !closed) error = errno;
  if (error == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  if (error == 0) return true;
  std::remove(temp_.c_str());
  ReportFailedSave(target_.c_str(), std::strerror(error));
  return false;
}

bool SaveFileAtomically(const char* path, const void* data, size_t size) {
  SafeSave save(path);
  if (save.file() == nullptr) return false;
  // A short write leaves the stream's error set: the commit reports it and keeps the old file.
  if (size > 0) std::fwrite(data, 1, size, save.file());
  return save.Commit();
}
