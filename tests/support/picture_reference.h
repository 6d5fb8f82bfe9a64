// Independent pixels for picture-file tests: fixtures made by ImageMagick, pixels read back
// by Pillow (the system python), composited over black with round-half-even.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/bitmap.h"

namespace korvan::testing {

// True when ImageMagick's convert and the system python with Pillow are both there.
bool HavePictureTools();

// Runs `convert <args>` (arguments as one shell string of fixed, test-made words).
bool Convert(const std::string& args);

// Pillow's pixels of frame `frame` of the picture file, over black; empty on failure.
std::optional<Bitmap> PillowPixels(const std::filesystem::path& picture, int frame = 0);

// Largest per-channel difference; -1 when the sizes differ.
int MaxDifference(const Bitmap& a, const Bitmap& b);

// A small deterministic colourful picture.
Bitmap PatternBitmap(int width, int height, std::uint32_t seed = 1);

// Writes the bitmap as a binary PPM (for handing pixels to ImageMagick).
void WritePpm(const std::filesystem::path& path, const Bitmap& bmp);

}  // namespace korvan::testing
