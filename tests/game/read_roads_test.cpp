// Every road that reads an outside file, given a FIFO with no writer, a device or a directory.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine3d/commands3d.h"
#include "engine3d/kmo_file.h"
#include "engine3d/kmoa_file.h"
#include "engine3d/scene_file.h"
#include "engine3d/world3d.h"
#include "game/level_files.h"
#include "platform/gp2x/console_devices.h"
#include "platform/gp2x/hardware.h"
#include "platform/gp2x/input_device.h"
#include "runtime/core/error_location.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_commands.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/ini_store.h"
#include "runtime/files/line_file.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"
#include "runtime/gfx2d/sprite_loading.h"
#include "runtime/gfx2d/text_commands.h"
#include "tests/game/game_fixture.h"
#include "tests/support/console_root.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}


// The game's runtime started on a console root of its own (the pointer calibration file is made
// there), with the files of each road in a scratch directory.
class ReadRoads : public GameTest {
 protected:
  static void SetUpTestSuite() {
    static ConsoleRoot root("meadow-read-roads");
    root.Use();
    GameTest::SetUpTestSuite();
  }
  void SetUp() override {
    GameTest::SetUp();
    ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
    std::strcpy(archive_, gDataLookup->archiveName);
  }
  void TearDown() override {
    SetLookupArchiveNames(BasicString(archive_), BasicString(archive_));
    ASSERT_EQ(chdir(home_.c_str()), 0);
  }

  TempDir scratch_{"meadow-read-roads"};
  const std::string home_ = fs::current_path();
  PathBuffer archive_ = {};
};

enum class Kind { kMissing, kFifo, kDevice, kDirectory };
const char* const kKindNames[] = {"nothing", "a FIFO", "a device", "a directory"};

// Makes `path` the kind of thing asked for; false when it cannot.
bool Make(const std::string& path, Kind kind) {
  switch (kind) {
    case Kind::kMissing: return true;
    case Kind::kFifo: return mkfifo(path.c_str(), 0644) == 0;  // no writer: an open that waits, waits for ever
    case Kind::kDevice: return symlink("/dev/null", path.c_str()) == 0;
    case Kind::kDirectory: return mkdir(path.c_str(), 0755) == 0;
  }
  return false;
}

struct Outcome {
  std::string result;
  std::string trace;
};

TEST_F(ReadRoads, AFifoADeviceOrADirectoryIsReadAsAMissingFile) {
  static const char* const kAbsent = "absent.png";
  MeshObject mesh;
  KmoaData kmoa;
  RgbaImage image;
  // A sprite slot that ends empty gives 0, one that loaded 1.
  auto sprite = [](int n) { return Num(gGraphicsDevice->sprites[n].pixels != nullptr); };
  struct Road {
    const char* what;
    std::string made;           // where the FIFO, device or directory is made
    std::function<std::string()> run;
    const char* directoryGives;  // for a directory, when that differs from a missing file
  } const roads[] = {
      {"FileExists", "f.dat", [] { return Num(FileExists(BasicString("f.dat"))); }, "1"},
      {"FileExists in another letter case", "f.dat", [] { return Num(FileExists(BasicString("F.DAT"))); }, "1"},
      {"FileSize", "f.dat", [] { return Num(FileSize(BasicString("f.dat"))); }, nullptr},
      {"CopyFile", "f.dat",
       [] {
         CopyFile(BasicString("f.dat"), BasicString("copy.dat"));
         const bool made = fs::exists("copy.dat");
         fs::remove("copy.dat");
         return Num(made);
       },
       nullptr},
      {"channel opened for input", "f.dat",
       [] {
         const double opened = OpenChannelFile(0, BasicString("f.dat"), 1);
         CloseChannel(0);
         return Num(opened);
       },
       nullptr},
      {"line file", "lines.txt",
       [] {
         const std::string text = LineFileGetText(BasicString("LINES.txt"), 0).CStr();
         const std::string code = Num(gErrorLocation.errorCode);
         FlushLineFile();
         gErrorLocation.errorCode = 0;
         return text + " " + code;
       },
       nullptr},
      {"INI file", "s.ini",
       [] {
         IniOpen(BasicString("s.ini"));
         return std::string(IniGet(BasicString("s"), BasicString("k")).CStr());
       },
       nullptr},
      {"sprite", "p.png",
       [&] {
         BasicString name("p.png");
         LOADSPRITE(name, 3);
         return sprite(3);
       },
       nullptr},
      {"sprite, a picture in another letter case", "p.png",
       [&] {
         BasicString name("P.PNG");
         LOADSPRITE(name, 3);
         return sprite(3);
       },
       nullptr},
      {"keyed sprite", "p.bmp",
       [] {
         BasicString name("p.bmp");
         return Num(LoadSpriteKeyed(name, 3));
       },
       nullptr},
      {"background", "p.png",
       [] {
         BasicString name("p.png");
         LoadBackground(name);
         return std::string();
       },
       nullptr},
      {"font picture", "font.png",
       [] {
         BasicString name("font.png");
         LoadFont(name, 2);
         return Num(gGraphicsDevice->fonts[2].glyphWidth);
       },
       nullptr},
      {"BMP reader", "p.bmp", [&] { return Num(LoadBmpImage(image, "p.bmp", kNoColourKey)); }, nullptr},
      {"PNG reader", "p.png", [&] { return Num(LoadPngImage(image, "p.png", kNoColourKey)); }, nullptr},
      {"PNG reader, a picture in another letter case", "p.png",
       [&] { return Num(LoadPngImage(image, "P.png", kNoColourKey)); }, nullptr},
      {"PNG header", "p.png",
       [] {
         int width, height, rowBytes, channels;
         const int read = PngReadHeader("p.png", width, height, rowBytes, channels);
         PngReadEnd();
         return Num(read);
       },
       nullptr},
      {"fopen_case", "p.png",
       [] {
         FILE* file = fopen_case("p.png", "rb");
         if (file != nullptr) std::fclose(file);
         return Num(file != nullptr);
       },
       nullptr},
      // The start-up names a directory as the archive: its misses end in "can't open(3)" and it
      // stays enabled, where a missing archive is disabled at the first miss.
      {"resolver's archive", "a.hmq",
       [] {
         ResourceLookup context;
         std::strcpy(context.archiveName, "a.hmq");
         PathBuffer out = "untouched";
         const int found = ResolveReadPath(&context, kAbsent, out);
         return Num(found) + " " + Num(context.enabled) + " " + out;
       },
       "0 1 "},
      {"a sprite through the resolver's archive", "a.hmq",
       [&] {
         SetLookupArchiveNames(BasicString("a.hmq"), BasicString("a.hmq"));
         BasicString name(kAbsent);
         LOADSPRITE(name, 3);
         return sprite(3) + " " + Num(gDataLookup->enabled);
       },
       "0 1"},
      {"3D object command", "o.kmo",
       [] {
         BasicString name("o.kmo");
         LoadObject3D(name, 5);
         return Num(gWorld3D->slots[5].present);
       },
       nullptr},
      {"3D object load (the scene probe)", "o.kmo", [] { return Num(gWorld3D->LoadObject("o.kmo", 5)); }, nullptr},
      {"kmo file", "o.kmo", [&] { return Num(LoadKmoFile(mesh, "o.kmo", 0)); }, nullptr},
      {"KMOA text", "o.kmoa", [&] { return Num(ParseKmoaText(kmoa, "o.kmoa")); }, nullptr},
      {"scene file", "s.kmw", [] { return Num(LoadScene3D("s.kmw", gWorld3D->slots[6], 0)); }, nullptr},
      {"pointer calibration at the input device's start", hw::ConsolePath(gp2x::kPointerCalPath),
       [] {
         gTouchCalibration = {1, 2, 3, 4, 5, 6, 7};
         InputDevice device;
         device.Open();
         device.Close();
         const TouchCalibration& c = gTouchCalibration;
         const std::string values = Num(c.a) + " " + Num(c.c) + " " + Num(c.e) + " " + Num(c.f) + " " + Num(c.s);
         gTouchCalibration = kDefaultTouchCalibration;
         return values;
       },
       nullptr},
      {"level file", "lv.map",
       [] {
         Tapper tapper;
         return Num(LoadLevel(BasicString("lv")));
       },
       nullptr},
  };
  fs::create_directories(fs::path(hw::ConsolePath(gp2x::kPointerCalPath)).parent_path());
  // Undo the door anywhere on these roads and an open waits for the FIFO's writer for ever.
  Watchdog dog(60, "every reading road given a FIFO with no writer");
  for (const Road& road : roads) {
    Outcome missing;
    for (const Kind kind : {Kind::kMissing, Kind::kFifo, Kind::kDevice, Kind::kDirectory}) {
      SCOPED_TRACE(std::string(road.what) + " on " + kKindNames[static_cast<int>(kind)]);
      ASSERT_TRUE(Make(road.made, kind)) << road.made;
      Outcome got;
      testing::internal::CaptureStdout();
      got.result = road.run();
      got.trace = testing::internal::GetCapturedStdout();
      fs::remove(road.made);
      SetLookupArchiveNames(BasicString(archive_), BasicString(archive_));
      if (kind == Kind::kMissing) {
        missing = got;
      } else if (kind == Kind::kDirectory) {
        // Found as "rb" finds a directory, so the search's own lines do not say it failed.
        EXPECT_EQ(got.result, road.directoryGives != nullptr ? road.directoryGives : missing.result);
      } else {
        EXPECT_EQ(got.result, missing.result);
        EXPECT_EQ(got.trace, missing.trace);
      }
    }
  }
}

// Whether the current directory lists `first` before `second`.
bool ListedBefore(const char* first, const char* second) {
  DIR* dir = opendir(".");
  if (dir == nullptr) return false;
  int at = 0, firstAt = -1, secondAt = -1;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, first) == 0) firstAt = at;
    if (std::strcmp(entry->d_name, second) == 0) secondAt = at;
    ++at;
  }
  closedir(dir);
  return firstAt >= 0 && secondAt > firstAt;
}

// The case-insensitive search passes over a FIFO whose name matches and finds the picture that
// differs from the asked name only in letter case. A directory lists its entries in an order of its
// own (by creation on some file systems, by a hash of the name on others, the picture first on tmpfs
// and ext4 when the FIFO is made first): the FIFO takes each of the two names and each place in the
// making, so that some directory lists it before the picture, which the test makes sure of.
TEST_F(ReadRoads, TheSearchPassesOverAFifoToAPictureInAnotherLetterCase) {
  Watchdog dog(60, "a search that opens a FIFO");
  const struct {
    const char* fifo;
    const char* picture;
    bool fifoMadeFirst;
  } arrangements[] = {
      {"pic.png", "PIC.png", true},
      {"pic.png", "PIC.png", false},
      {"PIC.png", "pic.png", true},
      {"PIC.png", "pic.png", false},
  };
  const uint8_t bgr[3 * 2 * 3] = {};
  bool fifoListedFirst = false;
  int slot = 4;
  for (const auto& a : arrangements) {
    SCOPED_TRACE(std::string("FIFO ") + a.fifo + (a.fifoMadeFirst ? " made first" : " made second"));
    const std::string dir = scratch_ / std::to_string(slot);
    fs::create_directory(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const auto makePicture = [&] {
      testing::internal::CaptureStdout();
      const int saved = SaveImageFile(a.picture, bgr, 3, 2, 3, 2, 0);
      testing::internal::GetCapturedStdout();
      return saved;
    };
    if (!a.fifoMadeFirst) {
      ASSERT_EQ(makePicture(), 1);
    }
    ASSERT_EQ(mkfifo(a.fifo, 0644), 0);
    if (a.fifoMadeFirst) {
      ASSERT_EQ(makePicture(), 1);
    }
    fifoListedFirst = fifoListedFirst || ListedBefore(a.fifo, a.picture);

    RgbaImage image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadPngImage(image, "Pic.png", kNoColourKey), 1);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(FileExists(BasicString("PIC.PNG")), 1.0);
    BasicString name("pic.PNG");
    LOADSPRITE(name, slot);
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_NE(gGraphicsDevice->sprites[slot].pixels, nullptr);
    const std::string found = std::string("can open(\"") + a.picture + "\", \"rb\") luckily";
    EXPECT_NE(trace.find(found), std::string::npos) << trace;
    EXPECT_EQ(trace.find(std::string("can open(\"") + a.fifo), std::string::npos) << trace;
    ++slot;
  }
  EXPECT_TRUE(fifoListedFirst) << "no directory listed the FIFO before the picture: the pass-over went untried";
}

}  // namespace
