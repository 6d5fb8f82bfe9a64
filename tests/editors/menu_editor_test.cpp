/*
 * Tests the menu editor against synthetic images built by MenuImage: walking menu records into a
 * command tree, reading the `menus` element, laying out menu blocks, and writing, rewriting and
 * removing slots and blocks. Each parameterized test runs once for each mode string given to
 * MenuImage. Tree tests check captions through Outline and node lookup by target through
 * FindByValue. Block tests take a byte snapshot before editing and compare it after removal, so
 * any byte an edit leaves behind fails the test. Refused writes must leave the bytes exactly as
 * they were.
 */
#include "editors/menu_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/moved_blocks.h"
#include "menu_fixture.h"

namespace korvan {
namespace {


using testing::kCount;
using testing::kStrings;
using testing::MenuImage;

// The captions of a tree, depth first, indented by depth.
std::vector<std::string> Outline(const MenuCommandTree& tree) {
  // The root, node 0, is not listed itself; its children start at depth 0, so "Main" with a child
  // "Top" with one item gives "Main", "  Top", "    <item>".
  std::vector<std::string> out;
  // A generic lambda cannot name itself, so it is passed as `self` to recurse.
  auto walk = [&](auto&& self, std::size_t at, int depth) -> void {
    for (std::size_t c : tree.nodes[at].children) {
      out.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + tree.nodes[c].caption);
      self(self, c, depth + 1);
    }
  };
  walk(walk, 0, 0);
  return out;
}

void ExpectSameBytes(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  // ASSERT_EQ stops at the first differing byte and reports its offset in hex.
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "at 0x" << std::hex << i;
}

class BothOrders : public ::testing::TestWithParam<const char*> {};
// The empty string is the default mode; every TEST_P below runs once with each value.
INSTANTIATE_TEST_SUITE_P(Modes, BothOrders, ::testing::Values("", "C100"));

TEST_P(BothOrders, ChainsGiveCommandsAndJumpsAreFollowedUnseen) {
  MenuImage m(GetParam());
  // Two separate end records give the two items different targets, so FindByValue can tell them
  // apart.
  const std::uint64_t endA = m.Record(0x05), endB = m.Record(0x05);
  // 0x51 (id 5, A), a jump over junk to 0x52 (id 6, B), then the end.
  const std::uint64_t chain = m.Record(0x51, static_cast<std::uint32_t>(endA), 5);
  // The jump's target at +8 is patched further down, once the offset of `second` is known.
  const std::uint64_t jump = m.Record(0x21);
  m.Record(0x51, static_cast<std::uint32_t>(endA), 9);  // jumped over: never shown
  const std::uint64_t second = m.Record(0x52, static_cast<std::uint32_t>(endB), 6);
  m.Record(0x05);
  // Points the jump at `second`, so the id 9 record in between is skipped.
  m.image().ImageWriteU32(jump + 8, static_cast<std::uint32_t>(second));
  const MenuCommandTree tree = m.Tree(MenuImage::Item(chain));
  EXPECT_EQ(Outline(tree), (std::vector<std::string>{"Main", "  Top", "    " + m.S(5), "    " + m.S(6)}));
  EXPECT_FALSE(tree.truncated);
  // FindByValue looks a node up by its target value; endB belongs to the item captioned with
  // string 6, and an unknown value gives nothing.
  ASSERT_TRUE(tree.FindByValue(static_cast<std::uint32_t>(endB)));
  EXPECT_EQ(tree.nodes[*tree.FindByValue(static_cast<std::uint32_t>(endB))].caption, m.S(6));
  EXPECT_FALSE(tree.FindByValue(0xDEADBEEF));
}

TEST_P(BothOrders, CyclesAndChainsOffTheImageEndTheSameWayEveryTime) {
  MenuImage m(GetParam());
  // A chain whose item leads back to the chain itself, and a jump that loops onto itself.
  const std::uint64_t chain = m.next;
  m.Record(0x51, static_cast<std::uint32_t>(chain), 5);
  const std::uint64_t loop = m.Record(0x21);
  // The jump's target is its own offset.
  m.image().ImageWriteU32(loop + 8, static_cast<std::uint32_t>(loop));
  // A second top command whose chain jumps past the used end.
  const std::uint64_t end = m.Record(0x05);
  const std::uint64_t off = m.Record(0x52, static_cast<std::uint32_t>(end), 7);
  // 0xFFFFFFF0 lies far past the used end, which the fixture sets 0x800 bytes after the area
  // start.
  m.Record(0x21, 0xFFFFFFF0u);
  const MenuCommandTree first = m.Tree(MenuImage::Item(chain));
  // Building twice from the same image must give the same tree, so cycle handling keeps no state
  // between builds.
  const MenuCommandTree again = m.Tree(MenuImage::Item(chain));
  EXPECT_EQ(Outline(first), Outline(again));
  // The self-pointing chain and the looping jump add nothing beyond the single caption for id 5.
  EXPECT_EQ(Outline(first), (std::vector<std::string>{"Main", "  Top", "    " + m.S(5)}));
  const MenuCommandTree second = m.Tree(MenuImage::Item(off));
  // The chain from `off` stops at the jump off the image, after the item with id 7.
  EXPECT_EQ(Outline(second), (std::vector<std::string>{"Main", "  Top", "    " + m.S(7)}));
}

TEST_P(BothOrders, SubmenuEntriesTakeTheirTitlesOrAreWalkedForTheirTitle) {
  MenuImage m(GetParam());
  const std::uint64_t leaf = m.Record(0x05);
  // A submenu walked in title mode: its 0xA9 record names it.
  const std::uint64_t sub = m.Record(0xA9, 0, 0, 8);
  m.Record(0x05);
  // A 0x74 record opens the menu; each following 0x73 record is an entry whose u32 at +8 is its
  // target.
  const std::uint64_t menu = m.Record(0x74);
  m.Record(0x73, static_cast<std::uint32_t>(leaf));  // entry 1: titled by `values`
  m.Record(0x73, static_cast<std::uint32_t>(sub));   // entry 2: walked
  m.Record(0x05);
  // ":1=Alarm" titles entry 1 only; entry 2 has no value, so its target is walked and the 0xA9
  // record supplies string 8.
  const MenuCommandTree tree = m.Tree(MenuImage::Item(menu, ":1=Alarm"));
  EXPECT_EQ(Outline(tree), (std::vector<std::string>{"Main", "  Top", "    Alarm", "    " + m.S(8)}));
  EXPECT_EQ(tree.nodes[*tree.FindByValue(static_cast<std::uint32_t>(leaf))].caption, "Alarm");
}

TEST(MenuElement, KeysAndCountAreRead) {
  // `langcnt` is read as hex; `keys` holds comma-separated name=offset pairs, in hex or decimal,
  // and "broken" has no '=' so it is dropped.
  const MenusElement e = ReadMenusElement("<menus langcnt=\"0x1234\" keys=\"Main=0x100,Left key=512,broken\">");
  ASSERT_TRUE(e.stringCount);
  EXPECT_EQ(*e.stringCount, 0x1234u);
  ASSERT_EQ(e.keySlots.size(), 2u);
  EXPECT_EQ(e.keySlots[0].name, "Main");
  EXPECT_EQ(e.keySlots[0].offset, 0x100u);
  EXPECT_EQ(e.keySlots[1].name, "Left key");
  EXPECT_EQ(e.keySlots[1].offset, 512u);
  EXPECT_FALSE(ReadMenusElement("<menus>").stringCount);
  // A count of zero is treated as no count at all.
  EXPECT_FALSE(ReadMenusElement("<menus langcnt=\"0x000000\">").stringCount);
}

TEST(MenuBlockLayout, ThreeItemsWithoutANameAndTheTypeByteFirstInBothOrders) {
  for (const bool little : {false, true}) {
    // No title and three items give 96 bytes: a 0xC8 record, a 0x60 record, one record per item
    // typed 0x51, 0x52 and 0x53, and a closing 0x4D record.
    const auto block = BuildMenuBlock(little, std::nullopt, {{21, 0x100}, {22, 0x200}, {23, 0x300}});
    ASSERT_EQ(block.size(), 16u + 16 + 3 * 16 + 16);
    EXPECT_EQ(block[0], 0xC8);
    EXPECT_EQ(block[16], 0x60);
    EXPECT_EQ(block[17], 0x0A);
    // The count is a u16 at +20 of the 0x60 record, so its low byte sits at 20 in little-endian
    // order and at 21 in big-endian order.
    EXPECT_EQ(block[20 + (little ? 0 : 1)], 3);  // the item count
    EXPECT_EQ(block[22], 0x02);
    EXPECT_EQ(block[23], 0x42);
    EXPECT_EQ(block[32], 0x51);
    EXPECT_EQ(block[48], 0x52);
    EXPECT_EQ(block[64], 0x53);
    EXPECT_EQ(block[80], 0x4D);
    EXPECT_EQ(block[81], 0x01);
    EXPECT_EQ(block[32 + 12 + (little ? 0 : 1)], 21);  // string id in the image's order
    // The target is a u32 at +8: 0x200 has its 0x02 byte at +9 in little-endian order and at +10
    // in big-endian order.
    EXPECT_EQ(block[48 + 8 + (little ? 1 : 2)], 0x02);   // target 0x200
  }
  // A title adds a 0xA9 record after the 0xC8 record, holding the title id as a u16 at +2 (30 at
  // byte 19 in big-endian order), for 5 × 16 bytes.
  const auto titled = BuildMenuBlock(false, 30, {{31, 0x100}});
  ASSERT_EQ(titled.size(), 16u * 5);
  EXPECT_EQ(titled[16], 0xA9);
  EXPECT_EQ(titled[19], 30);
  EXPECT_EQ(titled[32], 0x60);
  EXPECT_EQ(titled[48], 0x51);  // a single item is the first one
}

TEST_P(BothOrders, SlotModeRepointsAndTheCaptionFollows) {
  MenuImage m(GetParam());
  const std::uint64_t end = m.Record(0x05);
  const std::uint64_t chain = m.Record(0x51, static_cast<std::uint32_t>(end), 5);
  m.Record(0x05);
  // 0x123 is no node's target, so the caption falls back to the value in hex, six digits wide.
  const std::uint32_t slot = m.Slot(0x123);
  const MenuCommandTree tree = m.Tree(MenuImage::Item(chain));
  EXPECT_EQ(MenuSlotCaption(m.image(), tree, slot, m.strings), "0x000123");
  ASSERT_TRUE(WriteMenuSlot(m.image(), slot, static_cast<std::uint32_t>(end)).ok);
  // After repointing the slot at `end`, the caption comes from the tree node with that target.
  EXPECT_EQ(MenuSlotCaption(m.image(), tree, slot, m.strings), m.S(5));
  EXPECT_TRUE(m.image().imageModified());
  // A slot address past the image end is refused.
  EXPECT_FALSE(WriteMenuSlot(m.image(), 0xFFFFFFF0u, 1).ok);
}

TEST_P(BothOrders, BlockModeWritesTitlesAfterTheLastStringAndRemovalRestoresEveryByte) {
  MenuImage m(GetParam());
  const std::uint32_t slot = m.Slot(0x4444);
  const std::vector<std::uint8_t> before = m.t.Bytes();
  const std::string last = m.S(kCount);  // the last existing string must survive
  const std::vector<MenuItem> items = {{"One", 0x100}, {"Two", 0x200}, {"Three", 0x300}};
  // Three new strings get ids kCount+1 to kCount+3, so the count grows by three and the string at
  // kCount is left as it was.
  const MenuEditResult w = WriteMenuBlock(m.image(), m.menus, m.strings, slot, "", items, nullptr);
  ASSERT_TRUE(w.ok) << w.message;
  EXPECT_EQ(m.Count(), kCount + 3);
  EXPECT_EQ(m.S(kCount), last);
  EXPECT_EQ(m.S(kCount + 1), "One");
  EXPECT_EQ(m.S(kCount + 3), "Three");
  const MenuSlotView view = ReadMenuSlot(m.image(), slot, m.strings);
  ASSERT_TRUE(view.block);
  ASSERT_EQ(view.items.size(), 3u);
  EXPECT_EQ(view.items[1].caption, "Two");
  EXPECT_EQ(view.items[2].target, 0x300u);
  // The slot's value is the moved block's data address; 96 bytes match the untitled three-item
  // layout.
  const auto block = MovedBlockOfData(m.image(), view.value);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->length, 96u);
  // With no tree and no title, a slot holding a block is captioned "Menu block".
  EXPECT_EQ(MenuSlotCaption(m.image(), MenuCommandTree{}, slot, m.strings), "Menu block");

  // Removal puts the old slot value 0x4444 back, lowers the count and restores every byte.
  const MenuEditResult r = RemoveMenuBlock(m.image(), m.menus, m.strings, slot);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(*m.image().ImageReadU32(slot), 0x4444u);
  EXPECT_EQ(m.Count(), kCount);
  ExpectSameBytes(m.t.Bytes(), before);
  // A second removal fails because the slot no longer holds a block.
  EXPECT_FALSE(RemoveMenuBlock(m.image(), m.menus, m.strings, slot).ok);
}

TEST_P(BothOrders, RewritingABlockReusesItsIdsAndReleasesTheRest) {
  MenuImage m(GetParam());
  const std::uint32_t slot = m.Slot(0x4444);
  const std::vector<std::uint8_t> before = m.t.Bytes();
  // A title plus three items takes four string ids.
  ASSERT_TRUE(WriteMenuBlock(m.image(), m.menus, m.strings, slot, "Fun", {{"A", 1}, {"B", 2}, {"C", 3}}, nullptr).ok);
  EXPECT_EQ(m.Count(), kCount + 4);
  // A title plus one item needs two ids, so two of the four are reused and the other two are
  // released.
  ASSERT_TRUE(WriteMenuBlock(m.image(), m.menus, m.strings, slot, "Games", {{"X", 9}}, nullptr).ok);
  EXPECT_EQ(m.Count(), kCount + 2);
  const MenuSlotView view = ReadMenuSlot(m.image(), slot, m.strings);
  EXPECT_EQ(view.name, "Games");
  ASSERT_EQ(view.items.size(), 1u);
  EXPECT_EQ(view.items[0].caption, "X");
  EXPECT_EQ(MenuSlotCaption(m.image(), MenuCommandTree{}, slot, m.strings), "Games");
  ASSERT_TRUE(RemoveMenuBlock(m.image(), m.menus, m.strings, slot).ok);
  ExpectSameBytes(m.t.Bytes(), before);
}

TEST_P(BothOrders, RefusedWritesChangeNothing) {
  MenuImage m(GetParam());
  const std::uint32_t slot = m.Slot(0x4444);
  const std::vector<std::uint8_t> before = m.t.Bytes();
  // No count: no `langcnt` and the table's offset occurs nowhere.
  MenusElement noCount;
  EXPECT_FALSE(WriteMenuBlock(m.image(), noCount, m.strings, slot, "", {{"A", 1}}, nullptr).ok);
  // No entry after the last string: the count already covers every entry.
  m.image().ImageWriteU32(m.countAt, 0xFFF0);
  const auto beforeFull = m.t.Bytes();
  EXPECT_FALSE(WriteMenuBlock(m.image(), m.menus, m.strings, slot, "", {{"A", 1}}, nullptr).ok);
  // Compared with beforeFull, not `before`, because the count was changed on purpose just above.
  EXPECT_EQ(m.t.Bytes(), beforeFull);
  m.image().ImageWriteU32(m.countAt, kCount);
  // No room in the free area.
  m.image().freeEnd = m.image().freeStart + 32;
  EXPECT_FALSE(WriteMenuBlock(m.image(), m.menus, m.strings, slot, "", {{"A", 1}}, nullptr).ok);
  ExpectSameBytes(m.t.Bytes(), before);
  // An empty item list is refused.
  EXPECT_FALSE(WriteMenuBlock(m.image(), m.menus, m.strings, slot, "", {}, nullptr).ok);
}

TEST_P(BothOrders, TheCountIsFoundBeforeTheTablesOffset) {
  MenuImage m(GetParam());
  const std::uint32_t table = m.strings.ctx.main.pointerTable;
  const std::uint64_t at = m.next;
  m.next += 32;
  // The offset is written in big-endian order whatever the image mode.
  const std::uint8_t be[4] = {static_cast<std::uint8_t>(table >> 24), static_cast<std::uint8_t>(table >> 16),
                              static_cast<std::uint8_t>(table >> 8), static_cast<std::uint8_t>(table)};
  m.image().ImageWriteBytes(at + 12, std::span<const std::uint8_t>(be, 4));
  // With an empty MenusElement there is no `langcnt`, so the count is found by searching for the
  // table's offset.
  const auto found = LocateStringCount(m.image(), MenusElement{}, table);
  ASSERT_TRUE(found);
  EXPECT_LE(*found, at);  // the first occurrence may be the tables' own
}

}  // namespace
}  // namespace korvan
