// The phone's menus: named slots (u32 image offsets) that point at chains of 16-byte menu
// records. The description's `menus` element names the slots and the commands; the records are
// walked into a tree of commands. A slot is repointed at one command, or at a built menu block
// (a moved block with new title strings in the main language table), which removal undoes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/language_table.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "platform/prompter.h"

namespace korvan {

inline constexpr std::size_t kMenuRecordSize = 16;

// One named slot of the `keys` attribute.
struct MenuSlot {
  std::string name;  // Windows-1251
  std::uint32_t offset = 0;
};

// A `menus` line.
struct MenusElement {
  std::optional<std::uint32_t> stringCount;  // `langcnt`: offset of the main table's u32 count
  std::vector<MenuSlot> keySlots;
};
MenusElement ReadMenusElement(std::string_view line);

// The tree of commands. Node 0 is the root; captions are Windows-1251.
struct MenuCommandNode {
  std::string caption;
  std::uint32_t value = 0;  // the command's target (image offset)
  std::size_t parent = 0;
  std::vector<std::size_t> children;
};
struct MenuCommandTree {
  std::vector<MenuCommandNode> nodes{MenuCommandNode{}};
  bool truncated = false;  // a budget ran out: some commands are missing
  // Depth first from the root: the first node (not the root) whose value is `value`.
  std::optional<std::size_t> FindByValue(std::uint32_t value) const;
};

// Limits that end every walk deterministically, whatever cycles the records make.
inline constexpr std::size_t kMenuTreeNodeBudget = 32768;
inline constexpr int kMenuWalkDepthLimit = 24;
inline constexpr std::size_t kMenuWalkRecordBudget = 1u << 20;  // records read in one tree build

// What captions are read with: the main table, the text mode and the current language.
struct MenuStrings {
  LangStringContext ctx;
  std::int64_t language = 0;
  // String id (1-based) as text; empty when it cannot be read.
  std::string Caption(const FirmwareImage& image, std::uint32_t id) const;
};

// The commands of the `menus` element that starts at line `menusLine`, down to the end of the
// `bin` element.
MenuCommandTree BuildMenuTree(const FirmwareImage& image, const DescriptionLines& lines, std::size_t menusLine,
                              const MenuStrings& strings);

// One row of the item list.
struct MenuItem {
  std::string caption;  // Windows-1251
  std::uint32_t target = 0;
};

// What a slot points at.
struct MenuSlotView {
  std::uint32_t value = 0;
  bool block = false;     // a built menu block (a moved block starting with 0xC8)
  std::string name;       // the block's title, empty without one
  std::vector<MenuItem> items;
};
MenuSlotView ReadMenuSlot(const FirmwareImage& image, std::uint32_t slotOffset, const MenuStrings& strings);

// The second column of a slot's row: the command's caption, the block's title (or "Menu block"),
// else "0x" and at least six hex digits.
std::string MenuSlotCaption(const FirmwareImage& image, const MenuCommandTree& tree, std::uint32_t slotOffset,
                            const MenuStrings& strings);

// The block as written: header, optional title record, item header, one record per item, end.
// 16-bit type words keep their type byte first in either byte order; ids and counts follow the
// image's byte order.
std::vector<std::uint8_t> BuildMenuBlock(bool littleEndian, std::optional<std::uint16_t> titleId,
                                         const std::vector<std::pair<std::uint16_t, std::uint32_t>>& items);

// The offset of the main table's u32 string count: `langcnt`, else 12 bytes before the first
// occurrence of the table's offset (most significant byte first).
std::optional<std::uint64_t> LocateStringCount(const FirmwareImage& image, const MenusElement& menus,
                                               std::uint32_t mainTableOffset);

struct MenuEditResult {
  bool ok = false;
  std::string message;  // why nothing was written (UTF-8)
};

// Slot mode: the slot points at `target`.
MenuEditResult WriteMenuSlot(FirmwareImage& image, std::uint32_t slotOffset, std::uint32_t target);
// Block mode: a new block with `name` (may be empty) and `items` replaces what the slot points at;
// titles reuse the ids of the block it replaces, new ones go after the last string.
MenuEditResult WriteMenuBlock(FirmwareImage& image, const MenusElement& menus, const MenuStrings& strings,
                              std::uint32_t slotOffset, std::string_view name, const std::vector<MenuItem>& items,
                              Prompter* prompter);
// Frees the slot's block and releases its strings.
MenuEditResult RemoveMenuBlock(FirmwareImage& image, const MenusElement& menus, const MenuStrings& strings,
                               std::uint32_t slotOffset);

}  // namespace korvan
