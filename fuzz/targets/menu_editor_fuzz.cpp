// Phone menus reached from a `menus` element: the command tree walked from its `menuitem` lines
// (captions from the main `langtable`), every named slot read, then a menu block written into a
// slot and removed again. Input: see described_input.h; the choice byte picks the language (low
// 2 bits), the slot and the number of items.
// Nothing past the used end gets into what is read; the tree is well formed (each node made
// after its parent and listed by it once) and within its budget; a value found in the tree is
// the node's value; a written slot reads back; a built block reads back with its items' captions
// and targets, and removing it gives back the image as it was (when the slot, the string count,
// the language's record and the new titles' entries do not overlap, the count is found at the same
// place afterwards and the image holds no moved block of its own).
#include <algorithm>
#include <string>
#include <vector>

#include "described_input.h"
#include "editors/menu_editor.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

struct Reading {
  std::vector<std::string> captions;
  std::vector<std::uint32_t> values;
  std::vector<std::size_t> parents;
  bool truncated = false;
  std::vector<std::string> slots;
  bool operator==(const Reading&) const = default;
};

MenuStrings StringsOf(const DescribedInput& d, const FirmwareImage& image) {
  MenuStrings s;
  for (const std::string& l : d.lines) {
    if (!HasTag(l, "<langtable")) continue;
    const LanguageTable t = ReadLanguageTable(l);
    if (!t.main) continue;
    s.ctx.main = {t.ofs, t.recordLength, t.entryLength, t.forceUtf};
  }
  s.ctx.mode = {image.modeC100(), s.ctx.main.forceUtf, false};
  s.language = d.choice & 3;
  return s;
}

std::size_t MenusLine(const DescribedInput& d) {
  for (std::size_t i = 0; i < d.lines.size(); ++i)
    if (HasTag(d.lines[i], "<menus")) return i;
  return d.lines.size();
}

Reading Read(const FirmwareImage& image, const DescribedInput& d, const MenusElement& menus, const MenuStrings& strings) {
  Reading r;
  const std::size_t at = MenusLine(d);
  const MenuCommandTree tree = at < d.lines.size() ? BuildMenuTree(image, d.lines, at, strings) : MenuCommandTree{};
  FUZZ_CHECK(!tree.nodes.empty() && tree.nodes.size() <= kMenuTreeNodeBudget + 1);
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const MenuCommandNode& n = tree.nodes[i];
    if (i > 0) {
      FUZZ_CHECK(n.parent < i);
      const auto& siblings = tree.nodes[n.parent].children;
      FUZZ_CHECK(std::count(siblings.begin(), siblings.end(), i) == 1);
    }
    for (std::size_t c : n.children) FUZZ_CHECK(c > i && c < tree.nodes.size() && tree.nodes[c].parent == i);
    r.captions.push_back(n.caption);
    r.values.push_back(n.value);
    r.parents.push_back(n.parent);
  }
  r.truncated = tree.truncated;
  for (std::size_t i = 1; i < tree.nodes.size() && i < 64; ++i) {
    const auto found = tree.FindByValue(tree.nodes[i].value);
    FUZZ_CHECK(found && *found > 0 && tree.nodes[*found].value == tree.nodes[i].value);
  }
  for (const MenuSlot& slot : menus.keySlots) {
    const MenuSlotView view = ReadMenuSlot(image, slot.offset, strings);
    FUZZ_CHECK(view.block || view.items.empty());
    r.slots.push_back(MenuSlotCaption(image, tree, slot.offset, strings));
    for (const MenuItem& item : view.items) r.slots.push_back(item.caption + "=" + std::to_string(item.target));
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DescribedInput d = DescribedInput::Read(in);
  const MenusElement menus = ReadMenusElement(d.Line("<menus"));

  FirmwareImage image, other;
  d.Build(image, 0);
  d.Build(other, 0xA5);
  const MenuStrings strings = StringsOf(d, image);
  const Reading reading = Read(image, d, menus, strings);
  FUZZ_CHECK(Read(other, d, menus, strings) == reading);
  if (menus.keySlots.empty()) return 0;

  const std::uint32_t slot = menus.keySlots[(d.choice >> 2) % menus.keySlots.size()].offset;
  if (!image.InsideUsed(slot, 4)) {
    FUZZ_CHECK(!WriteMenuSlot(other, slot, 0x1234).ok);
    return 0;
  }
  FUZZ_CHECK(WriteMenuSlot(other, slot, 0x123456).ok && other.ImageReadU32(slot) == 0x123456u);

  const std::vector<std::uint8_t> before = UsedCopy(image);
  const bool ownBlock = HoldsMovedBlockMagic(image);
  const std::string name = (d.choice & 0x80) ? "Menu" : "";
  std::vector<MenuItem> items;
  for (std::size_t i = 0; i < 1u + ((d.choice >> 5) & 3u); ++i)
    items.push_back({"Item " + std::to_string(i), static_cast<std::uint32_t>(0x100 * (i + 1))});
  // Where the string count and the new titles' entries lie, to tell whether they overlap.
  const auto count = LocateStringCount(image, menus, strings.ctx.main.pointerTable);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> words = {
      {slot, 4}, {strings.ctx.main.pointerTable + static_cast<std::uint64_t>(strings.language) * strings.ctx.main.recordLength, 4}};
  if (count && image.InsideUsed(*count, 4)) {
    words.push_back({*count, 4});
    const std::uint32_t n = *image.ImageReadU32(*count);
    for (std::uint32_t k = 1; k <= items.size() + (name.empty() ? 0 : 1); ++k)
      if (const auto e = LangStringEntry(image, strings.ctx.main, strings.language, std::int64_t{n} + k - 1)) words.push_back({*e, 4});
  }
  const MenuEditResult w = WriteMenuBlock(image, menus, strings, slot, name, items, nullptr);
  if (!w.ok || ownBlock || !SpansApart(words)) return 0;
  // Without `langcnt` the count is looked for by the table's offset after it, which the written
  // count or entry may now spell earlier.
  if (LocateStringCount(image, menus, strings.ctx.main.pointerTable) != count) return 0;
  const MenuSlotView view = ReadMenuSlot(image, slot, strings);
  FUZZ_CHECK(view.block && view.name == name && view.items.size() == items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    FUZZ_CHECK(view.items[i].caption == items[i].caption && view.items[i].target == items[i].target);
  FUZZ_CHECK(RemoveMenuBlock(image, menus, strings, slot).ok);
  FUZZ_CHECK(image.usedEnd() == before.size() && UsedCopy(image) == before);
  return 0;
}
