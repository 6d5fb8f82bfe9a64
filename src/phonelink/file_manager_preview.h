// The file manager's preview strip as plain functions: which files it shows and plays, how a
// file becomes the shown picture (fit into the strip, brightness), and the names a preview may
// be saved under.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/bitmap.h"
#include "phonelink/file_manager_conversions.h"
#include "platform/status.h"

namespace korvan {

inline constexpr int kPreviewWidth = 176;
inline constexpr int kPreviewHeight = 220;

// Lower-case extensions without the dot.
bool IsPreviewPicture(std::string_view ext);   // bmp jpg jpeg ani gif png
bool IsPlayableMelody(std::string_view ext);   // mmf mel mid midi wav

// The size a picture is shown at with fitting on: within 176 x 220, rounded.
std::pair<int, int> FitPreviewSize(int width, int height);
// The leading digits of the combo text: above 0 gives the new value (at most 500); anything
// else keeps `current`.
int ParseBrightness(std::string_view text, int current);

// How the preview reads its file: ".ani" by the folder it came from.
struct PreviewSource {
  std::filesystem::path path;
  PhoneDirProfile dir;  // the phone folder's line for a phone file; empty for a PC file
  bool fromPhone = false;
};
// Decodes the file, fits it when `fit` and applies the brightness. A short raw ".ani" shows
// black where its data ends.
Status RenderPreviewPicture(const PreviewSource& source, bool fit, int brightness, Bitmap& out);
// Fits and brightens a picture already decoded (the clipboard's).
void FinishPreview(Bitmap& bmp, bool fit, int brightness);

}  // namespace korvan
