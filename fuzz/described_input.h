// The layout of an editor fuzz input, an image and the description lines that lead into it,
// shared by the targets and the seed generator:
//   +0 flags: bits 0-1 the mode ("", "C100", "D500", ""), bits 2-3 the base address choice
//   +1 a choice byte the target uses (an item, a language, a key)
//   +2 u16 length of the description text, the text (cut into lines as a description file is)
//   then the image's used bytes (at most 64 KiB), followed in the buffer by a free area.
// Build fills the bytes after the used end with a chosen byte, so that a target can read the
// same image twice and see whether anything past the used end got into what was read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/moved_blocks.h"
#include "fuzz_support.h"

namespace korvan::fuzz {

inline constexpr std::uint32_t kDescribedBases[4] = {0, 0x10000000u, 0x00800000u, 0xFFFFF000u};
inline constexpr const char* kDescribedModes[4] = {"", "C100", "D500", ""};
inline constexpr std::uint64_t kDescribedFreeArea = 0x4000;
inline constexpr std::size_t kDescribedMaxImage = 0x10000;

struct DescribedInput {
  std::uint8_t flags = 0;
  std::uint8_t choice = 0;
  std::string text;
  std::vector<std::string> lines;
  std::vector<std::uint8_t> image;

  static DescribedInput Read(Bytes& in) {
    DescribedInput d;
    d.flags = in.U8();
    d.choice = in.U8();
    d.text = std::string(AsText(in.Take(in.U16())));
    d.lines = SplitDescriptionText(d.text);
    const auto rest = in.Take(kDescribedMaxImage);
    d.image.assign(rest.begin(), rest.end());
    return d;
  }

  // A seed: the lines joined with CR LF, then the image.
  static std::vector<std::uint8_t> Write(std::uint8_t flags, std::uint8_t choice, const std::vector<std::string>& lines,
                                         std::span<const std::uint8_t> image) {
    std::string text = JoinDescriptionLines(lines);
    if (text.size() > 0xFFFF) text.resize(0xFFFF);
    std::vector<std::uint8_t> out = {flags, choice, static_cast<std::uint8_t>(text.size()),
                                     static_cast<std::uint8_t>(text.size() >> 8)};
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), kDescribedMaxImage)));
    return out;
  }
  static std::uint8_t Flags(std::string_view mode, std::uint32_t base) {
    std::uint8_t f = mode == "C100" ? 1 : mode == "D500" ? 2 : 0;
    for (std::uint8_t i = 0; i < 4; ++i)
      if (kDescribedBases[i] == base) return static_cast<std::uint8_t>(f | (i << 2));
    return f;
  }

  std::string mode() const { return kDescribedModes[flags & 3]; }
  std::uint32_t base() const { return kDescribedBases[(flags >> 2) & 3]; }

  // The image as an open leaves it, the free area after the used bytes and `fill` past the used end.
  void Build(FirmwareImage& img, std::uint8_t fill = 0) const {
    const std::uint64_t used = image.size();
    FUZZ_CHECK(img.Allocate(AlignUp16(used) + kDescribedFreeArea).ok);
    std::copy(image.begin(), image.end(), img.bytes().begin());
    std::fill(img.bytes().begin() + static_cast<std::ptrdiff_t>(used), img.bytes().end(), fill);
    FUZZ_CHECK(img.SetUsedEnd(used));
    img.baseAddress = base();
    img.mode = mode();
    img.openKind = ImageOpenKind::Raw;
    img.freeStart = AlignUp16(used);
    img.freeEnd = img.capacity();
    img.defaultEnd = used;
    img.loadedSize = used;
    img.MarkSaved();
  }

  // The first line holding `tag`, or "".
  std::string Line(std::string_view tag) const {
    for (const std::string& l : lines)
      if (l.find(tag) != std::string::npos) return l;
    return {};
  }
};

// The used bytes of an image, to compare before and after.
inline std::vector<std::uint8_t> UsedCopy(const FirmwareImage& img) {
  return {img.usedBytes().begin(), img.usedBytes().end()};
}

// True when no two of the spans (offset, length) share a byte: fields a description places so
// that they overlap make a write change what leads to it, which no round trip survives.
inline bool SpansApart(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& spans) {
  for (std::size_t i = 0; i < spans.size(); ++i)
    for (std::size_t j = i + 1; j < spans.size(); ++j) {
      const auto [a, n] = spans[i];
      const auto [b, m] = spans[j];
      if (a < b + m && b < a + n) return false;
    }
  return true;
}

// The used bytes hold a moved block's magic: blocks of the image's own, which a write may free
// or record as the very first state.
inline bool HoldsMovedBlockMagic(const FirmwareImage& img) {
  const auto used = img.usedBytes();
  return std::string_view(reinterpret_cast<const char*>(used.data()), used.size()).find(kMovedBlockMagic) !=
         std::string_view::npos;
}

}  // namespace korvan::fuzz
