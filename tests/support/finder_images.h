// Images and descriptions the finders' tests start from.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "firmware/description_library.h"
#include "firmware/firmware_image.h"

namespace korvan::testing {

// A raw image of `size` zero bytes, all of them used.
inline FirmwareImage ZeroImage(std::uint64_t size, std::string id, std::string mode = "", std::uint32_t base = 0) {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(size).ok);
  image.SetUsedEnd(size);
  image.firmwareId = std::move(id);
  image.mode = std::move(mode);
  image.baseAddress = base;
  image.openKind = ImageOpenKind::Raw;
  return image;
}

// Makes `lines` a new current description whose `bin` element runs from the first line to the last.
inline void DescribeWith(DescriptionLibrary& library, std::vector<std::string> lines) {
  library.files.push_back(DescriptionFile{"new.rxt", {}, false, false});
  library.SelectDescription(static_cast<int>(library.files.size()) - 1);
  library.currentLines = std::move(lines);
  library.SetOpenBin(0, static_cast<int>(library.currentLines.size()) - 1);
}

}  // namespace korvan::testing
