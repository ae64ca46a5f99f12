// Sprite surfaces: building, rotating, blitting and overlap tests of RGB565 pictures.
#include "runtime/gfx2d/sprite_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/gp2x/screen_device.h"
#include "platform/gp2x/upper_memory.h"
#include "runtime/core/convert.h"
#include "runtime/files/safe_save.h"
#include "runtime/gfx2d/image_files.h"

namespace {

// Byte count for UpperMalloc; sizes beyond 32 bits ask for more than the window has.
uint32_t ByteCount(uint64_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes); }

// Keeps the top 5, 6 and 5 bits of red, green and blue. For example, (255, 128, 0) packs to 0xF800
// | 0x0400 = 0xFC00.
uint16_t PackRgb(const uint8_t* rgba) {
  return static_cast<uint16_t>((rgba[0] >> 3) << 11 | (rgba[1] >> 2) << 5 | (rgba[2] >> 3));
}

// Sine of an angle in degrees as 16.16, by the parabola approximation in single floats.
int32_t ApproxSine(float angle) {
  // The reduction loops below stop gaining on values this large; fmod is exact.
  if (!(std::fabs(angle) < 1.0e7f)) angle = std::fmod(angle, 360.0f);
  while (angle > 360.0f) angle -= 360.0f;
  while (angle < 0.0f) angle += 360.0f;
  // Angles past 180 become negative so that the odd curve covers the lower half; 270 becomes -90.
  if (angle > 180.0f) angle = 180.0f - angle;
  // Degrees are turned into radians. The first parabola reaches about 1 at pi/2: 1.2732446 *
  // 1.5708 - 0.40528795 * 1.5708^2 is about 2 - 1.
  const float x = angle / 57.296f;
  float y = 1.2732446f * x - 0.40528795f * x * std::fabs(x);
  // A second step bends the parabola toward the sine curve. It leaves 0, 1 and -1 unchanged,
  // because y * |y| - y is 0 at each of them.
  y = y + 0.225f * (y * std::fabs(y) - y);
  // The result is scaled to 16.16, so 90 degrees gives 65536 and 270 gives -65536.
  return ToInt32Sat(y * 65536.0f);
}

}  // namespace

// Only non-null buffers go back to upper memory. colourKey survives, which lets CreateFromImage
// set it before calling Free.
void SpriteSurface::Free() {
  if (pixels != nullptr) UpperFree(pixels);
  if (rowFlags != nullptr) UpperFree(rowFlags);
  pixels = nullptr;
  rowFlags = nullptr;
  width = height = 0;
  keyed = 0;
}

// Sizes are stored before the allocation. On any failure Free zeroes them again, so a false return
// leaves an empty surface. rowFlags takes one byte per row.
bool SpriteSurface::AllocateBuffers(int32_t w, int32_t h) {
  width = w;
  height = h;
  pixels = static_cast<uint16_t*>(UpperMalloc(ByteCount(static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 2)));
  rowFlags = static_cast<uint8_t*>(UpperMalloc(static_cast<uint32_t>(h)));
  if (pixels == nullptr || rowFlags == nullptr) {
    std::puts("Out of memory");
    Free();
    return false;
  }
  return true;
}

void SpriteSurface::CreateFromImage(const RgbaImage& image, uint32_t keyColour, const SurfaceRect* rect) {
  colourKey = Rgb565FromColour(keyColour);
  Free();
  const int W = image.width, H = image.height;
  // The rectangle is inclusive at both ends and ordered left, right, top, bottom; the whole image
  // is {0, W - 1, 0, H - 1}.
  SurfaceRect r = rect != nullptr ? *rect : SurfaceRect{0, W - 1, 0, H - 1};
  // Only the right and bottom edges are cut to the image; a right edge of 25 on a 20-pixel-wide
  // image becomes 19.
  if (r.right >= W) r.right = W - 1;
  if (r.bottom >= H) r.bottom = H - 1;
  if (!AllocateBuffers(r.right - r.left + 1, r.bottom - r.top + 1)) return;

  const long imagePixels = static_cast<long>(W) * H;
  for (int y = r.top; y <= r.bottom; ++y) {
    uint16_t* out = pixels + static_cast<long>(y - r.top) * width;
    uint8_t flag = 0;
    for (int x = r.left; x <= r.right; ++x) {
      long index = x + static_cast<long>(W) * y;
      if (index >= imagePixels) index = 0;  // past the last pixel reads the first
      const uint8_t* rgba = image.data + index * 4;
      // Alpha 0 is the only transparent value. Any other alpha keeps the packed colour, whatever
      // its level.
      if (rgba[3] != 0) {
        *out++ = PackRgb(rgba);
      } else {
        *out++ = colourKey;
        // rowFlags records which rows hold a key pixel, and keyed records whether any row does.
        // Blit passes the row flags to its pixel loop only when keyed is set.
        flag = 1;
        keyed = 1;
      }
    }
    rowFlags[y - r.top] = flag;
  }
  // With no transparent pixel the key is dropped, so opaque pixels that match the requested key
  // are not treated as key pixels by the stretch and overlap tests.
  if (!keyed) colourKey = kNoKey;
}

// Frees first, so a picture that cannot be read leaves the surface empty.
void SpriteSurface::LoadImageFile(PictureSource source, uint32_t keyColour, const SurfaceRect* rect) {
  Free();
  RgbaImage image;
  const auto readerKey = static_cast<int32_t>(keyColour);  // 0xFFFFFFFF is the readers' "no key"
  if (ReadPicture(image, source, readerKey)) CreateFromImage(image, keyColour, rect);
}

// A surface without pixels gives an empty vector. Otherwise each pixel becomes three bytes in
// blue, green, red order, with rows in their stored order.
std::vector<uint8_t> SpriteSurface::BgrPixels() const {
  const size_t count = pixels != nullptr ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  std::vector<uint8_t> bgr(count * 3);
  uint8_t* out = bgr.data();
  for (size_t i = 0; i < count; ++i, out += 3) {
    const Rgb888 c = ExpandRgb565(pixels[i]);
    out[0] = c.b;
    out[1] = c.g;
    out[2] = c.r;
  }
  return bgr;
}

int SpriteSurface::SaveBmp(const char* name) const {
  if (pixels == nullptr) return 0;  // nothing to write: an old file stays
  const std::vector<uint8_t> bgr = BgrPixels();
  SafeSave save(name);
  if (save.file() == nullptr) {
    std::printf("can't open out file %s\n", name);
    return 0;
  }
  // The row pitch is width * 3 bytes, matching BgrPixels. Commit runs only after a successful
  // write, because && stops at a failed one.
  const bool written = WriteBmp24(save.file(), bgr.data(), width, height, static_cast<size_t>(width) * 3, 0) != 0;
  return written && save.Commit() ? 1 : 0;
}

void SpriteSurface::CreatePlaceholder() {
  constexpr int kSide = 14;
  RgbaImage image;
  image.Resize(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = image.PixelAt(x, y);
      // RGBA (0, 0, 255, 255): the whole 14 x 14 picture is opaque blue.
      p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
    }
  // On rows 4 to 9, white pixels at x = i, 14 - i and 15 - i form two crossing diagonals, the
  // second two pixels wide; row 4 sets x = 4, 10 and 11.
  for (int i = 4; i <= 9; ++i)
    for (int x : {i, 14 - i, 15 - i}) std::memset(image.PixelAt(x, i), 255, 4);
  // Every pixel is opaque, so the surface ends unkeyed whatever the key.
  CreateFromImage(image, 0xFFFFFFFF);
}

void SpriteSurface::CopyFrom(const SpriteSurface& other) {
  Free();
  // The key is copied even when the other surface is empty.
  colourKey = other.colourKey;
  if (other.pixels == nullptr) return;
  width = other.width;
  height = other.height;
  const size_t bytes = static_cast<size_t>(width) * height * 2;
  pixels = static_cast<uint16_t*>(UpperMalloc(ByteCount(bytes)));
  // rowFlags is allocated only when the other surface has flags. If either allocation fails,
  // everything is freed, so no half-copied surface remains.
  if (pixels != nullptr && other.rowFlags != nullptr) rowFlags = static_cast<uint8_t*>(UpperMalloc(height));
  if (pixels == nullptr || (other.rowFlags != nullptr && rowFlags == nullptr)) {
    std::puts("Out of memory");
    Free();
    return;
  }
  std::memcpy(pixels, other.pixels, bytes);
  if (rowFlags != nullptr) std::memcpy(rowFlags, other.rowFlags, static_cast<size_t>(height));
  // keyed is copied last. Free cleared it, so after a failed copy it stays 0.
  keyed = other.keyed;
}

void SpriteSurface::GrabScreen() {
  Free();
  if (!AllocateBuffers(gScreen.width, gScreen.height)) return;
  std::memset(rowFlags, 0, static_cast<size_t>(height));
  keyed = 0;
  // Copies the whole back buffer, ignoring the origin and the viewport. The surface has no key and
  // no flagged rows.
  std::memcpy(pixels, gScreen.backBuffer, static_cast<size_t>(width) * height * 2);
}

void SpriteSurface::GrabRect(int x0, int y0, int x1, int y1, uint32_t keyColour) {
  Free();
  // Sizes are absolute differences taken in 64 bits, so corners near the ends of int cannot
  // overflow.
  const int64_t w = std::abs(static_cast<int64_t>(x1) - x0);
  const int64_t h = std::abs(static_cast<int64_t>(y1) - y0);
  // An empty rectangle is an empty surface; upper memory is not asked for nothing.
  if (w == 0 || h == 0) return;
  // The viewport's clip size bounds the copy. x0 and y0 are relative to the screen origin, which
  // is added when reading below.
  const int64_t clipW = gScreen.clipWidth, clipH = gScreen.clipHeight;
  // Wholly outside the viewport: nothing to copy, and no sizes without buffers.
  if (x0 + w < 0 || x0 >= clipW || y0 + h < 0 || y0 >= clipH) return;

  // For example, x0 = -5, w = 20 and clipW = 320 give firstCol 5 and endCol 20. Columns 0 to 4 lie
  // outside, so the grab is partial.
  const int64_t firstCol = std::max<int64_t>(0, -static_cast<int64_t>(x0));
  const int64_t firstRow = std::max<int64_t>(0, -static_cast<int64_t>(y0));
  const int64_t endCol = std::min<int64_t>(w, clipW - x0);
  const int64_t endRow = std::min<int64_t>(h, clipH - y0);
  const bool partial = firstCol > 0 || firstRow > 0 || endCol < w || endRow < h;

  if (!AllocateBuffers(static_cast<int32_t>(w), static_cast<int32_t>(h))) return;
  colourKey = Rgb565FromColour(keyColour);
  // A partial grab is filled with the key and every row is flagged first, so the part that is not
  // copied counts as transparent.
  if (partial) {
    std::fill(pixels, pixels + w * h, colourKey);
    std::memset(rowFlags, 1, static_cast<size_t>(h));
    keyed = 1;
  } else {
    std::memset(rowFlags, 0, static_cast<size_t>(h));
    keyed = 0;
  }
  // Rows are read from the back buffer at the origin plus the viewport-relative position.
  for (int64_t row = firstRow; row < endRow; ++row) {
    const uint16_t* src =
        gScreen.backBuffer + (gScreen.originY + y0 + row) * gScreen.width + gScreen.originX + x0;
    uint16_t* dst = pixels + row * w;
    for (int64_t col = firstCol; col < endCol; ++col) {
      dst[col] = src[col];
      // Screen pixels that already equal the key become key pixels of the surface and flag their
      // row.
      if (src[col] == colourKey) {
        rowFlags[row] = 1;
        keyed = 1;
      }
    }
  }
  if (!keyed) colourKey = kNoKey;
}

void SpriteSurface::Transpose() {
  if (pixels == nullptr) return;
  auto* turned = static_cast<uint16_t*>(UpperMalloc(ByteCount(static_cast<uint64_t>(width) * height * 2)));
  if (turned == nullptr) {
    std::puts("Out of memory");
    Free();
    return;
  }
  // Pixel (x, y) moves to (y, x) in a buffer that is height pixels wide. In a 3 x 2 surface, pixel
  // (1, 0) at index 1 goes to index 2.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      turned[static_cast<long>(x) * height + y] = pixels[static_cast<long>(y) * width + x];
  // The old buffer is freed only after the copy. A failed allocation empties the surface instead.
  UpperFree(pixels);
  pixels = turned;
  std::swap(width, height);
}

void SpriteSurface::RotateInto(float angle, SpriteSurface& dest) const {
  // 142 / 100 stands in for the square root of 2, so the square holds the source's diagonal at any
  // angle; a 10 x 10 sprite gets a 14 x 14 square.
  const int64_t side = 142 * static_cast<int64_t>(std::max(width, height)) / 100;
  dest.Free();
  // An empty source leaves dest empty.
  if (side == 0) return;
  dest.pixels = static_cast<uint16_t*>(UpperMalloc(ByteCount(static_cast<uint64_t>(side) * side * 2)));
  dest.rowFlags = static_cast<uint8_t*>(UpperMalloc(ByteCount(static_cast<uint64_t>(side))));
  if (dest.pixels == nullptr || dest.rowFlags == nullptr) {
    dest.Free();
    return;
  }
  std::memset(dest.rowFlags, 0, static_cast<size_t>(side));
  dest.width = dest.height = static_cast<int32_t>(side);
  dest.colourKey = colourKey;

  // s is the sine and k is the cosine (the sine of angle + 90), both in 16.16.
  const int64_t s = ApproxSine(angle);
  const int64_t k = ApproxSine(angle + 90.0f);
  const int64_t c = side / 2;
  for (int64_t i = 0; i < side; ++i) {
    const int64_t dx = i - c;
    for (int64_t m = 0; m < side; ++m) {
      const int64_t dy = m - c;
      // Each destination pixel's offset from the square's centre c is turned back through the
      // angle and added to the source's centre, so every destination pixel gets a value. At angle
      // 0, k is 65536 and s is 0, so sx = dx + width / 2.
      const int64_t sx = ((dx * k) >> 16) - ((dy * s) >> 16) + width / 2;
      const int64_t sy = ((dx * s) >> 16) + ((dy * k) >> 16) + height / 2;
      // Pixels that fall outside the source take the key value. They, and source pixels equal to
      // the key, flag their row and mark dest as keyed.
      uint16_t value = colourKey;
      if (sx >= 0 && sx < width && sy >= 0 && sy < height) value = pixels[sy * width + sx];
      dest.pixels[m * side + i] = value;
      if (value == colourKey) {
        dest.rowFlags[m] = 1;
        dest.keyed = 1;
      }
    }
  }
}

void SpriteSurface::Blit(int dx, int dy, int sx0, int sy0, int sx1, int sy1) const {
  if (pixels == nullptr) return;
  ScreenDevice& screen = gScreen;
  // Columns first..colEnd-1 and rows firstRow..rowEnd-1 of the source are drawn.
  int64_t colEnd = std::min(sx1, width);
  int64_t rowEnd = std::min(sy1, height);
  // Columns whose screen position would reach the clip width are cut. For example, clipWidth 320,
  // dx 300, sx0 0 and a 40-pixel sprite give colEnd 20.
  colEnd = std::min<int64_t>(colEnd, screen.clipWidth - (static_cast<int64_t>(dx) - sx0));
  rowEnd = std::min<int64_t>(rowEnd, screen.clipHeight - (static_cast<int64_t>(dy) - sy0));
  // A negative dx skips the source columns left of the viewport; dx = -3 with sx0 = 0 starts at
  // column 3, which lands on viewport x 0.
  const int64_t first = dx < 0 ? static_cast<int64_t>(sx0) - dx : sx0;
  const int64_t firstRow = dy < 0 ? static_cast<int64_t>(sy0) - dy : sy0;
  const int64_t cols = colEnd - first, rows = rowEnd - firstRow;
  if (cols <= 0 || rows <= 0) return;
  // Adding the origin turns viewport-relative positions into back-buffer positions.
  const int64_t screenX = first + dx - sx0 + screen.originX;
  const int64_t screenY = firstRow + dy - sy0 + screen.originY;

  // Alpha 0 is store mode. Pixels are copied through the screen device's blit calls, which take
  // the physical address and a byte pitch of width * 2, with a keyed variant for keyed surfaces.
  if (screen.alpha == 0) {
    const uint32_t source = UpperToPhysical(pixels);
    if (keyed) {
      screen.BlitCopyKeyed(source, static_cast<int>(first), static_cast<int>(firstRow), width * 2,
                           static_cast<int>(screenX), static_cast<int>(screenY), static_cast<int>(cols),
                           static_cast<int>(rows), colourKey);
    } else {
      screen.BlitCopy(source, static_cast<int>(first), static_cast<int>(firstRow), width * 2,
                      static_cast<int>(screenX), static_cast<int>(screenY), static_cast<int>(cols),
                      static_cast<int>(rows));
    }
    return;
  }
  // Other modes draw in software with the device's pixel operation for its alpha. Row flags go
  // along only for keyed surfaces.
  uint16_t* const dst = screen.backBuffer + screenY * screen.width + screenX;
  const uint16_t* const src = pixels + firstRow * width + first;
  const uint8_t* const keyRows = keyed ? rowFlags + firstRow : nullptr;
  const int64_t dstPitch = screen.width;
  screen.WithPixelOp([&](auto op) {
    pixel_ops::DrawRows(op, dst, dstPitch, src, width, cols, rows, keyRows, colourKey);
  });
}

void SpriteSurface::StretchBlit(int x0, int y0, int x1, int y1) const {
  if (pixels == nullptr) return;
  ScreenDevice& screen = gScreen;
  // Corners may come in either order. The target spans columns left to right - 1 and rows top to
  // bottom - 1.
  const int64_t left = std::min(x0, x1), right = std::max(x0, x1);
  const int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
  const int64_t targetW = right - left, targetH = bottom - top;
  // A zero height returns here. A zero width returns at the range check below, because endCol is
  // then never above firstCol, so neither division meets 0.
  if (targetH == 0) return;
  const int64_t firstCol = left < 0 ? -left : 0;
  const int64_t firstRow = top < 0 ? -top : 0;
  // Target columns and rows are cut to the viewport, and firstCol and firstRow skip those left of
  // or above it.
  const int64_t endCol = right > screen.clipWidth ? screen.clipWidth - left : targetW;
  const int64_t endRow = bottom > screen.clipHeight ? screen.clipHeight - top : targetH;
  if (firstCol >= endCol || firstRow >= endRow) return;

  // Source positions step in 16.16 by the truncated reciprocal of the target size.
  const int64_t fx = 65536 / targetW, fy = 65536 / targetH;
  const bool plain = screen.alpha == 0;
  // Store mode tests the key only on keyed surfaces. Blend modes always skip pixels equal to
  // colourKey.
  const bool skipKey = !plain || keyed;
  auto drawRows = [&](auto op) {
    for (int64_t i = firstRow; i < endRow; ++i) {
      // Target row i reads source row (i * height * fy) >> 16. For example, height 16 stretched to
      // 32 rows gives fy 2048, and row 31 reads source row 15.
      const uint16_t* src = pixels + ((i * height * fy) >> 16) * width;
      uint16_t* dst = screen.backBuffer + (screen.originY + top + i) * screen.width + screen.originX + left;
      for (int64_t j = firstCol; j < endCol; ++j) {
        const uint16_t value = src[(j * width * fx) >> 16];
        if (skipKey && value == colourKey) continue;
        op(dst + j, value);
      }
    }
  };
  // Store mode writes pixels directly; other modes take the device's pixel operation.
  if (plain) drawRows(pixel_ops::Store{});
  else screen.WithPixelOp(drawRows);
}

void SpriteSurface::Present() const {
  if (pixels == nullptr) return;
  // Copies to the back buffer's corner at (0, 0), ignoring the viewport origin, and cuts the copy
  // to the frame size.
  gScreen.BlitCopy(UpperToPhysical(pixels), 0, 0, width * 2, 0, 0, std::min(width, ScreenDevice::kFrameWidth),
                   std::min(height, ScreenDevice::kFrameHeight));
}

int SpriteSurface::Collides(int x, int y, const SpriteSurface& other, int ox, int oy) const {
  // Takes the overlap of the two bounding boxes in shared coordinates. Boxes that do not overlap
  // return 0 without reading pixels.
  const int x0 = std::max(x, ox), y0 = std::max(y, oy);
  const int x1 = std::min(x + width, ox + other.width);
  const int y1 = std::min(y + height, oy + other.height);
  if (x1 < x0 || y1 < y0) return 0;
  return PixelsOverlap(x, y, other, ox, oy, x0, x1, y0, y1);
}

int SpriteSurface::CollidesPart(int x, int y, int sx, int sy, int w, int h, const SpriteSurface& other, int ox,
                                int oy, int osx, int osy, int ow, int oh) const {
  const int x0 = std::max(x, ox), y0 = std::max(y, oy);
  const int x1 = std::min(x + w, ox + ow);
  const int y1 = std::min(y + h, oy + oh);
  if (x1 < x0 || y1 < y0) return 0;
  // Origins are shifted back by each part's corner, so the pixel test indexes the whole surface: a
  // frame at sx = 32 drawn at x = 0 reads column 32 when px = 0.
  return PixelsOverlap(x - sx, y - sy, other, ox - osx, oy - osy, x0, x1, y0, y1);
}

int SpriteSurface::PixelsOverlap(int ax, int ay, const SpriteSurface& other, int bx, int by, int x0, int x1,
                                 int y0, int y1) const {
  // When neither surface is keyed every pixel counts as solid, so overlapping boxes are a hit.
  if (!keyed && !other.keyed) return 1;
  auto solidA = [&](int px, int py) {
    return pixels[(px - ax) + static_cast<long>(width) * (py - ay)] != colourKey;
  };
  auto solidB = [&](int px, int py) {
    return other.pixels[(px - bx) + static_cast<long>(other.width) * (py - by)] != other.colourKey;
  };
  // Every second pixel in both directions first, so a 2 x 2 overlap shows in the first pass.
  static constexpr int kPasses[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  // The four passes start at the four offsets of a 2 x 2 block and together visit every pixel of
  // the overlap once.
  for (const auto& pass : kPasses) {
    for (int px = x0 + pass[0]; px < x1; px += 2) {
      for (int py = y0 + pass[1]; py < y1; py += 2) {
        // When this surface has no key, only the other surface's pixel needs testing.
        if (keyed ? (solidA(px, py) && solidB(px, py)) : solidB(px, py)) return 1;
      }
    }
  }
  return 0;
}
