/*
 * Tests the byte-level text helpers. Trim and TrimEnd drop the bytes of a chosen TrimSet from the
 * ends of a string_view without copying. The ASCII case helpers fold only A to Z, so punctuation
 * next to the letters and bytes from the upper half of the code page stay as they are.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "platform/cp1251.h"

namespace korvan {
namespace {

using namespace std::string_view_literals;

// One input, with its expected Trim and TrimEnd results under one set.
struct TrimCase {
  std::string_view text;
  TrimSet set;
  std::string_view trimmed;
  std::string_view trimmedEnd;
};

TEST(Trim, EachSetDropsItsOwnBytesAtBothEnds) {
  // Blanks covers only the space, and BlanksAndTabs adds the tab. Whitespace covers at least
  // space, tab, CR and LF, and Controls drops bytes below 0x20 and the space but keeps 0x7F.
  // "\x01" "a" is split so the hex escape cannot swallow the a.
  const TrimCase cases[] = {
      {"", TrimSet::Whitespace, "", ""},
      {"   ", TrimSet::Blanks, "", ""},
      {" \t\r\n", TrimSet::Whitespace, "", ""},
      {" a b ", TrimSet::Blanks, "a b", " a b"},
      {"\ta\t", TrimSet::Blanks, "\ta\t", "\ta\t"},
      {" \ta\t ", TrimSet::BlanksAndTabs, "a", " \ta"},
      {"a\r\n", TrimSet::BlanksAndTabs, "a\r\n", "a\r\n"},
      {"\r\n a \r\n", TrimSet::Whitespace, "a", "\r\n a"},
      {"\x01\x1f a\x7f \x00"sv, TrimSet::Controls, "a\x7f", "\x01\x1f a\x7f"},
      {"\x01" "a", TrimSet::Whitespace, "\x01" "a", "\x01" "a"},
      // Bytes of the code page's upper half are text, never trimmed.
      {"\xa0\xc0 ", TrimSet::Controls, "\xa0\xc0", "\xa0\xc0"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(Trim(c.text, c.set), c.trimmed) << static_cast<int>(c.set) << " \"" << c.text << "\"";
    EXPECT_EQ(TrimEnd(c.text, c.set), c.trimmedEnd) << static_cast<int>(c.set) << " \"" << c.text << "\"";
  }
}

TEST(Trim, KeepsTheViewInsideItsText) {
  constexpr std::string_view text = "  ab  ";
  const std::string_view t = Trim(text, TrimSet::Blanks);
  // The result points two bytes into the original buffer, not at a copy.
  EXPECT_EQ(t.data(), text.data() + 2);
  EXPECT_EQ(t.size(), 2u);
}

TEST(AsciiLowerCopy, FoldsAsciiLettersOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {".BMP", ".bmp"},
      {"Menu.UTF", "menu.utf"},
      {"@[`{", "@[`{"},  // the neighbours of the letters stay
      {"\xc0\xdf\xa8", "\xc0\xdf\xa8"},  // Cyrillic capitals are not ASCII
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(AsciiLowerCopy(text), lower) << text;
}

TEST(AsciiEqualNoCase, ComparesWholeTextsAndPrefixes) {
  const struct {
    std::string_view a, b;
    bool equal, prefix;  // a equals b; a starts with b
  } cases[] = {
      {"", "", true, true},
      {"abc", "", false, true},
      {"", "a", false, false},
      {"Content-Length", "content-length", true, true},
      {"HTTP/1.1 200", "http/1.", false, true},
      {"ab", "abc", false, false},
      {"À", "à", false, false},  // Cyrillic letters differ in ASCII folding
      {"[", "{", false, false},
  };
  // An empty b is a prefix of anything, and equality needs the same length after folding.
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(AsciiStartsWithNoCase(c.a, c.b), c.prefix) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace korvan
