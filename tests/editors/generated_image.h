// A generated firmware opened as the program opens it: the bytes in a buffer with room for the
// free area, the description's base, mode and free area on the image.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "firmgen/firmgen.h"
#include "firmware/firmware_image.h"

namespace korvan::testing {

struct GeneratedImage {
  firmgen::GeneratedFirmware g;
  FirmwareImage image;

  explicit GeneratedImage(const firmgen::FirmwareSpec& spec) : g(firmgen::Generate(spec)) {
    EXPECT_TRUE(image.Allocate(g.freeEnd + 0x100).ok);
    std::copy(g.image.begin(), g.image.end(), image.bytes().begin());
    image.SetUsedEnd(g.image.size());
    image.freeStart = g.freeStart;
    image.freeEnd = g.freeEnd;
    image.defaultEnd = g.defaultEnd;
    image.loadedSize = g.image.size();
    image.baseAddress = spec.baseAddress;
    image.mode = spec.mode;
    image.openKind = ImageOpenKind::Raw;
    image.MarkSaved();
  }
  // The first description line that holds `tag`.
  std::string Line(std::string_view tag) const {
    for (const std::string& l : g.descriptionLines)
      if (l.find(tag) != std::string::npos) return l;
    ADD_FAILURE() << "no line with " << tag;
    return {};
  }
  std::vector<std::uint8_t> Bytes() const {
    const auto u = image.usedBytes();
    return {u.begin(), u.end()};
  }
};

}  // namespace korvan::testing
