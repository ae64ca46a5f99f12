// File channels: byte layouts, the line reader and the channel errors.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "runtime/core/error_location.h"
#include "runtime/files/file_channels.h"
#include "tests/runtime/files/file_test_support.h"

namespace {

// TearDown closes every channel before the base cleanup, so a test that stops on a failed
// assertion leaves no channel open for the next one.
class ChannelTest : public ScratchDirTest {
 protected:
  void TearDown() override {
    CloseAllChannels();
    ScratchDirTest::TearDown();
  }

  // Bytes a write command leaves in a fresh file.
  template <typename Write>
  std::string Written(Write write) {
    // Mode 0 opens for writing and mode 1 for reading; Captured collects the printed trace of the
    // open.
    Captured([] { EXPECT_EQ(OpenChannelFile(2, BasicString("out.bin"), 0), 1.0); });
    write();
    // The close writes out the buffered bytes before the file is read back.
    CloseChannel(2);
    return ReadFile("out.bin");
  }

  void OpenForReading(const std::string& bytes) {
    WriteFile("in.bin", bytes);
    ASSERT_EQ(OpenChannelFile(5, BasicString("in.bin"), 1), 1.0);
  }
};

// The cases fix each layout's range: negative values and NaN write zeros, fractions are cut
// (65535.9 gives FF FF), a byte keeps the low bits of 300 (0x2C), a word of 65536 writes zeros,
// and a long stops at FF FF FF FF. Whole numbers are little-endian (65537 gives 01 00 01 00), and
// a double puts its upper four bytes first (1.0 gives 00 00 F0 3F then zeros).
TEST_F(ChannelTest, NumbersSaturateIntoTheirLayouts) {
  struct Case {
    void (*write)(double, double);
    double value;
    std::string bytes;
  };
  const Case cases[] = {
      {WriteChannelByte, 300, "\x2C"},
      {WriteChannelByte, -5, std::string(1, '\0')},
      {WriteChannelWord, -1, std::string(2, '\0')},
      {WriteChannelWord, 65536, std::string(2, '\0')},
      {WriteChannelWord, 65535.9, "\xFF\xFF"},
      {WriteChannelWord, NAN, std::string(2, '\0')},
      {WriteChannelLong, 65537, std::string("\x01\x00\x01\x00", 4)},
      {WriteChannelLong, 4294967296.0, "\xFF\xFF\xFF\xFF"},
      {WriteChannelLong, 1e300, "\xFF\xFF\xFF\xFF"},
      {WriteChannelDouble, 1.0, std::string("\x00\x00\xF0\x3F\x00\x00\x00\x00", 8)},
      {WriteChannelDouble, -2.5, std::string("\x00\x00\x04\xC0\x00\x00\x00\x00", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Written opens a fresh out.bin for each case, so only that single write is compared.
    EXPECT_EQ(Written([&] { c.write(2, c.value); }), c.bytes);
  }
}

TEST_F(ChannelTest, ReadsGiveBackWhatWasWritten) {
  // Channel number 7.9 is cut to 7, the channel the writes below use.
  Captured([] { ASSERT_EQ(OpenChannelFile(7.9, BasicString("all.bin"), 0), 1.0); });
  WriteChannelByte(7, 200);
  WriteChannelWord(7, 51234);
  WriteChannelLong(7, 65537);
  WriteChannelDouble(7, 0.1);
  WriteChannelText(7, BasicString());
  WriteChannelText(7, BasicString("ab"));
  WriteChannelLine(7, BasicString("line"));
  WriteChannelNumberLine(7, -0.5);
  WriteChannelText(7, BasicString(" 42.5xyz\r\n"));
  EXPECT_EQ(ChannelAtEnd(7), 1.0);  // a channel opened for writing is always at its end
  CloseChannel(7);

  // The name in another case still finds all.bin for reading.
  ASSERT_EQ(OpenChannelFile(0, BasicString("ALL.BIN"), 1), 1.0);
  EXPECT_EQ(ReadChannelByte(0), 200);
  EXPECT_EQ(ReadChannelWord(0), 51234);
  EXPECT_EQ(ReadChannelLong(0), 65537);
  EXPECT_EQ(ReadChannelDouble(0), 0.1);
  // A byte, word, long and double take 1 + 2 + 4 + 8 = 15 bytes, and the empty text wrote none, so
  // the next read starts at 15.
  EXPECT_EQ(gFileChannels[0].position, 15);
  EXPECT_STREQ(ReadChannelBytes(0, 2).CStr(), "ab");
  EXPECT_STREQ(ReadChannelLine(0).CStr(), "line");
  // -0.5 was written as the line "-.5".
  EXPECT_STREQ(ReadChannelLine(0).CStr(), "-.5");
  // " 42.5xyz" reads as 42.5: the space is skipped and the trailing letters are ignored.
  EXPECT_EQ(ReadChannelNumberLine(0), 42.5);
  EXPECT_EQ(ChannelAtEnd(0), 1.0);
  EXPECT_EQ(ReadChannelBytes(0, -3).Length(), 0);  // no read, so no error at the end
}

TEST_F(ChannelTest, BytesEndAtTheirFirstZero) {
  OpenForReading(std::string("A\0BC", 4));
  // All four bytes are consumed, but the returned text stops at the zero byte, so it is "A" while
  // the position moves to 4.
  EXPECT_STREQ(ReadChannelBytes(5, 4).CStr(), "A");
  EXPECT_EQ(gFileChannels[5].position, 4);
}

// The cases show lines read in 64-byte pieces, with a line ending that falls across a piece border
// still found, and a line cut at 1024 bytes: 1500 bytes give a 1024-byte line, then the remaining
// 476.
TEST_F(ChannelTest, LineReaderPiecesEndingsAndCap) {
  const std::string line64(64, 'x');
  const std::string line63(63, 'y');
  const std::string line1500(1500, 'z');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF and a last line without an end", "AB\r\nC", {"AB", "C"}},
      {"LF alone, empty lines", "a\n\nb\r\n", {"a", "", "b"}},
      {"64 bytes ending the file", line64, {line64}},
      {"CR LF split across two pieces", line63 + "\r\nnext", {line63, "next"}},
      {"LF opening the second piece", line64 + "\nnext", {line64, "next"}},
      {"1500 bytes are two reads", line1500 + "\r\n", {line1500.substr(0, 1024), line1500.substr(0, 476)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenForReading(c.bytes);
    for (const std::string& line : c.lines) {
      // ChannelAtEnd stays 0 until the last line is taken, including a last line with no ending.
      EXPECT_EQ(ChannelAtEnd(5), 0.0);
      EXPECT_EQ(std::string(ReadChannelLine(5).CStr()), line);
    }
    EXPECT_EQ(ChannelAtEnd(5), 1.0);
    // The position equals the file size, so each line ending was consumed along with its line.
    EXPECT_EQ(gFileChannels[5].position, static_cast<int32_t>(c.bytes.size()));
  }
}

TEST_F(ChannelTest, OpeningFailsQuietlyAndWritesIntoTheStoredCase) {
  // A missing file opened for reading gives 0.0 and prints a trace but does not end the program.
  EXPECT_EQ(Captured([] { EXPECT_EQ(OpenChannelFile(1, BasicString("missing"), 1), 0.0); }).empty(), false);
  EXPECT_EQ(gFileChannels[1].file, nullptr);
  WriteFile("LEVEL.MAP", "old");
  // "level.map" finds the existing LEVEL.MAP, and opening it for writing drops its old bytes, so
  // the word 0x4241 leaves just 'A' 'B'.
  Captured([] { ASSERT_EQ(OpenChannelFile(1, BasicString("level.map"), 0), 1.0); });
  WriteChannelWord(1, 0x4241);
  CloseChannel(1);
  EXPECT_EQ(ReadFile("LEVEL.MAP"), "AB");
  // A channel that was never opened reports being at its end.
  EXPECT_EQ(ChannelAtEnd(9), 1.0);

  // A directory named like the file opens no channel: its first read would end the program.
  ASSERT_EQ(mkdir("Saved.map", 0755), 0);
  Captured([] { EXPECT_EQ(OpenChannelFile(2, BasicString("saved.map"), 1), 0.0); });
  EXPECT_EQ(gFileChannels[2].file, nullptr);
}

// Program end exits with the recorded code when no menu program can be run.
TEST_F(ChannelTest, ChannelErrorsEndTheProgram) {
  OpenForReading("ab\r\n");
  // Each EXPECT_EXIT runs its statement in a child process, so channel 5 is still at its start for
  // each case. Channel 3 was never opened, a negative channel number is an argument error, a
  // second line read goes past the end, channel 5 was opened for reading, and its 4 bytes are too
  // few for a double.
  EXPECT_EXIT(ReadChannelByte(3), ::testing::ExitedWithCode(kErrorFile), "");
  EXPECT_EXIT(WriteChannelByte(-0.5, 1), ::testing::ExitedWithCode(kErrorArgument), "");
  EXPECT_EXIT((ReadChannelLine(5), ReadChannelLine(5)), ::testing::ExitedWithCode(kErrorFile), "");
  EXPECT_EXIT(WriteChannelByte(5, 1), ::testing::ExitedWithCode(kErrorFile), "");
  EXPECT_EXIT(ReadChannelDouble(5), ::testing::ExitedWithCode(kErrorFile), "");
}

}  // namespace
