/*
 * Checks the key binding editor against a small image. ReadKeyBindingTable parses one keybind line
 * into key slots and named values, ReadKeyRows and ReadKeyRow turn each slot's 32-bit word into a
 * row, and ApplyKeyValue writes one value's word into one key's slot. Each test builds a fresh
 * KeyImage, so edits never carry over, and loops over modes so either byte order the image reports
 * is exercised.
 */
#include "editors/key_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

// Six key slots at 0x100.. in an image whose used end is 0x200; the last key's slot lies beyond it.
struct KeyImage {
  explicit KeyImage(std::string mode) {
    EXPECT_TRUE(image.Allocate(0x400));
    image.SetUsedEnd(0x200);
    image.mode = std::move(mode);
    // The zero goes to 0x114, which no key uses; nothing is written at 0x200, the Far slot.
    const std::uint32_t values[] = {0x101, 0x102, 0xABCD, 0x12345678, 0x200, 0};
    for (int k = 0; k < 6; ++k) image.ImageWriteU32(0x100 + 4 * k, values[k]);
    image.MarkSaved();
  }
  FirmwareImage image;
};

const std::string kLine =
    R"( <keybind title="Keys" keys="Left=0x100,Right=0x104,Up=0x108,Down=0x10C,Side=0x110,Far=0x200" )"
    R"(values="Phonebook=0x101,Messages=0x102,Camera=0x200,Photos=0x200">)";

TEST(KeyBindings, RowsShowTheFirstMatchingNameOrTheValueInHex) {
  for (const char* mode : {"", "D500"}) {
    SCOPED_TRACE(mode);
    KeyImage k(mode);
    const KeyBindingTable table = ReadKeyBindingTable(kLine);
    ASSERT_EQ(table.keys.size(), 6u);
    ASSERT_EQ(table.values.size(), 4u);
    const std::vector<KeyRow> rows = ReadKeyRows(k.image, table);
    struct Want {
      const char* name;
      const char* text;
      int match;
      bool valid;
    };
    // Up's 0xABCD matches no value and is padded to six hex digits, while Down's 0x12345678 needs
    // all eight; Side's 0x200 matches Camera at index 2 before Photos at index 3.
    const Want want[] = {
        {"Left", "Phonebook", 0, true},   {"Right", "Messages", 1, true},
        {"Up", "0x00ABCD", -1, true},     {"Down", "0x12345678", -1, true},
        {"Side", "Camera", 2, true},      // two values share 0x200: the first one's name
        {"Far", "?", -1, false},          // beyond the used end
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(rows[i].name, want[i].name);
      EXPECT_EQ(rows[i].valueText, want[i].text);
      // An absent match is compared as -1, so matched and unmatched rows share one check.
      EXPECT_EQ(rows[i].match ? static_cast<int>(*rows[i].match) : -1, want[i].match);
      EXPECT_EQ(rows[i].valid, want[i].valid);
    }
  }
}

TEST(KeyBindings, ApplyWritesExactlyFourBytesInTheImageByteOrder) {
  for (const char* mode : {"", "C100"}) {
    SCOPED_TRACE(mode);
    KeyImage k(mode);
    const KeyBindingTable table = ReadKeyBindingTable(kLine);
    const auto before = std::vector<std::uint8_t>(k.image.usedBytes().begin(), k.image.usedBytes().end());
    ASSERT_TRUE(ApplyKeyValue(k.image, table, 2, 1));  // Up := Messages (0x102)
    EXPECT_TRUE(k.image.imageModified());
    const auto after = k.image.usedBytes();
    for (std::size_t i = 0; i < before.size(); ++i) {
      // Up is key index 2, whose slot at 0x108 is the only place allowed to change.
      if (i >= 0x108 && i < 0x10C) continue;
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    const bool little = k.image.littleEndian();
    // 0x102 laid out in the byte order the image reports: 02 01 00 00 when little-endian, 00 00 01
    // 02 otherwise.
    const std::uint8_t want[4] = {static_cast<std::uint8_t>(little ? 0x02 : 0x00), static_cast<std::uint8_t>(little ? 0x01 : 0x00),
                                  static_cast<std::uint8_t>(little ? 0x00 : 0x01), static_cast<std::uint8_t>(little ? 0x00 : 0x02)};
    EXPECT_TRUE(std::equal(want, want + 4, after.begin() + 0x108));
    EXPECT_EQ(ReadKeyRow(k.image, table, 2).valueText, "Messages");
  }
}

TEST(KeyBindings, ASlotOutsideTheUsedEndIsRefused) {
  KeyImage k("");
  const KeyBindingTable table = ReadKeyBindingTable(kLine);
  // Key 5 is Far, whose four bytes start at the used end; index 9 lies past both the six keys and
  // the four values.
  EXPECT_FALSE(ApplyKeyValue(k.image, table, 5, 0));
  EXPECT_FALSE(ApplyKeyValue(k.image, table, 9, 0));
  EXPECT_FALSE(ApplyKeyValue(k.image, table, 0, 9));
  EXPECT_FALSE(k.image.imageModified());
  EXPECT_EQ(*k.image.ImageReadU32(0x200), 0u);
}

}  // namespace
}  // namespace korvan
