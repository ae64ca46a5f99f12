// Saves on a failing card: full, read-only, size-limited or holding read-only files, the old
// file is never lost and the failure is said, and a channel whose last bytes do not reach the
// card reports error 3.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/core/error_location.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_commands.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/ini_store.h"
#include "runtime/files/line_file.h"
#include "runtime/files/safe_save.h"
#include "tests/runtime/files/file_test_support.h"
#include "tests/support/card_faults.h"

namespace {

// Each fault with the cause a failed save gives for it.
const struct {
  CardFault fault;
  const char* cause;
} kFaults[] = {
    {CardFault::kFull, std::strerror(ENOSPC)},
    {CardFault::kReadOnly, std::strerror(EROFS)},
    {CardFault::kSizeLimit, std::strerror(EFBIG)},
    {CardFault::kReadOnlyFiles, "the file is read-only"},
};

const std::string kOldIni = "[Video]\r\nwidth=320\r\n[Audio]\r\nvolume=80\r\n";
const std::string kOldLines = "first\r\nsecond\r\nthird\r\n";

// A text long enough to pass every fault's limit.
std::string Long(char c) { return std::string(3000, c); }

void ExpectOldFileKept(const char* name, const std::string& old, int mode) {
  CardExpect(ReadFile(name) == old, std::string(name) + " changed");
  CardExpect(ModeOf(name) == mode, std::string(name) + " changed its permission bits");
  CardExpect(!Exists(std::string(name) + ".saving"), std::string(name) + ".saving left behind");
}

struct Saver {
  const char* what;
  const char* file;
  const std::string* old;
  void (*change)();  // after the old file was loaded, before the card breaks
  void (*save)();
};

const Saver kSavers[] = {
    {"INI store", "game.ini", &kOldIni,
     [] {
       Captured([] { IniOpen(BasicString("game.ini")); });
       IniPut(BasicString("Video"), BasicString("long"), BasicString(Long('v').c_str()));
     },
     [] { gIniStore.Save(); }},
    {"INI store saved by the next open", "game.ini", &kOldIni,
     [] {
       Captured([] { IniOpen(BasicString("game.ini")); });
       IniPut(BasicString("New"), BasicString("key"), BasicString(Long('n').c_str()));
     },
     [] { IniOpen(BasicString("other.ini")); }},
    {"line file", "notes.txt", &kOldLines,
     [] {
       Captured([] { EXPECT_EQ(gLineFile.Switch("notes.txt"), 0); });
       // Lines keep 1023 bytes each: three of them pass every limit.
       for (int line = 200; line < 203; ++line) LineFilePutLine("notes.txt", line, Long('l').c_str());
     },
     [] { gLineFile.Switch(nullptr); }},
    {"file copy", "copy.dat", &kOldLines, [] { WriteFile("source.dat", Long('c')); },
     [] { CopyFile(BasicString("source.dat"), BasicString("copy.dat")); }},
    {"whole-file helper", "blob.dat", &kOldLines, [] {},
     [] { CardExpect(!SaveFileAtomically("blob.dat", Long('b').data(), 3000), "save reported success"); }},
};

class CardFaultTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    CreateResourceLookups(BasicString(Dir().c_str()));
  }
};

TEST_F(CardFaultTest, FailedSavesKeepTheOldFileAndSayWhy) {
  std::string skipped;
  for (const auto& f : kFaults) {
    for (const Saver& saver : kSavers) {
      SCOPED_TRACE(std::string(saver.what) + " on a " + CardFaultName(f.fault));
      const CardResult run = RunOnCard(f.fault, [&](const std::function<void()>& breakCard) {
        WriteFile(saver.file, *saver.old);
        saver.change();
        breakCard();
        const int mode = ModeOf(saver.file);
        saver.save();
        ExpectOldFileKept(saver.file, *saver.old, mode);
      });
      if (run.skipped) {
        skipped = run.out;
        continue;
      }
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(run.problems, "") << run.out;
      EXPECT_EQ(run.err, std::string("can't save ") + saver.file + ": " + f.cause + "\n");
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The same saves on a healthy card replace the file, silently and keeping its permission
// bits: the checks above are not vacuous.
TEST_F(CardFaultTest, SavesOnAHealthyCardReplaceTheFile) {
  for (const Saver& saver : kSavers) {
    SCOPED_TRACE(saver.what);
    WriteFile(saver.file, *saver.old);
    chmod(saver.file, 0640);
    saver.change();
    testing::internal::CaptureStderr();
    Captured([&] { saver.save(); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string now = ReadFile(saver.file);
    EXPECT_NE(now, *saver.old);
    EXPECT_GE(now.size(), 3000u);
    EXPECT_EQ(ModeOf(saver.file), 0640);
    EXPECT_FALSE(Exists(std::string(saver.file) + ".saving"));
    gIniStore.Free();
  }
}

// The C library writes a channel's buffered bytes at close: that failure is a write
// failure (error 3), not silence. A read-only card refuses the open, which is no error.
TEST_F(CardFaultTest, ChannelCloseReportsTheBytesThatDidNotReachTheCard) {
  struct Case {
    CardFault fault;
    size_t bytes;
    bool reopen;  // closed by opening the channel on another file
    int status;
  } cases[] = {
      {CardFault::kFull, 100, false, kErrorFile},
      {CardFault::kFull, 100, true, kErrorFile},
      {CardFault::kSizeLimit, 3000, false, kErrorFile},
      {CardFault::kReadOnly, 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CardFaultName(c.fault)) + (c.reopen ? ", reopened" : ", closed"));
    const CardResult run = RunOnCard(c.fault, [&](const std::function<void()>& breakCard) {
      breakCard();
      const double opened = OpenChannelFile(3, BasicString("level.map"), 0);
      if (opened == 0.0) return;
      WriteChannelText(3, BasicString(std::string(c.bytes, 'w').c_str()));
      if (c.reopen) OpenChannelFile(3, BasicString("level.map"), 1);
      else CloseChannel(3);
      CardExpect(false, "the close reported no error");
    });
    if (run.skipped) GTEST_SKIP() << run.out;
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_EQ(run.problems, "") << run.out;
  }
}

// At exit the failure is recorded and the other channels and the line file still close.
TEST_F(CardFaultTest, ChannelsClosedAtExitRecordAFailedClose) {
  const CardResult run = RunOnCard(CardFault::kSizeLimit, [](const std::function<void()>& breakCard) {
    breakCard();
    gErrorLocation = {};
    Captured([] {
      OpenChannelFile(1, BasicString("a.bin"), 0);
      OpenChannelFile(2, BasicString("b.bin"), 0);
    });
    WriteChannelText(2, BasicString(Long('a').c_str()));
    WriteChannelText(1, BasicString("small"));
    CloseAllChannels();
    CardExpect(gErrorLocation.errorCode == kErrorFile, "error 3 not recorded");
    CardExpect(gFileChannels[1].file == nullptr && gFileChannels[2].file == nullptr, "a channel stayed open");
    CardExpect(ReadFile("a.bin") == "small", "the channel after the failing one lost its bytes");
  });
  if (run.skipped) GTEST_SKIP() << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.problems, "") << run.out;
}

}  // namespace
