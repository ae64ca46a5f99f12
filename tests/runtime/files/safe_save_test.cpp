// Whole-file saves: the new file replaces the old one only when all of it was written.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "runtime/files/safe_save.h"
#include "tests/runtime/files/file_test_support.h"

namespace {

class SafeSaveTest : public ScratchDirTest {};

// Limits the size of files this process writes while in scope; writes past it fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(SafeSaveTest, WritesNewFilesAndReplacesOldOnes) {
  Captured([] { EXPECT_TRUE(SaveFileAtomically("new.dat", "abc", 3)); });
  EXPECT_EQ(ReadFile("new.dat"), "abc");
  Captured([] { EXPECT_TRUE(SaveFileAtomically("new.dat", "xy", 2)); });
  EXPECT_EQ(ReadFile("new.dat"), "xy");
  Captured([] { EXPECT_TRUE(SaveFileAtomically("empty.dat", "", 0)); });
  EXPECT_TRUE(Exists("empty.dat"));
  EXPECT_FALSE(Exists("new.dat.saving"));
}

TEST_F(SafeSaveTest, ReplacesTheFileOfAnotherLetterCase) {
  WriteFile("Save.DAT", "old");
  Captured([] { EXPECT_TRUE(SaveFileAtomically("save.dat", "new", 3)); });
  EXPECT_EQ(ReadFile("Save.DAT"), "new");
  EXPECT_FALSE(Exists("save.dat"));
}

TEST_F(SafeSaveTest, FailuresKeepTheOldFile) {
  WriteFile("keep.dat", "old contents");
  {
    // A write past the size limit fails: the old file stays whole.
    FileSizeLimit limit(4);
    Captured([] { EXPECT_FALSE(SaveFileAtomically("keep.dat", "a much longer text", 18)); });
  }
  EXPECT_EQ(ReadFile("keep.dat"), "old contents");
  EXPECT_FALSE(Exists("keep.dat.saving"));

  {
    // Abandoned without a commit.
    Captured([] {
      SafeSave save("keep.dat");
      ASSERT_NE(save.file(), nullptr);
      std::fputs("partial", save.file());
    });
  }
  EXPECT_EQ(ReadFile("keep.dat"), "old contents");
  EXPECT_FALSE(Exists("keep.dat.saving"));

  // A directory that does not exist: no file, the write chain's trace.
  std::string trace = Captured([] { EXPECT_FALSE(SaveFileAtomically("missing-dir/x.dat", "x", 1)); });
  EXPECT_NE(trace.find("can't write to file: missing-dir/x.dat"), std::string::npos);
}

TEST_F(SafeSaveTest, CommitTwiceFailsTheSecondTime) {
  Captured([] {
    SafeSave save("twice.dat");
    ASSERT_NE(save.file(), nullptr);
    EXPECT_TRUE(save.Commit());
    EXPECT_FALSE(save.Commit());
  });
  EXPECT_TRUE(Exists("twice.dat"));
}

}  // namespace
