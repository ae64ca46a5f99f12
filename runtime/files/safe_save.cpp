// Whole-file saves through a temporary file and a rename.
#include "runtime/files/safe_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/files/file_lookup.h"

namespace {

// The temporary file's name: the target's with a suffix, in the same directory, so that the
// rename never crosses a file system.
std::string TempNameFor(const std::string& target) { return target + ".saving"; }

// Creates the temporary file afresh (a stale one from a crash is replaced).
FILE* CreateTemp(const std::string& temp) {
  std::remove(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    std::remove(temp.c_str());
  }
  return f;
}

}  // namespace

SafeSave::SafeSave(const char* path) {
  if (path == nullptr || path[0] == 0) {
    std::printf("can't write to file: %s\n", path != nullptr ? path : "");
    return;
  }
  PathBuffer corrected;
  if (GetNoCaseName4Input(path, corrected)) {
    target_ = corrected;
    temp_ = TempNameFor(target_);
    file_ = CreateTemp(temp_);
    if (file_ != nullptr) return;
  }
  target_ = path;
  temp_ = TempNameFor(target_);
  file_ = CreateTemp(temp_);
  std::printf("ok, write mode - simply fopen now (%d)\n", file_ != nullptr ? 1 : 0);
  if (file_ == nullptr) file_ = CreateTemp(temp_);
  if (file_ == nullptr) std::printf("can't write to file: %s\n", path);
}

SafeSave::~SafeSave() { Abandon(); }

void SafeSave::Abandon() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_.c_str());
}

bool SafeSave::Commit() {
  if (file_ == nullptr) return false;
  FILE* f = file_;
  file_ = nullptr;
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  // The data must be on the card before the rename makes it the only copy.
  if (ok && ::fsync(::fileno(f)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (std::fclose(f) != 0) ok = false;
  if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
  if (!ok) std::remove(temp_.c_str());
  return ok;
}

bool SaveFileAtomically(const char* path, const void* data, size_t size) {
  SafeSave save(path);
  if (save.file() == nullptr) return false;
  if (size > 0 && std::fwrite(data, 1, size, save.file()) != size) return false;
  return save.Commit();
}
