// Console paths under the console root, refused commands and refused program hand-over.
#include "tests/platform/host/host_fixture.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace {

using PathsTest = HostTest;

TEST_F(PathsTest, ConsoleAreasMapIntoTheRoot) {
  struct Case {
    const char* path;
    const char* mapped;  // nullptr: unchanged
  };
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

TEST_F(PathsTest, CommandsOtherThanSyncNeverRun) {
  EXPECT_EQ(hw::RunSystemCommand("sync"), 0);
  std::string marker = root_ + "/ran";
  for (const std::string& command : {std::string("/sbin/insmod mmuhack.o"), "touch " + marker, "sync; touch " + marker, std::string("sync ")}) {
    EXPECT_NE(hw::RunSystemCommand(command.c_str()), 0) << command;
  }
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0);
}

TEST_F(PathsTest, ExecRefusesProgramsOutsideTheRoot) {
  // An executable inside the root that is not regular, and programs outside it.
  std::string dir = root_ + "/usr/gp2x";
  hw::ConsolePath("/usr/gp2x");
  std::string script = dir + "/notexec";
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  chmod(script.c_str(), 0644);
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
