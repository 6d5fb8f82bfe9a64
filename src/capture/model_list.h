// "screenshot.rxt" as this program reads it: a first line holding "<screenshot", then one
// `phone` line per entry with `model` as its first attribute (a comma-separated list), and the
// decimal `width`, `height`, `bpp`, the `path` and the flags `mode` "PIMS" and `gen` "D500".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "phoneproto/screenshot_config.h"
#include "platform/status.h"

namespace snapvale {

inline constexpr std::size_t kMaxModelItem = 511;

// The file's lines (Windows-1251, line ends removed).
korvan::Status ReadModelFile(const std::filesystem::path& path, std::vector<std::string>& lines);

struct ModelListItem {
  std::string fullName;  // as written, for ModelList and DefaultModel
  std::string shown;     // without a leading "SAMSUNG "
};
// Every model item of every entry, in file order.
std::vector<ModelListItem> ParseModelList(const std::vector<std::string>& lines);

// Applies every entry one of whose items begins with `model`, in file order; values not given
// keep what `values` held, and the flags are only ever set.
void LookupModel(const std::vector<std::string>& lines, std::string_view model, korvan::ScreenshotModel& values);

}  // namespace snapvale
