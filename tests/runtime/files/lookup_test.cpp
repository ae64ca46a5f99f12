// Case-insensitive lookup, the write chain and the resolver's plain and failing roads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "runtime/core/read_door.h"
#include "runtime/files/file_commands.h"
#include "runtime/files/file_lookup.h"
#include "tests/runtime/files/file_test_support.h"
#include "tests/support/watchdog.h"

namespace {

// The three copies of hero.png differ in directory and letter case (Data/hero.png, HERO.PNG at the
// top, gfx/hero.png), so a case-insensitive match has more than one candidate to choose from.
class LookupTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    mkdir("Data", 0755);
    mkdir("gfx", 0755);
    WriteFile("Data/hero.png", "hero");
    WriteFile("HERO.PNG", "HERO");
    WriteFile("gfx/hero.png", "gfx");
    WriteFile("exact.txt", "x");
  }
};

// When found or trace is null, that output is not checked. Only the last component is matched in
// any case: DATA/hero.png fails because the directory Data is not found under another case, while
// hero.png finds HERO.PNG.
TEST_F(LookupTest, FindsLastComponentInAnyCase) {
  struct Case {
    const char* wanted;
    int result;
    const char* found;
    const char* trace;
  };
  const Case cases[] = {
      {"exact.txt", 1, "exact.txt", ""},
      {"Data/Hero.PNG", 1, "Data/hero.png",
       "fopen(\"Data/Hero.PNG\", \"rb\") failed.\n"
       "internal error: relative pathname and non-matching case sensitivity\n"
       "can open(\"Data/hero.png\") luckily\n"},
      {"hero.png", 1, "HERO.PNG", "fopen(\"hero.png\", \"rb\") failed.\ncan open(\"HERO.PNG\") luckily\n"},
      {"./gfx/Hero.png", 1, "./gfx/hero.png", nullptr},
      {"DATA/hero.png", 0, nullptr,
       "fopen(\"DATA/hero.png\", \"rb\") failed.\n"
       "internal error: relative pathname and non-matching case sensitivity\n"
       "cannot read directory DATA - watch case sensitivity for directory names!\n"
       "GetNoCaseName4Input - bailing out\n"},
      {"Data/none.png", 0, nullptr, nullptr},
      {"/MEADOW-NO-SUCH-FILE", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    // Zeroed for each case, so no name from an earlier case stays in the buffer.
    PathBuffer out = {};
    int result = -1;
    const std::string trace = Captured([&] { result = GetNoCaseName4Input(c.wanted, out); });
    EXPECT_EQ(result, c.result);
    if (c.found != nullptr) {
      EXPECT_STREQ(out, c.found);
    }
    if (c.trace != nullptr) {
      EXPECT_EQ(trace, c.trace);
    }
  }
}

// Regular files open and are read to the end whatever their size; a directory, a device and a FIFO
// are refused, both by the opener and by the start reader.
TEST_F(LookupTest, WholeFilesAndTheirStartsAreReadFromRegularFilesOnly) {
  std::string big;
  // Byte i is i * 13 cut to a char, so the 40000 bytes are not all the same.
  for (int i = 0; i < 40000; ++i) big += static_cast<char>(i * 13);
  WriteFile("big.bin", big);
  WriteFile("empty.bin", "");
  // A FIFO with no writer blocks an open that waits, in the search or in the opener.
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  Watchdog dog(60, "opening a FIFO with no writer");
  const struct {
    const char* path;
    bool opens;
    std::string bytes;
  } cases[] = {
      {"big.bin", true, big}, {"exact.txt", true, "x"}, {"empty.bin", true, ""},
      {"gfx", false, ""},     {"/dev/null", false, ""},  {"pipe", false, ""},
  };
  for (const auto& c : cases) {
    FILE* f = OpenForReading(c.path);
    EXPECT_EQ(f != nullptr, c.opens) << c.path;
    if (f == nullptr) continue;
    // The vector starts as three 0xEE bytes, so the comparison below holds only if ReadToEnd
    // resizes it to the file: grown to 40000 bytes, or shrunk to 1 or 0.
    std::vector<uint8_t> read(3, 0xEE);
    EXPECT_TRUE(ReadToEnd(f, read)) << c.path;
    std::fclose(f);
    EXPECT_EQ(std::string(read.begin(), read.end()), c.bytes) << c.path;
  }

  // A file's start in one piece, found in any letter case.
  const struct {
    const char* path;
    size_t count;
    bool opened, failed;
    std::string bytes;
  } starts[] = {
      {"big.bin", 5202, true, false, big.substr(0, 5202)},  // a longer file: its start only
      {"BIG.bin", 40001, true, false, big},                 // another letter case; shorter than asked
      {"exact.txt", 2, true, false, "x"},
      {"empty.bin", 2, true, false, ""},
      {"/proc/self/mem", 2, true, true, ""},  // a regular file whose start cannot be read
      {"gfx", 2, false, false, ""},
      {"/dev/null", 2, false, false, ""},
      {"pipe", 2, false, false, ""},
      {"PIPE", 2, false, false, ""},  // the directory search passes over the FIFO
      {"missing.bin", 2, false, false, ""},
  };
  for (const auto& c : starts) {
    std::vector<uint8_t> read(c.count, 0xEE);
    FileStart start;
    // Traces are captured and thrown away; only the result fields are checked.
    Captured([&] { start = ReadFileStart(c.path, read.data(), read.size()); });
    EXPECT_EQ(start.opened, c.opened) << c.path;
    EXPECT_EQ(start.failed, c.failed) << c.path;
    // Asserted first: start.bytes is then at most c.count, so the range below stays inside read.
    // BIG.bin asks for 40001 bytes and gets the 40000 the file has.
    ASSERT_EQ(start.bytes, c.bytes.size()) << c.path;
    EXPECT_EQ(std::string(read.begin(), read.begin() + static_cast<long>(start.bytes)), c.bytes) << c.path;
  }
}

// Three roads are checked. A new name is created after the read lookup gives up. A name that
// exists in another case is written into that file. A missing directory gives a null file and a
// trace.
TEST_F(LookupTest, WriteChainCreatesOrKeepsTheStoredCase) {
  FILE* f = nullptr;
  std::string trace = Captured([&] { f = OpenWriteFile("new.dat"); });
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(trace,
            "fopen(\"new.dat\", \"rb\") failed.\n"
            "GetNoCaseName4Input - bailing out\n"
            "ok, write mode - simply fopen now (1)\n");

  WriteFile("SAVE.DAT", "old contents");
  trace = Captured([&] { f = OpenWriteFile("Save.dat"); });
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(ReadFile("SAVE.DAT"), "new");
  // No second file with the requested spelling appears next to it.
  EXPECT_FALSE(Exists("Save.dat"));
  EXPECT_NE(trace.find("can open(\"SAVE.DAT\") luckily"), std::string::npos);

  trace = Captured([&] { f = OpenWriteFile("missing-dir/x.dat"); });
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(trace.find("ok, write mode - simply fopen now (0)\ncan't write to file: missing-dir/x.dat\n"),
            std::string::npos);
}

// The plain road returns 1 and keeps the spelling asked for, Data/HERO.png, although only
// Data/hero.png exists on disk.
TEST_F(LookupTest, ResolverPlainRoadKeepsTheWantedName) {
  CreateResourceLookups(BasicString(Dir().c_str()));
  PathBuffer out;
  EXPECT_EQ(ResolveReadPath(gDataLookup, "Data/HERO.png", out), 1);
  EXPECT_STREQ(out, "Data/HERO.png");

  // In place, through a text whose buffer starts far smaller than a path.
  BasicString name("hero.png");
  // The in-place form returns 1 and leaves the text as it was given.
  EXPECT_EQ(ResolveReadPath(gDataLookup, name), 1);
  EXPECT_EQ(std::string(name.CStr()), "hero.png");
  // A null name gives 0 and an empty output.
  EXPECT_EQ(ResolveReadPath(gDataLookup, nullptr, out), 0);
  EXPECT_STREQ(out, "");
}

// Each miss expects 0 and returns what was printed. The number in "can't open(n)" differs for each
// kind of failure, and 0 marks a lookup that is no longer enabled.
TEST_F(LookupTest, ArchiveRoadFailuresAndTheirTraces) {
  ResourceLookup context;
  PathBuffer out;
  auto miss = [&](const char* name) {
    return Captured([&] { EXPECT_EQ(ResolveReadPath(&context, name, out), 0); });
  };
  auto lastLine = [](const std::string& trace) {
    // Searching from size - 2 skips the trace's final newline. For "x\ny\n" it finds the newline
    // at index 1 and returns "y\n"; a one-line trace is returned whole.
    const size_t start = trace.rfind('\n', trace.size() - 2);
    return trace.substr(start == std::string::npos ? 0 : start + 1);
  };

  // No archive name: disabled at the first miss.
  EXPECT_EQ(lastLine(miss("a.png")), "can't open(2): a.png\n");
  // The second miss reports code 0 because the first miss disabled the context.
  EXPECT_EQ(lastLine(miss("b.png")), "can't open(0): b.png\n");

  // An archive that does not exist.
  context.Reset();
  // After Reset, the archive name is written straight into the context's buffer.
  std::strcpy(context.archiveName, "nothing.hmq");
  EXPECT_EQ(lastLine(miss("a.png")), "can't open(1): a.png\n");
  EXPECT_EQ(context.enabled, 0);

  // A directory as the archive (as start-up names the executable's): no trailer, stays enabled.
  CreateResourceLookups(BasicString(Dir().c_str()));
  // Preset so the check below shows that a failed resolve empties the output.
  std::strcpy(out, "untouched");
  const std::string trace = Captured([&] { EXPECT_EQ(ResolveReadPath(gDataLookup, "a.png", out), 0); });
  EXPECT_EQ(lastLine(trace), "can't open(3): a.png\n");
  // Unlike a missing archive, a directory leaves the lookup enabled.
  EXPECT_EQ(gDataLookup->enabled, 1);
  EXPECT_STREQ(out, "");

  // A file without the trailer magic: disabled without a message.
  WriteFile("plain.bin", "just some bytes of no archive");
  context.Reset();
  std::strcpy(context.archiveName, "plain.bin");
  // The first miss prints no "can't open(" line at all; only the second miss, now disabled,
  // reports code 0.
  EXPECT_EQ(miss("a.png").find("can't open("), std::string::npos);
  EXPECT_EQ(context.enabled, 0);
  EXPECT_EQ(lastLine(miss("a.png")), "can't open(0): a.png\n");
}

}  // namespace
