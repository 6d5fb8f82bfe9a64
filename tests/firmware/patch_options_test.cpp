/*
 * Tests how pack option lines are turned into bytes and written into a FirmwareImage, and how the
 * current choice is read back. FormatOptionValue is checked alone as a table of type and value
 * against hex or refusal. OptionRig gives a 0x200-byte image with used end 0x100, marked saved,
 * plus a pack holding the option lines. WriteOptionClick, ShowOptionChoices and PackOptionRows are
 * then checked for written bytes, matched choices, refusals that leave the image untouched, and
 * which lines get rows.
 */
#include "firmware/patch_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

// Hex comes back in upper case with a fixed width per type: 2 digits for byte, 4 for int16, 8 for
// int32. Byte and int16 refuse negatives, while int32 takes -1 as FFFFFFFF but refuses anything
// below -2147483648. "bytes", an empty type and "raw" take hex pairs, spaces allowed, and refuse
// an odd count of digits, a non-hex digit or nothing at all.
TEST(FormatOptionValue, Table) {
  struct Case {
    const char* type;
    const char* value;
    std::optional<std::string> hex;
  };
  const Case cases[] = {
      {"byte", "1", "01"},
      {"byte", "255", "FF"},
      {"byte", "0xFF", "FF"},
      {"byte", "FF", "FF"},  // a decimal reading of 0 is read as hex
      {"byte", "0", "00"},
      {"byte", "256", std::nullopt},
      {"byte", "-1", std::nullopt},  // never four bytes
      {"byte", "", std::nullopt},
      {"byte", "zz", std::nullopt},
      {"int16", "0x0102", "0102"},
      {"int16", "258", "0102"},
      {"int16", "65536", std::nullopt},
      {"int16", "-1", std::nullopt},
      {"int32", "-1", "FFFFFFFF"},
      {"int32", "0x12345678", "12345678"},
      {"int32", "4294967295", "FFFFFFFF"},
      {"int32", "4294967296", std::nullopt},
      {"int32", "0x1FFFFFFFF", std::nullopt},
      {"int32", "99999999999999999999", std::nullopt},
      {"int32", "-2147483649", std::nullopt},
      {"bytes", "0a 0B", "0A0B"},
      {"", "C0FFEE", "C0FFEE"},
      {"raw", "0g", std::nullopt},
      {"raw", "abc", std::nullopt},
      {"raw", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatOptionValue(c.type, c.value), c.hex) << c.type << " " << c.value;
  }
}

// The used end at 0x100 lies inside the 0x200 buffer, so writes can be tested past the used end
// yet inside the buffer; MarkSaved makes imageModified report only the test's own writes.
struct OptionRig {
  FirmwareImage image;
  PatchPack pack;
  explicit OptionRig(std::vector<std::string> options, std::string mode = "") {
    EXPECT_TRUE(image.Allocate(0x200).ok);
    image.SetUsedEnd(0x100);
    image.mode = std::move(mode);
    pack.forFirmware = true;
    pack.options = std::move(options);
    image.MarkSaved();
  }
  // The view is dereferenced unchecked, so callers keep `offset + n` within the buffer.
  std::vector<std::uint8_t> At(std::uint64_t offset, std::uint64_t n) const {
    auto v = image.View(offset, n);
    return {v->begin(), v->end()};
  }
};

TEST(PackOptions, EveryTypeIsWrittenAndReadBack) {
  OptionRig rig({
      "<check title=\"Clock\" type=\"byte\" offset=\"0x10\" on=\"1\" off=\"0\">",
      "<list title=\"Tone\" type=\"int16\" offset=\"0x20\" values=\"Low=0x0102;High=0x0A0B\">",
      "<list title=\"Limit\" type=\"int32\" offset=\"0x30\" values=\"None=-1;Ten=10\">",
      "<list title=\"Name\" type=\"text\" offset=\"0x40\" values=\"A=41 42;C=43 44\">",
  }, "C100");
  struct Case {
    int line;
    int choice;
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    std::string name;
  };
  const Case cases[] = {
      {0, 0, 0x10, {0x01}, "On"},
      {0, 1, 0x10, {0x00}, "Off"},
      // Most significant first whatever the image's byte order.
      {1, 0, 0x20, {0x01, 0x02}, "Low"},
      {1, 1, 0x20, {0x0A, 0x0B}, "High"},
      {2, 0, 0x30, {0xFF, 0xFF, 0xFF, 0xFF}, "None"},
      {2, 1, 0x30, {0x00, 0x00, 0x00, 0x0A}, "Ten"},
      {3, 1, 0x40, {0x43, 0x44}, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionWrite w = WriteOptionClick(rig.pack, c.line, c.choice, rig.image);
    EXPECT_TRUE(w.status.ok) << w.status.message;
    EXPECT_EQ(rig.At(c.offset, c.bytes.size()), c.bytes);
    // The choices returned with the write already reflect the bytes just written.
    EXPECT_EQ(w.choices.Current(), c.name);
    // Reading back gives the index of the choice just written.
    EXPECT_EQ(ShowOptionChoices(rig.pack, c.line, rig.image).current, c.choice);
    EXPECT_TRUE(rig.image.imageModified());
  }
  const std::vector<OptionRow> rows = PackOptionRows(rig.pack, rig.image);
  // One row per titled option line, in line order.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].title, "Tone");
  EXPECT_EQ(rows[1].lineIndex, 1);
  EXPECT_EQ(rows[1].current, "High");
}

TEST(PackOptions, RefusedWrites) {
  OptionRig rig({
      "<list title=\"Small\" type=\"byte\" offset=\"0x10\" values=\"Minus=-1;Big=300;Empty=;Ok=7\">",
      "<check title=\"End\" type=\"int32\" offset=\"0xFE\" on=\"1\" off=\"0\">",
      "<check title=\"Past\" type=\"byte\" offset=\"0x100\" on=\"1\" off=\"0\">",
  });
  // 0x55 at 0x10 with zeros after it lets each refused write be seen to leave all four bytes as
  // they were.
  rig.image.ImageWriteBytes(0x10, std::vector<std::uint8_t>{0x55});
  rig.image.MarkSaved();
  // -1 and 300 do not fit a byte, the third value is empty, and -1 and 9 are not choice indexes;
  // every one is refused.
  for (int choice : {0, 1, 2, -1, 9}) {
    SCOPED_TRACE(choice);
    const OptionWrite w = WriteOptionClick(rig.pack, 0, choice, rig.image);
    EXPECT_FALSE(w.status.ok);
    EXPECT_FALSE(w.status.message.empty());
    EXPECT_EQ(rig.At(0x10, 4), (std::vector<std::uint8_t>{0x55, 0, 0, 0}));
  }
  // Inside the buffer but past the used end.
  EXPECT_FALSE(WriteOptionClick(rig.pack, 1, 0, rig.image).status.ok);
  EXPECT_FALSE(WriteOptionClick(rig.pack, 2, 0, rig.image).status.ok);
  EXPECT_FALSE(WriteOptionClick(rig.pack, 7, 0, rig.image).status.ok);
  EXPECT_FALSE(rig.image.imageModified());
  EXPECT_TRUE(WriteOptionClick(rig.pack, 0, 3, rig.image).status.ok);
  // A byte option writes one byte only, so 0x11 stays zero.
  EXPECT_EQ(rig.At(0x10, 2), (std::vector<std::uint8_t>{0x07, 0x00}));
}

TEST(PackOptions, AnEmptyChoiceIsCalledEmptyAndABadValueBadForTheType) {
  OptionRig rig({
      "<list title=\"Small\" type=\"byte\" offset=\"0x10\" values=\"Empty=;Blank= ;Bare;Big=300\">",
      "<check title=\"Flag\" type=\"raw\" offset=\"0x20\" on=\"01\" off=\"\">",
  });
  struct Case {
    int line;
    int choice;
    const char* name;
    bool empty;
  };
  const Case cases[] = {
      {0, 0, "Empty", true}, {0, 1, "Blank", true}, {0, 2, "Bare", true}, {0, 3, "Big", false}, {1, 1, "Off", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionWrite w = WriteOptionClick(rig.pack, c.line, c.choice, rig.image);
    ASSERT_FALSE(w.status.ok);
    const std::string& m = w.status.message;
    EXPECT_NE(m.find("\"" + std::string(c.name) + "\""), std::string::npos) << m;
    EXPECT_EQ(m.find("is empty") != std::string::npos, c.empty) << m;
    EXPECT_EQ(m.find("does not fit the option's type") != std::string::npos, !c.empty) << m;
  }
  EXPECT_FALSE(rig.image.imageModified());
}

TEST(PackOptions, MatchingRules) {
  OptionRig rig({
      "<check title=\"Same\" type=\"byte\" offset=\"0x10\" on=\"5\" off=\"5\">",
      "<list type=\"byte\" offset=\"0x11\" values=\"A=1\">",
      "<list title=\"Empty\" type=\"raw\" offset=\"0x12\" values=\"Nothing=;Zero=00\">",
      "<list title=\"None\" type=\"byte\" offset=\"0x13\" values=\"A=1;B=2\">",
      "<comment title=\"Not an option\">",
  });
  rig.image.ImageWriteBytes(0x10, std::vector<std::uint8_t>{0x05});
  const OptionChoices same = ShowOptionChoices(rig.pack, 0, rig.image);
  ASSERT_EQ(same.choices.size(), 2u);
  EXPECT_TRUE(same.choices[0].matches);
  EXPECT_TRUE(same.choices[1].matches);
  // On and off hold the same value, so both match; with both matching, Current gives the off word.
  EXPECT_EQ(same.Current(), std::string(kOptionOffWord));
  // An empty value never matches, even at zeros.
  const OptionChoices empty = ShowOptionChoices(rig.pack, 2, rig.image);
  ASSERT_EQ(empty.choices.size(), 2u);
  EXPECT_FALSE(empty.choices[0].matches);
  // Zeros at 0x12 match "Zero", so it is the current choice.
  EXPECT_EQ(empty.Current(), "Zero");
  // Zero at 0x13 matches neither 1 nor 2, so no choice is current and the index is -1.
  EXPECT_EQ(ShowOptionChoices(rig.pack, 3, rig.image).current, -1);
  // The untitled option and the foreign line get no row; the others keep their line indexes.
  const std::vector<OptionRow> rows = PackOptionRows(rig.pack, rig.image);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].lineIndex, 2);
  // Row 2 ("None") has an empty current name, since nothing matches.
  EXPECT_EQ(rows[2].current, "");
  // The untitled line still writes its own bytes.
  EXPECT_TRUE(WriteOptionClick(rig.pack, 1, 0, rig.image).status.ok);
  EXPECT_EQ(rig.At(0x11, 1), std::vector<std::uint8_t>{0x01});
  // A line that is not an option gives no choices.
  EXPECT_TRUE(ShowOptionChoices(rig.pack, 4, rig.image).choices.empty());
}

}  // namespace
}  // namespace korvan
