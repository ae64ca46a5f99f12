// Program end: error codes become the exit status, the report, the double run at exit.
#include "runtime/spine/program_end.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/spine/runtime.h"
#include "tests/support/child_process.h"

namespace {

// Counts overlapping matches, since each search restarts one past the previous match's start.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ProgramEnd, EachErrorCodeBecomesTheExitStatus) {
  for (int code : {kErrorNone, kErrorFile, kErrorArgument, kErrorRecordArray, kErrorIndex, kErrorNoData}) {
    // FailWithError ends the child with the code. The exit handler registered first then runs
    // program end again, which doubles every line.
    ChildResult r = RunInChild([code] {
      std::atexit(EndProgramAtExit);
      FailWithError(code);
    });
    ASSERT_TRUE(r.exited) << code;
    EXPECT_EQ(r.status, code);
    // The exit handler runs program end a second time: both runs print their lines.
    EXPECT_EQ(Count(r.out, "shutdown\n"), 2) << r.out;
    EXPECT_EQ(Count(r.out, "exit\n"), 2) << r.out;
    EXPECT_EQ(Count(r.out, "chdir(\"/usr/gp2x\")"), 2) << r.out;
    EXPECT_NE(r.out.find("get pid\nread link\nexepath via /proc/ = "), std::string::npos) << r.out;
  }
}

TEST(ProgramEnd, CodesOutsideTheStatusRangeNeverExitAsSuccess) {
  const struct {
    double code;
    int status;
  } cases[] = {{0.0, 0}, {3.0, 3}, {255.0, 255}, {255.9, 255}, {256.0, 255}, {1e12, 255},
               {-1.0, 255}, {-256.0, 255}, {-1e12, 255}};
  for (const auto& c : cases) {
    gErrorLocation.errorCode = c.code;
    EXPECT_EQ(ExitStatus(), c.status) << c.code;
  }
  // Resets the global error state so later tests start clean.
  gErrorLocation = {0, 0, 0, 0};

  ChildResult r = RunInChild([] {
    SetErrorCode(1e12);
    EndProgram();
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 255);
}

TEST(ProgramEnd, DebugReportPrintsCodeAndLines) {
  ChildResult r = RunInChild([] {
    gDebugMode = 1;
    SetSourcePosition(7.0, 0.0);
    FailWithError(kErrorIndex);
  });
  EXPECT_EQ(r.status, 9);
  // With debug on, shutdown is followed by "-End On Line", the code 9, then -1 and 0, and the 7
  // given to SetSourcePosition. Without debug there is no report: "get pid" follows "shutdown"
  // directly.
  EXPECT_NE(r.out.find("shutdown\n-End On Line\n9\n-1\n0\n7\n"), std::string::npos) << r.out;

  ChildResult quiet = RunInChild([] { FailWithError(kErrorIndex); });
  EXPECT_NE(quiet.out.find("shutdown\nget pid\n"), std::string::npos) << quiet.out;
}

TEST(ProgramEnd, LastErrorCodeWinsAndTakesTheCurrentLine) {
  gErrorLocation = {0, 0, 0, 0};
  // Each SetErrorCode records the line current at its call, so the second call replaces both the
  // code and the line.
  SetSourcePosition(1.0, 12.0);
  SetErrorCode(3);
  SetSourcePosition(1.0, 40.0);
  SetErrorCode(7);
  EXPECT_EQ(gErrorLocation.errorCode, 7.0);
  EXPECT_EQ(gErrorLocation.errorLine, 40.0);
  gErrorLocation = {0, 0, 0, 0};
}

TEST(ProgramEnd, FailedProgramCallEndsNormally) {
  ChildResult r = RunInChild([] {
    SetErrorCode(kErrorIndex);
    BasicString path("no-such-program");
    // A program that cannot be called prints the failure and ends with status 0, even though an
    // error code was set before. Program end still runs twice.
    CallProgramAndEnd(path);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("failed to call: no-such-program\n"), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.out, "shutdown\n"), 2) << r.out;
}

TEST(ProgramEnd, ShutdownTwiceReleasesNothingTheSecondTime) {
  testing::internal::CaptureStdout();
  // The second shutdown still prints its line but has nothing left to release.
  ShutdownRuntime();
  ShutdownRuntime();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shutdown\nshutdown\n");
}

}  // namespace
