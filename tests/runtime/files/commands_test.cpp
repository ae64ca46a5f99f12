// Whole-file and directory commands.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/files/file_commands.h"
#include "tests/runtime/files/file_test_support.h"

namespace {

class CommandsTest : public ScratchDirTest {};

TEST_F(CommandsTest, ExistsAndSizeFollowTheCaseInsensitiveLookup) {
  mkdir("gfx", 0755);
  WriteFile("Tiles.PNG", std::string(1234, 't'));
  Captured([] {
    EXPECT_EQ(FileExists(BasicString("tiles.png")), 1.0);
    EXPECT_EQ(FileSize(BasicString("TILES.png")), 1234.0);
    EXPECT_EQ(FileExists(BasicString("gfx")), 1.0);  // a directory opens for reading
    EXPECT_EQ(FileExists(BasicString("none.png")), 0.0);
    EXPECT_EQ(FileSize(BasicString("none.png")), 0.0);
  });
  EXPECT_EQ(IsDirectory("gfx"), 1);
  EXPECT_EQ(IsDirectory("Tiles.PNG"), 0);
}

TEST_F(CommandsTest, CopyMakesAFreshDestination) {
  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 7);
  WriteFile("src.bin", data);
  WriteFile("COPY.BIN", std::string(20000, 'o'));
  WriteFile("empty.bin", "");
  Captured([] {
    CopyFile(BasicString("SRC.bin"), BasicString("copy.bin"));
    CopyFile(BasicString("empty.bin"), BasicString("copy0.bin"));
    CopyFile(BasicString("missing.bin"), BasicString("never.bin"));
  });
  EXPECT_EQ(ReadFile("COPY.BIN"), data);
  EXPECT_TRUE(Exists("copy0.bin"));
  EXPECT_EQ(ReadFile("copy0.bin"), "");
  EXPECT_FALSE(Exists("never.bin"));

  // A destination that cannot take the whole file is removed, not left partial.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 6000;
        setrlimit(RLIMIT_FSIZE, &limit);
        Captured([] { CopyFile(BasicString("src.bin"), BasicString("partial.bin")); });
        std::exit(Exists("partial.bin") ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CommandsTest, CurrentDirectoryOfAnyDepth) {
  // Deeper than the 260 bytes a fixed buffer would hold.
  std::string deep = Dir();
  while (deep.size() < 600) {
    deep += "/a-fairly-long-directory-name";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  std::string trace = Captured([&] { EXPECT_EQ(SetCurrentDir(BasicString(deep.c_str())), 1.0); });
  EXPECT_EQ(trace, "chdir(\"" + deep + "\") = 1\n");
  EXPECT_EQ(std::string(GetCurrentDir().CStr()), deep + "/");

  trace = Captured([] { EXPECT_EQ(SetCurrentDir(BasicString("no-such-dir")), 0.0); });
  EXPECT_EQ(trace, "chdir(\"no-such-dir\") = 0\n");
  ASSERT_EQ(chdir(Dir().c_str()), 0);
}

}  // namespace
