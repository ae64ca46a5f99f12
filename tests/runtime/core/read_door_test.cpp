// The read door: regular files open (and wait on reads again), nothing else does, nothing waits.
#include "runtime/core/read_door.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

TEST(ReadDoor, ARegularFileOpensAndWaitsOnReadsAgain) {
  TempDir dir;
  const std::string path = dir / "plain.bin";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("abc", out);
  std::fclose(out);

  const int fd = OpenReadDescriptor(path.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);

  FILE* in = OpenForReading(path.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(fcntl(fileno(in), F_GETFL) & O_NONBLOCK, 0);
  char text[4] = {};
  EXPECT_EQ(std::fread(text, 1, 3, in), 3u);
  EXPECT_STREQ(text, "abc");
  std::fclose(in);
}

TEST(ReadDoor, NothingButARegularFileOpensAndNothingWaits) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Undoing the open without waiting blocks here for ever on the FIFO with no writer.
  Watchdog watchdog(60, "opening a FIFO with no writer");
  struct Case {
    std::string path;
    int error;
  } const cases[] = {
      {fifo, EINVAL},
      {dir.path(), EISDIR},
      {"/dev/null", EINVAL},
      {dir / "missing", ENOENT},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(OpenReadDescriptor(c.path.c_str()), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_EQ(OpenForReading(c.path.c_str()), nullptr) << c.path;
  }
}
