// Makes every data file of the game's directory from the text sources named in the manifest.
#include "tools/assets/generate.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tools/assets/art.h"
#include "tools/assets/font.h"
#include "tools/assets/image.h"
#include "tools/assets/level.h"
#include "tools/assets/level_check.h"
#include "tools/assets/manifest.h"
#include "tools/assets/scene.h"
#include "tools/assets/sound.h"

namespace assets {

namespace {

// Formats into a fixed 512-byte buffer; vsnprintf truncates anything longer, so a log line past
// 511 characters comes back cut short.
std::string Format(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// The size test comes first so that the offset s.size() - tail.size() cannot wrap around; an empty
// tail always matches.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Options are compared as whole words, so "heart" matches only an option that is exactly "heart",
// wherever it sits in the list.
bool HasOption(const ManifestEntry& e, const std::string& option) {
  for (const std::string& o : e.options)
    if (o == option) return true;
  return false;
}

// A sheet that fails to parse never reaches CheckArt; the RGB PNG has no alpha, so transparent
// pixels are written in the sheet's own key colour.
bool MakeTileset(const std::string& src, const std::string& out, std::string* error) {
  ArtSheet sheet;
  if (!ParseArt(src, &sheet, error) || !CheckArt(sheet, error)) return false;
  return WritePng(out, sheet.Assemble(), PngType::kRgb, sheet.key, error);
}

// The glyph file named inside the recipe is resolved against assets_dir, not against the folder of
// the recipe itself.
bool MakeFont(const std::string& assets_dir, const ManifestEntry& e, const std::string& out, std::string* error) {
  FontStyle style;
  if (!ParseFontStyle(assets_dir + "/" + e.source, &style, error)) return false;
  GlyphSet glyphs;
  if (!ParseGlyphs(assets_dir + "/" + style.glyph_file, &glyphs, error)) return false;
  // Every printable code from 32 (space) to 126 must be defined; control codes and 127 may stay
  // empty. A file without '~' fails here with "no glyph for '~'".
  for (int c = 32; c < 127; ++c)
    if (!glyphs.defined[static_cast<size_t>(c)]) {
      *error = e.source + ": no glyph for '" + std::string(1, static_cast<char>(c)) + "'";
      return false;
    }
  Image font = RenderFont(glyphs, style);
  // Fonts are keyed on black: an opaque pixel that reads as black would vanish.
  for (const Rgba& p : font.pixels)
    if (p.a != 0 && ToRgb565(p) == 0) {
      *error = e.source + ": ink that the game would take for the black key";
      return false;
    }
  // A ".bmp" output has no alpha, so transparent cells become opaque black, the key the check
  // above protects; any other name gets an RGBA PNG, where the key is not used.
  if (EndsWith(e.output, ".bmp")) return WriteBmp24(out, font, Rgba{0, 0, 0, 255}, error);
  return WritePng(out, font, PngType::kRgba, kClear, error);
}

// The tiles use the plain coding, and the "heart" manifest option is passed on to CheckLevel; the
// summary line goes into the log whether or not the level breaks a rule.
bool MakeLevel(const std::string& src, const ManifestEntry& e, const std::string& game_dir, std::string* log,
               std::string* error) {
  Layout layout;
  if (!ParseLayout(src, &layout, error)) return false;
  if (layout.width != kLevelSize || layout.height != kLevelSize) {
    *error = src + ": a level is 51 x 51";
    return false;
  }
  std::vector<uint16_t> tiles;
  if (!TileWords(layout, WordCoding::kPlain, &tiles, error)) {
    *error = src + ": " + *error;
    return false;
  }
  const std::vector<uint16_t> bounds = BoundWords(layout);
  const LevelReport r = CheckLevel(tiles, bounds, HasOption(e, "heart"));
  *log += Format("%s \"%s\": coins %d (%d on the way to the goal), hearts %d, dogs %d, suckers %d, goal cells %d, "
              "hints %d, deadly cells %d, %zu resting places\n",
              e.output.c_str(), layout.name.c_str(), r.coin_points, r.route_coin_points, r.hearts, r.dogs, r.suckers,
              r.goal_cells, r.hint_cells, r.deadly_cells, r.states);
  // Written even when a rule is broken, so that the contact sheet can show what is wrong.
  if (!WriteFile(game_dir + "/" + e.output + ".map", WordBytes(tiles), error) ||
      !WriteFile(game_dir + "/" + e.output + ".bnd", WordBytes(bounds), error))
    return false;
  // Each problem goes on its own indented line under the source path; returning false marks the
  // run as failed even though both files were already written.
  if (!r.problems.empty()) {
    *error = src + ":";
    for (const std::string& p : r.problems) *error += "\n  " + p;
    return false;
  }
  return true;
}

// The manifest must give exactly three options: a coding name, then the layout's width and height.
// For example, "plain 51 51" fits a 51 x 51 layout, while a non-numeric size reads as 0 through
// atoi and is refused.
bool MakeMap(const std::string& src, const ManifestEntry& e, const std::string& game_dir, std::string* error) {
  Layout layout;
  if (!ParseLayout(src, &layout, error)) return false;
  if (e.options.size() != 3 || std::atoi(e.options[1].c_str()) != layout.width ||
      std::atoi(e.options[2].c_str()) != layout.height) {
    *error = src + ": the manifest wants CODING WIDTH HEIGHT matching the layout";
    return false;
  }
  WordCoding coding;
  if (e.options[0] == "plain") coding = WordCoding::kPlain;
  else if (e.options[0] == "actors-negative") coding = WordCoding::kActorsNegative;
  else if (e.options[0] == "no-actors") coding = WordCoding::kNoActors;
  else {
    *error = "unknown word coding " + e.options[0];
    return false;
  }
  std::vector<uint16_t> tiles;
  if (!TileWords(layout, coding, &tiles, error)) {
    *error = src + ": " + *error;
    return false;
  }
  // The output name is a prefix that gets "MapData.map" and "BoundMapData.bnd"; because of &&, the
  // bound file is written only once the tile file has been.
  return WriteFile(game_dir + "/" + e.output + "MapData.map", WordBytes(tiles), error) &&
         WriteFile(game_dir + "/" + e.output + "BoundMapData.bnd", WordBytes(BoundWords(layout)), error);
}

// Dispatches on the entry's kind string. src and out are joined with "/", but levels and maps
// build their own file names from game_dir and e.output; any other kind fails with "unknown kind".
bool Make(const std::string& assets_dir, const std::string& game_dir, const ManifestEntry& e, std::string* log,
          std::string* error) {
  const std::string src = assets_dir + "/" + e.source;
  const std::string out = game_dir + "/" + e.output;
  if (e.kind == "tileset") return MakeTileset(src, out, error);
  if (e.kind == "font") return MakeFont(assets_dir, e, out, error);
  if (e.kind == "picture") {
    Image picture;
    // Written as RGB with kClear as the key, so any transparent pixel of the scene ends up black.
    return RenderScene(assets_dir, src, &picture, error) && WritePng(out, picture, PngType::kRgb, kClear, error);
  }
  if (e.kind == "sound") {
    SoundRecipe recipe;
    if (!ParseSound(src, &recipe, error)) return false;
    return WriteFile(out, WavBytes(Synthesise(recipe), recipe.rate), error);
  }
  if (e.kind == "level") return MakeLevel(src, e, game_dir, log, error);
  if (e.kind == "map") return MakeMap(src, e, game_dir, error);
  *error = "unknown kind " + e.kind;
  return false;
}

}  // namespace

// A manifest that cannot be read stops everything; otherwise every entry is attempted even after a
// failure, and error is cleared each time so that an earlier message cannot show up under a later
// entry.
bool GenerateAll(const std::string& assets_dir, const std::string& game_dir, std::string* log) {
  std::vector<ManifestEntry> entries;
  std::string error;
  if (!ReadManifest(assets_dir, &entries, &error)) {
    *log += error + "\n";
    return false;
  }
  bool ok = true;
  for (const ManifestEntry& e : entries) {
    error.clear();
    if (!Make(assets_dir, game_dir, e, log, &error)) {
      *log += e.output + ": " + error + "\n";
      ok = false;
    }
  }
  return ok;
}

}  // namespace assets
