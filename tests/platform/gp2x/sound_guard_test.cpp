// The checks that keep hostile sound files from holding the decoder or from growing into far more
// sound than they hold.
#include "platform/gp2x/sound_guard.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/guard_fixtures.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

bool Mentions(const char* what) { return std::string(SDL_GetError()).find(what) != std::string::npos; }

// Every chunk row is told apart before the decoder reads it, through the file's offset (the
// decoder reads on from where the descriptor stands); then the load itself ends at once. The
// watchdog stands for the decoder's endless walk: a load takes milliseconds, also under the
// sanitizers.
TEST(SoundGuardTest, ChunkLengthsThatRunBackAreRefusedBeforeTheDecoderReads) {
  TempDir temp("meadow-sound-guard");
  const std::string path = temp / "chunks";
  Watchdog dog(60, "loading files whose chunk lengths run back");
  for (const test_audio::ChunkFixture& row : test_audio::ChunkFixtures()) {
    ASSERT_TRUE(row.write(path)) << row.what;
    const bool good = row.rate > 0;
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << row.what;
    struct stat file {};
    ASSERT_EQ(fstat(fd, &file), 0) << row.what;
    EXPECT_EQ(CheckSoundChunks(fd, file.st_size), good) << row.what;
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << row.what;
    close(fd);
    SoundFileResult result;
    const std::vector<int16_t> samples = test_audio::Decoded(path, {44100, 2}, &result);
    EXPECT_EQ(result == SoundFileResult::kDecoded, good)
        << row.what << ": " << SDL_GetError();
    if (!good) {
      EXPECT_TRUE(Mentions("runs back into it")) << row.what << ": " << SDL_GetError();
    }
    EXPECT_EQ(samples.size(), good ? 1000u : 0u) << row.what;
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

}  // namespace
