// Picture recipes: full-screen pictures composed from tile sheets, fonts, gradients and panels.
#pragma once

#include <string>

#include "tools/assets/image.h"

namespace assets {

// A ".scene" file, drawn in order. Lines:
//   size W H
//   gradient X Y W H TOP BOTTOM        vertical colour gradient (RRGGBB)
//   sheet NAME FILE                    an ".art" tile sheet, FILE relative to the assets folder
//   font NAME FILE                     a ".font" recipe
//   tile SHEET FRAME X Y SCALE         one frame, enlarged SCALE times
//   tilerow SHEET X Y SCALE F F ...    frames side by side ('-' leaves a gap)
//   text FONT X Y SCALE TEXT           TEXT runs to the end of the line
//   ctext FONT Y SCALE TEXT            centred across the picture
//   panel X Y W H RRGGBB ALPHA         a translucent box with cut corners (ALPHA 0..255)
bool RenderScene(const std::string& assets_dir, const std::string& path, Image* out, std::string* error);

}  // namespace assets
