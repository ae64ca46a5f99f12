// Picture files: the RGBA image every loader fills, the BMP and PNG readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/files/file_lookup.h"

// A picture in memory: width x height pixels of four bytes R, G, B, A, rows top-down.
// The image owns its data; Resize keeps the storage when it is already large enough.
struct RgbaImage {
  int width = 0;
  int height = 0;
  uint8_t* data = nullptr;
  int capacity = 0;  // bytes allocated for data

  RgbaImage() = default;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  ~RgbaImage() { Free(); }

  // Makes the image w x h with every byte 0. Returns false, the image emptied, when the
  // size is negative, needs more than INT_MAX bytes, or cannot be allocated.
  bool Resize(int w, int h);
  // Releases the data and zeroes all four fields.
  void Free();
  uint8_t* PixelAt(int x, int y) { return data + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* PixelAt(int x, int y) const {
    return data + (static_cast<size_t>(y) * width + x) * 4;
  }
};

// Colour keys given to the readers are 0xBBGGRR (R | G << 8 | B << 16); kNoColourKey is none.
constexpr int32_t kNoColourKey = -1;

// Readers: 1 when the file was read into the image, else 0 with the image emptied.
// A pixel whose colour equals the key becomes 0, 0, 0, 0 (BMP, and RGB PNG only).
// BMPs are read uncompressed only (8, 24 or 32 bits); run-length or bit-field ones fail.
// The BMP reader finds its file through the case-insensitive lookup, the PNG reader
// through fopen_case; the graphics device's loaders read through ReadPicture below.
int LoadBmpImage(RgbaImage& image, const char* name, int32_t key);
int LoadPngImage(RgbaImage& image, const char* name, int32_t key);

// Where a picture comes from: a name that the readers search for, or a file a resolver
// has already found and opened, which they read without opening or searching again.
// Both convert implicitly, so that loaders take either.
struct PictureSource {
  PictureSource(const char* name) : name(name) {}
  PictureSource(NoCaseSearch& found) : name(found.wanted), found(&found) {}
  const char* name;
  NoCaseSearch* found = nullptr;
};

// The loaders' one rule: the BMP reader, else the PNG reader, on one open file, with the
// trace lines both readers' own searches print. 1 read, else 0 with the image emptied.
int ReadPicture(RgbaImage& image, PictureSource source, int32_t key);

// The PNG read layer: one read at a time, its state process-wide. PngReadHeader releases any
// earlier state, opens the file and gives the size of the rows as they will be decoded (8-bit
// grey, RGB or RGBA); PngReadRows decodes every row into buffer (rowBytes x height bytes),
// filling rows[height] with the row starts; PngReadEnd releases the state.
int PngReadHeader(const char* name, int& width, int& height, int& rowBytes, int& channels);
int PngReadRows(uint8_t* buffer, uint8_t** rows);
void PngReadEnd();

// Writes an RGBA PNG from width x height pixels of bytes B, G, R, A, rows top-down.
// 1 written; 0 not, with any old file of that name left as it was.
int PngWrite(const char* name, const uint8_t* pixels, int width, int height);

// The case-insensitive lookup's search (file_lookup.h) of the last path component, with this
// opener's own trace lines. A read (any mode without 'w' or 'a') gets the file the search
// opened through the read door, so a FIFO or a device is as missing; a writer opens the file
// found in its stored letter case with `mode`, else the name as given.
FILE* fopen_case(const char* name, const char* mode);

// Writes a 24-bit bottom-up BMP into an open file (not closed here): width x height pixels
// of bytes B, G, R, rows top-down, rowStride bytes apart. With keyAsStored non-zero
// (R << 24 | G << 16 | B << 8), pixels of exactly that colour are written as B 128, G 0, R 255.
// 1 when every byte was written, else 0.
int WriteBmp24(FILE* file, const uint8_t* pixels, int width, int height, size_t rowStride,
               uint32_t keyAsStored);

// Saves the width x height picture of a sourceWidth x sourceHeight buffer of bytes B, G, R
// (rows top-down) as an RGBA PNG when the name ends in ".png" in any letter case, else as a
// 24-bit BMP. keyAsStored is the device's colour key as the screen holds it
// (R << 24 | G << 16 | B << 8, 0 for no key): key pixels become transparent in a PNG and
// B 128, G 0, R 255 in a BMP. 1 written; 0 not, with any old file left as it was (the new
// one goes to a temporary file first, which replaces the old only once it is whole).
int SaveImageFile(const char* name, const uint8_t* pixels, int width, int height,
                  int sourceWidth, int sourceHeight, uint32_t keyAsStored);
