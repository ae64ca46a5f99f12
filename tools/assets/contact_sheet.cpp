// contact_sheet OUTDIR [GAME_DIR]: review pictures of the game's data files - tile sheets with frame
// numbers, every level as a full map (plain and with its blocking bits, events and the hero's reach),
// the level start as the screen shows it, and the fonts' glyph grids.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assets/font.h"
#include "tools/assets/image.h"
#include "tools/assets/level.h"
#include "tools/assets/level_check.h"
#include "tools/assets/tool_exit.h"

using namespace assets;

namespace {

// First frame of each animation (kinds 1 to 16) as the game's animation table starts them.
const int kFirstFrame[17] = {0, 86, 88, 90, 93, 96, 98, 101, 103, 105, 152, 154, 156, 158, 161, 163, 150};

// g_small is loaded in Run before any picture is drawn, because every label and caption uses it.
std::string g_game, g_out;
Image g_small;

// The PNG type that ReadPng reports is ignored; errors go to stderr.
bool Load(const std::string& name, Image* img) {
  std::string error;
  int type = 0;
  if (!ReadPng(g_game + "/" + name, img, &type, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

// Makes the tile sheets' colour key transparent.
void Unkey(Image* img) {
  // Only an exact 255, 0, 255 match becomes transparent; near colours stay opaque.
  for (Rgba& p : img->pixels)
    if (p.r == 255 && p.g == 0 && p.b == 255) p = kClear;
}

// Callers check the word count themselves, since each file has its own expected size.
bool ReadWords(const std::string& name, std::vector<uint16_t>* words) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(g_game + "/" + name, &bytes)) {
    std::fprintf(stderr, "cannot read %s\n", name.c_str());
    return false;
  }
  *words = BytesToWords(bytes);
  return true;
}

// A failed write is reported but does not stop the run; each picture written is listed on stdout.
void Save(const std::string& name, const Image& img) {
  std::string error;
  if (!WritePng(g_out + "/" + name, img, PngType::kRgb, Opaque(0), &error))
    std::fprintf(stderr, "%s\n", error.c_str());
  else
    std::printf("%s/%s\n", g_out.c_str(), name.c_str());
}

// A checkerboard of 4-pixel squares sits behind each frame so that transparent pixels can be told
// from dark ones.
void Checker(Image* img, int x, int y, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) img->Blend(x + i, y + j, ((i / 4 + j / 4) % 2) ? Opaque(0xC8C8D0) : Opaque(0xE8E8F0));
}

// Each cell is the scaled frame plus an 8-pixel gap across and a 12-pixel gap down, which leaves
// room for the number under it. A 256-wide tile sheet with 16-pixel frames at scale 2 gives 16
// columns of 40 pixels, 648 in all.
void SheetPicture(const Image& sheet, int fw, int fh, int scale, const std::string& name) {
  const int cols = sheet.width / fw, rows = sheet.height / fh;
  const int cw = fw * scale + 8, ch = fh * scale + 12;
  Image out(cols * cw + 8, rows * ch + 8, Opaque(0x303040));
  for (int n = 0; n < cols * rows; ++n) {
    const int x = 8 + (n % cols) * cw, y = 8 + (n / cols) * ch;
    Checker(&out, x, y, fw * scale, fh * scale);
    out.Draw(sheet, (n % cols) * fw, (n / cols) * fh, fw, fh, x, y, scale);
    DrawText(&out, g_small, x, y + fh * scale + 1, std::to_string(n));
  }
  Save(name, out);
}

// The tile sheet is read as 16 columns of 16x16 tiles; frame numbers outside 0..255, such as the
// -1 meaning "no overlay", draw nothing.
void DrawCellFrame(Image* out, const Image& tiles, int frame, int x, int y) {
  if (frame < 0 || frame > 255) return;
  out->Draw(tiles, (frame % 16) * 16, (frame / 16) * 16, 16, 16, x, y);
}

// The level layer's cell at its place, the way the game draws it (animations at their first frame).
void DrawLevelCell(Image* out, const Image& tiles, uint16_t v, int x, int y) {
  // Zero is an empty cell. Above 255, the high byte picks an entry of kFirstFrame to draw over the
  // low-byte tile: v = 0x0205 gives c = 0x204, kind 2, overlay 88 and base tile 4. Kinds above 16
  // draw no overlay.
  if (v == 0) return;
  int c = v - 1, frame = -1;
  if (c + 1 > 255) {
    int kind = ((c + 1) & 0xFF00) / 256;
    frame = kind <= 16 ? kFirstFrame[kind] : -1;
    c &= 255;
  }
  DrawCellFrame(out, tiles, c, x, y);
  DrawCellFrame(out, tiles, frame, x, y);
}

// bg must hold 400 one-based indices (a 20x20 grid of 32-pixel tiles) and map 2601 cells (51x51 of
// 16 pixels, 816 pixels square). Callers check both sizes first.
Image LevelPicture(const Image& tiles, const Image& backgr, const std::vector<uint16_t>& bg,
                   const std::vector<uint16_t>& map) {
  Image bgpic(640, 640, Opaque(0));
  for (int i = 0; i < 400; ++i) {
    int f = bg[static_cast<size_t>(i)] - 1;
    if (f >= 0 && f < 256)
      bgpic.Draw(backgr, (f % (backgr.width / 32)) * 32, (f / (backgr.width / 32)) * 32, 32, 32, (i % 20) * 32, (i / 20) * 32);
  }
  Image out(816, 816, Opaque(0));
  for (int y = 0; y < 816; ++y)
    for (int x = 0; x < 816; ++x) {
      // The background as it shows when the camera is centred here (it scrolls at half speed).
      const int sx = std::clamp(x - 160, 0, 496), sy = std::clamp(y - 120, 0, 576);
      out.At(x, y) = bgpic.At((x - sx / 2) % 640, (y - sy / 2) % 640);
    }
  for (int i = 0; i < 51 * 51; ++i) DrawLevelCell(&out, tiles, map[static_cast<size_t>(i)], (i % 51) * 16, (i / 51) * 16);
  return out;
}

void Line(Image* img, int x, int y, int w, int h, Rgba c) { img->FillRect(x, y, w, h, c); }

void Level(const std::string& stem, const Image& tiles, const Image& backgr, const std::vector<uint16_t>& bg,
           bool first) {
  std::vector<uint16_t> map, bnd;
  // A level is skipped unless both files read and each holds exactly 51 * 51 words.
  if (!ReadWords(stem + ".map", &map) || !ReadWords(stem + ".bnd", &bnd) || map.size() != 2601 || bnd.size() != 2601) return;
  Image pic = LevelPicture(tiles, backgr, bg, map);
  Save(stem + ".png", pic);

  // The start as the screen shows it once the camera has the hero in its dead zone, twice enlarged.
  const int scroll_y = 440;
  Image screen(320, 240, Opaque(0));
  screen.Draw(pic, 0, scroll_y, 320, 240, 0, 0);
  // Tile 86 is drawn at map position (50, 608), moved into screen space by the same scroll.
  DrawCellFrame(&screen, tiles, 86, 50, 608 - scroll_y);
  DrawText(&screen, g_small, 50, 80, "Collect coins");
  Image big(640, 480);
  big.Draw(screen, 0, 0, 2);
  Save(stem + "_start.png", big);

  // The overlays are drawn onto pic only after both plain pictures are saved, so those two stay
  // unmarked.
  LevelReport r = CheckLevel(map, bnd, first);
  for (int i = 0; i < 51 * 51; ++i) {
    const int x = (i % 51) * 16, y = (i / 51) * 16;
    // The high byte of each bound word is an event code and the low byte holds flag bits; events
    // 1, 16 and 255 and reach values 1 and 2 each get a tint, and bits 1, 2, 4 and 8 draw the top,
    // left, bottom and right edges.
    const int b = bnd[static_cast<size_t>(i)], low = b & 255, event = b >> 8;
    if (r.reach[static_cast<size_t>(i)] == 2) pic.FillRect(x, y, 16, 16, Rgba{255, 255, 255, 60});
    if (r.reach[static_cast<size_t>(i)] == 1) pic.FillRect(x, y, 16, 16, Rgba{255, 120, 0, 60});
    if (event == 1) pic.FillRect(x, y, 16, 16, Rgba{255, 230, 0, 120});
    if (event == 16) pic.FillRect(x, y, 16, 16, Rgba{255, 0, 0, 120});
    if (event == 255) pic.FillRect(x, y, 16, 16, Rgba{0, 220, 255, 140});
    if (low & 128) pic.FillRect(x + 6, y + 6, 4, 4, Opaque(0xFF00FF));
    if (low & 1) Line(&pic, x, y, 16, 2, Opaque(0x20FF20));
    if (low & 2) Line(&pic, x, y, 2, 16, Opaque(0xFF8000));
    if (low & 4) Line(&pic, x, y + 14, 16, 2, Opaque(0x4080FF));
    if (low & 8) Line(&pic, x + 14, y, 2, 16, Opaque(0xFF8000));
  }
  // Outlines the 16x16 square at (50, 600) in white.
  Line(&pic, 50, 600, 16, 1, Opaque(0xFFFFFF));
  Line(&pic, 50, 615, 16, 1, Opaque(0xFFFFFF));
  Line(&pic, 50, 600, 1, 16, Opaque(0xFFFFFF));
  Line(&pic, 65, 600, 1, 16, Opaque(0xFFFFFF));
  char line[160];
  std::snprintf(line, sizeof line, "coins %d (%d on the way) hearts %d goal %s", r.coin_points, r.route_coin_points,
                r.hearts, r.goal_reachable ? "reachable" : "NOT REACHABLE");
  DrawText(&pic, g_small, 4, 4, line);
  // Problems are listed one per 10-pixel line below the summary line.
  for (size_t k = 0; k < r.problems.size(); ++k) DrawText(&pic, g_small, 4, 14 + 10 * static_cast<int>(k), r.problems[k]);
  Save(stem + "_bounds.png", pic);
}

void Fonts() {
  Image big;
  if (!Load("bigfont.png", &big)) return;
  Image out(680, 500, Opaque(0x406080));
  // The backing panel is sized for a 16x8 grid of 8-pixel cells at three times their size.
  out.FillRect(8, 8, 16 * 8 * 3 + 8, 8 * 8 * 3 + 8, Opaque(0x70A0D0));
  out.Draw(g_small, 12, 12, 3);
  out.Draw(big, 8, 220);
  DrawText(&out, g_small, 410, 12, "Collect coins");
  DrawText(&out, g_small, 410, 24, "Thank for the hearth!");
  DrawText(&out, g_small, 410, 36, "More coins needed!");
  DrawText(&out, g_small, 410, 48, "Fallen, you died +10 +20");
  DrawText(&out, g_small, 410, 60, "!@#$%^&*()_ <- OK [ ] ;:'");
  DrawText(&out, g_small, 410, 72, "quick brown fox jumps 0123");
  DrawText(&out, big, 340, 380, "Meadow Trail", 1);
  DrawText(&out, big, 340, 410, "New Game?", 1);
  DrawText(&out, big, 340, 440, "Editor [ON]", 1);
  Save("fonts.png", out);
}

// Returns 2 for a wrong argument count and 1 when the output folder or a required input fails;
// level pictures that are skipped or fail to save still end with 0.
int Run(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTDIR [GAME_DIR]\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  g_game = argc == 3 ? argv[2] : MEADOW_DEFAULT_GAME_DIR;
  std::string error;
  // Passing a name inside OUTDIR makes MakeParentDirs create OUTDIR itself.
  if (!MakeParentDirs(g_out + "/x", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Image tiles, backgr;
  if (!Load("smalfont.png", &g_small) || !Load("graphics/elso.png", &tiles) || !Load("graphics/Backgr.png", &backgr))
    return 1;
  Unkey(&tiles);
  Unkey(&backgr);
  SheetPicture(tiles, 16, 16, 2, "elso.png");
  SheetPicture(backgr, 32, 32, 1, "backgr.png");
  Fonts();
  std::vector<uint16_t> bg;
  if (!ReadWords("Backgrbackgr1MapData.map", &bg) || bg.size() != 400) return 1;
  // Only level00b to level09b are tried. A missing .map is skipped without a message, and only
  // level 0 is checked as the first level.
  for (int n = 0; n < 10; ++n) {
    const std::string stem = "level0" + std::to_string(n) + "b";
    std::vector<uint8_t> probe;
    if (ReadFile(g_game + "/" + stem + ".map", &probe)) Level(stem, tiles, backgr, bg, n == 0);
  }
  return 0;
}

}  // namespace

// Run's status goes to EndTool instead of being returned from main.
int main(int argc, char** argv) { assets::EndTool(Run(argc, argv)); }
