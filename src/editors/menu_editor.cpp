/*
 * Builds a browsable tree of menu commands from the menu records of a firmware image, and writes
 * menus of its own into the image as moved blocks. BuildMenuTree reads the <menu> and <menuitem>
 * lines of a description and hands each item offset to MenuWalker. MenuWalker follows record
 * chains through jumps, submenus and item records, and stops at node, record, depth and time
 * budgets. ReadMenuSlot and MenuSlotCaption show what a menu slot points at. WriteMenuBlock and
 * RemoveMenuBlock build or free a block made by BuildMenuBlock, keeping its title strings in the
 * main language table and that table's string count in step.
 */
#include "editors/menu_editor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/markup.h"
#include "firmware/byte_search.h"
#include "firmware/moved_blocks.h"
#include "platform/text.h"

namespace korvan {

namespace {

// Record type bytes as the walker reads them: the first byte of each kMenuRecordSize record.
constexpr std::uint8_t kJump = 0x21;
constexpr std::uint8_t kMenuStart = 0x74;
constexpr std::uint8_t kSubmenu = 0x73;
constexpr std::uint8_t kBlockStart = 0xC8;
constexpr std::uint8_t kBlockEnd = 0x4D;  // "M"
constexpr std::uint8_t kTitle = 0xA9;
constexpr std::uint8_t kTitleAlt = 0x80;
// Upper bound in bytes on a built block's records; WriteMenuBlock refuses a menu whose records *
// kMenuRecordSize exceeds 65536.
constexpr std::size_t kBlockBuffer = 64 * 1024;

// Item records a walk follows; only 0x51 to 0x53 are written into built blocks, so only those
// count when a block is read back.
bool IsItemType(std::uint8_t t) { return (t >= 0x51 && t <= 0x53) || (t >= 0x57 && t <= 0x59); }
bool IsBlockItemType(std::uint8_t t) { return t >= 0x51 && t <= 0x53; }
// Record types that end a chain in Walk.
bool IsEndType(std::uint8_t t) {
  switch (t) {
    case 0x05: case 0x33: case 0x4D: case 0x4F: case 0x50: case 0x88: case 0xB0: case 0xF3: return true;
    default: return false;
  }
}

using Pattern = std::array<std::uint8_t, 8>;
// Records of these types behave as jumps when these bytes stand before them (0x1F) or in them (0x1D).
constexpr std::array<Pattern, 4> kBefore1F = {{{0x1D, 0x0B, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x00},
                                                {0x1D, 0x0A, 0x00, 0x2D, 0x00, 0x01, 0x00, 0x00},
                                                {0x1D, 0x0A, 0x00, 0x32, 0x00, 0x01, 0x00, 0x00},
                                                {0x1D, 0x03, 0x00, 0x13, 0x00, 0x01, 0x00, 0x00}}};
constexpr std::array<Pattern, 3> kOwn1D = {{{0x1D, 0x02, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00},
                                             {0x1D, 0x05, 0x00, 0x2C, 0x00, 0x01, 0x00, 0x00},
                                             {0x1D, 0x05, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00}}};

// Reads the 8 bytes at `at`; a range that cannot be viewed matches nothing.
template <std::size_t N>
bool MatchesAny(const FirmwareImage& image, std::uint64_t at, const std::array<Pattern, N>& patterns) {
  const auto bytes = image.View(at, 8);
  if (!bytes) return false;
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const Pattern& p) { return std::equal(p.begin(), p.end(), bytes->begin()); });
}

// A 0x1F record jumps only when the record before it matches kBefore1F, so one sitting closer than
// a record's size to offset 0 never does. A 0x1D record jumps when its own 8 bytes match kOwn1D,
// whose patterns all begin with 0x1D.
bool IsJump(const FirmwareImage& image, std::uint64_t p, std::uint8_t t) {
  if (t == kJump) return true;
  if (t == 0x1F) return p >= kMenuRecordSize && MatchesAny(image, p - kMenuRecordSize, kBefore1F);
  if (t == 0x1D) return MatchesAny(image, p, kOwn1D);
  return false;
}

// Always yields at least one piece: "" gives {""} and "a;b;" gives {"a","b",""}. Callers drop
// empty pieces only because their ':' or '=' search fails.
std::vector<std::string_view> SplitAt(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

// The submenu titles of a `menuitem`: "path:n=title,n=title;path:...".
std::optional<std::string> SubmenuTitle(std::string_view values, std::string_view path, std::uint64_t n) {
  // Only an entry whose path equals `path` exactly counts, and within it the first pair whose
  // leading decimal equals n wins. For example, values "Tools:1=Alarm,2=Clock" with path "Tools"
  // and n 2 give "Clock".
  for (std::string_view entry : SplitAt(values, ';')) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || entry.substr(0, colon) != path) continue;
    for (std::string_view pair : SplitAt(entry.substr(colon + 1), ',')) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      if (LeadingDecimal(pair.substr(0, eq)) == n) return std::string(pair.substr(eq + 1));
    }
  }
  return std::nullopt;
}

// Nothing when the 4-byte field lies outside the used area, so a jump or target past it ends a
// chain.
std::optional<std::uint32_t> RecordU32(const FirmwareImage& image, std::uint64_t p, std::uint64_t field) {
  if (!image.InsideUsed(p + field, 4)) return std::nullopt;
  return image.ImageReadU32(p + field);
}
// Yields 0 when the field cannot be read, and Caption reads 0 as no string.
std::uint16_t RecordU16(const FirmwareImage& image, std::uint64_t p, std::uint64_t field) {
  if (!image.InsideUsed(p + field, 2)) return 0;
  return image.ImageReadU16(p + field).value_or(0);
}

// One set of budgets is shared by every Walk of a BuildMenuTree run: records_ counts the records
// read, and onStack_ holds the chain starts on the recursion stack.
class MenuWalker {
 public:
  MenuWalker(const FirmwareImage& image, const MenuStrings& strings, MenuCommandTree& tree)
      : image_(image), strings_(strings), tree_(tree), deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(5)) {}

  // The node's index becomes its id. `parent` must already be in tree_.nodes, and index 0 is the
  // root that BuildMenuTree and FindByValue start from.
  std::size_t AddNode(std::size_t parent, std::string caption, std::uint32_t value) {
    const std::size_t id = tree_.nodes.size();
    MenuCommandNode node;
    node.caption = std::move(caption);
    node.value = value;
    node.parent = parent;
    tree_.nodes.push_back(std::move(node));
    tree_.nodes[parent].children.push_back(id);
    return id;
  }
  // Checked before each record and before each new top-level node. Once a budget is spent it marks
  // the tree truncated and keeps returning true, because counts only grow and time only passes.
  bool Full() {
    if (tree_.nodes.size() >= kMenuTreeNodeBudget || records_ >= kMenuWalkRecordBudget ||
        std::chrono::steady_clock::now() > deadline_) {
      tree_.truncated = true;
      return true;
    }
    return false;
  }

  // One chain from `start`. `onStack` holds the chains being walked above this one, so a target
  // that leads back into them is listed but not walked again.
  void Walk(std::uint64_t start, std::size_t parent, bool titleMode, std::string_view values, std::string path,
            int depth) {
    // The depth limit stops recursion through targets that keep leading to fresh chains, which
    // onStack_ cannot catch.
    if (depth > kMenuWalkDepthLimit) {
      tree_.truncated = true;
      return;
    }
    // Paths grow as path + "\\" + caption from an empty start, so a first level would read
    // "\\Settings". Stripping the backslash gives "Settings", the form the `values` keys use.
    if (!path.empty() && path.front() == '\\') path.erase(0, 1);
    // A start already on the stack returns without erasing it, leaving the erase to the outer
    // call.
    if (!onStack_.insert(start).second) return;
    std::unordered_set<std::uint64_t> seen;  // this chain's records: a jump back ends it
    bool menuStart = false;
    std::uint64_t submenus = 0;
    std::string caption;
    std::uint32_t target = 0;
    bool found = false;
    std::uint64_t p = start;
    // p advances one kMenuRecordSize step at a time unless a jump moves it.
    while (image_.InsideUsed(p, kMenuRecordSize) && !Full()) {
      if (!seen.insert(p).second) break;
      ++records_;
      const std::uint8_t t = *image_.ImageReadU8(p);
      if (IsEndType(t)) break;
      if (t == kMenuStart) menuStart = true;
      // A jump moves p to the target in field 8 without adding a record size; an unreadable target
      // ends the chain.
      if (IsJump(image_, p, t)) {
        const auto next = RecordU32(image_, p, 8);
        if (!next) break;
        p = *next;
        continue;
      }
      // After a menu start, a further block-start record begins another block, so the chain stops
      // there.
      if (menuStart && t == kBlockStart && p != start) break;
      bool item = false;
      // In title mode the first title or item record names the chain, and its node takes the
      // chain's start as its value. The Walk below then returns at once, because start is still in
      // onStack_.
      if (titleMode && (t == 0x51 || t == 0x57)) {
        item = true;
        caption = strings_.Caption(image_, RecordU16(image_, p, 6));
        target = static_cast<std::uint32_t>(start);
      } else if (titleMode && (t == kTitleAlt || t == kTitle)) {
        item = true;
        caption = strings_.Caption(image_, RecordU16(image_, p, 2));
        target = static_cast<std::uint32_t>(start);
      } else if (menuStart && t == kSubmenu) {
        ++submenus;
        const auto sub = RecordU32(image_, p, 8);
        if (auto title = SubmenuTitle(values, path, submenus); title && sub) {
          item = true;
          caption = std::move(*title);
          target = *sub;
        } else if (sub) {
          Walk(*sub, parent, true, values, path, depth + 1);
        }
      } else if (IsItemType(t) && !titleMode) {
        if (!menuStart) {
          caption = strings_.Caption(image_, RecordU16(image_, p, 12));
          target = RecordU32(image_, p, 8).value_or(0);
          found = true;
        }
        item = found;  // in a menu an item record repeats what was found last
      }
      // Each item recurses into its target, with its caption added to the path; in title mode a
      // chain gives only one node.
      if (item) {
        found = true;
        const std::size_t node = AddNode(parent, caption, target);
        Walk(target, node, false, values, path + "\\" + caption, depth + 1);
        if (titleMode) break;
      }
      p += kMenuRecordSize;
    }
    // The start is erased only here, so the same chain can still be walked again from an unrelated
    // branch.
    onStack_.erase(start);
  }

 private:
  const FirmwareImage& image_;
  const MenuStrings& strings_;
  MenuCommandTree& tree_;
  std::chrono::steady_clock::time_point deadline_;  // a backstop only: the budgets end every walk
  std::unordered_set<std::uint64_t> onStack_;
  std::size_t records_ = 0;
};

// The live built block the slot points at.
std::optional<MovedBlockInfo> BuiltBlockOf(const FirmwareImage& image, std::uint32_t value) {
  // A block counts only when it is live, non-empty and begins with a block-start record; any other
  // slot value is read as a plain target.
  const auto block = MovedBlockOfData(image, value);
  if (!block || block->freed() || block->length == 0) return std::nullopt;
  if (image.ImageReadU8(block->payload).value_or(0) != kBlockStart) return std::nullopt;
  return block;
}

// Calls f(offset, type) for each record of a built block up to its end record.
template <typename F>
void ForEachBlockRecord(const FirmwareImage& image, const MovedBlockInfo& block, F&& f) {
  // A record must fit wholly before dataEnd, and an unreadable type byte is taken as the end
  // record.
  for (std::uint64_t p = block.payload; p + kMenuRecordSize <= block.dataEnd(); p += kMenuRecordSize) {
    const std::uint8_t t = image.ImageReadU8(p).value_or(kBlockEnd);
    if (t == kBlockEnd) return;
    f(p, t);
  }
}

// The string ids of a block's title and items, in record order.
std::vector<std::uint32_t> BlockStringIds(const FirmwareImage& image, const MovedBlockInfo& block) {
  // The title id comes from field 2 and item ids from field 12, so for a block made by
  // WriteMenuBlock the order matches its texts: the name first, then the items.
  std::vector<std::uint32_t> ids;
  ForEachBlockRecord(image, block, [&](std::uint64_t p, std::uint8_t t) {
    if (t == kTitle) ids.push_back(RecordU16(image, p, 2));
    else if (IsBlockItemType(t)) ids.push_back(RecordU16(image, p, 12));
  });
  return ids;
}

// A string written for a menu lies in a moved block of its entry: freeing it gives the entry
// its earlier string back.
void ReleaseString(FirmwareImage& image, const MenuStrings& strings, std::uint32_t id) {
  // Id 0 stands for no string; ids are 1-based, so entry id - 1 is looked up.
  if (id == 0) return;
  const auto entry = LangStringEntry(image, strings.ctx.main, strings.language, std::int64_t{id} - 1);
  if (!entry) return;
  const auto s = StringOffsetAt(image, *entry);
  if (!s) return;
  const auto block = MovedBlockOfData(image, *s);
  // Only a string whose moved block belongs to this very entry is freed; a string whose block
  // belongs to another slot is left as it is.
  if (block && !block->freed() && block->slot == *entry) FreeMovedBlock(image, *s, SlotKind::DeviceAddress);
}

// Releases `ids` from the last down; the count shrinks while the released id is the top one.
void ReleaseIds(FirmwareImage& image, const MenuStrings& strings, const std::vector<std::uint32_t>& ids,
                std::size_t from, std::uint32_t& count) {
  // For example, with count 40 and ids {38, 40} from 0: 40 is released first and count drops to
  // 39, then 38 is not the top, so count stays 39.
  for (std::size_t k = ids.size(); k > from; --k) {
    const std::uint32_t id = ids[k - 1];
    ReleaseString(image, strings, id);
    if (id == count && count > 0) --count;
  }
}

// Where the main table's string count lies, and the value read there.
struct CountPlace {
  std::uint64_t offset = 0;
  std::uint32_t count = 0;
};

// Nothing when the count's offset cannot be found or its 4 bytes lie outside the used area; both
// writers then fail before changing the image.
std::optional<CountPlace> ReadCount(const FirmwareImage& image, const MenusElement& menus, const MenuStrings& strings) {
  const auto c = LocateStringCount(image, menus, strings.ctx.main.pointerTable);
  if (!c || !image.InsideUsed(*c, 4)) return std::nullopt;
  return CountPlace{*c, *image.ImageReadU32(*c)};
}

MenuEditResult Failed(std::string message) { return {false, std::move(message)}; }

constexpr const char* kNoCount = "The string count of the main language table was not found: nothing was written.";

}  // namespace

// langcnt gives the count's offset, which LocateStringCount then uses as is. keys reads
// comma-separated "name=number" pairs, trimming both sides and skipping pairs without '='.
MenusElement ReadMenusElement(std::string_view line) {
  MenusElement out;
  // A count at offset 0 is how a finder writes one it did not find: the table's offset is looked for then.
  if (const std::string c = GetTagAttr(line, "langcnt"); !c.empty() && ParseNumber(c) != 0)
    out.stringCount = static_cast<std::uint32_t>(ParseNumber(c));
  const std::string keys = GetTagAttr(line, "keys");
  if (keys.empty()) return out;
  for (std::string_view entry : SplitAt(keys, ',')) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    out.keySlots.push_back({std::string(Trim(entry.substr(0, eq), TrimSet::Whitespace)), static_cast<std::uint32_t>(ParseNumber(std::string(Trim(entry.substr(eq + 1), TrimSet::Whitespace))))});
  }
  return out;
}

// Searches depth-first in preorder, pushing children reversed so that the first child is looked at
// first, and the first node with the value wins. The root itself is never matched, and nodes must
// not be empty.
std::optional<std::size_t> MenuCommandTree::FindByValue(std::uint32_t value) const {
  std::vector<std::size_t> stack(nodes.front().children.rbegin(), nodes.front().children.rend());
  while (!stack.empty()) {
    const std::size_t at = stack.back();
    stack.pop_back();
    if (nodes[at].value == value) return at;
    stack.insert(stack.end(), nodes[at].children.rbegin(), nodes[at].children.rend());
  }
  return std::nullopt;
}

// Ids are 1-based: id 1 reads table index 0.
std::string MenuStrings::Caption(const FirmwareImage& image, std::uint32_t id) const {
  if (id == 0) return {};
  return GetLangString(image, ctx, language, std::int64_t{id} - 1, false);
}

// The tree follows the description's nesting: each <menu> pushes a parent that </menu> pops, but
// the root is never popped. Each <menuitem> adds a node with its title and ofs, then walks the
// records at ofs with its own `values`. Blank lines and ';' lines are skipped, and reading stops
// at </bin>.
MenuCommandTree BuildMenuTree(const FirmwareImage& image, const DescriptionLines& lines, std::size_t menusLine,
                              const MenuStrings& strings) {
  MenuCommandTree tree;
  MenuWalker walker(image, strings, tree);
  std::vector<std::size_t> parents{0};
  for (std::size_t i = menusLine + 1; i < lines.size(); ++i) {
    const std::string line = std::string(Trim(lines[i], TrimSet::Whitespace));
    if (line.empty() || line.front() == ';') continue;
    if (HasTag(line, "</bin>")) break;
    if (HasTag(line, "</menu>")) {
      if (parents.size() > 1) parents.pop_back();
    } else if (HasTag(line, "<menuitem")) {
      // Budgets are checked before each top-level node is added, so a truncated tree ends at the
      // first description line past the budget.
      if (walker.Full()) break;
      const auto ofs = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs")));
      const std::size_t node = walker.AddNode(parents.back(), GetTagAttr(line, "title"), ofs);
      walker.Walk(ofs, node, false, GetTagAttr(line, "values"), {}, 0);
    } else if (HasTag(line, "<menu ") || HasTag(line, "<menu>")) {
      if (walker.Full()) break;
      parents.push_back(walker.AddNode(parents.back(), GetTagAttr(line, "title"),
                                       static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "ofs")))));
    }
  }
  return tree;
}

// A slot outside the image gives an empty view. A value that is not a live built block gives only
// the value, with block false.
MenuSlotView ReadMenuSlot(const FirmwareImage& image, std::uint32_t slotOffset, const MenuStrings& strings) {
  MenuSlotView view;
  if (!image.InsideUsed(slotOffset, 4)) return view;
  view.value = *image.ImageReadU32(slotOffset);
  const auto block = BuiltBlockOf(image, view.value);
  if (!block) return view;
  view.block = true;
  ForEachBlockRecord(image, *block, [&](std::uint64_t p, std::uint8_t t) {
    if (t == kTitle) view.name = strings.Caption(image, RecordU16(image, p, 2));
    else if (IsBlockItemType(t)) view.items.push_back({strings.Caption(image, RecordU16(image, p, 12)), RecordU32(image, p, 8).value_or(0)});
  });
  return view;
}

std::string MenuSlotCaption(const FirmwareImage& image, const MenuCommandTree& tree, std::uint32_t slotOffset,
                            const MenuStrings& strings) {
  // Prefers a built block's first title, then the caption of the first tree node with the same
  // value, then the value in hex: 0x1234 prints as "0x001234".
  if (!image.InsideUsed(slotOffset, 4)) return "outside the image";
  const std::uint32_t v = *image.ImageReadU32(slotOffset);
  if (const auto block = BuiltBlockOf(image, v)) {
    std::optional<std::string> title;
    ForEachBlockRecord(image, *block, [&](std::uint64_t p, std::uint8_t t) {
      if (t == kTitle && !title) title = strings.Caption(image, RecordU16(image, p, 2));
    });
    // A block without a title record falls back to a fixed name.
    return title ? *title : std::string("Menu block");
  }
  if (const auto node = tree.FindByValue(v)) return tree.nodes[*node].caption;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%06X", v);
  return hex;
}

std::vector<std::uint8_t> BuildMenuBlock(bool littleEndian, std::optional<std::uint16_t> titleId,
                                         const std::vector<std::pair<std::uint16_t, std::uint32_t>>& items) {
  // Start, title, header, the items and the end: the block is sized once and filled in order.
  const std::size_t records = (titleId ? 4 : 3) + items.size();
  // For example, a title and two items give 4 + 2 = 6 records. Every byte starts at zero, so any
  // field left unset reads 0.
  std::vector<std::uint8_t> block(kMenuRecordSize * records, 0);
  std::size_t next = 0;
  auto record = [&] {
    const std::size_t at = next;
    next += kMenuRecordSize;
    return at;
  };
  // For example, 0x1234 is stored as 34 12 little-endian and as 12 34 otherwise.
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    block[at] = static_cast<std::uint8_t>(littleEndian ? v : v >> 8);
    block[at + 1] = static_cast<std::uint8_t>(littleEndian ? v >> 8 : v);
  };
  // For example, 0x00ABCDEF is stored as EF CD AB 00 little-endian and as 00 AB CD EF otherwise.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (littleEndian ? 8 * i : 24 - 8 * i));
  };
  // Type words keep the type byte first whatever the byte order, as the walker reads it.
  auto type = [&](std::size_t at, std::uint8_t t, std::uint8_t sub) {
    block[at] = t;
    block[at + 1] = sub;
  };
  // The start record carries only its type byte.
  block[record()] = kBlockStart;
  if (titleId) {
    const std::size_t r = record();
    type(r, kTitle, 0x0A);
    put16(r + 2, *titleId);
    put16(r + 4, 2);
  }
  // The header holds the first item's string id in field 2 and the item count, cast to 16 bits, in
  // field 4; WriteMenuBlock's kBlockBuffer limit keeps the count within that range.
  const std::size_t h = record();
  type(h, 0x60, 0x0A);
  put16(h + 2, items.empty() ? 0 : items.front().first);
  put16(h + 4, static_cast<std::uint16_t>(items.size()));
  type(h + 6, 0x02, 0x42);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t r = record();
    // The first item gets 0x51, the last 0x53 and any between 0x52; a lone item is 0x51.
    type(r, i == 0 ? 0x51 : i + 1 == items.size() ? 0x53 : 0x52, 0x0A);
    put32(r + 8, items[i].second);
    put16(r + 12, items[i].first);
  }
  type(record(), kBlockEnd, 0x01);
  return block;
}

// A found hit of 0x1000 puts the count at 0xFF4. A hit below 12 or past the used end counts as not
// found, while an offset given in menus is returned unchecked.
std::optional<std::uint64_t> LocateStringCount(const FirmwareImage& image, const MenusElement& menus,
                                               std::uint32_t mainTableOffset) {
  if (menus.stringCount) return *menus.stringCount;
  const std::uint64_t hit = FindBytes(image, 0, PackU32(mainTableOffset, true));
  if (hit < 12 || hit >= image.usedEnd()) return std::nullopt;
  return hit - 12;
}

MenuEditResult WriteMenuSlot(FirmwareImage& image, std::uint32_t slotOffset, std::uint32_t target) {
  if (!image.InsideUsed(slotOffset, 4) || !image.ImageWriteU32(slotOffset, target))
    return Failed("The menu slot lies outside the image.");
  return {true, {}};
}

MenuEditResult WriteMenuBlock(FirmwareImage& image, const MenusElement& menus, const MenuStrings& strings,
                              std::uint32_t slotOffset, std::string_view name, const std::vector<MenuItem>& items,
                              Prompter* prompter) {
  // The records are the items, plus the title when named, plus start, header and end, matching
  // BuildMenuBlock.
  if (items.empty()) return Failed("The menu has no items.");
  const std::size_t records = items.size() + 3 + (name.empty() ? 0 : 1);
  if (records * kMenuRecordSize > kBlockBuffer) return Failed("The menu has too many items.");
  if (!image.InsideUsed(slotOffset, 4)) return Failed("The menu slot lies outside the image.");
  // The count is located before anything is written, so when it is missing the image is left
  // untouched.
  auto place = ReadCount(image, menus, strings);
  if (!place) return Failed(kNoCount);
  std::uint32_t count = place->count;

  std::vector<std::string> texts;
  if (!name.empty()) texts.emplace_back(name);
  for (const MenuItem& item : items) texts.push_back(item.caption);

  // Strings of a block already in the slot are reused by position: the first text takes its first
  // id, and so on, while a 0 id gets a new one.
  std::uint32_t slotValue = *image.ImageReadU32(slotOffset);
  const auto old = BuiltBlockOf(image, slotValue);
  const std::vector<std::uint32_t> reused = old ? BlockStringIds(image, *old) : std::vector<std::uint32_t>{};
  // New titles go after the last string; each such entry must exist before anything changes.
  std::vector<std::uint32_t> ids;
  for (std::size_t j = 0; j < texts.size(); ++j) {
    if (j < reused.size() && reused[j] != 0) {
      ids.push_back(reused[j]);
      continue;
    }
    // Ids are stored in 16-bit fields, so the count stops at 0xFFFF.
    if (count >= 0xFFFFu) return Failed("The main language table has no room for another string.");
    const std::uint32_t id = ++count;
    if (!LangStringEntry(image, strings.ctx.main, strings.language, std::int64_t{id} - 1))
      return Failed("The main language table has no entry after its last string for a new title: nothing was written.");
    ids.push_back(id);
  }

  // Everything new must fit before anything changes, or the menu would be left written in part.
  std::uint64_t needed = AlignUp16(kMovedBlockHeaderSize + records * kMenuRecordSize);
  // Each title is counted at its stored size plus a moved block header, on top of the menu block
  // itself.
  for (std::size_t j = 0; j < texts.size(); ++j) {
    const std::string bytes = AnsiToPhoneText(strings.ctx.mode, Trim(texts[j], TrimSet::Blanks), false);
    needed += AlignUp16(kMovedBlockHeaderSize + StoredStringForm(bytes).size());
  }
  // Room runs from the free area's start to the lower of freeEnd and the capacity, plus the old
  // block's span, since that block is freed first.
  const std::uint64_t limit = std::min<std::uint64_t>(image.freeEnd, image.capacity());
  const std::uint64_t start = FreeAreaStart(image);
  const std::uint64_t room = limit > start ? limit - start : 0;
  const std::uint64_t returned = old ? old->spanEnd() - old->header : 0;  // freed before the write
  if (needed > room + returned) return Failed("The free area has no room for the menu and its titles: nothing was written.");

  if (old) {
    // When freeing hands back the slot's earlier value, that value is the one AllocMovedBlock is
    // given below.
    if (auto earlier = FreeMovedBlock(image, old->payload, SlotKind::Offset)) slotValue = static_cast<std::uint32_t>(*earlier);
  }
  for (std::size_t j = 0; j < texts.size(); ++j) {
    if (!SetLangString(image, strings.ctx, strings.language, std::int64_t{ids[j]} - 1, texts[j], false, false, false,
                       prompter)) {
      // Writing the count on failure keeps counted every id handed out so far.
      image.ImageWriteU32(place->offset, count);
      return Failed("A title could not be written: the menu is written only in part.");
    }
  }
  // Old-block strings beyond the new text count are released, which may lower the count.
  if (reused.size() > texts.size()) ReleaseIds(image, strings, reused, texts.size(), count);
  image.ImageWriteU32(place->offset, count);

  std::vector<std::pair<std::uint16_t, std::uint32_t>> entries;
  // ids[0] belongs to the name when there is one, so the item ids start at index 1.
  const std::size_t first = name.empty() ? 0 : 1;
  for (std::size_t i = 0; i < items.size(); ++i)
    entries.emplace_back(static_cast<std::uint16_t>(ids[first + i]), items[i].target);
  const std::vector<std::uint8_t> block =
      BuildMenuBlock(image.littleEndian(), name.empty() ? std::nullopt : std::optional<std::uint16_t>(ids[0]), entries);
  // On failure, the allocator's status message is shown when a prompter is present.
  const MovedBlockAllocation placed = AllocMovedBlock(image, block, slotOffset, slotValue, SlotKind::Offset);
  if (!placed) {
    if (prompter) prompter->MessageBox(placed.status.message, "", mb::Ok | mb::IconError);
    return Failed("The menu block did not fit into the free area: its titles are written, the slot is unchanged.");
  }
  return {true, {}};
}

MenuEditResult RemoveMenuBlock(FirmwareImage& image, const MenusElement& menus, const MenuStrings& strings,
                               std::uint32_t slotOffset) {
  if (!image.InsideUsed(slotOffset, 4)) return Failed("The menu slot lies outside the image.");
  auto place = ReadCount(image, menus, strings);
  if (!place) return Failed(kNoCount);
  const auto block = BuiltBlockOf(image, *image.ImageReadU32(slotOffset));
  if (!block) return Failed("The slot does not point at a built menu.");
  // The ids are read before the block is freed, since they come from its records.
  const std::vector<std::uint32_t> ids = BlockStringIds(image, *block);
  if (!FreeMovedBlock(image, block->payload, SlotKind::Offset)) return Failed("The menu block could not be freed.");
  std::uint32_t count = place->count;
  // All of the block's strings are released from the last id down, and the lowered count is
  // written back.
  ReleaseIds(image, strings, ids, 0, count);
  image.ImageWriteU32(place->offset, count);
  return {true, {}};
}

}  // namespace korvan
