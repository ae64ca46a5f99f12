// The INI store and the line-indexed text file: parsing, round trips and write-back at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "runtime/core/error_location.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/ini_store.h"
#include "runtime/files/line_file.h"
#include "tests/runtime/files/file_test_support.h"

namespace {

// Every test starts with lookups on the scratch directory and a cleared error location, so any
// error code checked comes from the test itself.
class StoresTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    CreateResourceLookups(BasicString(Dir().c_str()));
    gErrorLocation = {};
  }
  void TearDown() override {
    // Nothing carries into the next test: no dirty store, no current line file.
    gIniStore.Free();
    Captured([] { gIniStore.Load(BasicString()); });
    Captured([] { gLineFile.Switch(nullptr); });
    ScratchDirTest::TearDown();
  }

  // Copied into a std::string so EXPECT_EQ compares the text rather than pointers.
  static std::string Get(const char* section, const char* key) {
    return IniGet(BasicString(section), BasicString(key)).CStr();
  }
  static void Put(const char* section, const char* key, const char* value) {
    IniPut(BasicString(section), BasicString(key), BasicString(value));
  }
  std::string Path(const char* name) const { return Dir() + "/" + name; }
};

// Section and key names match in any case. A blank value, a line without '=' and an empty section
// all yield NO_DATA. "[My Section]" names the section My, and "=x" stores an empty key. Both [A]
// sections are listed, and the first one answers.
TEST_F(StoresTest, IniParsesSectionsKeysAndComments) {
  WriteFile("game.ini",
            "[Video]\r\n"
            "  width = 320  \r\n"
            "; comment\n"
            "[Empty]\n"
            "[Audio]\n"
            "volume=80\n"
            "name=   \n"
            "noequals\n"
            "key  value\n"
            "[My Section]\n"
            "=x\n"
            "path=a = b\t\n"
            "[A]\nk=1\n[A]\nk=2\n");
  // The file is opened as GAME.INI although it is named game.ini, so it must be found in another
  // letter case.
  Captured([] { IniOpen(BasicString("GAME.INI")); });
  EXPECT_EQ(Get("video", "WIDTH"), "320  ");
  EXPECT_EQ(Get("Audio", "volume"), "80");
  EXPECT_EQ(Get("Audio", "name"), "NO_DATA");
  EXPECT_EQ(Get("Audio", "noequals"), "NO_DATA");
  EXPECT_EQ(Get("Audio", "key"), "NO_DATA");
  EXPECT_EQ(Get("Empty", "x"), "NO_DATA");
  EXPECT_EQ(Get("My", ""), "x");
  EXPECT_EQ(Get("My", "path"), "a = b");
  EXPECT_EQ(Get("A", "k"), "1");

  std::vector<std::string> names;
  for (const IniSection& s : gIniStore.Sections()) names.push_back(s.name.CStr());
  EXPECT_EQ(names, (std::vector<std::string>{"Video", "Audio", "My", "A", "A"}));
}

// An empty value removes a key and an empty key removes a section. An unknown section with an
// empty key changes nothing, a new section goes to the end, and s3/Y updates the stored y in
// place.
TEST_F(StoresTest, IniPutsAndTheirWriteBack) {
  WriteFile("a.ini", "top=1\n[S1]\nk1=a\nk2=b\nk3=c\n[S2]\nx=1\n[S3]\ny=2\n");
  Captured([] { IniOpen(BasicString("a.ini")); });
  Put("s1", "k1", "");             // removed: the last key takes its place
  Put("S1", "new", "");            // added with an empty value, written as "new="
  Put("S2", "", "ignored");        // the whole section goes, the last one moves up
  Put("Missing", "", "");
  Put("S4", "z", "26");
  Put("s3", "Y", "3");
  // A second open writes the first file back before it loads.
  Captured([] { IniOpen(BasicString("other.ini")); });
  // Keys that come before any section are written under "[]", and every line ends in "\r\n". k3
  // has moved into the slot of the removed k1.
  EXPECT_EQ(ReadFile("a.ini"),
            "[]\r\ntop=1\r\n"
            "[S1]\r\nk3=c\r\nk2=b\r\nnew=\r\n"
            "[S3]\r\ny=3\r\n"
            "[S4]\r\nz=26\r\n");
  // The store now holds other.ini, so none of a.ini's keys are left in it.
  EXPECT_EQ(Get("S1", "k3"), "NO_DATA");

  Captured([] { IniOpen(BasicString("a.ini")); });
  EXPECT_EQ(Get("", "top"), "1");
  EXPECT_EQ(Get("S1", "new"), "NO_DATA");  // an empty value does not load
  EXPECT_FALSE(gIniStore.Dirty());
}

TEST_F(StoresTest, LongIniLinesAreCutAtTheSlot) {
  WriteFile("long.ini", "[S]\nkey=" + std::string(3000, 'v') + "\nafter=1\n");
  Captured([] { IniOpen(BasicString("long.ini")); });
  // The line is cut at a 1023-character slot, so the value keeps 1023 - 4 = 1019 characters after
  // "key=". The rest of the line is dropped, and the next line still parses.
  EXPECT_EQ(Get("S", "key"), std::string(1023 - 4, 'v'));
  EXPECT_EQ(Get("S", "after"), "1");
}

TEST_F(StoresTest, IniIsSavedAtExit) {
  const std::string path = Path("exit.ini");
  // The block runs in a child process that exits through FailWithError; the parent then reads the
  // file, which shows the store was written on that exit.
  EXPECT_EXIT(
      {
        Captured([&] { IniOpen(BasicString(path.c_str())); });
        Put("Game", "level", "3");
        FailWithError(kErrorFile);
      },
      ::testing::ExitedWithCode(kErrorFile), "");
  EXPECT_EQ(ReadFile(path), "[Game]\r\nlevel=3\r\n");
}

TEST_F(StoresTest, LineFileGetsAndPuts) {
  WriteFile("notes.txt", "a\r\nb \r\nc\t\n\nlast");
  const BasicString name("notes.txt");
  struct Case {
    double line;
    const char* text;
    double error;
  };
  // Line numbers are doubles: 255.9 is still in range, while 256, -1 and -0.5 give error 7. Lines
  // past the end and empty lines give NO_DATA without an error, and the line "c\t" reads back as
  // c.
  const Case cases[] = {
      {0, "a", 0}, {1, "b ", 0}, {2, "c", 0}, {3, "NO_DATA", 0}, {4, "last", 0},
      {5, "NO_DATA", 0}, {255.9, "NO_DATA", 0}, {256, "NO_DATA", 7}, {-1, "NO_DATA", 7}, {-0.5, "NO_DATA", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Cleared for each case, so a code of 7 belongs to that case alone.
    gErrorLocation.errorCode = 0;
    std::string text;
    Captured([&] { text = LineFileGetText(name, c.line).CStr(); });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(gErrorLocation.errorCode, c.error);
  }
  EXPECT_EQ(gLineFile.Highest(), 4);

  Captured([&] {
    LineFilePutNumber(name, 1, 2.5);
    LineFilePutText(name, 256, BasicString("out of range"));
  });
  EXPECT_EQ(gErrorLocation.errorCode, 7);
  EXPECT_EQ(LineFileGetNumber(name, 1), 2.5);

  // Another name writes the changed file back first; letter case counts for the switch.
  Captured([] { EXPECT_STREQ(LineFileGetText(BasicString("Notes.txt"), 0).CStr(), "a"); });
  EXPECT_EQ(ReadFile("notes.txt"), "a\r\n2.5\r\nc\t\r\n\r\nlast\r\n");

  gErrorLocation.errorCode = 0;
  std::string missing[2];
  Captured([&] {
    missing[0] = LineFileGetText(BasicString("missing.txt"), 0).CStr();
    missing[1] = LineFileGetText(BasicString("missing.txt"), 0).CStr();
  });
  EXPECT_EQ(missing[0], "NO_FILE");
  EXPECT_EQ(missing[1], "NO_DATA");  // the name is current now, with empty lines
  EXPECT_EQ(gErrorLocation.errorCode, 3);

  // A directory of that name does not open either.
  gErrorLocation.errorCode = 0;
  ASSERT_EQ(mkdir("notes.d", 0755), 0);
  Captured([&] { missing[0] = LineFileGetText(BasicString("notes.d"), 0).CStr(); });
  EXPECT_EQ(missing[0], "NO_FILE");
  EXPECT_EQ(gErrorLocation.errorCode, 3);
}

TEST_F(StoresTest, LineFileKeepsEveryLineAndCutsLongOnes) {
  std::string file;
  for (int i = 0; i < 300; ++i) file += "line " + std::to_string(i) + "\r\n";
  WriteFile("big.txt", file);
  Captured([] {
    LineFilePutText(BasicString("big.txt"), 7, BasicString("seven"));
    LineFilePutLine("big.txt", 8, std::string(1500, 'w').c_str());
    gLineFile.Switch(nullptr);
  });
  std::string expected = file;
  expected.replace(expected.find("line 7\r\n"), 6, "seven");
  expected.replace(expected.find("line 8\r\n"), 6, std::string(1023, 'w'));
  EXPECT_EQ(ReadFile("big.txt"), expected);

  WriteFile("wide.txt", std::string(2000, 'x') + "\r\nsecond\r\n");
  std::string first, second;
  Captured([&] {
    first = LineFileGetText(BasicString("wide.txt"), 0).CStr();
    second = LineFileGetText(BasicString("wide.txt"), 1).CStr();
  });
  EXPECT_EQ(first, std::string(1023, 'x'));
  EXPECT_EQ(second, "second");
}

TEST_F(StoresTest, LineFileIsWrittenBackAtExit) {
  const std::string path = Path("new.txt");
  // The child exits 0 only if the put to the missing file set kErrorFile. The write-back at exit
  // then gives five empty lines followed by abc.
  EXPECT_EXIT(
      {
        Captured([&] { LineFilePutText(BasicString(path.c_str()), 5, BasicString("abc")); });
        // A file that did not exist records error 3 and the program goes on.
        if (gErrorLocation.errorCode != kErrorFile) std::exit(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), "\r\n\r\n\r\n\r\n\r\nabc\r\n");
}

}  // namespace
