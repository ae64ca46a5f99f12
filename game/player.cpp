// The play of one level: hero control and movement, collisions, actors, camera, goals, animation and taps.
#include "game/player.h"

#include <cmath>

#include "game/editor.h"
#include "game/game_state.h"
#include "game/map_layers.h"
#include "runtime/core/builtins_math.h"
#include "runtime/core/convert.h"
#include "runtime/spine/input_commands.h"
#include "runtime/spine/sound_commands.h"
#include "runtime/core/text_functions.h"
#include "game/particles.h"

// Set on each MoveActor call: 1 when that call blocked the vertical move. RaiseDust reads it after
// MoveHero.
double gMoveHitY = 0;

namespace {

constexpr double kSoundJump = 0, kSoundCoin = 1;
constexpr double kJumpSpeed = -6;
constexpr double kGravity = 0.5;
constexpr double kWalkLimit = 3;
constexpr double kSpeedLimit = 10;
constexpr double kCameraMargin = 30;
constexpr double kCoinsNeeded = 200;
constexpr double kDustLife = 20;

// Truncates toward zero. On 16-pixel tiles, positions from -15 to 15 therefore all fall in cell 0.
double Int(double v) { return std::trunc(v); }
// AND and OR of the program work on the operands truncated to unsigned 32-bit integers.
double And(double a, double b) { return static_cast<double>(ToUint32Sat(a) & ToUint32Sat(b)); }
double Or(double a, double b) { return static_cast<double>(ToUint32Sat(a) | ToUint32Sat(b)); }

void SetMessage(const char* text, double frames) {
  gMessage.AssignCString(text);
  gMessageTimer = frames;
}

// -1 at the left screen edge, +1 at the right.
double HeroPan() { return (gHeroX - gScrollX) / (gScreenW * 0.5) - 1; }

// Scales v down to magnitude 10 and keeps its sign. For example, -14 becomes -14 * 10 / 14 = -10.
void LimitSpeed(double& v) {
  if (std::fabs(v) > kSpeedLimit) v = v * kSpeedLimit / std::fabs(v);
}

// A blocking test on the OR of two cells: bit `bit` set and the pass-through bit clear.
bool Blocks(double b, unsigned bit) { return And(b, kBoundPass) == 0 && And(b, bit) != 0; }

// The zone is given relative to the scroll. Outside the zone, camera speed grows by 1 per frame.
// When the hero is more than 30 pixels inside both edges, the speed shrinks to 2/5 of its value.
// Example: zone 100 to 300 and scroll 0; hero at 320 adds 1, hero at 200 multiplies by 0.4.
void FollowAxis(double hero, double scroll, double zoneLow, double zoneHigh, double& cameraV) {
  const double low = scroll + zoneLow;
  const double high = scroll + zoneHigh;
  if (low > hero) cameraV = cameraV - 1;
  if (hero > high) cameraV = cameraV + 1;
  if (hero > low + kCameraMargin && hero < high - kCameraMargin) cameraV = cameraV / 5 * 2;
}

}  // namespace

void UpdatePlayer() { SteerHero(KeyState(kKeyUp), KeyState(kKeyDown), KeyState(kKeyLeft), KeyState(kKeyRight)); }

// A nonzero gControlMode means platform movement with gravity and jumping; 0 means free flight on
// both axes. gJumpLatch allows one jump test per press of up, until up is released.
void SteerHero(double up, double down, double left, double right) {
  if (gControlMode != 0) {
    if (up == 0) {
      gJumpLatch = 0;
    } else if (gJumpLatch == 0) {
      gJumpLatch = 1;
      gTileW = GetTileWidth(gLevelMapId);
      gTileH = GetTileHeight(gLevelMapId);
      // cx is the hero's centre column and cy the row just below the hero's one-tile body. Example
      // on 16-pixel tiles: a hero at (40, 32) gives cx = Int(48 / 16) = 3 and cy = Int(48 / 16) =
      // 3.
      const double cx = Int((gTileW * 0.5 + gHeroX) / gTileW);
      const double cy = Int((gTileH + gHeroY) / gTileH);
      double b = GetBoundCode(gLevelMapId, cx, cy);
      if (IntegerRemainder(gHeroX, gTileW) != 0) b = Or(b, GetBoundCode(gLevelMapId, cx, cy + 1));
      // Tests the floor bit with And alone, so unlike Blocks, the pass bit does not prevent a
      // jump.
      if (And(b, kBoundFloor) != 0) {
        gHeroVY = kJumpSpeed;
        PlaySound(kSoundJump, HeroPan(), 1);
      }
    }
    // Gravity applies on the jump frame too, so a jump leaves this call at -6 + 0.5 = -5.5.
    gHeroVY = gHeroVY + kGravity;
  } else {
    // Two separate tests: both keys held cancel out, only neither slows down.
    if (up != 0) gHeroVY = gHeroVY - 1;
    if (down != 0) gHeroVY = gHeroVY + 1;
    if (up == 0 && down == 0) gHeroVY = gHeroVY * 0.5;
  }
  // The limit is checked before the step, so a speed of 2.5 left by the halving can reach 3.5.
  if (left != 0 && gHeroVX > -kWalkLimit) gHeroVX = gHeroVX - 1;
  if (right != 0 && gHeroVX < kWalkLimit) gHeroVX = gHeroVX + 1;
  if (left == 0 && right == 0) gHeroVX = gHeroVX * 0.5;
}

// The fall speed is taken before collisions can zero it. The actor check is skipped while the
// editor is editing, and the camera follows last.
void UpdateActors() {
  const double fall = MoveHero();
  RaiseDust(fall);
  if (!(gEditorOn != 0 && gEditing != 0)) UpdateNpc(gLevelMapId, gHeroX, gHeroY);
  FollowHero();
}

// MoveActor may snap the position and zero a velocity. The velocity is added afterwards, so a
// blocked axis moves by 0. Returns the vertical speed from before the collision.
double MoveHero() {
  LimitSpeed(gHeroVX);
  LimitSpeed(gHeroVY);
  const double fall = gHeroVY;
  // The centre cell's event code, for CheckGoalEvents to act on.
  gCellEvent = MoveActor(gLevelMapId, gHeroX, gHeroY, gHeroVX, gHeroVY);
  gHeroX = gHeroX + gHeroVX;
  gHeroY = gHeroY + gHeroVY;
  return fall;
}

// Dust appears only on a frame whose vertical move was blocked. A landing (fall > 1) puts dust at
// the feet: fall 8 makes 9 particles with spread 2 and vertical base -1.6. A fall below 1,
// including a negative one from a ceiling bump, puts dust at the head. A fall of exactly 1 makes
// none.
void RaiseDust(double fall) {
  if (gMoveHitY == 0 || fall == 0) return;
  if (fall > 1) {
    SpawnParticles(gHeroX + gTileW * 0.5, gHeroY + gTileH, 0, fall / -5, kDustLife, 0, Int(fall), Int(fall * 0.25), 0);
  } else if (fall < 1) {
    SpawnParticles(gHeroX + gTileW * 0.5, gHeroY, 0, fall / -5, kDustLife, 0, Int(-fall), Int(fall * -0.25), 0);
  }
}

void FollowHero() {
  FollowAxis(gHeroX, gScrollX, gZoneLeft, gZoneRight, gCameraVX);
  FollowAxis(gHeroY, gScrollY, gZoneTop, gZoneBottom, gCameraVY);
  LimitSpeed(gCameraVX);
  LimitSpeed(gCameraVY);
  gScrollX = gScrollX + gCameraVX;
  gScrollY = gScrollY + gCameraVY;
  // Both upper tests compare the scroll before any lower clamp.
  const double movedX = gScrollX, movedY = gScrollY;
  if (gScrollX < 0) {
    gScrollX = 0;
    gCameraVX = 0;
  }
  if (gScrollY < 0) {
    gScrollY = 0;
    gCameraVY = 0;
  }
  if (movedX > gMaxScrollX) {
    gScrollX = gMaxScrollX;
    gCameraVX = 0;
  }
  if (movedY > gMaxScrollY) {
    gScrollY = gMaxScrollY;
    gCameraVY = 0;
  }
}

// The actor is one tile in size, with (x, y) its top-left corner. An axis is tested only when an
// edge crosses into a new cell, and the two cells the box spans on the other axis are ORed
// together. Example on 16-pixel tiles: x = 30 and vx = 3 move the right edge from 45 to 48, so
// column 2 becomes column 3 and column 3 is tested for kBoundRight. On a hit, ccx = Int((30 + 8 +
// 1) / 16) = 2, which snaps x to 32.
double MoveActor(double id, double& x, double& y, double& vx, double& vy) {
  gTileW = GetTileWidth(id);
  gTileH = GetTileHeight(id);
  gMoveHitY = 0;
  // A layer not in the table has no cells to collide with.
  if (gTileW == 0 || gTileH == 0) return 0;
  const double x0 = x, x1 = x + gTileW - 1, y0 = y, y1 = y + gTileH - 1;
  const double cx0 = Int(x0 / gTileW), cx1 = Int(x1 / gTileW);
  const double ncx0 = Int((x0 + vx) / gTileW), ncx1 = Int((x1 + vx) / gTileW);
  const double cy0 = Int(y0 / gTileH), cy1 = Int(y1 / gTileH);
  const double ncy0 = Int((y0 + vy) / gTileH), ncy1 = Int((y1 + vy) / gTileH);
  const double ccx = Int((x + Int(gTileW * 0.5) + Int(vx * 0.5)) / gTileW);
  const double ccy = Int((y + Int(gTileH * 0.5) + Int(vy * 0.5)) / gTileH);
  auto bound = [id](double c, double r) { return GetBoundCode(id, c, r); };

  bool hitX = false, hitY = false;
  if (ncx0 < cx0 && Blocks(Or(bound(ncx0, cy0), bound(ncx0, cy1)), kBoundLeft)) hitX = true;
  if (ncx1 > cx1 && Blocks(Or(bound(ncx1, cy0), bound(ncx1, cy1)), kBoundRight)) hitX = true;
  if (ncy0 < cy0 && Blocks(Or(bound(cx0, ncy0), bound(cx1, ncy0)), kBoundCeiling)) hitY = true;
  if (ncy1 > cy1 && Blocks(Or(bound(cx0, ncy1), bound(cx1, ncy1)), kBoundFloor)) hitY = true;
  // The diagonal test runs only when no straight test hit; it uses the new rows in place of the
  // current ones.
  if (!hitX && !hitY) {
    // Entering a cell diagonally.
    if (ncx0 < cx0 && Blocks(Or(bound(ncx0, ncy0), bound(ncx0, ncy1)), kBoundLeft)) hitX = true;
    if (ncx1 > cx1 && Blocks(Or(bound(ncx1, ncy0), bound(ncx1, ncy1)), kBoundRight)) hitX = true;
  }
  if (hitX) {
    x = ccx * gTileW;
    vx = 0;
  }
  if (hitY) {
    y = ccy * gTileH;
    vy = 0;
  }
  gMoveHitY = hitY ? 1 : 0;
  // The centre cell's high byte is the event. A low byte of exactly 128 (pass only) cancels the
  // event. Example: 16 * 256 + 1 returns 16, the deadly event.
  const double e = bound(ccx, ccy);
  if (And(e, 255) == kBoundPass) return 0;
  return Int(e / 256);
}

// Stored values above 255 carry the actor kind in bits 8 to 15, and c + 1 is the stored value. For
// example, a stored 0x0305 gives kind 3.
double UpdateNpc(double id, double x, double y) {
  gTileW = GetTileWidth(id);
  gTileH = GetTileHeight(id);
  if (gTileW == 0 || gTileH == 0) return 0;
  const double cx = Int((gTileW * 0.5 + x) / gTileW);
  const double cy = Int((gTileH * 0.5 + y) / gTileH);
  // Above the open top (or anywhere outside the grid) there is nothing to meet.
  const double c = PeekTileCode(id, cx, cy);
  double kind = 0;
  if (c + 1 > 255) {
    kind = Int(And(c + 1, 0xFF00) / 256);
    if (kind == kActorDog) {
      if (gLevel == 0) {
        SetMessage(gHeartTaken != 0 ? "Thank for the hearth!" : "Give me a hearth!", 100);
      } else {
        SetMessage("Bark!", 50);
      }
    } else if (kind == kActorSmallCoin || kind == kActorLargeCoin) {
      PlaySound(kSoundCoin, HeroPan(), 1);
      const bool small = kind == kActorSmallCoin;
      SetMessage(small ? "+10" : "+20", 15);
      gCoins = gCoins + (small ? 10 : 20);
      // Clearing the cell means each coin is counted once.
      SetTileCode(id, cx, cy, 0);
    } else if (kind == kActorHeart) {
      SetMessage("Hearth!", 30);
      gHeartTaken = 1;
      SetTileCode(id, cx, cy, 0);
    } else if (kind == kActorSucker) {
      SetMessage(gLevel == 0 ? "I'm sucking your blood!" : "DOOM!", 50);
    }
  }
  return kind;
}

// The string holds pairs of (frame + 1, duration), read at positions j - 1 and j. counter modulo
// the total walks through the durations. Example: character codes 6, 10, 7, 5 with a total of 15
// and counter 12 give t = 12, then 2 after the first pair, then frame 7 - 1 = 6. Returns 0 once
// the string runs out.
double GetAnimationFrame(double anim, double counter) {
  const int i = ToInt32Sat(anim);
  const double total = gAnimTotals(i);
  const BasicString& text = gAnimStrings(i);
  double t = IntegerRemainder(counter, total);
  for (int j = 2;; j += 2) {
    if (text.Length() < j) return 0;
    const double d = text.CharAt(j);
    if (t < d) return static_cast<double>(text.CharAt(j - 1)) - 1;
    t = t - d;
  }
}

// Rows and columns wrap modulo the map size, so the layer repeats across the screen. Example:
// scrollX = 40 on 16-pixel tiles starts at column 2.5 (used as 2) with px = -8.
void DrawMapLayer(double id, double scrollX, double scrollY) {
  const double tileW = GetTileWidth(id), tileH = GetTileHeight(id);
  // A layer not in the table has nothing to draw (and its tile height of 0 would never advance a row).
  if (tileW == 0 || tileH == 0) return;
  const double mapW = GetMapWidth(id), mapH = GetMapHeight(id);
  // Animations beyond the strings (a kind from a level file) leave their cell's base tile unanimated.
  const double animCount = gAnimStrings.DimSize(0);
  // Nothing in the loop changes which layer the id names.
  const LayerCells layer = FindLayerCells(id);
  // A layer in the table is more than one column wide, so a column is the truncated
  // position's remainder (IntegerRemainder without its cases for 0 and -1).
  const int32_t mapColumns = ToInt32Sat(mapW);
  double row = scrollY / tileH;
  double py = -IntegerRemainder(scrollY, tileH);
  while (py < gScreenH) {
    row = IntegerRemainder(row, mapH);
    const TileRow codes = TileRowOf(layer, row);
    double col = scrollX / tileW;
    double px = -IntegerRemainder(scrollX, tileW);
    while (px < gScreenW) {
      double frame = -1;
      double c = TileCodeIn(codes, ToInt32Sat(col) % mapColumns);
      // The low byte of c is the base tile, and the animation frame for the cell's kind is drawn
      // on top of it.
      if (c + 1 > 255) {
        const double kind = Int(And(c + 1, 0xFF00) / 256);
        if (kind < animCount) frame = GetAnimationFrame(kind, gAnimCounter);
        c = And(c, 255);
      }
      // A stored 0 (c = -1) draws neither the tile nor its overlay.
      if (c >= 0) {
        DrawTileOf(layer, px, py, c);
        if (frame >= 0) DrawTileOf(layer, px, py, frame);
      }
      col = col + 1;
      px = px + tileW;
    }
    row = row + 1;
    py = py + tileH;
  }
}

// On level 0 the goal needs both the coins and the heart; on other levels it needs only the coins.
// The gFadeCount test stops the goal from firing again during the fade.
void CheckGoalEvents() {
  const double c = gCellEvent;
  if (gLevel != 0) {
    if (c == kEventGoal) {
      if (gCoins < kCoinsNeeded) {
        SetMessage("More coins needed!", 100);
      } else if (gFadeCount == 0) {
        SetMessage("You are genius!", 100);
        gFadeCount = 100;
        gLevelDone = 1;
      }
    }
  } else if (c == kEventGoal) {
    if (gCoins < kCoinsNeeded) {
      SetMessage("Gyujts tobb ermet!", 100);
    } else if (gHeartTaken == 0) {
      SetMessage("Take a hearth to the doggy!", 100);
    } else if (gFadeCount == 0) {
      SetMessage("Genius!", 100);
      gFadeCount = 100;
      gLevelDone = 1;
    }
  }
  // Sets the message and timer directly, with the fade, and only when no fade is already running.
  if (c == kEventDeadly && gFadeCount == 0) {
    gMessage.AssignCString("Fallen, you died");
    gFadeCount = 100;
    gMessageTimer = 100;
  }
  if (c == kEventHint) SetMessage("Collect coins", 50);
}

// A press starts a hold, with gHoldTimer set to 5. Its release opens a 7-call window. A press
// inside the window counts as a double tap. If the window runs down to 1 with no press, a single
// tap is reported, on the 6th call after the release.
void UpdatePointerTaps() {
  if (gDoubleTapWindow > 0) gDoubleTapWindow = gDoubleTapWindow - 1;
  if (gHoldTimer > 0) gHoldTimer = gHoldTimer - 1;
  gDoubleTap = 0;
  gTap = 0;
  double b1 = 0, b2 = 0;
  GetPointerState(gPointerX, gPointerY, b1, b2);
  if (gPointerHeld != 0 && b1 == 0) {
    gPointerHeld = 0;
    gDoubleTapWindow = 7;
    gHoldTimer = 0;
  } else if (gPointerHeld == 0) {
    if (b1 == 0 && gDoubleTapWindow == 1) gTap = 1;
    if (b1 != 0) {
      if (gDoubleTapWindow > 0) {
        gDoubleTap = 1;
        gDoubleTapWindow = 0;
      } else {
        gPointerHeld = 1;
        gHoldTimer = 5;
      }
    }
  }
  // The second button is tracked only as a held flag.
  if (gPointer2Held != 0 && b2 == 0) {
    gPointer2Held = 0;
  } else if (gPointer2Held == 0 && b2 != 0) {
    gPointer2Held = 1;
  }
}
