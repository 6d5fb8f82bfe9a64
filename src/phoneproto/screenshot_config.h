// The screenshot configuration: a "<screenshot" section of description lines with one `phone`
// entry per line (model, path, mode, width, height, bpp, gen), read with the markup helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/markup.h"

namespace korvan {

// What one phone model gets from the configuration. Text is Windows-1251.
struct ScreenshotModel {
  std::string path;
  int width = 0;
  int height = 0;
  int bpp = 0;
  bool pims = false;     // mode "PIMS": the phone needs its PIMS file mode
  bool genD500 = false;  // gen "D500": the phone sends D500 blocks
};

struct ScreenshotEntry {
  TagLine line;
  std::vector<std::string> models;  // the `model` value split at commas, as written
  ScreenshotModel values;
};

struct ScreenshotConfig {
  std::vector<ScreenshotEntry> entries;

  // Collects the `phone` lines that stand inside "<screenshot" ... "</screenshot" sections.
  // `sectionOpen` carries the open state from one file to the next (library order).
  void AddLines(const std::vector<std::string>& lines, bool& sectionOpen);
  void AddLines(const std::vector<std::string>& lines) {
    bool open = false;
    AddLines(lines, open);
  }

  // The values of the last entry whose `model` value contains `phoneModel` anywhere (a later
  // entry overrides an earlier one); nullopt when none does.
  std::optional<ScreenshotModel> FindContaining(std::string_view phoneModel) const;
};

// One `phone` line with GetTagAttr and ParseNumber; nullopt when it is not a phone entry.
std::optional<ScreenshotEntry> ParseScreenshotPhone(std::string_view line);

}  // namespace korvan
