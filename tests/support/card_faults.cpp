// Failing memory cards for tests: a private tmpfs (full or read-only) or a file-size limit.
#include "tests/support/card_faults.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int kSkipStatus = 77;
// The tmpfs mount option: a 64 KiB card, so that FillCard reaches the end after only a few writes.
constexpr const char* kCardSize = "size=64k";

// The write end of the problems pipe, set only in the forked child; while it is -1, CardExpect
// records nothing.
int gProblemFd = -1;

// Succeeds only when the existing file takes the whole text in one write.
bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A mount namespace of this process's own, so that the card is seen by nobody else and
// disappears with the child. Root may make one directly; anybody else through a user
// namespace in which it is root.
bool EnterPrivateMounts(std::string& why) {
  // A plain mount namespace needs privilege; when that fails, a new user namespace is made
  // together with the mount namespace.
  if (unshare(CLONE_NEWNS) != 0) {
    // Read before the user namespace exists, because the maps must name the outer ids.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      why = std::string("no mount namespace: ") + std::strerror(errno);
      return false;
    }
    // An unprivileged process must deny setgroups before it may write gid_map.
    WriteText("/proc/self/setgroups", "deny");
    // Maps root inside the namespace to the caller's one outer id.
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      why = "cannot map the user namespace";
      return false;
    }
  }
  // Makes every mount private recursively, so that the tmpfs mounted next does not propagate to
  // the parent's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("cannot make mounts private: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Writes until the card refuses, so that not one more block fits.
void FillCard() {
  // Created in the working directory, which is the card once Child has changed into it.
  const int fd = open("card-filler", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::vector<char> block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial block: byte by byte until nothing fits.
  while (write(fd, "f", 1) == 1) {
  }
  close(fd);
}

// What a user does to keep files from being changed: every file of the card made 0444.
void MakeFilesReadOnly(const std::string& dir) {
  std::error_code ignored;
  // With the error_code form, an unreadable directory yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.is_regular_file()) chmod(entry.path().c_str(), 0444);
  }
}

void Child(CardFault fault, const std::string& dir,
           const std::function<void(const std::function<void()>&)>& body) {
  // Only these two faults need a tmpfs; the size limit and read-only files work on the plain
  // temporary directory.
  if (fault == CardFault::kFull || fault == CardFault::kReadOnly) {
    std::string why;
    if (!EnterPrivateMounts(why) ||
        mount("card", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kCardSize) != 0) {
      // An empty reason means the namespace was made and the tmpfs mount failed, so errno comes
      // from mount.
      if (why.empty()) why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      std::printf("%s\n", why.c_str());
      std::fflush(stdout);
      _exit(kSkipStatus);
    }
  }
  if (chdir(dir.c_str()) != 0) _exit(kSkipStatus);
  auto breakCard = [&] {
    // Buffered data reaches its files while the card still accepts writes.
    std::fflush(nullptr);
    switch (fault) {
      case CardFault::kFull:
        FillCard();
        break;
      case CardFault::kReadOnly:
        if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
          CardExpect(false, std::string("cannot remount read-only: ") + std::strerror(errno));
        break;
      case CardFault::kSizeLimit: {
        // Ignored so that writing past the limit makes write fail with EFBIG instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {kCardSizeLimit, kCardSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        break;
      }
      case CardFault::kReadOnlyFiles:
        MakeFilesReadOnly(dir);
        break;
    }
  };
  body(breakCard);
  std::fflush(nullptr);
  // _exit skips the exit handlers and static destructors of the forked copy of the test process.
  _exit(0);
}

}  // namespace

const char* CardFaultName(CardFault fault) {
  switch (fault) {
    case CardFault::kFull: return "full card";
    case CardFault::kReadOnly: return "read-only card";
    case CardFault::kSizeLimit: return "file-size limit";
    case CardFault::kReadOnlyFiles: return "card of read-only files";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

void CardExpect(bool ok, const std::string& what) {
  if (ok || gProblemFd < 0) return;
  const std::string line = what + "\n";
  if (write(gProblemFd, line.data(), line.size()) < 0) return;
}

CardResult RunOnCard(CardFault fault, const std::function<void(const std::function<void()>&)>& body) {
  CardResult result;
  char pattern[] = "/tmp/meadow-card-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    result.skipped = true;
    result.out = "cannot make a directory";
    return result;
  }
  const std::string dir = pattern;
  int pipes[3][2];
  // If a pipe fails, the ones already made are closed and the result stays at its defaults: not
  // skipped, not exited, status -1.
  for (int i = 0; i < 3; ++i) {
    if (pipe(pipes[i]) == 0) continue;
    while (--i >= 0) {
      close(pipes[i][0]);
      close(pipes[i][1]);
    }
    return result;
  }
  int* out = pipes[0];
  int* err = pipes[1];
  int* problems = pipes[2];
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // Child never returns, because it always ends in _exit.
  if (pid == 0) {
    close(out[0]);
    close(err[0]);
    close(problems[0]);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[1]);
    close(err[1]);
    gProblemFd = problems[1];
    Child(fault, dir, body);
  }
  // The parent closes its copies of the write ends, so that each read sees end of file once the
  // child is gone.
  close(out[1]);
  close(err[1]);
  close(problems[1]);
  // The child's output is small; read one pipe after the other.
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
    close(fd);
  };
  drain(out[0], result.out);
  drain(err[0], result.err);
  drain(problems[0], result.problems);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  // A child killed by a signal leaves exited false and status -1.
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  result.skipped = result.exited && result.status == kSkipStatus;
  std::error_code ignored;
  // The tmpfs existed only in the child's namespace, so here the directory is ordinary and can be
  // removed.
  std::filesystem::remove_all(dir, ignored);
  return result;
}
