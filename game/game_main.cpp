// The game's globals and its main program: splash, data load, the level loop and the frame loop.
#include "game/editor.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/level_files.h"
#include "game/map_layers.h"
#include "game/menus.h"
#include "game/player.h"
#include "game/text_box.h"
#include "runtime/core/convert.h"
#include "runtime/spine/input_commands.h"
#include "runtime/spine/platform_commands.h"
#include "runtime/spine/program_end.h"
#include "runtime/spine/runtime.h"
#include "runtime/spine/sound_commands.h"
#include "runtime/core/text_functions.h"
#include "runtime/core/text_operators.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/sprite_loading.h"
#include "runtime/gfx2d/text_commands.h"

double gLevel = -1;
double gQuit = 0;
double gNewGame = 0;
double gLevelDone = 0;
double gFadeCount = 0;
BasicString gPlatformName;
BasicString gDeviceName;
double gNoTouch = 0;
double gScreenW = 0, gScreenH = 0;
double gControlMode = 0;
BasicString gLevelStem;

double gHeroX = 0, gHeroY = 0, gHeroVX = 0, gHeroVY = 0;
double gScrollX = 0, gScrollY = 0, gCameraVX = 0, gCameraVY = 0;
double gMaxScrollX = 0, gMaxScrollY = 0;
double gZoneLeft = 0, gZoneRight = 0, gZoneTop = 0, gZoneBottom = 0;
double gCoins = 0;
double gHeartTaken = 0;
double gCellEvent = 0;
BasicString gMessage;
double gMessageTimer = 0;
double gAnimCounter = 0;
double gTileW = 0, gTileH = 0;
double gJumpLatch = 0;

double gPointerX = 0, gPointerY = 0;
double gPointerHeld = 0, gPointer2Held = 0;
double gTap = 0, gDoubleTap = 0;
double gDoubleTapWindow = 0;
double gHoldTimer = 0;

StringArray gAnimStrings;
NumberArray gAnimTotals;
StringArray gMainMenu, gNewGameBox, gNotImplementedBox, gNeedTouchBox, gEndOfGameText;
RecordArray<Particle> gParticles;

namespace {

// Frames after a menu closes in which the menu keys are not read, so the key that
// closed it does not open it again.
constexpr double kMenuKeyDelay = 5;
// The rate SetUpGame sets, replacing the 60 given at start-up.
constexpr double kFramesPerSecond = 40;
constexpr double kKeyQuit = 1, kKeyStart = 28, kKeySelect = 15;
// The keys that open the menu in PlayFrame; kKeyQuit also ends GameMain's level loop.
constexpr double kMenuKeys[] = {kKeyQuit, kKeyStart, kKeySelect};
constexpr int kMenuKeyCount = sizeof kMenuKeys / sizeof kMenuKeys[0];
constexpr double kSoundJump = 0, kSoundCoin = 1;
constexpr double kHeroStartX = 50, kHeroStartY = 600;
// Animation numbers for the hero: moving right (vx above 0) uses 16, standing or moving left uses
// 1.
constexpr double kHeroAnimLeft = 1, kHeroAnimRight = 16;

void ShowText(const char* text, double x, double y) {
  BasicString t(text);
  DrawTextAt(t, x, y);
}

void LoadBackgroundNamed(const char* name) {
  BasicString n(name);
  LoadBackground(n);
}

void LoadSoundNamed(const char* name, double slot) {
  BasicString n(name);
  LoadSound(n, slot, 2);
}

// Called at set-up and before each level, so taps and held states from before do not carry over.
void ResetPointer() {
  gPointerY = 100;
  gPointerX = 100;
  gDoubleTapWindow = 0;
  gPointerHeld = 0;
  gPointer2Held = 0;
  gDoubleTap = 0;
}

// Landscape screens get a zone from 1/6 to 5/6 of the width and 1/4 to 3/4 of the height; for 320
// x 240 that is about 53 to 267 and 60 to 180. Portrait screens get 1/3 to 2/3 and 1/6 to 5/6.
void SetCameraZone() {
  if (gScreenW > gScreenH) {
    gZoneLeft = ToInt32Sat(gScreenW / 6);
    gZoneRight = ToInt32Sat(gScreenW / 6 * 5);
    gZoneTop = ToInt32Sat(gScreenH * 0.25);
    gZoneBottom = ToInt32Sat(gScreenH * 0.25 * 3);
  } else {
    gZoneLeft = ToInt32Sat(gScreenW / 6 + gScreenW / 6);
    gZoneRight = ToInt32Sat(gScreenW / 6 * 4);
    gZoneTop = ToInt32Sat(gScreenH / 6);
    gZoneBottom = ToInt32Sat(gScreenH / 6 * 5);
  }
}

// The scroll limits are the level layer's pixel size less the screen: 100 tiles of 16 on a
// 320-wide screen give 1280.
void StartLevel() {
  gHeroVY = 0;
  gFadeCount = 0;
  gScrollX = 0;
  gScrollY = 0;
  gCameraVX = 1;
  gCameraVY = 1;
  gHeroX = kHeroStartX;
  gHeroVX = 0;
  gHeroY = kHeroStartY;
  gMaxScrollX = GetMapWidth(gLevelMapId) * GetTileWidth(gLevelMapId) - gScreenW;
  gMaxScrollY = GetMapHeight(gLevelMapId) * GetTileHeight(gLevelMapId) - gScreenH;
}

// Menu keys still held since the menu last closed. Such a key opens the menu again only once it has
// been released: the frame delay alone lets a key held a little longer bounce the menu open.
bool gMenuKeyHeldSinceClose[kMenuKeyCount] = {};

// Records which menu keys are still down when the menu returns, so MenuKeyDown ignores each until
// it is released.
void OpenMenu(double& menuDelay) {
  RunMenu();
  menuDelay = kMenuKeyDelay;
  for (int i = 0; i < kMenuKeyCount; ++i) gMenuKeyHeldSinceClose[i] = KeyState(kMenuKeys[i]) != 0;
}

void ForgetReleasedMenuKeys() {
  for (int i = 0; i < kMenuKeyCount; ++i)
    if (gMenuKeyHeldSinceClose[i] && KeyState(kMenuKeys[i]) == 0) gMenuKeyHeldSinceClose[i] = false;
}

bool MenuKeyDown(int i) { return !gMenuKeyHeldSinceClose[i] && KeyState(kMenuKeys[i]) != 0; }

// The editor draws first, then taps in the top 16 rows go to the toolbar and in the bottom 16 to
// the picker. While editing, a first-button hold with gHoldTimer 0 or a tap paints, and a
// second-button hold or double tap picks; EditMapCells itself drops points on a shown strip.
void RunEditorTools() {
  RunEditorFrame();
  if (gEditorOn == 0) return;
  if (gTap != 0 || gDoubleTap != 0) {
    if (gPointerY < 16) HandleEditorToolbar(gPointerX, gPointerY);
    if (gPointerY > gScreenH - 16) HandlePickerTap(gPointerX, gPointerY);
  }
  if (gEditing != 0) {
    if ((gPointerHeld != 0 && gHoldTimer == 0) || gTap != 0) EditMapCells(gPointerX, gPointerY, 0);
    if (gPointer2Held != 0 || gDoubleTap != 0) EditMapCells(gPointerX, gPointerY, 1);
  }
}

}  // namespace

// Update, draw, then input: the background at half scroll, the level layer, particles and hero,
// then goal checks, the message box, pointer state, editor tools, the frame flip and the menu
// keys.
void PlayFrame(double& menuDelay) {
  UpdatePlayer();
  UpdateActors();
  // The fade pauses while editing; alpha runs from -1 at count 100 towards 0.
  if (!(gEditorOn != 0 && gEditing != 0) && gFadeCount != 0) {
    SetAlphaMode(gFadeCount / -100);
    gFadeCount = gFadeCount - 1;
  }
  DrawMapLayer(gBackgroundMapId, gScrollX * 0.5, gScrollY * 0.5);
  DrawMapLayer(gLevelMapId, gScrollX, gScrollY);
  DrawParticles();
  const double anim = gHeroVX > 0 ? kHeroAnimRight : kHeroAnimLeft;
  DrawMapTile(gLevelMapId, gHeroX - gScrollX, gHeroY - gScrollY, GetAnimationFrame(anim, gAnimCounter));
  SetAlphaMode(0);
  CheckGoalEvents();
  UpdateParticles();
  PrintNumber(gParticles.DimSize(0), 150, 150);
  if (gMessageTimer != 0) {
    // Over the last 10 frames alpha goes from -0.9 to -0.1.
    if (gMessageTimer < 10) SetAlphaMode(gMessageTimer / -10);
    gMessageTimer = gMessageTimer - 1;
    DrawTextBox(gMessage, 50, 80, gScreenW - 100);
  }
  UpdatePointerTaps();
  // Switched on in the menu during a level, the editor waits for the next level start to set up.
  if (gEditorOn != 0 && EditorReady()) RunEditorTools();
  gAnimCounter = gAnimCounter + 2;
  ShowFrame();
  ForgetReleasedMenuKeys();
  // While menuDelay counts down the menu keys are not read at all; after that a key opens the menu
  // only if it was released since the menu last closed.
  if (menuDelay != 0) {
    menuDelay = menuDelay - 1;
  } else if (MenuKeyDown(0) || MenuKeyDown(1) || MenuKeyDown(2)) {
    OpenMenu(menuDelay);
  }
}

void SetUpGame() {
  gPlatformName = PlatformInfo(BasicString(""));
  gDeviceName = PlatformInfo(BasicString("DEVICE"));
  // One platform and device pair is marked as having no touch input.
  if (gPlatformName.EqualsCString("GP2X") != 0 && gDeviceName.EqualsCString("F100") != 0) gNoTouch = 1;
  DrawTextAt(gPlatformName, 100, 100);
  ShowText("Tap the screen to continue", 10, 200);
  ShowFrame();

  GetScreenSize(gScreenW, gScreenH);
  SetFrameRate(kFramesPerSecond);
  gControlMode = 1;
  SetCameraZone();
  ResetPointer();
  LoadGameData();
  SetupMenuTexts();
  // Must follow LoadGameData, which builds the strings it sums.
  ComputeAnimTotals();
}

void BeginLevel() {
  // The file stem is level0, then gLevel, then b; a failed load sets gQuit, which stops the frame
  // loop before its first frame.
  gLevelStem = Concat(Concat("level0", gLevel), "b");
  if (LoadLevel(gLevelStem) == 0) gQuit = 1;
  if (gQuit == 0) PrintToStdout(Concat(Concat(Concat(gLevelStem, ", coins "), gCoins), "\n"));
  StartLevel();
  LoadSoundNamed("pim_treasure3.wav", kSoundCoin);
  LoadSoundNamed("pim_jump.wav", kSoundJump);
  // The editor becomes ready only here, at a level start with the editor switched on.
  if (gEditorOn == 1) InitEditor();
}

void GameMain() {
  double menuDelay = 0;
  SetQuitOnButtonPair(0);
  BasicString smallFont("smalfont.png");
  LoadFont(smallFont, 0);
  BasicString bigFont("bigfont.png");
  LoadFont(bigFont, 1);
  SetCurrentFont(0);

  ShowText("splash screen here", 0, 100);
  LoadBackgroundNamed("graphics/Zentrik.png");
  ShowFrame();
  WaitForKeyPress();
  // No game file has this name: the failed load frees the background and clears the screen.
  LoadBackgroundNamed("xx");

  SetUpGame();
  // One pass per level: the menu opens when no game is in progress, and a finished game (level
  // above 4) shows the end text and returns to that state.
  while (KeyState(kKeyQuit) == 0 && gQuit == 0) {
    ResetPointer();
    if (gLevel > 4) {
      MenuBox(gEndOfGameText, 1);
      gLevel = -1;
    }
    if (gLevel == -1) OpenMenu(menuDelay);
    if (gNewGame != 0) {
      gNewGame = 0;
      gCoins = 0;
    }
    // After "Exit" there is no level to load.
    if (gQuit != 0) break;
    BeginLevel();
    while (gFadeCount != 1 && gNewGame == 0 && gQuit == 0) PlayFrame(menuDelay);
    // Without gLevelDone, gLevel is unchanged and the same level begins again.
    if (gLevelDone != 0) {
      PrintToStdout(Concat(Concat("goal: ", gMessage), "\n"));
      gLevel = gLevel + 1;
      gLevelDone = 0;
    }
  }
  EndNormally();
}
