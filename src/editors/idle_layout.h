// The phone's idle-screen layout file ("idledisplay.cfg"): a description's `extradesktop`
// section names where each item's bytes lie; the items are read and written in a 64 KiB block,
// and a preview of the screen is drawn with the phone's own bitmap font.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap.h"
#include "firmware/description_library.h"
#include "firmware/firmware_image.h"

namespace korvan {

inline constexpr std::size_t kIdleBlockSize = 65536;

struct ExtraDesktopOption {
  std::string name;
  int value = 0;
};

// One `param` line.
struct ExtraDesktopParam {
  std::string title;
  std::string type;  // "time", "date", "softkeys", else a text
  std::string text;
  std::uint32_t ofs = 0;
  std::optional<std::uint32_t> vis, x, y, font, view, format;
  std::vector<ExtraDesktopOption> viewOptions, formatOptions;
  std::optional<std::uint32_t> barColor;  // `rect`'s second number, 0xRRGGBB
};
ExtraDesktopParam ReadExtraDesktopParamLine(std::string_view line);

struct ExtraDesktopLayout {
  bool found = false;
  std::string phoneFolder = "/";
  std::string fileName;
  std::uint32_t size = 0;
  std::vector<ExtraDesktopParam> params;  // in display order
  int softkeys = -1;                      // the soft-key item's index
};
// The first description file with a complete section.
ExtraDesktopLayout FindExtraDesktopLayout(const std::vector<DescriptionFile>& files);

// The layout file's bytes and how many of them a save writes.
struct IdleLayoutBlock {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kIdleBlockSize, 0);
  std::size_t used = 0;
  std::optional<std::uint8_t> At(std::uint64_t offset) const {
    return offset < bytes.size() ? std::optional<std::uint8_t>(bytes[offset]) : std::nullopt;
  }
  void Put(std::uint64_t offset, int value) {
    if (offset < bytes.size()) bytes[offset] = static_cast<std::uint8_t>(value);
  }
  // The first min(size, 64 KiB) bytes; the rest of the block keeps its bytes.
  void Load(std::span<const std::uint8_t> file);
};

// An item's fields as the block holds them (absent fields stay empty).
struct ExtraDesktopValues {
  bool visible = false;
  std::optional<int> x, y, font, view, format;
};
ExtraDesktopValues ReadExtraDesktopValues(const IdleLayoutBlock& block, const ExtraDesktopParam& param);
// Writes the item's present fields and raises the used length to cover the item.
void WriteExtraDesktopValues(IdleLayoutBlock& block, const ExtraDesktopParam& param, const ExtraDesktopValues& values);

struct PreviewFontSize {
  int height;
  int style;  // bit 0 bold, bit 1 italic
};
extern const std::array<PreviewFontSize, 24> kPreviewFontSizes;
std::string PreviewFontSizeText(int index);
// The entry of a font byte; entry 0 for bytes past the table.
PreviewFontSize PreviewFontOf(std::optional<int> font);

// The clock or date text of an item at `when`.
std::string ExtraDesktopTimeText(const std::tm& when, bool date, int format);

// The phone's bitmap font, read from an image's classic font table (every read bounded). Its
// pointers are device addresses of the source: the source's base address is taken off.
class PhoneFont {
 public:
  void Clear();
  // The font table of `source` (which must outlive this font) at `ofs`, `heightOfs`, `count`.
  bool Load(const FirmwareImage* source, std::uint32_t ofs, std::uint32_t heightOfs, std::uint32_t count);
  bool loaded() const { return source_ != nullptr; }
  // Draws (target given) or measures (null) one Windows-1251 character; returns its width.
  int DrawPhoneGlyph(Bitmap* target, int x, int y, std::uint32_t color, int styleBits, int height, std::uint8_t ch);

 private:
  std::optional<std::uint64_t> FindGlyph(int styleBits, int height, std::uint8_t ch);

  const FirmwareImage* source_ = nullptr;
  std::uint32_t ofs_ = 0, heightOfs_ = 0, count_ = 0;
  struct Cache {
    int ch = -1, height = 0, style = 0;
    std::optional<std::uint64_t> glyph;
  } cache_;
};

// The font table of the firmware in `image` as the library describes it: the first `bin` line
// that matches, then its first `fonttable` line (ofs, heightofs, count).
struct FontTablePlace {
  std::uint32_t ofs = 0, heightOfs = 0, count = 0;
  std::uint32_t baseAddress = 0;  // the matching `bin` line's base and mode, for the file's reads
  std::string mode;
};
std::optional<FontTablePlace> FindFontTableFor(const DescriptionLibrary& library, const FirmwareImage& image,
                                               std::string_view fileName);

// Draws text in the system face when no phone font is loaded (the Qt side supplies it); returns
// the width, and measures only when `target` is null.
using SystemTextDrawer = std::function<int(Bitmap* target, int x, int y, std::string_view text, int height,
                                           int styleBits, std::uint32_t color)>;

struct IdlePreviewInput {
  const ExtraDesktopLayout* layout = nullptr;
  const IdleLayoutBlock* block = nullptr;
  int screenHeight = 128;       // 128 or 160
  int textStyle = 0;            // 0..5
  const Bitmap* statusStrip = nullptr;  // its top 14 rows are used
  const Bitmap* background = nullptr;
  PhoneFont* font = nullptr;    // loaded or not
  SystemTextDrawer systemText;
  std::tm now{};
};
// The item list's column texts of one item, as the preview fills them.
struct ExtraDesktopColumns {
  std::string visible, x, y, font, view, format;
};
ExtraDesktopColumns ExtraDesktopColumnsOf(const ExtraDesktopParam& param, const ExtraDesktopValues& values);
inline constexpr std::string_view kCentredWord = "centre";

Bitmap RenderExtraDesktopPreview(const IdlePreviewInput& in);

// One text at x (128: centred, above: right-aligned with margin 255 - x) in a style.
void DrawPreviewText(Bitmap& target, const IdlePreviewInput& in, int x, int y, std::string_view text, int height,
                     int styleBits, int textStyle);

}  // namespace korvan
