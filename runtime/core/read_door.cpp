// Opening outside files for reading: without waiting, regular files only.
#include "runtime/core/read_door.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenReadDescriptor(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  int error = 0;
  if (fstat(fd, &info) != 0) error = errno;
  else if (!S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  // close may change errno, so the error found above is kept and put back after it, and the caller
  // sees why the open was refused.
  close(fd);
  errno = error;
  return -1;
}

FILE* OpenForReading(const char* path) {
  const int fd = OpenReadDescriptor(path);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  // On success the stream takes over the descriptor; when fdopen fails the descriptor is closed
  // here so that it stays open nowhere.
  if (file == nullptr) close(fd);
  return file;
}
