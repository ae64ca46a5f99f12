// Console file system paths under the console root, shell commands and program hand-over.
#include "platform/gp2x/hardware.h"
#include "platform/host/host_internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host::detail {
namespace {

// Collapses ".", ".." and repeated separators of an absolute path, so a console
// path cannot climb out of the console root.
std::string Normalise(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out = "/";
  if (path.size() > 1 && path.back() == '/' && out != "/") out += "/";
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

bool IsConsoleArea(const std::string& p) {
  return p == "/etc" || p == "/mnt" || StartsWith(p, "/etc/") || StartsWith(p, "/mnt/") || StartsWith(p, "/usr/gp2x");
}

std::string gPreparedRoot;  // root whose folders were made, or found not to be makeable
std::string gRootProblem;   // why that root cannot be used; empty when it can

}  // namespace

const std::string& PrepareConsoleRoot() {
  const Settings& s = GetSettings();
  if (gPreparedRoot == s.root) return gRootProblem;
  gPreparedRoot = s.root;
  gRootProblem = WritableFolderProblem(s.root);
  // Only the default root gets here unusable (a named one is refused at start): nobody chose it, so
  // the run goes on without it, as without a sound device, and says so once.
  if (!gRootProblem.empty()) {
    std::fprintf(stderr,
                 "host console: the console root %s (%s) %s: the game runs without it, so F12 takes no screenshot "
                 "and the console's /etc, /mnt/sd and /usr/gp2x hold nothing; set MEADOW_ROOT to a folder that can "
                 "be written\n",
                 s.root.c_str(), s.rootOrigin.c_str(), gRootProblem.c_str());
    return gRootProblem;
  }
  for (const char* sub : {"/etc", "/mnt/sd", "/usr/gp2x"}) {
    if (!MakeDirectories(s.root + sub))
      std::fprintf(stderr, "host console: cannot create %s%s: %s\n", s.root.c_str(), sub, std::strerror(errno));
  }
  return gRootProblem;
}

}  // namespace host::detail

namespace hw {

using namespace host::detail;

std::string ConsolePath(const char* path) {
  if (!path) return std::string();
  std::string p(path);
  if (p.empty() || p[0] != '/') return p;
  std::string normal = Normalise(p);
  if (!IsConsoleArea(normal)) return p;
  PrepareConsoleRoot();
  return GetSettings().root + normal;
}

int RunSystemCommand(const char* command) {
  if (command && std::strcmp(command, "sync") == 0) {
    sync();
    return 0;
  }
  // The host runs no shell commands and loads no modules: report status 1.
  std::fprintf(stderr, "host console: not running \"%s\"\n", command ? command : "(null)");
  return 1 << 8;
}

int ExecProgram(const char* path, const char* argument) {
  if (path && *path) {
    char resolved[PATH_MAX];
    char rootResolved[PATH_MAX];
    const std::string& root = GetSettings().root;
    PrepareConsoleRoot();
    struct stat st;
    if (realpath(path, resolved) && realpath(root.c_str(), rootResolved) &&
        std::strncmp(resolved, rootResolved, std::strlen(rootResolved)) == 0 &&
        resolved[std::strlen(rootResolved)] == '/' && stat(resolved, &st) == 0 && S_ISREG(st.st_mode) &&
        access(resolved, X_OK) == 0) {
      std::fflush(nullptr);
      execl(resolved, argument, static_cast<char*>(nullptr));
      return -1;
    }
  }
  errno = ENOENT;
  return -1;
}

}  // namespace hw
