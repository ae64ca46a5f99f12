// Golden-image comparison: a test's RGB565 picture against a PNG kept under tests/golden/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Compares width x height RGB565 pixels (rows `pitch` pixels apart) with
// tests/golden/<name>.png pixel for pixel. On a mismatch the actual picture and a
// difference picture (differing pixels red, the rest the expected picture dimmed) are
// written under golden-out/ in the working directory and their paths given in the
// failure. With MEADOW_UPDATE_GOLDEN=1 the golden is (re)written from the picture instead:
// look at it before committing it.
::testing::AssertionResult MatchesGolden(const std::string& name, const uint16_t* pixels, int width, int height,
                                         int pitch);

// The same for a picture already written as a PNG file (a dumped frame, say), compared through RGB565.
::testing::AssertionResult MatchesGoldenFile(const std::string& name, const std::string& pngPath);

// Reads a PNG file as 8-bit RGB, rows of width x 3 bytes; false when it cannot.
bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);
