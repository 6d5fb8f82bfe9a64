// Synthetic images with language tables and a scratch area for menu records, slots and the
// string count, for the menu editor's tests.
#pragma once

#include <string>
#include <string_view>

#include "editors/menu_editor.h"
#include "lang_fixture.h"

namespace korvan::testing {

inline constexpr std::uint32_t kStrings = 25;  // strings per language in the tables
inline constexpr std::uint32_t kCount = 20;    // what the image's string count says: 20 .. 24 are spare

// An image with language tables and a scratch area of menu records after them. The string count
// lives in the scratch area at `countAt`, named by `langcnt`.
struct MenuImage {
  LangImage t;
  std::uint64_t area = 0;
  std::uint64_t next = 0;
  std::uint64_t countAt = 0;
  MenusElement menus;
  MenuStrings strings;

  explicit MenuImage(const std::string& mode) : t(MakeLangImage(mode, Languages(kStrings))) {
    area = AlignUp16(t.image.usedEnd());
    EXPECT_TRUE(t.image.SetUsedEnd(area + 0x800));
    countAt = area;
    t.image.ImageWriteU32(countAt, kCount);
    next = area + 16;
    t.image.freeStart = area + 0x800;
    t.image.loadedSize = area + 0x800;
    t.image.defaultEnd = 0;
    t.image.MarkSaved();
    menus.stringCount = static_cast<std::uint32_t>(countAt);
    strings.ctx = {MainTableOf(t.build.anchors), {t.image.modeC100(), false, false}};
    strings.language = 0;
  }

  FirmwareImage& image() { return t.image; }
  std::string S(std::uint32_t id) const { return strings.Caption(t.image, id); }

  // A record of `type` with a u32 at +8 and a u16 at +12 (an item), or a title id at +2 / +6.
  std::uint64_t Record(std::uint8_t type, std::uint32_t target = 0, std::uint16_t id12 = 0, std::uint16_t id2 = 0,
                       std::uint16_t id6 = 0) {
    const std::uint64_t at = next;
    next += 16;
    t.image.ImageFill(at, 16, 0);
    t.image.ImageWriteBytes(at, std::string_view(reinterpret_cast<const char*>(&type), 1));
    if (id2) t.image.ImageWriteU16(at + 2, id2);
    if (id6) t.image.ImageWriteU16(at + 6, id6);
    t.image.ImageWriteU32(at + 8, target);
    t.image.ImageWriteU16(at + 12, id12);
    return at;
  }
  // A slot: a u32 holding `value`.
  std::uint32_t Slot(std::uint32_t value) {
    const auto at = static_cast<std::uint32_t>(next);
    next += 16;
    t.image.ImageWriteU32(at, value);
    return at;
  }
  std::uint32_t Count() const { return *t.image.ImageReadU32(countAt); }

  // A description whose line 1 is the `menus` element with `keys`, one menu holding the item.
  DescriptionLines Lines(const std::string& menuItemLine, const std::string& keys = {}) const {
    return {"<bin>",
            " <menus langcnt=\"" + std::to_string(countAt) + "\"" + (keys.empty() ? "" : " keys=\"" + keys + "\"") + ">",
            " <menu title=\"Main\" ofs=\"0\">", menuItemLine, " </menu>", "</bin>"};
  }
  MenuCommandTree Tree(const std::string& menuItemLine) { return BuildMenuTree(t.image, Lines(menuItemLine), 1, strings); }
  static std::string Item(std::uint64_t ofs, const std::string& values = {}) {
    return "  <menuitem title=\"Top\" ofs=\"" + std::to_string(ofs) + "\"" +
           (values.empty() ? std::string() : " values=\"" + values + "\"") + ">";
  }
};

}  // namespace korvan::testing
