// Upper-memory allocator: first fit over the block table, reserved runs, messages.
#include "tests/platform/gp2x/console_fixture.h"

#include <string>

#include "tests/support/child_process.h"

namespace {

using UpperMemory = UpperMemoryTest;

// The five requests match the five free stretches, in ascending order, so each first fit lands at
// a stretch's start. Their 31924 blocks plus the reserved 512, 150, 150 and 32 blocks make all
// 32768 blocks, so nothing is left for the last request.
TEST_F(UpperMemory, FirstFitFillsExactlyTheFreeStretchesAroundTheReservedRuns) {
  // Free after set-up: 0-16383, 16896-17411, 17562-19971, 20122-22527, 22560-32767.
  const struct {
    int blocks;
    int firstBlock;
  } runs[] = {{16384, 0}, {516, 16896}, {2410, 17562}, {2406, 20122}, {10208, 22560}};
  for (const auto& run : runs) {
    void* p = UpperMalloc(static_cast<uint32_t>(run.blocks) * 1024);
    ASSERT_NE(p, nullptr) << run.blocks;
    EXPECT_EQ(Block(p), run.firstBlock) << run.blocks;
    // The size of a run is its block count times 1024 bytes.
    EXPECT_EQ(GetUpperSize(p), run.blocks * 1024);
  }
  testing::internal::CaptureStdout();
  // Even one byte needs a whole block. The message has no trailing newline.
  EXPECT_EQ(UpperMalloc(1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UpperMalloc out of mem!");
}

// Requests round up to whole 1024-byte blocks. For example, 1025 bytes takes 2 blocks (2048
// bytes), and 153600 bytes is exactly 150 blocks.
TEST_F(UpperMemory, RunLengthsAndFirstFit) {
  const struct {
    uint32_t bytes;
    int32_t runBytes;
  } sizes[] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {153600, 153600}};
  for (const auto& size : sizes) {
    void* p = UpperMalloc(size.bytes);
    EXPECT_EQ(GetUpperSize(p), size.runBytes) << size.bytes;
    UpperFree(p);
    EXPECT_EQ(GetUpperSize(p), 0);
  }

  // 3000 bytes rounds up to 3 blocks (0 to 2), so the 100-byte run starts at block 3.
  void* a = UpperMalloc(3000);
  void* b = UpperMalloc(100);
  EXPECT_EQ(Block(a), 0);
  EXPECT_EQ(Block(b), 3);
  UpperFree(a);
  EXPECT_EQ(UpperMalloc(3000), a) << "the freed run is found first again";
  // GetUpperSize is non-zero only at a run's first block.
  EXPECT_EQ(GetUpperSize(static_cast<char*>(a) + 1024), 0) << "inside a run";
}

TEST_F(UpperMemory, RunThatFitsOnlyPartlyBeforeAReservedRunGoesPastIt) {
  ASSERT_NE(UpperMalloc(16384 * 1024), nullptr);
  // 600 blocks do not fit in the 516 free blocks before the reserved run at 17412. First fit skips
  // to 17562 rather than crossing the reserved run.
  void* p = UpperMalloc(600 * 1024);  // 516 blocks free before the first frame buffer
  EXPECT_EQ(Block(p), 17562);
  void* q = UpperMalloc(516 * 1024);  // that stretch still takes an exact fit
  EXPECT_EQ(Block(q), 16896);
}

TEST_F(UpperMemory, FailedAllocationLeavesTheTableAlone) {
  testing::internal::CaptureStdout();
  // 16385 blocks would need reserved block 16384. The next allocation still gets block 0, so the
  // failure marked nothing.
  EXPECT_EQ(UpperMalloc(16385 * 1024), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UpperMalloc out of mem!");
  EXPECT_EQ(Block(UpperMalloc(16384 * 1024)), 0);
}

TEST_F(UpperMemory, FreeMessages) {
  char* run = static_cast<char*>(UpperMalloc(4096));
  testing::internal::CaptureStderr();
  // Freeing a pointer inside a run prints the pointer and still frees the run.
  UpperFree(run + 8);
  std::string err = testing::internal::GetCapturedStderr();
  char expected[64];
  std::snprintf(expected, sizeof expected, "delete error: %p\n", static_cast<void*>(run + 8));
  EXPECT_EQ(err, expected);
  EXPECT_EQ(GetUpperSize(run), 0) << "the run is freed all the same";

  char* kept = static_cast<char*>(UpperMalloc(2048));
  int outside = 0;
  testing::internal::CaptureStderr();
  // A pointer outside upper memory gets a message from both UpperFree and GetUpperSize, and a size
  // of -1. The run still held is untouched.
  UpperFree(&outside);
  EXPECT_EQ(GetUpperSize(&outside), -1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("UpperFree of not UpperMalloced mem: "), std::string::npos);
  EXPECT_NE(err.find("GetUpperSize of not UpperMalloced mem: "), std::string::npos);
  EXPECT_EQ(GetUpperSize(kept), 2048);
}

TEST_F(UpperMemory, PhysicalAddressesAndReservedFrameBuffers) {
  char* base = static_cast<char*>(UpperMalloc(1));
  ASSERT_EQ(Block(base), 0);
  const struct {
    int block;
    uint32_t physical;
    int32_t runBytes;
  } cases[] = {{0, 0x2000000, 1024}, {16384, 0x3000000, 512 * 1024}, {17412, 0x3101000, 150 * 1024},
               {19972, 0x3381000, 150 * 1024}, {22528, 0x3600000, 32 * 1024}, {32767, 0x3FFFC00, 0}};
  for (const auto& c : cases) {
    const char* p = base + static_cast<size_t>(c.block) * 1024;
    EXPECT_EQ(UpperToPhysical(p), c.physical) << c.block;
    EXPECT_EQ(GetUpperSize(p), c.runBytes) << c.block;
  }
  EXPECT_EQ(UpperToPhysical(base + 0x123), 0x2000123u);
}

TEST_F(UpperMemory, ZeroedAllocationClearsItsBytes) {
  auto* p = static_cast<uint8_t*>(UpperMalloc(2048));
  for (int i = 0; i < 2048; ++i) p[i] = 0xAB;
  UpperFree(p);
  auto* z = static_cast<uint8_t*>(UpperMallocZeroed(2000));
  // First fit hands back the block just freed, so the 0xAB bytes are still there to test against.
  ASSERT_EQ(z, p);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(z[i], 0) << i;
  EXPECT_EQ(z[2000], 0xAB) << "only the asked bytes are cleared";
}

TEST_F(UpperMemory, SecondInitKeepsTheTableAndCloseForgetsIt) {
  void* p = UpperMalloc(1024);
  // A second Init without a Close keeps the existing table.
  InitUpperMemory();
  EXPECT_EQ(GetUpperSize(p), 1024);
  EXPECT_GE(UpperMemoryDevice(), 0);
  CloseUpperMemory();
  EXPECT_EQ(UpperMemoryDevice(), -1);
  InitUpperMemory();
  EXPECT_EQ(UpperMalloc(1024), p) << "a fresh table after close";
}

TEST_F(UpperMemory, MissingMmuHackEndsTheProgramWithStatus42) {
  // Init ends the process, so it runs in a child process. The rfind with position 0 checks that
  // stdout starts with the message.
  ChildResult child = RunInChild([] {
    CloseUpperMemory();
    host::SetDeviceMissing("/dev/mmuhack");
    InitUpperMemory();
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 42);
  EXPECT_EQ(child.out.rfind("MMU hack failed\n", 0), 0u) << child.out;
}

}  // namespace
