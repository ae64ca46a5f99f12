// Menus and message boxes: the full-screen list box, the main menu and its texts.
#include "game/menus.h"

#include "game/editor.h"
#include "game/game_state.h"
#include "game/player.h"
#include "runtime/core/convert.h"
#include "runtime/spine/input_commands.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/sprite_loading.h"
#include "runtime/gfx2d/text_commands.h"

namespace {

constexpr double kBarColour = 0xC86464;  // red 100, green 100, blue 200
constexpr double kBarAlpha = 0.3;
// Rows are centred for the big font's 20 x 22 pixel characters.
constexpr double kCharWidth = 20, kCharHeight = 22;
// Key codes, tested through KeyState each time keys are read.
constexpr double kKeyQuit = 1;
// If any one of these keys is down, the box closes on the highlighted row.
constexpr double kConfirmKeys[] = {28, 57, 15, 44, 45, 29, 58};
constexpr double kCancelKeys[] = {203, 30, 32, 31, 17};

// Row numbers match the order of texts given to Fill for gMainMenu; row 0 is the title.
enum MainMenuRow { kRowContinue = 1, kRowNewGame = 2, kRowSettings = 3, kRowHiScore = 4, kRowEditor = 5, kRowExit = 6 };

// Sizes the array to the text count, then assigns in order, so items(0) gets the first text.
void Fill(StringArray& items, std::initializer_list<const char*> texts) {
  items.Dim(static_cast<double>(texts.size()));
  int i = 0;
  for (const char* text : texts) items(i++).AssignCString(text);
}

// Reads every key in the list, because the KeyState call comes before `|| down`. The result is
// true if any key is down.
template <size_t N>
bool AnyKey(const double (&codes)[N]) {
  bool down = false;
  for (double code : codes) down = KeyState(code) != 0 || down;
  return down;
}

// Continue stays a row but turns blank when there is no level to continue, so the row numbers
// never shift.
void SetMainMenuRows() {
  gMainMenu(kRowContinue).AssignCString(gLevel < 0 ? "" : "Continue");
  gMainMenu(kRowEditor).AssignCString(gEditorOn != 0 ? "Editor [ON]" : "Editor [OFF]");
}

}  // namespace

void SetupMenuTexts() {
  Fill(gMainMenu, {"Meadow Trail", "Continue", "New Game", "Settings", "Hi-Score", "Editor", "Exit"});
  Fill(gNewGameBox, {"New Game?", "Yes", "No"});
  Fill(gNotImplementedBox, {"Not implemented", "Ok"});
  Fill(gNeedTouchBox, {"Need touchscreen!", "Ooops!"});
  Fill(gEndOfGameText, {"Congratulation", "You have just", "finidhed the", "demo version of", "meadow trail!",
                        "Complete game", "coming soon!"});
}

// Each of the n rows is gScreenH / n tall. For example, 7 items on a 480-pixel screen give rows
// about 68.6 pixels tall; a tap at y = 200 gives r = 2 (New Game), and a tap on the title gives 0,
// which the clamp turns into 1.
double MenuBox(StringArray& items, double selection) {
  const double n = items.DimSize(0);
  const double h = gScreenH / n;
  double r = selection;
  bool done = false;
  // Counts loop passes, one per input wait. Keys are ignored until it reaches 0, so a key still
  // held from the previous box does not act at once.
  double keyDelay = kMenuOpenDelay;
  while (!done && gQuit == 0) {
    SetAlphaMode(kBarAlpha);
    DrawRect(0, h * r, gScreenW, h - 1, kBarColour);
    SetAlphaMode(0);
    for (int i = 0; i < n; ++i) {
      BasicString& text = items(i);
      DrawTextAt(text, (gScreenW - text.LengthAsNumber() * kCharWidth) * 0.5, h * i + (h - kCharHeight) * 0.5);
    }
    ShowFrame();
    WaitForAnyInput();
    if (keyDelay != 0) {
      keyDelay = keyDelay - 1;
    } else {
      const bool up = KeyState(kKeyUp) != 0, right = KeyState(kKeyRight) != 0, down = KeyState(kKeyDown) != 0;
      if (up) r = r - 1;
      // Right confirms the row, just as the confirm keys do.
      if (right) done = true;
      if (down) r = r + 1;
      if (up || right || down) keyDelay = kMenuStickDelay;
      if (AnyKey(kConfirmKeys)) done = true;
      if (KeyState(kKeyQuit) != 0) gQuit = 1;
      // Cancel is tested after confirm: a button that reads as both cancels.
      if (AnyKey(kCancelKeys)) {
        // Cancel returns the row the caller passed in, not the highlighted one.
        r = selection;
        done = true;
      }
    }
    UpdatePointerTaps();
    // Taps are checked even while keyDelay is running.
    if (gTap != 0 || gDoubleTap != 0) {
      r = ToInt32Sat(gPointerY / h);
      done = true;
    }
    // Keeps the highlight on rows 1 to n - 1, so the title can never be returned.
    if (r < 1) r = 1;
    if (r > n - 1) r = n - 1;
  }
  return r;
}

void RunMenu() {
  SetMainMenuRows();
  // With no level in progress, the highlight starts on New Game.
  const double first = gLevel < 0 ? kRowNewGame : kRowContinue;
  SetCurrentFont(1);
  BasicString picture("graphics/menubkgr2.png");
  LoadBackground(picture);
  bool done = false;
  while (!done && gQuit == 0) {
    const double choice = MenuBox(gMainMenu, first);
    if (gQuit != 0) break;
    if (choice == kRowContinue) {
      // If Continue's row is blank, choosing it reopens the box.
      if (gLevel >= 0) done = true;
    } else if (choice == kRowNewGame) {
      // Sets the title again each time, before the box is shown.
      gNewGameBox(0).AssignCString("New Game?");
      // Row 1 is "Yes". The highlight starts on row 2, "No".
      if (MenuBox(gNewGameBox, 2) == 1) {
        gLevel = 0;
        gNewGame = 1;
        done = true;
      }
    } else if (choice == kRowSettings || choice == kRowHiScore) {
      MenuBox(gNotImplementedBox, 1);
    } else if (choice == kRowEditor) {
      if (gNoTouch != 0) {
        MenuBox(gNeedTouchBox, 1);
      } else {
        // Switches between 0 and 1, then relabels the row.
        gEditorOn = 1 - gEditorOn;
        SetMainMenuRows();
      }
    } else if (choice == kRowExit) {
      gQuit = 1;
      done = true;
    }
  }
  SetCurrentFont(0);
  // No game file has this name: the menu picture is freed and the screen cleared.
  BasicString none("xx");
  LoadBackground(none);
}
