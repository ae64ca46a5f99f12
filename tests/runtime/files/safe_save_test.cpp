// Whole-file saves: the new file replaces the old one only when all of it was written.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "runtime/files/safe_save.h"
#include "tests/runtime/files/file_test_support.h"

namespace {

class SafeSaveTest : public ScratchDirTest {};

// What `body` printed on the standard error; its trace lines on the standard output go to `out`.
std::string ErrorsOf(const std::function<void()>& body, std::string* out = nullptr) {
  testing::internal::CaptureStderr();
  const std::string trace = Captured(body);
  if (out != nullptr) *out = trace;
  return testing::internal::GetCapturedStderr();
}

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

// A file its user made read-only is refused as a read-only card refuses it, whether or not
// the process may write it anyway (root may), and so is a directory; nothing appears beside it.
TEST_F(SafeSaveTest, ReadOnlyFilesAndDirectoriesAreRefused) {
  const struct {
    const char* existing;  // made with `mode`, or a directory for mode -1
    int mode;
    const char* saved;     // the name the save is given
    const char* cause;
  } rows[] = {
      {"game.ini", 0444, "game.ini", "the file is read-only"},
      {"level01b.map", 0444, "LEVEL01B.MAP", "the file is read-only"},  // found in another letter case
      {"none.dat", 0000, "none.dat", "the file is read-only"},
      {"run.sh", 0555, "run.sh", "the file is read-only"},
      {"models", -1, "models", std::strerror(EISDIR)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.saved);
    if (row.mode < 0) {
      ASSERT_EQ(mkdir(row.existing, 0755), 0);
    } else {
      WriteFile(row.existing, "old");
      chmod(row.existing, static_cast<mode_t>(row.mode));
    }
    std::string trace;
    const std::string errors = ErrorsOf([&] { EXPECT_FALSE(SaveFileAtomically(row.saved, "new", 3)); }, &trace);
    EXPECT_EQ(errors, std::string("can't save ") + row.existing + ": " + row.cause + "\n");
    EXPECT_NE(trace.find("ok, write mode - simply fopen now (0)"), std::string::npos) << trace;
    EXPECT_NE(trace.find(std::string("can't write to file: ") + row.saved), std::string::npos) << trace;
    if (row.mode >= 0) {
      chmod(row.existing, 0644);  // to read it whoever runs the test
      EXPECT_EQ(ReadFile(row.existing), "old");
    }
    EXPECT_FALSE(Exists(std::string(row.existing) + ".saving"));
    if (std::strcmp(row.saved, row.existing) != 0) {
      EXPECT_FALSE(Exists(row.saved)) << "a file beside it";
    }
  }
}

TEST_F(SafeSaveTest, ReplacedFilesKeepTheirPermissionBits) {
  for (int mode : {0600, 0640, 0664, 0200, 0755}) {
    SCOPED_TRACE(mode);
    WriteFile("kept.dat", "old");
    chmod("kept.dat", static_cast<mode_t>(mode));
    EXPECT_EQ(ErrorsOf([] { EXPECT_TRUE(SaveFileAtomically("kept.dat", "new", 3)); }), "");
    EXPECT_EQ(ModeOf("kept.dat"), mode);
    chmod("kept.dat", 0644);
    EXPECT_EQ(ReadFile("kept.dat"), "new");
    std::remove("kept.dat");
  }
  // A new file takes the defaults.
  const mode_t mask = umask(022);
  umask(mask);
  Captured([] { EXPECT_TRUE(SaveFileAtomically("fresh.dat", "new", 3)); });
  EXPECT_EQ(ModeOf("fresh.dat"), static_cast<int>(0666 & ~mask));
}

// Whoever saves, a save that does not happen says so in one line naming the file and the cause.
TEST_F(SafeSaveTest, EveryFailedSaveSaysWhichFileAndWhy) {
  WriteFile("keep.dat", "old contents");
  const struct {
    const char* what;
    std::function<void()> save;
    std::string line;
  } rows[] = {
      {"past a size limit",
       [] {
         // Room for the captured line, not for the save.
         FileSizeLimit limit(100);
         const std::string text(300, 't');
         EXPECT_FALSE(SaveFileAtomically("keep.dat", text.data(), text.size()));
       },
       std::string("can't save keep.dat: ") + std::strerror(EFBIG)},
      {"abandoned by its writer",
       [] {
         SafeSave save("keep.dat");
         std::fputs("partial", save.file());
       },
       "can't save keep.dat: the save was not finished"},
      {"no such folder", [] { EXPECT_FALSE(SaveFileAtomically("missing-dir/x.dat", "x", 1)); },
       std::string("can't save missing-dir/x.dat: ") + std::strerror(ENOENT)},
      {"no name", [] { EXPECT_FALSE(SaveFileAtomically("", "x", 1)); }, "can't save : no file name"},
      {"a commit after a failed one", [] {
         SafeSave save("keep.dat");
         save.Abandon();  // the writer's own choice: silent
         EXPECT_FALSE(save.Commit());
       }, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ErrorsOf(row.save), row.line.empty() ? "" : row.line + "\n");
    EXPECT_EQ(ReadFile("keep.dat"), "old contents");
  }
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
