// The colour theme editor's domain: a `colorthemes` element and the `color` lines after it name
// the colours of each theme, 16-bit (5-6-5 with bit 5 unused) or 24-bit values in the image byte
// order, written in place; a theme travels as a ".rct" text file; the previews paint a fixed set
// of rectangles in the theme's colours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "platform/status.h"

namespace korvan {

// The `colorthemes` line.
struct ColorThemeSet {
  std::string title;
  std::uint32_t count = 0;   // themes
  std::uint32_t reclen = 0;  // bytes between themes
  std::uint32_t ofs = 0;
  int bpp = 16;              // 16 or 24
  std::uint32_t patchOfs = 0;
  std::vector<std::uint8_t> patchData;
  bool wide() const { return bpp == 24; }
};
ColorThemeSet ReadColorThemeSet(std::string_view line);

struct ColorThemeEntry {
  std::string id;       // the name (Windows code page)
  std::string caption;  // `title`, the id when empty
  std::uint64_t address = 0;
  bool color = false;   // the id, in lower case, contains "color"
  bool icon = false;    // ... "icon": exported and imported, not listed
  bool valid = false;   // the value lies inside the used end
};
// Every `color` line from the line after `setLine` to the end of the `bin` element (comments
// skipped), with its value address in theme `theme` (from 1).
std::vector<ColorThemeEntry> ReadColorThemeEntries(const FirmwareImage& image, const DescriptionLines& lines,
                                                   std::size_t setLine, const ColorThemeSet& set, std::uint32_t theme);

std::optional<std::uint32_t> ReadThemeValue(const FirmwareImage& image, const ColorThemeSet& set,
                                            const ColorThemeEntry& entry);
struct ThemeWrite {
  Status status;
  bool masked = false;  // a 16-bit entry was given a value above 0xFFFF: its low half was written
  std::uint32_t written = 0;
};
ThemeWrite WriteThemeValue(FirmwareImage& image, const ColorThemeSet& set, const ColorThemeEntry& entry,
                           std::uint32_t raw);

// Raw value to 0xRRGGBB (16-bit values widened) and back (narrowed to 16 bits below 24 bpp).
std::uint32_t ThemeRawToRgb(const ColorThemeSet& set, std::uint32_t raw);
std::uint32_t ThemeRgbToRaw(const ColorThemeSet& set, std::uint32_t rgb);
// The list's second column: RRGGBB for colour entries, else at least four hex digits.
std::string ThemeValueText(const ColorThemeSet& set, const ColorThemeEntry& entry, std::uint32_t raw);
std::string RawValueText(std::uint32_t raw);  // at least four hex digits
std::string RgbValueText(std::uint32_t rgb);  // six hex digits
// Hexadecimal text (blanks at the ends ignored, an optional "0x" or "$"); nullopt when it is not.
std::optional<std::uint32_t> ParseHexValue(std::string_view text);

// The ".rct" text: "id=value" per entry in list order, the value in at least four hex digits,
// CR LF after each line. Entries outside the image are left out.
std::string ColorThemeFileText(const FirmwareImage& image, const ColorThemeSet& set,
                               std::span<const ColorThemeEntry> entries);
struct ColorThemeImport {
  int written = 0;
  std::vector<std::string> masked;  // ids whose value did not fit 16 bits
};
// Each line split at its first "=": a known id with a hex value gets it written; others are ignored.
ColorThemeImport ImportColorThemeText(FirmwareImage& image, const ColorThemeSet& set,
                                      std::span<const ColorThemeEntry> entries, std::string_view text);

// The page's export and import of a theme's ".rct" file. A failed read changes nothing.
Status ExportColorThemeFile(const FirmwareImage& image, const ColorThemeSet& set,
                            std::span<const ColorThemeEntry> entries, const std::filesystem::path& file);
struct ColorThemeFileImport {
  Status status;  // the file could not be read
  ColorThemeImport imported;
};
ColorThemeFileImport ImportColorThemeFile(FirmwareImage& image, const ColorThemeSet& set,
                                          std::span<const ColorThemeEntry> entries, const std::filesystem::path& file);

// The patch the theme colours need is missing: `patchofs` is set, `patchdata` is not empty, and
// the image holds other bytes there.
bool ThemePatchMissing(const FirmwareImage& image, const ColorThemeSet& set);
// The warning shown when it is (UTF-8).
std::string ThemePatchWarning(const ColorThemeSet& set);

// The colour of the entry named `id` as 0xRRGGBB; nullopt when there is none.
std::optional<std::uint32_t> ThemeColorByName(const FirmwareImage& image, const ColorThemeSet& set,
                                              std::span<const ColorThemeEntry> entries, std::string_view id);

// One rectangle of the previews, painted in the order of the table.
struct ThemePreviewRect {
  int box;  // 1, 2, or 0 for both
  int x, y, w, h;
  const char* id;       // the entry whose colour fills it; null: `rgb`
  std::uint32_t rgb;    // a fixed 0xRRGGBB
};
std::span<const ThemePreviewRect> ColorThemePreviewRects();
inline constexpr int kThemePreviewSize = 128;

}  // namespace korvan
