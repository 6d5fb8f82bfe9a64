/*
 * Tests PhoneCharset, the table that maps Windows-1251 bytes to phone bytes and back in two
 * variants, and the PhoneText functions that choose between that table and UTF-8. The second
 * argument of ToWindows selects the old variant (kPhone2) when true. kLossy gives the expected
 * result of each round trip that does not return the same byte. The Windows column of the table is
 * also checked against Cp1251ToUtf8 and, when it is installed, the iconv program.
 */
#include "editors/phone_charset.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/cp1251.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

// Windows bytes that do not come back from the phone as themselves, and what they read back as.
// Phone bytes inside 32..122 are left alone on the way back (they are Latin look-alikes), and
// three phone bytes stand for two letters each: the higher entry wins.
const std::map<std::uint8_t, std::uint8_t> kLossy = {
    {0xC2, 'B'}, {0xCD, 'H'}, {0xCE, 'O'}, {0xD1, 'C'}, {0xB2, 'I'}, {0xE0, 'a'}, {0xE5, 'e'}, {0xEE, 'o'},
    {0xF0, 'p'}, {0xF1, 'c'}, {0xF3, 'y'}, {0xF5, 'x'}, {0xB3, 'i'},
    {0xDC, 0xE6}, {0xCC, 0xFC}, {0xD2, 0xFF},
};

TEST(PhoneCharset, EveryTableEntryGoesOutAsVariant1AndComesBackAsTheTableSays) {
  for (std::size_t k = 0; k < PhoneCharset::kEntries; ++k) {
    const std::uint8_t w = PhoneCharset::kWindows[k];
    const std::uint8_t p = PhoneCharset::ToPhone(w);
    // Failure messages use 1-based entry numbers, matching the numbers in the test names.
    EXPECT_EQ(p, PhoneCharset::kPhone1[k]) << "entry " << k + 1;
    const auto lossy = kLossy.find(w);
    // Any byte that kLossy does not list must come back unchanged.
    const std::uint8_t back = lossy == kLossy.end() ? w : lossy->second;
    EXPECT_EQ(PhoneCharset::ToWindows(p, false), back) << "entry " << k + 1;
  }
}

TEST(PhoneCharset, BytesOutsideTheTableAndThePlainRangeStay) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const bool inTable = std::find(PhoneCharset::kWindows.begin(), PhoneCharset::kWindows.end(), byte) !=
                         PhoneCharset::kWindows.end();
    // Bytes 32..122 map to themselves in both directions and in both variants.
    if (b >= 32 && b <= 122) {
      EXPECT_EQ(PhoneCharset::ToPhone(byte), byte) << b;
      EXPECT_EQ(PhoneCharset::ToWindows(byte, false), byte) << b;
      EXPECT_EQ(PhoneCharset::ToWindows(byte, true), byte) << b;
    } else if (!inTable) {
      EXPECT_EQ(PhoneCharset::ToPhone(byte), byte) << b;
    }
  }
  // A phone byte of the table that the Windows side also uses for another letter.
  EXPECT_EQ(PhoneCharset::ToWindows(0x81, false), 0xC1);
  EXPECT_EQ(PhoneCharset::ToWindows(0x00, false), 0x00);
}

TEST(PhoneCharset, TheOldVariantDiffersOnlyAtEntries34And42) {
  for (std::size_t k = 0; k < PhoneCharset::kEntries; ++k) {
    // Indices 33 and 41 are entries 34 and 42 in 1-based numbering.
    if (k == 33 || k == 41) continue;
    EXPECT_EQ(PhoneCharset::kPhone2[k], PhoneCharset::kPhone1[k]) << k + 1;
  }
  EXPECT_EQ(PhoneCharset::kPhone2[33], 0xCF);
  EXPECT_EQ(PhoneCharset::kPhone2[41], 0xE6);
  // 0xCF maps back to 0xAF only in the old variant, where entry 34 holds it.
  EXPECT_EQ(PhoneCharset::ToWindows(0xCF, true), 0xAF);
  EXPECT_EQ(PhoneCharset::ToWindows(0xCF, false), 0xCF);
  EXPECT_EQ(PhoneCharset::ToWindows(0x15, false), 0xE6);  // entry 42 wins over 29
  EXPECT_EQ(PhoneCharset::ToWindows(0x15, true), 0xDC);   // only entry 29 holds it
  EXPECT_EQ(PhoneCharset::ToWindows(0xE6, true), 0xE6);
}

TEST(PhoneCharset, TheWindowsColumnIsCyrillicAsIconvReadsCp1251) {
  std::string expected;
  for (std::size_t k = 0; k < PhoneCharset::kEntries; ++k) {
    char32_t cp;
    if (k < 32) {
      // Entries 0..31 are U+0410 onward, then U+0406, U+0407 and U+0404, then 32 entries from
      // U+0430, and U+0456 for the last entry.
      cp = 0x0410 + static_cast<char32_t>(k);
    } else if (k == 32) {
      cp = 0x0406;
    } else if (k == 33) {
      cp = 0x0407;
    } else if (k == 34) {
      cp = 0x0404;
    } else if (k < 67) {
      cp = 0x0430 + static_cast<char32_t>(k - 35);
    } else {
      cp = 0x0456;
    }
    // Every one of these code points lies in U+0080..U+07FF, so two UTF-8 bytes suffice: U+0410
    // gives 0xC0|0x10 = 0xD0 and 0x80|0x10 = 0x90.
    expected += static_cast<char>(0xC0 | (cp >> 6));
    expected += static_cast<char>(0x80 | (cp & 0x3F));
  }
  const std::string column(PhoneCharset::kWindows.begin(), PhoneCharset::kWindows.end());
  EXPECT_EQ(Cp1251ToUtf8(column), expected);
  // The in-program converter is checked first, so only the iconv comparison is skipped when iconv
  // is absent.
  if (!testing::HaveProgram("iconv")) GTEST_SKIP() << "iconv is not installed";
  testing::TempDir dir;
  testing::WriteFile(dir / "column.txt", column);
  std::string out;
  ASSERT_EQ(testing::RunCommand("iconv -f CP1251 -t UTF-8 " + (dir / "column.txt").string(), &out), 0);
  EXPECT_EQ(out, expected);
}

struct TextCase {
  const char* name;
  PhoneTextMode mode;
  bool force;
  std::string windows;
  std::string stored;
};

TEST(PhoneText, TheFamilyAndTheFlagsChooseTableOrUtf8) {
  const std::string be = "\xC1";  // Б
  const std::string utf8 = "\xD0\x91";
  const TextCase cases[] = {
      {"C100 table", {true, false, false}, false, be + "Ab1", "\x81" "Ab1"},
      {"C100 forced by the caller", {true, false, false}, true, be, utf8},
      {"C100 shown table forceutf", {true, true, false}, false, be, utf8},
      {"other families are UTF-8", {false, false, false}, false, be, utf8},
  };
  for (const TextCase& c : cases) {
    // Each case must also round-trip back to the original Windows text.
    EXPECT_EQ(AnsiToPhoneText(c.mode, c.windows, c.force), c.stored) << c.name;
    EXPECT_EQ(PhoneTextToAnsi(c.mode, c.stored, c.force), c.windows) << c.name;
  }
  // In table mode, 0x42 lies in the plain range and stays 'B'.
  EXPECT_EQ(PhoneTextToAnsi({true, false, false}, "\x42", false), "B");
  // With the second argument false the table is used, and the third argument picks the old
  // variant, where 0x15 belongs only to entry 29.
  EXPECT_EQ(PhoneTextToAnsiWithTable("\x15", false, true), "\xDC");
  // With the second argument true the text is read as UTF-8.
  EXPECT_EQ(PhoneTextToAnsiWithTable("\xD0\x91", true, false), be);
}

}  // namespace
}  // namespace korvan
