// The idle-screen layout reached from an `extradesktop` section: the items of the section read
// from the layout file and written back, and the preview drawn with the phone's bitmap font of
// the `fonttable` line. Input: see described_input.h; the image bytes are both the layout file
// and the firmware the font is read from; the choice byte picks the screen, the text style and
// the style bits of a measured glyph.
// A found section names a folder, a file name without "/" and a size within the block, and its
// soft-key index names a soft-key item; writing back the values read changes no byte of the
// block but the visibility byte (made 0 or 1, telling the same) and covers the item within 64 KiB; nothing past the used end gets into the preview or a
// glyph's width, and the preview has the screen's size.
#include <algorithm>
#include <string>
#include <vector>

#include "core/markup.h"
#include "described_input.h"
#include "editors/idle_layout.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

struct Reading {
  Bitmap preview;
  std::vector<int> widths;
  bool operator==(const Reading&) const = default;
};

Reading Draw(const FirmwareImage& image, const std::string& fontLine, const ExtraDesktopLayout& layout,
             const IdleLayoutBlock& block, std::uint8_t choice) {
  PhoneFont font;
  const bool loaded = font.Load(&image, static_cast<std::uint32_t>(GetTagNumber(fontLine, "ofs")),
                                static_cast<std::uint32_t>(GetTagNumber(fontLine, "heightofs")),
                                static_cast<std::uint32_t>(LeadingDecimal(GetTagAttr(fontLine, "count"), 256)));
  FUZZ_CHECK(loaded == font.loaded());
  Reading r;
  for (int ch : {0x41, 0x67, 0xC0, 0x20})
    r.widths.push_back(font.DrawPhoneGlyph(nullptr, 0, 0, 0, (choice >> 4) & 3, 8 + (choice & 7), static_cast<std::uint8_t>(ch)));
  for (int w : r.widths) FUZZ_CHECK(w >= 0 && w <= 255);
  IdlePreviewInput in;
  in.layout = &layout;
  in.block = &block;
  in.screenHeight = (choice & 8) ? 160 : 128;
  in.textStyle = (choice >> 6) % 6;
  in.font = &font;
  in.systemText = [](Bitmap*, int, int, std::string_view text, int height, int, std::uint32_t) {
    return static_cast<int>(text.size()) * height / 2;
  };
  in.now.tm_year = 106;
  in.now.tm_mon = 3;
  in.now.tm_mday = 21;
  in.now.tm_hour = 13;
  r.preview = RenderExtraDesktopPreview(in);
  FUZZ_CHECK(Consistent(r.preview) && r.preview.width == 128 && r.preview.height == in.screenHeight);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DescribedInput d = DescribedInput::Read(in);
  DescriptionFile file;
  file.lines = d.lines;
  const ExtraDesktopLayout layout = FindExtraDesktopLayout({file});
  if (layout.found) {
    FUZZ_CHECK(!layout.phoneFolder.empty() && layout.fileName.find('/') == std::string::npos);
    FUZZ_CHECK(layout.size <= kIdleBlockSize);
    if (layout.softkeys >= 0)
      FUZZ_CHECK(static_cast<std::size_t>(layout.softkeys) < layout.params.size() &&
                 layout.params[static_cast<std::size_t>(layout.softkeys)].type == "softkeys");
  } else {
    FUZZ_CHECK(layout.params.empty() && layout.softkeys == -1);
  }

  IdleLayoutBlock block;
  block.Load(d.image);
  FUZZ_CHECK(block.bytes.size() == kIdleBlockSize && block.used == d.image.size());
  for (const ExtraDesktopParam& p : layout.params) {
    const ExtraDesktopValues v = ReadExtraDesktopValues(block, p);
    (void)ExtraDesktopColumnsOf(p, v);
    IdleLayoutBlock again = block;
    WriteExtraDesktopValues(again, p, v);
    FUZZ_CHECK(again.used >= block.used && again.used <= kIdleBlockSize);
    // Only the visibility byte may change: to 0 or 1, telling the same.
    const std::size_t vis = static_cast<std::size_t>(std::min<std::uint64_t>(p.vis ? std::uint64_t{p.ofs} + *p.vis : kIdleBlockSize, kIdleBlockSize));
    FUZZ_CHECK(std::equal(again.bytes.begin(), again.bytes.begin() + static_cast<std::ptrdiff_t>(vis), block.bytes.begin()));
    if (vis < kIdleBlockSize) {
      FUZZ_CHECK(again.bytes[vis] == block.bytes[vis] || again.bytes[vis] <= 1);
      FUZZ_CHECK(std::equal(again.bytes.begin() + static_cast<std::ptrdiff_t>(vis) + 1, again.bytes.end(),
                            block.bytes.begin() + static_cast<std::ptrdiff_t>(vis) + 1));
    }
    FUZZ_CHECK(ReadExtraDesktopValues(again, p).visible == v.visible);
    if (p.vis && std::uint64_t{p.ofs} + *p.vis < kIdleBlockSize) FUZZ_CHECK(again.used > std::uint64_t{p.ofs} + *p.vis);
  }

  FirmwareImage image, other;
  d.Build(image, 0);
  d.Build(other, 0xA5);
  const std::string fontLine = d.Line("<fonttable");
  FUZZ_CHECK(Draw(other, fontLine, layout, block, d.choice) == Draw(image, fontLine, layout, block, d.choice));
  return 0;
}
