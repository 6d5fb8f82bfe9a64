// Independent pixels for picture-file tests: fixtures made by ImageMagick, pixels read back
// by Pillow (the system python), composited over black with round-half-even.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/bitmap.h"

namespace korvan::testing {

// True when ImageMagick's convert and the system python with Pillow are both there.
bool HavePictureTools();

// Runs `convert <args>` (arguments as one shell string of fixed, test-made words).
bool Convert(const std::string& args);

// One output of ConvertEach: its convert options (shell words, as for Convert) and its
// "FORMAT:path" destination.
struct ConvertOutput {
  std::string options;
  std::string format;
  std::filesystem::path file;
};
// Writes every output from `source` in one run of convert, each from its own copy of the
// source (the files are the ones separate runs write); false when convert fails.
bool ConvertEach(const std::filesystem::path& source, const std::vector<ConvertOutput>& outputs);

// Pillow's pixels of frame `frame` of the picture file, over black; empty on failure.
std::optional<Bitmap> PillowPixels(const std::filesystem::path& picture, int frame = 0);

// One frame of one picture file, for reading many in one run of python.
struct PillowRequest {
  std::filesystem::path picture;
  int frame = 0;
};
// Pillow's pixels of each request in the order given, from one run of python (starting it is
// most of the time a small picture takes); an entry is empty where that picture failed.
std::vector<std::optional<Bitmap>> PillowPixels(const std::vector<PillowRequest>& requests);

// Largest per-channel difference; -1 when the sizes differ.
int MaxDifference(const Bitmap& a, const Bitmap& b);

// A small deterministic colourful picture.
Bitmap PatternBitmap(int width, int height, std::uint32_t seed = 1);

// Writes the bitmap as a binary PPM (for handing pixels to ImageMagick).
void WritePpm(const std::filesystem::path& path, const Bitmap& bmp);

}  // namespace korvan::testing
