// Platform queries, command line, shell and file commands and the library registry on the host console.
#include "runtime/spine/platform_commands.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "net/network_state.h"
#include "platform/gp2x/input_device.h"
#include "runtime/core/number_array.h"
#include "runtime/spine/network_commands.h"
#include "runtime/spine/runtime.h"
#include "tests/platform/gp2x/host_console_fixture.h"

namespace {

// Tests share the global input device and debug mode. TearDown puts both back so lookups and
// device answers do not leak into later tests.
class PlatformCommandsTest : public ConsoleTest {
 protected:
  void TearDown() override {
    CloseInput();
    gDebugMode = 0;
    ConsoleTest::TearDown();
  }
  void OpenInput() {
    gInputDevice = new InputDevice();
    gInputDevice->Open();
  }
  // Tolerates no open device and nulls the global, so TearDown can call it whether or not a test
  // opened one, and a second call does nothing.
  void CloseInput() {
    if (gInputDevice == nullptr) return;
    gInputDevice->Close();
    delete gInputDevice;
    gInputDevice = nullptr;
  }
  static std::string Info(const char* key) { return PlatformInfo(BasicString(key)).CStr(); }
};

TEST_F(PlatformCommandsTest, KeysAnswerInAnyLetterCase) {
  OpenInput();
  // Keys match in any letter case, but a trailing blank does not match ("ID "). Any key starting
  // "GLEXT:" answers 0, while bare "GLEXT" has no data. The empty key gives the platform name.
  const struct { const char* key; const char* answer; } cases[] = {
      {"", "GP2X"},         {"GLEXT:ANYTHING", "0"}, {"glext:", "0"},     {"GLEXT", "NO_DATA"},
      {"TIMES", "NO_DATA"}, {"device", "F200"},      {"Device", "F200"},  {"id", "MEADOWHOST0001"},
      {"ID ", "NO_DATA"},   {"nothing", "NO_DATA"},
  };
  for (const auto& c : cases) EXPECT_EQ(Info(c.key), c.answer) << c.key;
  BasicString key("device");
  // The key is matched without changing the caller's text.
  PlatformInfo(key);
  EXPECT_STREQ(key.CStr(), "device");
}

TEST_F(PlatformCommandsTest, IdentityFallsBackFromTheChipToTheDrive) {
  // The identity comes from the chip first, then from the drive /dev/hda. If the drive fails or is
  // missing, a fixed fallback string is returned.
  host::SetIdentityChipPresent(false);
  EXPECT_EQ(Info("ID"), "MEADOWHOSTDRIVE01");
  host::SetDeviceFailing("/dev/hda");
  EXPECT_EQ(Info("ID"), "FA17ED");
  host::SetDeviceFailing("/dev/hda", false);
  host::SetDeviceMissing("/dev/hda");
  EXPECT_EQ(Info("ID"), "FA17ED");
  host::SetIdentityChipPresent(true);
  EXPECT_EQ(Info("ID"), "MEADOWHOST0001");
}

TEST_F(PlatformCommandsTest, DeviceTellsTheModelsApart) {
  // The input device is reopened after each PowerOn, with the F100 open's printing swallowed.
  // DEVICE answers with the model that the open found.
  PowerOn("F100");
  testing::internal::CaptureStdout();
  OpenInput();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Info("DEVICE"), "F100");
  CloseInput();
  PowerOn("F200");
  OpenInput();
  EXPECT_EQ(Info("DEVICE"), "F200");
}

TEST_F(PlatformCommandsTest, TimeIsDateThenTwoCharacterClockFields) {
  std::tm t = {};
  t.tm_year = 2026 - 1900;
  // tm_mon counts from zero, so 1 is month 2. Date fields are unpadded, while clock fields are
  // padded to two characters with blanks: 9:05:00 becomes " 9: 5: 0", giving two blanks after the
  // date.
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  EXPECT_STREQ(FormatDateTime(t).CStr(), "2026-2-3  9: 5: 0");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  EXPECT_STREQ(FormatDateTime(t).CStr(), "2026-12-31 23:59:58");

  // The host's virtual clock starts at the first second of 2026, UTC.
  setenv("TZ", "UTC", 1);
  // tzset makes local time follow TZ=UTC. Unsetting TZ and calling tzset again afterwards restores
  // the host's zone for later tests.
  tzset();
  EXPECT_EQ(Info("time"), "2026-1-1  0: 0: 0");
  unsetenv("TZ");
  tzset();
}

TEST_F(PlatformCommandsTest, CommandLineEndsInABlank) {
  char program[] = "/mnt/sd/meadow.gpe";
  char argument[] = "-x";
  char* argv[] = {program, argument};
  // Every argument is followed by a blank, the last one included. gCommandLine keeps growing, so
  // it is emptied between calls.
  AppendProgramArguments(1, argv);
  EXPECT_STREQ(GetCommandLine().CStr(), "/mnt/sd/meadow.gpe ");
  gCommandLine.AssignCString("");
  AppendProgramArguments(2, argv);
  EXPECT_STREQ(GetCommandLine().CStr(), "/mnt/sd/meadow.gpe -x ");
  gCommandLine.AssignCString("");
}

TEST_F(PlatformCommandsTest, ShellCommandsReportTheirStatus) {
  double status = -1.0;
  BasicString command("exit 3");
  // The call itself returns 1.0. A foreground run reports the raw wait status, so "exit 3" gives 3
  // × 256 = 768.
  EXPECT_EQ(RunShellCommand(command, 1.0, 0.0, status), 1.0);
  EXPECT_EQ(status, 3.0 * 256);

  // In the background twice: the caller's text stays runnable.
  const std::string marker = root_ + "/ran";
  BasicString background(("echo x >> " + marker).c_str());
  // A background run reports status 0 and leaves the command text unchanged, so the same
  // BasicString can be run again.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(RunShellCommand(background, 0.0, 0.0, status), 1.0);
    EXPECT_EQ(status, 0.0) << i;
    EXPECT_STREQ(background.CStr(), ("echo x >> " + marker).c_str());
  }
}

TEST_F(PlatformCommandsTest, RemoveFileGivesTheCLibraryResult) {
  const std::string path = root_ + "/doomed.txt";
  std::ofstream(path) << "x";
  EXPECT_EQ(RemoveFile(BasicString(path.c_str())), 0.0);
  EXPECT_EQ(RemoveFile(BasicString(path.c_str())), -1.0);
}

TEST_F(PlatformCommandsTest, LibrarySymbolsComeFromRegisteredLibraries) {
  // Starting non-null lets the test see each lookup overwrite the pointer with null.
  void* function = &function;
  BasicString library("LibNone");
  // An unregistered name yields null and is lower-cased in place: "LibNone" becomes "libnone".
  LookupLibrarySymbol(library, BasicString("strlen"), function);
  EXPECT_EQ(function, nullptr);
  EXPECT_STREQ(library.CStr(), "libnone");

  // dlopen(nullptr) is the program itself, so strlen resolves through "self". "ghost" is
  // registered with a null handle.
  RegisterLibrary(dlopen(nullptr, RTLD_NOW), BasicString("Self"));
  RegisterLibrary(nullptr, BasicString("ghost"));
  BasicString self("SELF");
  LookupLibrarySymbol(self, BasicString("strlen"), function);
  EXPECT_NE(function, nullptr);
  LookupLibrarySymbol(self, BasicString("no_such_symbol_here"), function);
  EXPECT_EQ(function, nullptr);

  // In debug mode, both a null handle and an unregistered name print "Failed to load: " followed
  // by the lowered name, with no newline.
  gDebugMode = 1;
  BasicString ghost("Ghost");
  testing::internal::CaptureStdout();
  LookupLibrarySymbol(ghost, BasicString("strlen"), function);
  LookupLibrarySymbol(library, BasicString("strlen"), function);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load: ghostFailed to load: libnone");
  EXPECT_EQ(function, nullptr);
}

// Builds a width-by-height grid with every cell set to the same cost.
NumberArray Grid(int width, int height, double cost) {
  NumberArray grid;
  grid.Dim(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grid(x, y) = cost;
  return grid;
}

TEST_F(PlatformCommandsTest, PathsRunFromStartToGoalInStraightSteps) {
  NumberArray row = Grid(3, 1, 4.0);
  NumberArray path;
  // The result counts cells including the start: (0,0) to (2,0) is 3. Row i of the path holds x in
  // column 0 and y in column 1.
  ASSERT_EQ(FindPath(row, path, 0.5, 0, 0, 2, 0), 3.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(path(i, 0), i);
    EXPECT_EQ(path(i, 1), 0.0);
  }

  NumberArray open = Grid(4, 4, 1.0);
  const double n = FindPath(open, path, 0.0, 0, 0, 3, 3);
  ASSERT_EQ(n, 7.0);  // a diagonal move would make it shorter
  EXPECT_EQ(path(0, 0), 0.0);
  EXPECT_EQ(path(6, 0), 3.0);
  EXPECT_EQ(path(6, 1), 3.0);
  // Neighbouring cells differ by exactly one step in x or y; no step is diagonal.
  for (int i = 1; i < 7; ++i) {
    const double step = std::abs(path(i, 0) - path(i - 1, 0)) + std::abs(path(i, 1) - path(i - 1, 1));
    EXPECT_EQ(step, 1.0) << i;
  }

  // Around a wall: column 1 is blocked but for its last row.
  NumberArray walled = Grid(3, 3, 1.0);
  walled(1, 0) = 0.0;
  walled(1, 1) = -2.0;
  // With cells 0 and -2 blocked, the way goes down, across the open last row and back up:
  // (0,0),(0,1),(0,2),(1,2),(2,2),(2,1),(2,0) makes 7 cells, and cell 3 is (1,2).
  ASSERT_EQ(FindPath(walled, path, 0.5, 0, 0, 2, 0), 7.0);
  EXPECT_EQ(path(3, 0), 1.0);
  EXPECT_EQ(path(3, 1), 2.0);
}

TEST_F(PlatformCommandsTest, PathPlannerIsKeptAndReleased) {
  NumberArray grid = Grid(6, 5, 1.0);
  for (int y = 0; y < 4; ++y) grid(3, y) = 0.0;
  NumberArray first, again;
  // Column 3 is blocked in rows 0–3. The path goes 4 down, 5 across and 4 up, which is 13 moves or
  // 14 cells. Releasing twice must be harmless, and a planner built again gives the same path.
  ASSERT_EQ(FindPath(grid, first, 0.5, 0, 0, 5, 0), 14.0);
  ReleasePathPlanner();
  ReleasePathPlanner();
  ASSERT_EQ(FindPath(grid, again, 0.5, 0, 0, 5, 0), 14.0);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(again(i, 0), first(i, 0)) << i;
    EXPECT_EQ(again(i, 1), first(i, 1)) << i;
  }
}

TEST_F(PlatformCommandsTest, PathsThatCannotBePlanned) {
  NumberArray grid = Grid(3, 3, 1.0);
  NumberArray path;
  path.Dim(2, 2);
  path(1, 1) = 9.0;
  // Refused tasks leave the path alone.
  EXPECT_EQ(FindPath(grid, path, 0.5, 1, 1, 1, 1), 0.0);
  EXPECT_EQ(FindPath(grid, path, 0.5, 0, 0, 3, 0), 0.0);
  EXPECT_EQ(FindPath(grid, path, 0.5, -1, 0, 2, 0), 0.0);
  NumberArray blocked = Grid(3, 3, 0.0);
  EXPECT_EQ(FindPath(blocked, path, 0.5, 0, 0, 2, 2), 0.0);
  EXPECT_EQ(path(1, 1), 9.0);
  // A search that finds nothing empties it.
  grid(2, 2) = 0.0;
  // With the goal cell blocked, the search runs, finds nothing and resizes the path to 0.
  EXPECT_EQ(FindPath(grid, path, 0.5, 0, 0, 2, 2), 0.0);
  EXPECT_EQ(path.size[0], 0);
}

TEST_F(PlatformCommandsTest, SmallCommands) {
  EXPECT_EQ(GetPlatformHandle(), 0.0);
  testing::internal::CaptureStdout();
  // The text is printed as it is; "%s" is not read as a format.
  PrintToStdout(BasicString("50%s done"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50%s done");
}

TEST(NetworkCommandsTest, LastSenderIsItsIntegerText) {
  const int32_t saved = gLastSenderId;
  // The text is the decimal value with its sign. The global is restored at the end.
  EXPECT_STREQ(LastSenderText().CStr(), std::to_string(saved).c_str());
  gLastSenderId = -17;
  EXPECT_STREQ(LastSenderText().CStr(), "-17");
  gLastSenderId = saved;
}

}  // namespace
