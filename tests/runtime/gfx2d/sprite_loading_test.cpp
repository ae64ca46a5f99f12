// Sprite, animation and background loading, the cross-fade, and saving sprites and the screen.
#include "runtime/gfx2d/sprite_loading.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine3d/world3d.h"
#include "platform/gp2x/input_device.h"
#include "platform/host/host_console.h"
#include "runtime/spine/frame_commands.h"
#include "runtime/spine/runtime.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/text_commands.h"
#include "tests/support/card_faults.h"
#include "tests/support/device_fixture.h"
#include "tests/support/file_access_count.h"
#include "tests/runtime/gfx2d/picture_files.h"

namespace {

// Rgb565FromColour turns this key into 0xF810. Red 255 fills the top five bits (0xF800) and blue
// 128 becomes 16 in the low five (0x10), so 0xF810 in the expectations below is this key.
constexpr uint32_t kKey = 0x8000FF;  // the default sprite key, R 255 G 0 B 128
// Each channel is already at RGB565 precision: 0xF8 is 248 with the low three bits clear, and
// green 0xFC is 252. They read back from saved files unchanged, as 248, 252, 248.
constexpr uint32_t kRed = 0x0000F8, kGreen = 0x00FC00, kBlue = 0xF80000, kWhite = 0xF8FCF8;

// Fixture for the loading commands. It adds the 3D world and the input device that the frame flip
// uses, and a temporary directory for picture files.
class Loading : public DeviceTest {
 protected:
  void SetUp() override {
    // Runs first because the world below is built on device.get(), which only exists after the
    // base SetUp.
    DeviceTest::SetUp();
    // The cross-fade's frames run the whole frame flip.
    gWorld3D = new Arcwell3D(device.get());
    gInputDevice = new InputDevice();
    gInputDevice->Open();
    // Every test writes its pictures under this directory, so it must have a path.
    ASSERT_FALSE(dir.path().empty());
  }
  void TearDown() override {
    // Runs in the reverse order of SetUp. The globals are set back to nullptr so no later test
    // sees freed objects.
    gInputDevice->Close();
    delete gInputDevice;
    gInputDevice = nullptr;
    delete gWorld3D;
    gWorld3D = nullptr;
    DeviceTest::TearDown();
  }

  // Reads the sprite table directly. The tests use slots 0 to 65535, the range the loaders accept.
  const SpriteSurface& Sprite(int n) const { return device->sprites[n]; }
  static uint16_t C(uint32_t colour) { return Rgb565FromColour(colour); }

  // A 4 x 3 picture: red, green, blue and white columns; the key colour at (1, 1).
  static Picture Sample() {
    // Pixels are row-major, so in a loaded 4-wide surface (x, y) sits at index y * 4 + x: (1, 1)
    // is 5 and (3, 2) is 11.
    Picture p(4, 3);
    for (int y = 0; y < 3; ++y) {
      p.At(0, y) = kRed;
      p.At(1, y) = kGreen;
      p.At(2, y) = kBlue;
      p.At(3, y) = kWhite;
    }
    p.At(1, 1) = kKey;
    return p;
  }

  TempDir dir;
};

std::string CapturedStdout() {
  // Flushes stdout before reading the capture, so buffered printf output is included.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST_F(Loading, SpritesLoadFromBmpAndPngWithTheirKeys) {
  const Picture sample = Sample();
  Picture clear = Sample();
  // Only a PNG can carry this transparent pixel. The BMP written from sample keeps white at (3,
  // 2).
  clear.At(3, 2) = Picture::kClear;
  ASSERT_TRUE(WriteBmpFile(dir / "pic.bmp", sample));
  ASSERT_TRUE(WritePngFile(dir / "clear.png", clear));
  ASSERT_TRUE(WritePngFile(dir / "png-inside.bmp", clear));

  // In every row at11 comes to 0xF810, since C(kKey) is 0xF810. The BMP rows read the key pixel
  // back as stored. In the PNG rows the alpha-0 pixel at (3, 2) is written as the RGB565 key.
  const struct {
    const char* what;
    std::string file;
    bool keyed;      // LoadSpriteKeyed rather than LOADSPRITE
    uint32_t key;    // device key set before the load
    uint16_t at11;   // surface pixel (1, 1), the key colour in the file
    uint16_t at32;   // surface pixel (3, 2), transparent in the PNG files
    uint8_t isKeyed;
  } cases[] = {
      {"BMP, device key", "pic.bmp", false, kKey, 0xF810, C(kWhite), 1},
      {"BMP, other device key leaves the pixel", "pic.bmp", false, kGreen, 0xF810, C(kWhite), 1},
      {"BMP, fixed key whatever the device key", "pic.bmp", true, kGreen, 0xF810, C(kWhite), 1},
      {"BMP name in other case", "PIC.BMP", false, kKey, 0xF810, C(kWhite), 1},
      {"RGBA PNG keeps the key colour, alpha decides", "clear.png", false, kKey, C(kKey), 0xF810, 1},
      {"PNG named .bmp", "png-inside.bmp", true, kKey, C(kKey), 0xF810, 1},
  };
  // Every case loads into slot 7 given as 7.9, so a fractional slot number is cut down to the
  // whole slot below it.
  for (const auto& c : cases) {
    device->SetColourKey(c.key);
    BasicString name((dir / c.file).c_str());
    if (c.keyed) ASSERT_EQ(LoadSpriteKeyed(name, 7.9), 1) << c.what;
    else LOADSPRITE(name, 7.9);
    const SpriteSurface& s = Sprite(7);
    ASSERT_NE(s.pixels, nullptr) << c.what;
    EXPECT_EQ(s.width, 4) << c.what;
    EXPECT_EQ(s.height, 3) << c.what;
    EXPECT_EQ(s.pixels[0], C(kRed)) << c.what;
    // Index 4 + 1 is pixel (1, 1) and 8 + 3 is pixel (3, 2) of the 4-wide surface.
    EXPECT_EQ(s.pixels[4 + 1], c.at11) << c.what;
    EXPECT_EQ(s.pixels[8 + 3], c.at32) << c.what;
    EXPECT_EQ(s.keyed, c.isKeyed) << c.what;
    // Image and texture sizes match, so this picture is not padded out to a larger texture.
    const SpriteInfo& info = device->spriteInfo[7];
    EXPECT_EQ(info.imageWidth, 4);
    EXPECT_EQ(info.textureWidth, 4);
    EXPECT_EQ(info.imageHeight, 3);
    EXPECT_EQ(info.textureHeight, 3);
  }

  // Under another key the old key colour is a colour, and the new one transparent.
  device->SetColourKey(kGreen);
  BasicString name((dir / "pic.bmp").c_str());
  // Reloads the same BMP under a green key, to see which colour the surface takes as its key.
  LOADSPRITE(name, 7);
  EXPECT_EQ(Sprite(7).colourKey, C(kGreen));
  // Row 0 now counts as holding key pixels, because its green column matches the new key.
  EXPECT_EQ(Sprite(7).rowFlags[0], 1);
}

TEST_F(Loading, MissingFilesEmptyTheSlotAndReport) {
  ASSERT_TRUE(WriteBmpFile(dir / "pic.bmp", Sample()));
  ASSERT_TRUE(WriteTextFile(dir / "text.bmp", "not a picture"));
  BasicString good((dir / "pic.bmp").c_str());
  const std::string missingPath = dir / "missing.bmp";

  // Slot 3 is filled first, so the failed load below has to empty it rather than leave it alone.
  LOADSPRITE(good, 3);
  ASSERT_NE(Sprite(3).pixels, nullptr);
  BasicString missing(missingPath.c_str());
  testing::internal::CaptureStdout();
  LOADSPRITE(missing, 3);
  const std::string out = CapturedStdout();
  // The report gives the full path it was asked for and ends in a newline.
  EXPECT_NE(out.find("LOADSPRITE: failed to open file: " + missingPath + "\n"), std::string::npos) << out;
  EXPECT_EQ(Sprite(3).pixels, nullptr) << "the earlier sprite is gone";
  // After a failed open the slot's textureWidth is -1. An unreadable file, below, leaves
  // imageWidth at 0.
  EXPECT_EQ(device->spriteInfo[3].textureWidth, -1);

  LOADSPRITE(good, 3);
  // The keyed loader reports the same failure as 0 and also empties the slot.
  EXPECT_EQ(LoadSpriteKeyed(missing, 3), 0);
  EXPECT_EQ(Sprite(3).pixels, nullptr);

  // A text file under a .bmp name opens but does not decode.
  BasicString unreadable((dir / "text.bmp").c_str());
  LOADSPRITE(good, 3);
  EXPECT_EQ(LoadSpriteKeyed(unreadable, 3), 0);
  EXPECT_EQ(Sprite(3).pixels, nullptr);
  EXPECT_EQ(device->spriteInfo[3].imageWidth, 0);
}

// WatchFileAccess counts file opens and directory scans under dir. A name whose case differs from
// the file on disk costs one scan to find the real name. An exact name costs none.
TEST_F(Loading, EachLoadOpensItsFileOnceAndScansItsDirectoryAtMostOnce) {
  ASSERT_TRUE(WritePngFile(dir / "hero.png", Sample()));
  ASSERT_TRUE(WriteBmpFile(dir / "pic.bmp", Sample()));
  const struct {
    const char* what;
    const char* file;
    void (*load)(BasicString& name);
    int scans;
  } cases[] = {
      {"sprite, PNG in other case", "HERO.PNG", [](BasicString& n) { LOADSPRITE(n, 3); }, 1},
      {"sprite, BMP", "pic.bmp", [](BasicString& n) { LOADSPRITE(n, 3); }, 0},
      {"keyed sprite, PNG", "hero.png", [](BasicString& n) { LoadSpriteKeyed(n, 3); }, 0},
      {"font, PNG in other case", "Hero.png", [](BasicString& n) { LoadFont(n, 2); }, 1},
      {"background, BMP in other case", "PIC.bmp", [](BasicString& n) { LoadBackground(n); }, 1},
  };
  for (const auto& c : cases) {
    BasicString name((dir / c.file).c_str());
    testing::internal::CaptureStdout();
    // Capture starts before watching, and watching is switched off with "" before the next case,
    // so each count covers only its own load.
    WatchFileAccess(dir.path());
    c.load(name);
    const FileAccessCount count = WatchedFileAccess();
    WatchFileAccess("");
    const std::string out = CapturedStdout();
    // Even a name in the wrong case opens its file exactly once.
    EXPECT_EQ(count.opens, 1) << c.what << "\n" << out;
    EXPECT_EQ(count.scans, c.scans) << c.what << "\n" << out;
  }

  // The trace is still that of the resolver's search, the BMP reader's and fopen_case's.
  const std::string asked = dir / "HERO.PNG", found = dir / "hero.png";
  const std::string internal = "internal error: relative pathname and non-matching case sensitivity\n";
  BasicString name(asked.c_str());
  testing::internal::CaptureStdout();
  LOADSPRITE(name, 3);
  // Three rounds, each with a failed fopen of the asked name, the internal-error line and the
  // case-corrected open. Only the last round, from fopen_case, names the mode.
  EXPECT_EQ(CapturedStdout(), "fopen(\"" + asked + "\", \"rb\") failed.\n" + internal + "can open(\"" + found +
                                  "\") luckily\n" + "fopen(\"" + asked + "\", \"rb\") failed.\n" + internal +
                                  "can open(\"" + found + "\") luckily\n" + "fopen(\"" + asked +
                                  "\", \"rb\") failed. Mode is rb\n" + internal + "can open(\"" + found +
                                  "\", \"rb\") luckily\n");
  // The caller's string keeps the name it was given, not the case-corrected path.
  EXPECT_STREQ(name.CStr(), asked.c_str());
  ASSERT_NE(Sprite(3).pixels, nullptr);
  EXPECT_EQ(Sprite(3).pixels[0], C(kRed));
}

TEST_F(Loading, SlotNumbersOutsideTheTablesDoNothing) {
  ASSERT_TRUE(WriteBmpFile(dir / "pic.bmp", Sample()));
  BasicString last((dir / "pic.bmp").c_str());
  // 65535 is still accepted, so the table's last slot is usable.
  LOADSPRITE(last, 65535);
  ASSERT_NE(Sprite(65535).pixels, nullptr) << "the last slot is a slot";

  // Slots below 0, at 65536, and far outside the int range in either direction. Each loader and
  // SaveSprite must stay silent, return 0 and write nothing.
  for (double slot : {-1.0, 65536.0, 1e12, -1e12}) {
    BasicString name((dir / "pic.bmp").c_str());
    testing::internal::CaptureStdout();
    LOADSPRITE(name, slot);
    EXPECT_EQ(CapturedStdout(), "") << slot;
    EXPECT_EQ(LoadSpriteKeyed(name, slot), 0) << slot;
    LoadAnimSprite(name, slot, 2, 2);
    EXPECT_EQ(SaveSprite(BasicString((dir / "out.bmp").c_str()), slot), 0) << slot;
  }
  // A negative slot did not end up in slot 0.
  EXPECT_EQ(Sprite(0).pixels, nullptr);
  EXPECT_NE(Sprite(65535).pixels, nullptr) << "no neighbour of the table was touched";
  // The device-level entry points also turn away out-of-range indices with 0.
  EXPECT_EQ(device->LoadSpriteFile(-1, (dir / "pic.bmp").c_str(), -1), 0);
  EXPECT_EQ(device->LoadSpriteImage(16, (dir / "pic.bmp").c_str()), 0);
  EXPECT_EQ(device->LoadSpriteImage(-1, (dir / "pic.bmp").c_str()), 0);
  // These background calls have no result. They only need to return without touching any table.
  device->FreeBackground(16);
  device->DrawBackground(-1);
  device->GrabBackground(16);
  int w = 1, h = 1;
  // An out-of-range slot sets both sizes to 0 rather than leaving the caller's 1s.
  device->GetSpriteSize(70000, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(Loading, NamesResolveIntoTheirOwnTextWhateverTheirLength) {
  // A path far longer than 256 bytes, under the 1024 of any resolved path.
  std::string deep = dir.path();
  while (deep.size() < 700) deep += "/a-rather-long-directory-name-for-the-test";
  std::filesystem::create_directories(deep);
  ASSERT_TRUE(WriteBmpFile(deep + "/pic.bmp", Sample()));
  // With a lookup installed, names go through the resolver. It is reset at the end so later tests
  // do not reach this local after it is gone.
  ResourceLookup lookup;
  gDataLookup = &lookup;

  BasicString name((deep + "/pic.bmp").c_str());
  LOADSPRITE(name, 1);
  EXPECT_NE(Sprite(1).pixels, nullptr);
  // The name still holds its own text after resolving, and its buffer has been grown to at least
  // 1024 bytes, enough for any resolved path.
  EXPECT_EQ(std::string(name.CStr()), deep + "/pic.bmp");
  EXPECT_GE(name.Capacity(), 1024u);

  BasicString background((deep + "/pic.bmp").c_str());
  LoadBackground(background);
  EXPECT_NE(device->backgrounds[0].pixels, nullptr);
  gDataLookup = nullptr;
}

TEST_F(Loading, AnimationStripsKeepTheirFrameSize) {
  Picture strip(64, 32, kRed);
  ASSERT_TRUE(WritePngFile(dir / "strip.png", strip));
  const BasicString name((dir / "strip.png").c_str());
  // A 64 x 32 strip cut into 16 x 16 frames. The surface keeps the full strip width, and the frame
  // size is recorded separately in spriteInfo.
  LoadAnimSprite(name, 9, 16, 16);
  EXPECT_EQ(Sprite(9).width, 64);
  EXPECT_EQ(device->spriteInfo[9].frameWidth, 16);
  EXPECT_EQ(device->spriteInfo[9].frameHeight, 16);
  EXPECT_STREQ(name.CStr(), (dir / "strip.png").c_str());

  // A failed load empties the pixels but keeps the frame size set by the earlier load.
  LoadAnimSprite(BasicString((dir / "missing.png").c_str()), 9, 8, 4);
  EXPECT_EQ(Sprite(9).pixels, nullptr);
  EXPECT_EQ(device->spriteInfo[9].frameWidth, 16) << "a failed load keeps the frame size";
  EXPECT_EQ(device->spriteInfo[9].frameHeight, 16);
}

TEST_F(Loading, BackgroundsLoadOrFreeAndClear) {
  Picture picture(320, 240, kBlue);
  picture.Fill(10, 10, 20, 20, kWhite);
  // The one alpha-0 pixel makes the picture count as having transparent pixels.
  picture.At(0, 0) = Picture::kClear;
  ASSERT_TRUE(WritePngFile(dir / "back.png", picture));
  ASSERT_TRUE(WriteTextFile(dir / "broken.png", "no picture here"));

  // 0x1234 marks back-buffer pixels the background did not draw over.
  FillBack(0x1234);
  BasicString name((dir / "back.png").c_str());
  testing::internal::CaptureStdout();
  LoadBackground(name);
  // The exact trace printed by a successful background load.
  EXPECT_EQ(CapturedStdout(), "Loadbmp\nHampering\nOK?\n");
  const SpriteSurface& back = device->backgrounds[0];
  ASSERT_NE(back.pixels, nullptr);
  EXPECT_EQ(back.colourKey, 0xFFFF) << "no key: white is the buffer's key";
  EXPECT_EQ(At(100, 100), C(kBlue)) << "drawn at once";
  // C(kWhite) is 0xFFFF, the buffer's key, so the white square is skipped when the background is
  // drawn.
  EXPECT_EQ(At(15, 15), 0x1234) << "white is left undrawn in a picture with transparent pixels";
  // The transparent pixel is stored as the key too, so it is also left undrawn.
  EXPECT_EQ(At(0, 0), 0x1234);
  // ShowScreen ends the frame. The next frame starts again from background 0.
  device->ShowScreen();
  EXPECT_EQ(At(100, 100), C(kBlue)) << "every frame starts from it";

  const struct {
    const char* what;
    std::string file;
    const char* trace;  // between the resolver's and readers' own lines
  } failures[] = {
      {"missing", dir / "nothing.png", "\nfailed\n"},
      {"not a picture", dir / "broken.png", "\nOK?\n"},
  };
  // Each failure starts from a loaded background and a marked buffer, so the failed load can be
  // seen to free the one and clear the other.
  for (const auto& f : failures) {
    LoadBackground(name);
    FillBack(0x1234);
    BasicString bad(f.file.c_str());
    testing::internal::CaptureStdout();
    LoadBackground(bad);
    const std::string out = CapturedStdout();
    // rfind with position 0 matches only at the start, so the output must begin with these two
    // lines.
    EXPECT_EQ(out.rfind("Loadbmp\nHampering\n", 0), 0u) << f.what << ": " << out;
    EXPECT_NE(out.find(f.trace), std::string::npos) << f.what << ": " << out;
    EXPECT_EQ(back.pixels, nullptr) << f.what;
    EXPECT_EQ(back.height, 0) << f.what;
    // A failed load clears the whole back buffer to 0, from corner to corner.
    EXPECT_EQ(At(0, 0), 0) << f.what;
    EXPECT_EQ(At(319, 239), 0) << f.what;
    device->ShowScreen();
    EXPECT_EQ(At(100, 100), 0) << f.what << ": frames start cleared";
  }
}

TEST_F(Loading, SavedSpritesReadBackWithTheirKeys) {
  ASSERT_TRUE(WriteBmpFile(dir / "pic.bmp", Sample()));
  BasicString name((dir / "pic.bmp").c_str());
  LOADSPRITE(name, 4);

  for (const char* file : {"out.bmp", "out.PNG"}) {
    // file[4] is the letter after "out.". The upper-case .PNG still selects the PNG writer, as the
    // read-back with LoadPngImage shows.
    const bool png = file[4] == 'P';
    ASSERT_EQ(SaveSprite(BasicString((dir / file).c_str()), 4), 1) << file;
    RgbaImage image;
    // kNoColourKey makes the reader do no keying, so the saved pixels are seen exactly as written.
    ASSERT_EQ((png ? LoadPngImage : LoadBmpImage)(image, (dir / file).c_str(), kNoColourKey), 1) << file;
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 3);
    const uint8_t* red = image.PixelAt(0, 2);
    // RGB565 red 31 widens back to 248, with full alpha.
    EXPECT_EQ((std::vector<uint8_t>{red[0], red[1], red[2], red[3]}), (std::vector<uint8_t>{248, 0, 0, 255}));
    const uint8_t* white = image.PixelAt(3, 0);
    EXPECT_EQ((std::vector<uint8_t>{white[0], white[1], white[2]}), (std::vector<uint8_t>{248, 252, 248}));
    const uint8_t* key = image.PixelAt(1, 1);
    if (png) EXPECT_EQ(key[3], 0) << "the key is transparent in a PNG";
    else EXPECT_EQ((std::vector<uint8_t>{key[0], key[1], key[2]}), (std::vector<uint8_t>{255, 0, 128}));

    // Read back through the loader, the sprite is the same.
    BasicString again((dir / file).c_str());
    LOADSPRITE(again, 5);
    ASSERT_NE(Sprite(5).pixels, nullptr);
    // All 12 pixels of the reloaded sprite match the original, key pixels included.
    EXPECT_EQ(std::vector<uint16_t>(Sprite(5).pixels, Sprite(5).pixels + 12),
              std::vector<uint16_t>(Sprite(4).pixels, Sprite(4).pixels + 12))
        << file;
  }
  // Slot 100 was never loaded.
  EXPECT_EQ(SaveSprite(BasicString((dir / "empty.bmp").c_str()), 100), 0) << "an empty slot saves nothing";
  // The folder does not exist, so the file cannot be created.
  EXPECT_EQ(SaveSprite(BasicString((dir / "no-dir/x.bmp").c_str()), 4), 0);
}

TEST_F(Loading, SavedScreensAreWholeScreens) {
  FillBack(Rgb565FromColour(kGreen));
  ScreenTest::At(5, 7) = Rgb565FromColour(kRed);
  for (const char* file : {"shot.png", "shot.bmp"}) {
    ASSERT_EQ(SaveScreen(BasicString((dir / file).c_str())), 1);
    RgbaImage image;
    // The PNG reader is tried first and the BMP reader only if it fails. One of them must read the
    // file.
    ASSERT_EQ(LoadPngImage(image, (dir / file).c_str(), kNoColourKey) ||
                  LoadBmpImage(image, (dir / file).c_str(), kNoColourKey),
              1);
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
    // Channel 0 of the red pixel is 248. At (6, 7), channel 1 of the green fill is 252.
    EXPECT_EQ(image.PixelAt(5, 7)[0], 248) << file;
    EXPECT_EQ(image.PixelAt(6, 7)[1], 252) << file;
    // Which writer ran shows in the file's first bytes.
    FILE* f = std::fopen((dir / file).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const int first = std::fgetc(f);
    std::fclose(f);
    // A PNG file begins with byte 0x89 and a BMP with 'B'. file[5] is the letter after "shot.".
    EXPECT_EQ(first, file[5] == 'p' ? 0x89 : 'B') << file;
  }
}

// The sprite and screen saves keep the old picture when the card fails under them.
TEST_F(Loading, FailedSpriteAndScreenSavesKeepTheOldPicture) {
  // Noise, so that even a PNG of either passes the card's size limit.
  Picture noise(64, 64);
  // A fixed linear congruential sequence, so every run writes the same noise.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  // Keeps 24 bits of each step as an 0xBBGGRR colour.
  for (uint32_t& p : noise.pixels) p = next() >> 8 & 0xFFFFFF;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ScreenTest::At(x, y) = static_cast<uint16_t>(next() >> 16);
  ASSERT_TRUE(WriteBmpFile(dir / "pic.bmp", noise));
  BasicString name((dir / "pic.bmp").c_str());
  LOADSPRITE(name, 4);
  // Every card fault is tried with both file formats.
  for (CardFault fault : {CardFault::kFull, CardFault::kReadOnly, CardFault::kSizeLimit}) {
    for (const char* file : {"save.png", "save.bmp"}) {
      SCOPED_TRACE(std::string(file) + " on a " + CardFaultName(fault));
      const CardResult run = RunOnCard(fault, [&](const std::function<void()>& breakCard) {
        // Written before the card is broken, so a save that truncated or replaced the file would
        // show.
        WriteTextFile(file, "old");
        breakCard();
        CardExpect(SaveScreen(BasicString(file)) == 0, "screen save reported success");
        CardExpect(SaveSprite(BasicString(file), 4) == 0, "sprite save reported success");
        FILE* f = std::fopen(file, "rb");
        char kept[8] = {};
        if (f != nullptr) {
          // kept starts zeroed, so std::string(kept) stops after the 3 bytes read. Anything but
          // exactly "old" means the file changed.
          CardExpect(std::fread(kept, 1, sizeof kept, f) == 3 && std::string(kept) == "old", "old picture changed");
          std::fclose(f);
        }
        CardExpect(f != nullptr, "old picture gone");
      });
      // When RunOnCard reports the run as skipped, the test is skipped and its output is shown.
      if (run.skipped) GTEST_SKIP() << run.out;
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(run.problems, "") << run.out;
    }
  }
}

// The stored form puts red, green and blue in the top three bytes, each cut to 5, 6 and 5 bits.
// 0x8000FF gives 0xF8 red, 0x00 green and 0x80 blue, which is 0xF8008000. 0x070307 loses every bit
// and stores as 0.
TEST_F(Loading, StoredKeyIsComputedWithoutTouchingTheScreen) {
  const struct {
    uint32_t key;
    uint32_t stored;
  } cases[] = {
      {0, 0},
      {0x8000FF, 0xF8008000},
      {0xFFFFFF, 0xF8FCF800},
      {0x00FF00, 0x00FC0000},
      {0x070307, 0},  // stores as black: no key to replace
  };
  FillBack(0x5555);
  // Plain stores (0) and two blend modes give the same stored key.
  for (int alpha : {0, -128, 200}) {
    gScreen.SetAlpha(alpha);
    for (const auto& c : cases) {
      device->SetColourKey(c.key);
      EXPECT_EQ(device->KeyColourAsStored(), c.stored) << std::hex << c.key << " alpha " << std::dec << alpha;
    }
  }
  gScreen.SetAlpha(0);
  // Computing the key left all 320 x 240 back-buffer pixels as they were.
  for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.backBuffer[i], 0x5555) << i;

  // Under a blend mode the saved key pixels are still the key's.
  gScreen.SetAlpha(-128);
  device->SetColourKey(kKey);
  ASSERT_TRUE(WriteBmpFile(dir / "pic.bmp", Sample()));
  BasicString name((dir / "pic.bmp").c_str());
  LOADSPRITE(name, 4);
  ASSERT_EQ(SaveSprite(BasicString((dir / "out.png").c_str()), 4), 1);
  RgbaImage image;
  ASSERT_EQ(LoadPngImage(image, (dir / "out.png").c_str(), kNoColourKey), 1);
  EXPECT_EQ(image.PixelAt(1, 1)[3], 0);
  EXPECT_EQ(image.PixelAt(0, 1)[3], 255);
}

// Frames are dumped by the console stand-in, so the fade can be watched frame by frame.
class Fade : public Loading {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so the variable is in place when the device and world are built.
    // dumps / "" gives the directory with a trailing slash.
    setenv("MEADOW_DUMP", (dumps / "").c_str(), 1);
    Loading::SetUp();
  }
  void TearDown() override {
    // Removed only after the base teardown has finished.
    Loading::TearDown();
    unsetenv("MEADOW_DUMP");
  }

  // The dumped frame n as RGB565 (the dump widens channels by repeating their top bits).
  std::vector<uint16_t> Frame(uint64_t n) const {
    char file[64];
    // Dumped frames are named with a six-digit, zero-padded frame number.
    std::snprintf(file, sizeof file, "frame-%06llu.png", static_cast<unsigned long long>(n));
    RgbaImage image;
    std::vector<uint16_t> out;
    // A frame that was not dumped gives an empty vector, which the tests catch by checking the
    // size.
    if (LoadPngImage(image, (dumps / file).c_str(), kNoColourKey) != 1) return out;
    for (int i = 0; i < image.width * image.height; ++i) {
      const uint8_t* p = image.data + i * 4;
      // Keeps the top 5, 6 and 5 bits of red, green and blue. For example 248, 252, 248 becomes
      // 0xFFFF.
      out.push_back(static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3)));
    }
    return out;
  }

  TempDir dumps;
};

// A frame of the fade: old and new added onto a cleared buffer with the two alphas.
uint16_t FadeMix(uint16_t oldColour, uint16_t newColour, float t) {
  uint16_t pixel = 0;
  pixel_ops::Add{static_cast<uint32_t>(static_cast<int>(t * 255.0f))}(&pixel, oldColour);
  pixel_ops::Add{static_cast<uint32_t>(static_cast<int>((1.0f - t) * 255.0f))}(&pixel, newColour);
  return pixel;
}

TEST_F(Fade, CrossFadesOverOneAndAHalfSecondsOfFrames) {
  const uint16_t oldColour = Rgb565FromColour(0x4080C0), newColour = Rgb565FromColour(0xC08040);
  ASSERT_TRUE(WriteBmpFile(dir / "new.bmp", Picture(320, 240, 0xC08040)));
  FillBack(oldColour);
  const uint64_t framesBefore = host::PresentedFrames();
  const double start = device->NowMs();

  BasicString name((dir / "new.bmp").c_str());
  FadeToBackground(name);

  const double elapsed = device->NowMs() - start;
  const uint64_t frames = host::PresentedFrames() - framesBefore;
  // At least the full 1500 ms, and less than three 60 Hz frames (50 ms) over it.
  EXPECT_GE(elapsed, 1500.0);
  EXPECT_LT(elapsed, 1500.0 + 3 * 1000.0 / 60);
  // About 90 fade frames at 60 a second, then the one showing the new picture.
  EXPECT_GE(frames, 88u);
  EXPECT_LE(frames, 93u);

  // The first presented fade frame still weighs the old picture 0.9 at every pixel.
  const std::vector<uint16_t> first = Frame(framesBefore + 1);
  ASSERT_EQ(first.size(), 320u * 240u);
  EXPECT_EQ(first[0], FadeMix(oldColour, newColour, 0.9f));
  EXPECT_EQ(first[320 * 240 - 1], FadeMix(oldColour, newColour, 0.9f));
  // Half-way the two pictures weigh about the same.
  const std::vector<uint16_t> middle = Frame(framesBefore + frames / 2);
  ASSERT_EQ(middle.size(), 320u * 240u);
  const uint16_t halfway = FadeMix(oldColour, newColour, 0.5f);
  // Only red (the top 5 bits) and blue (the low 5 bits) are compared, within 2, because the exact
  // middle frame depends on timing.
  EXPECT_NEAR(middle[1000] >> 11, halfway >> 11, 2);
  EXPECT_NEAR(middle[1000] & 0x1F, halfway & 0x1F, 2);
  // The last presented frame shows the plain new colour.
  EXPECT_EQ(host::LastPresentedFrame()[5], newColour);

  EXPECT_NE(device->backgrounds[0].pixels, nullptr) << "the new picture is background 0";
  EXPECT_EQ(device->backgrounds[1].pixels, nullptr);
  EXPECT_EQ(device->backgrounds[2].pixels, nullptr);
  // After the fade the blend state is back to plain stores, with alpha 0 and blendFactor 1.
  EXPECT_EQ(gScreen.alpha, 0);
  EXPECT_EQ(device->blendFactor, 1.0f);
  EXPECT_EQ(At(17, 3), newColour) << "the next frame starts from it";
}

TEST_F(Fade, MissingPicturesChangeNothingAndUnreadableOnesFadeToBlack) {
  const uint16_t oldColour = Rgb565FromColour(0x4080C0);
  FillBack(oldColour);
  const uint64_t framesBefore = host::PresentedFrames();
  BasicString missing((dir / "missing.bmp").c_str());
  FadeToBackground(missing);
  // A missing file presents no frames and leaves the back buffer as it was.
  EXPECT_EQ(host::PresentedFrames(), framesBefore);
  EXPECT_EQ(At(0, 0), oldColour);

  ASSERT_TRUE(WriteTextFile(dir / "broken.bmp", "BM but nothing else"));
  BasicString broken((dir / "broken.bmp").c_str());
  // A file that opens but does not decode still fades, for about as many frames, towards black.
  FadeToBackground(broken);
  EXPECT_GE(host::PresentedFrames() - framesBefore, 88u);
  const std::vector<uint16_t> first = Frame(framesBefore + 1);
  ASSERT_FALSE(first.empty());
  // Black is the new colour, so the first frame is 0.9 of the old colour added onto nothing.
  EXPECT_EQ(first[0], FadeMix(oldColour, 0, 0.9f));
  EXPECT_EQ(host::LastPresentedFrame()[0], 0);
  // The fade ends on black and leaves no background loaded.
  EXPECT_EQ(device->backgrounds[0].pixels, nullptr);
}

}  // namespace
