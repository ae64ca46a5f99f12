// Whole-file and directory commands.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/core/string_array.h"
#include "runtime/files/file_commands.h"
#include "tests/runtime/files/file_test_support.h"

namespace {

// The tests run in the scratch directory, with no setup of their own.
class CommandsTest : public ScratchDirTest {};

TEST_F(CommandsTest, ExistsAndSizeFollowTheCaseInsensitiveLookup) {
  mkdir("gfx", 0755);
  WriteFile("Tiles.PNG", std::string(1234, 't'));
  Captured([] {
    // Both calls find Tiles.PNG whatever the case of the name asked for.
    EXPECT_EQ(FileExists(BasicString("tiles.png")), 1.0);
    EXPECT_EQ(FileSize(BasicString("TILES.png")), 1234.0);
    EXPECT_EQ(FileExists(BasicString("gfx")), 1.0);  // a directory opens for reading
    EXPECT_EQ(FileSize(BasicString("gfx")), 0.0);     // but has no bytes to tell
    EXPECT_EQ(FileExists(BasicString("none.png")), 0.0);
    EXPECT_EQ(FileSize(BasicString("none.png")), 0.0);
  });
  // IsDirectory takes the name as given and returns 1 or 0.
  EXPECT_EQ(IsDirectory("gfx"), 1);
  EXPECT_EQ(IsDirectory("Tiles.PNG"), 0);
}

// The copy replaces the destination, and one that cannot take the whole file is removed. In the
// child, SIGXFSZ is ignored so writing past the 6000-byte size limit fails instead of killing the
// process, and the exit code is 0 only if partial.bin is gone.
TEST_F(CommandsTest, CopyMakesAFreshDestination) {
  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 7);
  WriteFile("src.bin", data);
  // The old COPY.BIN is twice as long as the source, so matching the data afterwards shows the
  // file was replaced, not overwritten from its start.
  WriteFile("COPY.BIN", std::string(20000, 'o'));
  WriteFile("empty.bin", "");
  Captured([] {
    // "copy.bin" finds the existing COPY.BIN as its destination.
    CopyFile(BasicString("SRC.bin"), BasicString("copy.bin"));
    CopyFile(BasicString("empty.bin"), BasicString("copy0.bin"));
    // A missing source creates no destination, and a directory source neither creates never.bin
    // nor puts bytes into copy0.bin.
    CopyFile(BasicString("missing.bin"), BasicString("never.bin"));
    mkdir("dir.bin", 0755);
    CopyFile(BasicString("dir.bin"), BasicString("never.bin"));
    CopyFile(BasicString("dir.bin"), BasicString("copy0.bin"));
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
    // Each level adds 29 bytes, so the loop stops at the first depth of at least 600; each mkdir
    // needs the level before it.
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  // The trace prints the path asked for and the result, 1 on success.
  std::string trace = Captured([&] { EXPECT_EQ(SetCurrentDir(BasicString(deep.c_str())), 1.0); });
  EXPECT_EQ(trace, "chdir(\"" + deep + "\") = 1\n");
  // The path comes back with a trailing slash.
  EXPECT_EQ(std::string(GetCurrentDir().CStr()), deep + "/");

  trace = Captured([] { EXPECT_EQ(SetCurrentDir(BasicString("no-such-dir")), 0.0); });
  EXPECT_EQ(trace, "chdir(\"no-such-dir\") = 0\n");
  // SetCurrentDir moved the process into the deep path, so the scratch directory is made current
  // again for teardown.
  ASSERT_EQ(chdir(Dir().c_str()), 0);
}

// ListDirectory returns directories times 65536 plus matching files, and stores directories first.
// "*.PNG" matches "a.png" and "C.Png" in any case, but not the directory gfx.PNG.d or b.txt.
TEST_F(CommandsTest, ListingPutsDirectoriesFirstAndMatchesOnlyFiles) {
  mkdir("sub", 0755);
  WriteFile("sub/a.png", "");
  ASSERT_EQ(chdir("sub"), 0);
  mkdir("gfx", 0755);
  mkdir("gfx.PNG.d", 0755);
  WriteFile("b.txt", "");
  WriteFile("C.Png", "");
  StringArray names;
  StringArray none;
  EXPECT_EQ(ListDirectory(BasicString(""), none), 4 * 65536);  // an empty pattern matches no file
  const double counts = ListDirectory(BasicString("*.PNG"), names);
  // Leaving sub before any assertion keeps a failed ASSERT from returning with the wrong directory
  // current.
  ASSERT_EQ(chdir(Dir().c_str()), 0);

  EXPECT_EQ(counts, 4 * 65536 + 2);
  // Six names: the four directories, then the two matching files.
  ASSERT_EQ(names.size[0], 6);
  // Each part in directory order, which the file system chooses: compare as sets.
  std::multiset<std::string> dirs, files;
  for (int i = 0; i < 4; ++i) dirs.insert(names(i).CStr());
  for (int i = 4; i < 6; ++i) files.insert(names(i).CStr());
  EXPECT_EQ(dirs, (std::multiset<std::string>{".", "..", "gfx", "gfx.PNG.d"}));
  EXPECT_EQ(files, (std::multiset<std::string>{"a.png", "C.Png"}));
}

}  // namespace
