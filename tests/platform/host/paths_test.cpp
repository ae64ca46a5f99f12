// Console paths under the console root, refused commands and refused program hand-over.
#include "tests/platform/host/host_fixture.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <utility>

namespace {

using PathsTest = HostTest;

// A path maps into the root only when, after '.', '//' and '..' are resolved, it is /etc, /mnt/sd
// or /usr/gp2x or lies under one. Anything else comes back as given, relative and empty paths
// included.
TEST_F(PathsTest, ConsoleAreasMapIntoTheRoot) {
  struct Case {
    const char* path;
    const char* mapped;  // nullptr: unchanged
  };
  // /mnt/sd/../../etc/pointercal climbs to / and down to /etc, so it maps. /etcetera only shares
  // letters with /etc, and climbing above / leaves a path as given.
  const Case cases[] = {
      {"/etc/pointercal", "/etc/pointercal"},
      {"/mnt/sd/hmq__SY.png", "/mnt/sd/hmq__SY.png"},
      {"/mnt/sd/", "/mnt/sd/"},
      {"/usr/gp2x", "/usr/gp2x"},
      {"/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu"},
      {"/etc", "/etc"},
      {"/mnt/sd/../../etc/pointercal", "/etc/pointercal"},
      {"/mnt/sd/../../../../tmp/x", nullptr},
      {"/etc/./a//b", "/etc/a/b"},
      {"/usr/bin/env", nullptr},
      {"/tmp/file", nullptr},
      {"/etcetera", nullptr},
      {"level01b.map", nullptr},
      {"graphics/elso.png", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string expected = c.mapped ? root_ + c.mapped : std::string(c.path);
    EXPECT_EQ(hw::ConsolePath(c.path), expected) << c.path;
  }
  struct stat st;
  for (const char* dir : {"/etc", "/mnt/sd", "/usr/gp2x"}) {
    EXPECT_EQ(stat((root_ + dir).c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
  }
}

// POSIX extended regular expression that matches `text` and nothing else.
std::string Literally(const std::string& text) {
  // Backslash-escapes each extended regex metacharacter, so "(No such" becomes "\(No such". The
  // expected line is full of dots and parentheses.
  std::string out;
  for (char c : text) {
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// The default root, which nobody chose, is not refused as a named one is: it is said on one line when
// the console starts, never again, and the run goes on to its normal end, its console paths still
// mapped there.
TEST_F(PathsTest, ADefaultRootThatCannotBeMadeIsSaidOnceAtStartAndTheRunGoesOn) {
  // Each case makes the earlier sources unusable: an XDG_STATE_HOME under /proc/self; then a
  // relative XDG_STATE_HOME, which is passed over for HOME; then both unset, leaving TMPDIR. A
  // nullptr value unsets the variable.
  const struct {
    const char* xdgStateHome;  // nullptr: unset
    const char* home;
    const char* tmpdir;
    std::string root;
    std::string origin;
  } cases[] = {
      {"/proc/self", "/root", "/tmp", "/proc/self/meadow-console", "the default, from XDG_STATE_HOME"},
      {"state", "/proc/self", "/tmp", "/proc/self/.local/state/meadow-console", "the default, from HOME"},
      {nullptr, nullptr, "/proc/self", "/proc/self/meadow-console", "the default, from TMPDIR"},
  };
  for (const auto& c : cases) {
    const std::string line = "host console: the console root " + c.root + " (" + c.origin +
                             ") cannot be made a folder (No such file or directory): the game runs without it, so F12 "
                             "takes no screenshot and the console's /etc, /mnt/sd and /usr/gp2x hold nothing; set "
                             "MEADOW_ROOT to a folder that can be written";
    // The pattern is anchored at both ends, so the line must come once and first, and nothing may
    // follow "powered on". The second of five presents ends the child with status 0.
    EXPECT_EXIT(
        {
          for (const auto& [name, value] : {std::pair{"XDG_STATE_HOME", c.xdgStateHome}, std::pair{"HOME", c.home},
                                            std::pair{"TMPDIR", c.tmpdir}})
            value ? setenv(name, value, 1) : unsetenv(name);
          unsetenv("MEADOW_ROOT");
          setenv("MEADOW_FRAMES", "2", 1);
          host::Reset();
          hw::CloseDevice(hw::OpenDevice("/dev/GPIO", 2));
          std::fprintf(stderr, "powered on\n");
          if (hw::ConsolePath("/etc/pointercal") != c.root + "/etc/pointercal") _exit(3);
          if (hw::ExecProgram("/usr/gp2x/gp2xmenu", "gp2xmenu") != -1) _exit(4);
          for (int i = 0; i < 5; ++i) hw::Write16(regs_, 0x2914, 0x0310);
          _exit(5);
        },
        ::testing::ExitedWithCode(0), "^" + Literally(line) + "\npowered on\n$")
        << c.root;
  }
}

// In a root that can be used, a console folder that cannot be made is named, once.
TEST_F(PathsTest, AConsoleFolderThatCannotBeMadeIsNamed) {
  const std::string root = root_ + "/other";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  // A file named etc in the new root blocks the /etc folder, while /mnt/sd can still be made.
  std::ofstream(root + "/etc") << "a file where a folder goes\n";
  const ScopedEnv named("MEADOW_ROOT", root.c_str());
  host::Reset();
  // Capture starts after Reset, so the line is written when a path is first mapped. The exact
  // match over both calls shows it comes only once.
  testing::internal::CaptureStderr();
  EXPECT_EQ(hw::ConsolePath("/etc/pointercal"), root + "/etc/pointercal");
  EXPECT_EQ(hw::ConsolePath("/mnt/sd/x"), root + "/mnt/sd/x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "host console: cannot create " + root + "/etc: Not a directory\n");
}

TEST_F(PathsTest, CommandsOtherThanSyncNeverRun) {
  EXPECT_EQ(hw::RunSystemCommand("sync"), 0);
  std::string marker = root_ + "/ran";
  // Only the exact word sync runs: a trailing space or a command chained after it is refused too.
  // The marker never appearing shows that none of them ran.
  for (const std::string& command : {std::string("/sbin/insmod mmuhack.o"), "touch " + marker, "sync; touch " + marker, std::string("sync ")}) {
    EXPECT_NE(hw::RunSystemCommand(command.c_str()), 0) << command;
  }
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0);
}

TEST_F(PathsTest, ExecRefusesProgramsOutsideTheRoot) {
  // An executable inside the root that is not regular, and programs outside it.
  std::string dir = root_ + "/usr/gp2x";
  // Mapping the area has the folder present under the root before the script is written into it.
  hw::ConsolePath("/usr/gp2x");
  std::string script = dir + "/notexec";
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  chmod(script.c_str(), 0644);
  // A script without execute bits, a folder, a name relative to a working folder outside the root,
  // a path climbing out of it, the empty path and system programs all fail with ENOENT.
  for (std::string path : {std::string("/bin/true"), std::string("/bin/sh"), script, dir, std::string("gp2xmenu"),
                           root_ + "/../" + "x", std::string("")}) {
    errno = 0;
    EXPECT_EQ(hw::ExecProgram(path.c_str(), "gp2xmenu"), -1) << path;
    EXPECT_EQ(errno, ENOENT) << path;
  }
}

TEST_F(PathsTest, ExecRunsAProgramInsideTheRoot) {
  std::string program = root_ + "/usr/gp2x/gp2xmenu";
  hw::ConsolePath("/usr/gp2x");
  std::string marker = root_ + "/menu-ran";
  std::ofstream(program) << "#!/bin/sh\necho ran > '" << marker << "'\n";
  chmod(program.c_str(), 0755);
  // The child moves into the folder, so the relative name is taken from there. On success the
  // process becomes the script, which exits 0, while a return would reach _exit(2).
  EXPECT_EXIT(
      {
        if (chdir((root_ + "/usr/gp2x").c_str()) != 0) _exit(3);
        hw::ExecProgram("gp2xmenu", "gp2xmenu");
        _exit(2);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "ran");
}

}  // namespace
