/*
 * Tests the code page 1251 conversion and case-folding functions against two outside references,
 * iconv and python3, and against fixed byte strings. A test whose reference program is missing is
 * skipped, not failed. The single-byte mappings to code points and UTF-8 are checked first. The
 * UTF-8 to code page direction is then checked for its counts of unmappable and malformed input
 * and for the offset of the first bad byte. Folding is checked per byte and over whole strings.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::HaveProgram;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

// Decodes one well-formed UTF-8 sequence (test helper for the iconv reference).
char32_t DecodeOne(const std::string& s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return b0;
  // Sequence length comes from the string size alone, so the input must be one well-formed
  // sequence. For example, "€" is E2 82 AC: 0xE2 & 0x0F = 2, then (2 << 6) | 0x02 = 0x82, then
  // (0x82 << 6) | 0x2C = 0x20AC.
  char32_t cp = s.size() == 2 ? (b0 & 0x1F) : s.size() == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < s.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

TEST(Cp1251, HighHalfMatchesIconvByteForByte) {
  if (!HaveProgram("iconv")) GTEST_SKIP() << "iconv is not installed";
  TempDir dir;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b == 0x98) continue;  // undefined in the code page; iconv rejects it
    const auto path = dir / "byte";
    WriteFile(path, std::string(1, static_cast<char>(b)));
    std::string out;
    // Each byte goes through iconv in its own one-byte file, so any output belongs to that byte
    // alone.
    ASSERT_EQ(RunCommand("iconv -f CP1251 -t UTF-8 '" + path.string() + "'", &out), 0) << std::hex << b;
    ASSERT_FALSE(out.empty());
    // Both the code point and its UTF-8 encoding must agree with iconv for the same byte.
    EXPECT_EQ(Cp1251ToUnicode(static_cast<std::uint8_t>(b)), DecodeOne(out)) << "byte 0x" << std::hex << b;
    EXPECT_EQ(Cp1251ToUtf8(std::string(1, static_cast<char>(b))), out) << "byte 0x" << std::hex << b;
  }
}

TEST(Cp1251, UndefinedByteMapsToC1Control) {
  // The byte iconv rejects still maps both ways to U+0098, which lets every byte round-trip in the
  // next test.
  EXPECT_EQ(Cp1251ToUnicode(0x98), U'\u0098');
  std::uint8_t b = 0;
  ASSERT_TRUE(UnicodeToCp1251(U'\u0098', b));
  EXPECT_EQ(b, 0x98);
}

TEST(Cp1251, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // All 256 bytes, NUL and 0x98 included, must come back unchanged and with no bad offset
  // reported.
  Cp1251Conversion back = Utf8ToCp1251(Cp1251ToUtf8(all));
  EXPECT_TRUE(back.ok());
  EXPECT_EQ(back.text, all);
  EXPECT_EQ(back.firstBadOffset, std::string::npos);
}

TEST(Cp1251, CyrillicTextConverts) {
  const std::string utf8 = "Привет, Ёлка №5 €";
  Cp1251Conversion r = Utf8ToCp1251(utf8);
  ASSERT_TRUE(r.ok());
  // The literal is split after "\xB9" so that the digit 5 is not read as part of the hex escape.
  EXPECT_EQ(r.text, "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xEB\xEA\xE0 \xB9" "5 \x88");
  EXPECT_EQ(Cp1251ToUtf8(r.text), utf8);
}

TEST(Cp1251, UnmappableCharactersAreCountedNotHidden) {
  // U+00E9 (é) and U+1F600 (an emoji) have no byte in the code page.
  Cp1251Conversion r = Utf8ToCp1251("a\xC3\xA9" "b\xF0\x9F\x98\x80");
  // Each unmappable character becomes one '?' and is counted apart from malformed UTF-8. The bad
  // offset is a byte offset into the input, so é is at 1.
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.unmappable, 2u);
  EXPECT_EQ(r.invalidUtf8, 0u);
  EXPECT_EQ(r.firstBadOffset, 1u);
  EXPECT_EQ(r.text, "a?b?");
}

TEST(Cp1251, MalformedUtf8IsReported) {
  struct Case {
    std::string input;
    std::size_t invalid;
    std::string text;
  } cases[] = {
      {"\x80", 1, "?"},                       // stray continuation byte
      {"a\xC3", 1, "a?"},                     // truncated at the end
      {"\xE2\x82" "A", 1, "?A"},              // truncated three-byte sequence counts once
      {"\xC0\xAF", 2, "??"},                  // overlong "/"
      {"\xED\xA0\x80", 3, "???"},             // a surrogate
      {"\xF4\x90\x80\x80", 4, "????"},        // above U+10FFFF
      {"\xFF", 1, "?"},
  };
  for (const Case& c : cases) {
    // A truncated sequence yields one '?' and the following byte is kept. Overlong, surrogate and
    // out-of-range sequences yield one '?' per byte. The first bad offset is 1 only for the case
    // that starts with 'a'.
    Cp1251Conversion r = Utf8ToCp1251(c.input);
    EXPECT_EQ(r.invalidUtf8, c.invalid) << ::testing::PrintToString(c.input);
    EXPECT_EQ(r.text, c.text) << ::testing::PrintToString(c.input);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.firstBadOffset, c.input[0] == 'a' ? 1u : 0u);
  }
}

TEST(Cp1251, CaseFoldingPairs) {
  struct Pair {
    std::uint8_t upper, lower;
  } pairs[] = {
      {'A', 'a'}, {'Z', 'z'}, {0xC0, 0xE0}, {0xDF, 0xFF}, {0xA8, 0xB8} /* Ё ё */, {0xA1, 0xA2} /* Ў ў */,
      {0xAA, 0xBA} /* Є є */, {0xAF, 0xBF} /* Ї ї */, {0xB2, 0xB3} /* І і */, {0xA5, 0xB4} /* Ґ ґ */,
      {0x80, 0x90} /* Ђ ђ */, {0x81, 0x83} /* Ѓ ѓ */, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
      {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA3, 0xBC} /* Ј ј */, {0xBD, 0xBE} /* Ѕ ѕ */,
  };
  // Each pair is checked in both directions, and folding a letter that is already in the target
  // case must leave it unchanged.
  for (const Pair& p : pairs) {
    EXPECT_EQ(Cp1251ToLower(p.upper), p.lower) << std::hex << int(p.upper);
    EXPECT_EQ(Cp1251ToUpper(p.lower), p.upper) << std::hex << int(p.lower);
    EXPECT_EQ(Cp1251ToLower(p.lower), p.lower);
    EXPECT_EQ(Cp1251ToUpper(p.upper), p.upper);
  }
  // Not letters with a partner: left alone.
  for (std::uint8_t b : {std::uint8_t('1'), std::uint8_t(0xB5) /* µ */, std::uint8_t(0xB9) /* № */,
                         std::uint8_t(0x98), std::uint8_t(0xA0)}) {
    // Digits, signs, the byte 0x98 and 0xA0 have no case partner and must pass through both folds
    // unchanged.
    EXPECT_EQ(Cp1251ToLower(b), b);
    EXPECT_EQ(Cp1251ToUpper(b), b);
  }
}

TEST(Cp1251, FoldingMatchesPythonsUnicodeCaseMapping) {
  // An independent reference: Python's cp1251 codec and str.lower()/upper(), where the result
  // is one character the code page holds.
  if (!HaveProgram("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  std::string out;
  // Bytes the codec cannot decode print themselves for both folds. A fold whose result does not
  // encode to exactly one byte also keeps the original byte.
  const std::string script =
      "import sys\n"
      "for b in range(256):\n"
      "    try: c = bytes([b]).decode('cp1251')\n"
      "    except UnicodeDecodeError: print(b, b, b); continue\n"
      "    def f(x):\n"
      "        try:\n"
      "            e = x.encode('cp1251')\n"
      "            return e[0] if len(e) == 1 else b\n"
      "        except UnicodeEncodeError: return b\n"
      "    print(b, f(c.lower()), f(c.upper()))\n";
  TempDir dir;
  WriteFile(dir / "fold.py", script);
  ASSERT_EQ(RunCommand("/usr/bin/python3 '" + (dir / "fold.py").string() + "'", &out), 0);
  std::istringstream in(out);
  int b, lower, upper, count = 0;
  while (in >> b >> lower >> upper) {
    ++count;
    EXPECT_EQ(Cp1251ToLower(static_cast<std::uint8_t>(b)), lower) << "byte " << b;
    EXPECT_EQ(Cp1251ToUpper(static_cast<std::uint8_t>(b)), upper) << "byte " << b;
  }
  // A count of 256 shows that python printed a line for every byte, so no byte went unchecked.
  EXPECT_EQ(count, 256);
}

TEST(Cp1251, StringFoldingKeepsLength) {
  const std::string mixed = "Menu \xCC\xE5\xED\xFE \xA8\xB8";  // "Menu Меню Ёё"
  // Folding works byte for byte, so ASCII and Cyrillic change together and the length stays the
  // same.
  EXPECT_EQ(Cp1251Lower(mixed), "menu \xEC\xE5\xED\xFE \xB8\xB8");
  EXPECT_EQ(Cp1251Upper(mixed), "MENU \xCC\xC5\xCD\xDE \xA8\xA8");
  EXPECT_EQ(Cp1251Lower(mixed).size(), mixed.size());
}

}  // namespace
}  // namespace korvan
