// Phone names from PC names, and the suite index records.
#include <gtest/gtest.h>

#include "phonelink/file_man.h"
#include "phonelink/phone_names.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {

TEST(PhoneNames, Table) {
  // 60 such bytes would take 120 UTF-8 bytes. The expected 19 of them plus ".jpg" come to 42
  // bytes, under the 43-byte limit that 20 would exceed.
  const std::string cyr60(60, '\xc0');  // Windows-1251 "А": two UTF-8 bytes
  const struct {
    std::string in, name, alt;
  } cases[] = {
      {"My Song.mp3", "My Song.mp3", "My_Song.mp3"},
      {"a.b.c.mid", "a_b_c.mid", "a_b_c.mid"},
      {"x.j?p*", "x.j_p_", "x.j_p_"},
      {std::string(60, 'a') + ".jpg", std::string(39, 'a') + ".jpg", std::string(39, 'a') + ".jpg"},
      {cyr60 + ".jpg", std::string(19, '\xc0') + ".jpg", std::string(19, '\xc0') + ".jpg"},
      {std::string(40, 'b') + ".MP3", std::string(28, 'b') + ".mp3", std::string(39, 'b') + ".mp3"},
      {std::string(40, 'g') + "_suite.jad", std::string(24, 'g') + "_suite.jad", std::string(24, 'g') + "_suite.jad"},
      {"Game_suite.jad", "Game_suite.jad", "Game_suite.jad"},
      {"a:b\\c.mmf", "a_b_c.mmf", "a_b_c.mmf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FmMakePhoneName(c.in), c.name) << c.in;
    EXPECT_EQ(FmMakePhoneNameAlt(c.in), c.alt) << c.in;
  }
  // Never more UTF-8 bytes than the limit, and never half a character.
  const std::string mixed = std::string(20, 'a') + std::string(20, '\xc0') + ".gif";
  // Converted to UTF-8, the name must fit in 43 bytes and convert back without a split character.
  const std::string utf8 = Cp1251ToUtf8(FmMakePhoneName(mixed));
  EXPECT_LE(utf8.size(), 43u);
  EXPECT_TRUE(Utf8ToCp1251(utf8).ok());
}

TEST(SuiteIndex, RecordsRoundTripAndCutOnWholeCharacters) {
  std::string cyr;
  for (int i = 0; i < 200; ++i) cyr += "\xd0\x96";  // 400 bytes of UTF-8 "Ж"
  const std::vector<SuiteRecord> in = {{"Game_", "Game"}, {cyr, cyr}};
  for (bool x640 : {true, false}) {
    const std::string bytes = WriteSuiteIndex(in, x640);
    const auto back = ParseSuiteIndex(bytes, x640);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "Game_");
    // The 400-byte name is cut to 256 bytes for x640 and 254 otherwise. Both are even, so no
    // two-byte character is split; the x640 title is cut to 128.
    EXPECT_EQ(back[1].name.size(), x640 ? 256u : 254u);
    EXPECT_EQ(back[1].name, cyr.substr(0, back[1].name.size()));
    if (x640) {
      EXPECT_EQ(back[1].title.size(), 128u);
    }
    // A truncated last record ends the list.
    EXPECT_EQ(ParseSuiteIndex(std::string_view(bytes).substr(0, bytes.size() - 1), x640).size(), 1u);
  }
  EXPECT_EQ(SuiteNameOf("Game_suite.jad"), "Game_");
  // %00XX escapes decode to characters and the trailing underscore is removed; a leading # is
  // removed too.
  EXPECT_EQ(SuiteTitleOf("My%0020Game_"), "My Game");
  EXPECT_EQ(SuiteTitleOf("#a%002cb%002e_"), "a,b.");
}

TEST(FileManText, TagAttributeAndCmeTexts) {
  EXPECT_EQ(FmTagAttribute("<dir name=\"/a\" alias=x flash=1>", "alias"), "x");
  // Attribute names match regardless of case, and an unquoted value at the tag's end is read up to
  // ">".
  EXPECT_EQ(FmTagAttribute("<dir flash=1>", "FLASH"), "1");  // last, before ">": read whole
  // A lookup for name also reads a filename= attribute.
  EXPECT_EQ(FmTagAttribute("<f filename=\"n\">", "name"), "n");
  EXPECT_EQ(FmTagAttribute("<f>", "name"), "");
  EXPECT_EQ(FmDescribeCmeError("+CME ERROR: 12"), "12");
  // Code 12 comes back as its bare digits, while 2007 gets a longer text containing a line break.
  EXPECT_NE(FmDescribeCmeError("+CME ERROR: 2007").find('\n'), std::string::npos);
  EXPECT_EQ(ParentPath("/a/b"), "/a");
  EXPECT_EQ(ParentPath("/a"), "/");
  EXPECT_EQ(FileNamePart("/a/b.c"), "b.c");
}

}  // namespace
}  // namespace korvan
