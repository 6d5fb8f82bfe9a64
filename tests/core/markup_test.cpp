#include "core/markup.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "platform/cp1251.h"

namespace korvan {
namespace {

TEST(GetTagAttr, Lookups) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"<pic size=\"12\">", "SIZE", "12"},            // names ignore case
      {"<pic SIZE=\"12\">", "size", "12"},
      {"<pic idofs=\"5\">", "ofs", ""},                // a blank must stand before the name
      {"<pic idofs=\"5\" ofs=\"6\">", "ofs", "6"},
      {"<pic ofs=100 w=5>", "ofs", "100"},             // unquoted, ends at the blank
      {"<pic ofs=100 w=5>", "w", "5"},                 // unquoted, ends at ">"
      {"<pic ofs=100", "ofs", ""},                     // unquoted with nothing after it
      {"<pic ofs=\"100>", "ofs", ""},                  // no closing quote
      {"<pic name=\"Ab Cd\">", "name", "Ab Cd"},       // case is kept in the value
      {"<pic a=\"1\" a=\"2\">", "a", "1"},             // first occurrence
      {"<pic a=\"\">", "a", ""},
      {"<pic>", "pic", ""},
      {"<t \xC8\xEC\xFF=\"\xC4\xE0\">", "\xE8\xEC\xFF", "\xC4\xE0"},  // Cyrillic name "Имя" read as "имя"
  };
  for (const Case& c : cases) EXPECT_EQ(GetTagAttr(c.line, c.name), c.value) << c.line << " / " << c.name;
}

TEST(GetTagAttr, EntitiesDecodeRepeatedlyInTableOrder) {
  struct Case {
    const char* stored;
    const char* value;
  } cases[] = {
      {"A&amp;B", "A&B"},
      {"&amp;amp;", "&"},                 // decoded again and again
      {"&amp;amp;amp;x", "&x"},
      {"x&amp;quot;y", "x\"y"},           // an escaped entity decodes all the way
      {"&lt;b&gt; &apos;q&apos;", "<b> 'q'"},
      {"&&amp;", "&&"},
      {"&lt;amp;", "<amp;"},              // "&amp;" is done before "&lt;"
      {"&amp;lt;", "<"},
      {"&quot;&quot;", "\"\""},
      {"&amp", "&amp"},                   // incomplete: left alone
  };
  for (const Case& c : cases) {
    std::string line = std::string("<x v=\"") + c.stored + "\">";
    EXPECT_EQ(GetTagAttr(line, "v"), c.value) << c.stored;
  }
}

TEST(GetTagAttr, LongEntityRunsAreLinear) {
  std::string stored = "&";
  for (int i = 0; i < 200000; ++i) stored += "amp;";
  EXPECT_EQ(GetTagAttr("<x v=\"" + stored + "\">", "v"), "&");
}

// The name is looked for in the line as if both were folded to lower case first: the value is
// the same as that reading gives, for names of letters of either code-page case, blanks and "=".
TEST(GetTagAttr, FindsTheNameAsInTheFoldedLine) {
  auto folded = [](std::string_view line, std::string_view name) -> std::string {
    const std::string pattern = " " + Cp1251Lower(name) + "=";
    const std::size_t at = Cp1251Lower(line).find(pattern);
    if (at == std::string::npos) return "absent";
    return std::string(line.substr(at + pattern.size()));
  };
  std::mt19937 rng(46);
  const char pieces[] = {' ', '=', '"', '>', 'a', 'A', 'b', 'B', '\xC0', '\xE0', '\xA8', '\xB8', 'x'};
  for (int round = 0; round < 20000; ++round) {
    std::string line, name;
    for (int i = static_cast<int>(rng() % 14); i > 0; --i) line += pieces[rng() % std::size(pieces)];
    for (int i = static_cast<int>(rng() % 3); i > 0; --i) name += pieces[4 + rng() % 8];
    const std::string rest = folded(line, name);
    // The value is read from the rest of the line the same way in both cases.
    const std::string expected = rest == "absent" ? "" : GetTagAttr(" v=" + rest, "v");
    ASSERT_EQ(GetTagAttr(line, name), expected) << "line [" << line << "] name [" << name << "]";
  }
}

TEST(FindIgnoringCase, Table) {
  constexpr std::size_t npos = std::string_view::npos;
  struct Case {
    const char* text;
    const char* part;
    std::size_t at;
  } cases[] = {
      {"<PATCHDATA firmware=\"X\">", "<patchdata ", 0},
      {"  </Changes>", "</changes>", 2},
      {"<changes/>", "</changes>", npos},
      {"<ch", "<changes", npos},                      // shorter than the part
      {"", "", 0},
      {"abc", "", 0},
      {"x\xC8\xEC\xFF", "\xE8\xEC\xFF", 1},        // Cyrillic letters fold too
      {"x<a <b", "<B", 4},                            // not at the first "<"
      {"An Info", "info", 3},                         // a first letter in either case
      {"INF", "info", npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindIgnoringCase(c.text, c.part), c.at) << c.text << " / " << c.part;
    EXPECT_EQ(ContainsIgnoringCase(c.text, c.part), c.at != npos) << c.text << " / " << c.part;
  }
}

TEST(SetTagAttr, EscapesAsStoredFilesExpect) {
  struct Case {
    const char* value;
    const char* stored;
  } cases[] = {
      {"x\"y", "x&amp;quot;y"},    // the inserted entity's "&" is the first "&"
      {"A&B", "A&amp;B"},
      {"a&b&c", "a&amp;b&c"},      // only the first "&"
      {"<b>", "&amp;lt;b&gt;"},
      {"it's", "it&amp;apos;s"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TagLine line = "<patch id=\"1\">";
    SetTagAttr(line, "title", c.value);
    EXPECT_EQ(line, std::string("<patch id=\"1\" title=\"") + c.stored + "\">") << c.value;
    EXPECT_EQ(GetTagAttr(line, "title"), c.value) << c.value;
  }
}

TEST(SetTagAttr, AddsBeforeLastGreaterOrAtEnd) {
  TagLine line = "<a x=\"1\"><b>";
  SetTagAttr(line, "New", "v");
  EXPECT_EQ(line, "<a x=\"1\"><b New=\"v\">");
  TagLine open = "<a x=\"1\"";
  SetTagAttr(open, "y", "2");
  EXPECT_EQ(open, "<a x=\"1\" y=\"2\"");
  TagLine empty;
  SetTagAttr(empty, "k", "v");
  EXPECT_EQ(empty, " k=\"v\"");
}

TEST(SetTagAttr, ReplacesOnlyTheNamedAttribute) {
  struct Case {
    const char* before;
    const char* name;
    const char* value;
    const char* after;
  } cases[] = {
      // The name needs a blank before it: "ofs" must not rewrite "idofs", nor "title" "patchtitle".
      {"<r idofs=\"1\" ofs=\"2\">", "ofs", "9", "<r idofs=\"1\" ofs=\"9\">"},
      {"<r idofs=\"1\">", "ofs", "9", "<r idofs=\"1\" ofs=\"9\">"},
      {"<p patchtitle=\"a\" title=\"b\">", "TITLE", "c", "<p patchtitle=\"a\" title=\"c\">"},
      // An unquoted value ends at a blank or ">": the attributes after it survive.
      {"<r ofs=100 w=5>", "ofs", "200", "<r ofs=200 w=5>"},
      {"<r ofs=100 w=5>", "w", "77", "<r ofs=100 w=77>"},
      {"<r ofs=100", "ofs", "1", "<r ofs=1"},
      // Quoted values keep their quotes, case of the name in the line is kept.
      {"<r OFS=\"100\" w=\"5\">", "ofs", "0x10", "<r OFS=\"0x10\" w=\"5\">"},
      {"<r ofs=\"\" w=\"5\">", "ofs", "3", "<r ofs=\"3\" w=\"5\">"},
      // A ">" inside the quotes belongs to the value, as GetTagAttr reads it: all of it goes.
      {"<r t=\"a>b\" w=5>", "t", "c", "<r t=\"c\" w=5>"},
      {"<r t=\"6>m<\">", "T", "one", "<r t=\"one\">"},
      // A quoted value without its closing quote is replaced up to ">" or the line's end.
      {"<r ofs=\"100>", "ofs", "1", "<r ofs=\"1>"},
      {"<r ofs=\"100", "ofs", "1", "<r ofs=\"1"},
      // An unquoted value given a blank gets quotes, or it would not read back.
      {"<r ofs=1 w=5>", "ofs", "a b", "<r ofs=\"a b\" w=5>"},
  };
  for (const Case& c : cases) {
    TagLine line = c.before;
    SetTagAttr(line, c.name, c.value);
    EXPECT_EQ(line, c.after) << c.before << " / " << c.name;
  }
}

TEST(SetTagAttr, RoundTripsThroughGet) {
  const char* values[] = {"x\"y", "A&B", "a&b&c", "<>&'\"", "a<b&c", "\xC0\xE1\xE2", " lead", "trail "};
  for (const char* v : values) {
    TagLine line = "<patch id=\"1\" title=\"old\" w=5>";
    SetTagAttr(line, "title", v);
    EXPECT_EQ(GetTagAttr(line, "title"), v) << v;
    SetTagAttr(line, "w", v);
    EXPECT_EQ(GetTagAttr(line, "w"), v) << v;
    EXPECT_EQ(GetTagAttr(line, "id"), "1") << v;
  }
  // Replacing a quoted value that holds a ">" leaves nothing of the old value behind.
  TagLine line = "<t a= Name=m+el x1=\"6>mS<\">";
  SetTagAttr(line, "x1", "one ");
  EXPECT_EQ(GetTagAttr(line, "x1"), "one ");
  EXPECT_EQ(GetTagAttr(line, "name"), "m+el");
}

TEST(ParseNumber, KeepsItsQuirks) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12", 12},          {"-5", -5},          {"+5", 5},
      {"1A", 1},           {"FF", 255},         {"ff", 255},
      {"0x1A", 26},        {"0x1a", 26},        {"0", 0},
      {"0X10", 0},         {" 12", 0},          {"abc", 2748},
      {"z", 0},            {"", 0},             {"$FF", 255},
      {"0x$10", 16},       {"0x", 0},           {"12abc", 12},
      {"-0", 0},           {"0xFFFFFFFF", -1},  {"4294967295", -1},
      {"4294967297", 1},   {"0x123456789", 0x23456789},
      {"2147483648", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(DecodeDataAttr, HexPairsOrOwnBytes) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"data:41424", std::string("\x41\x42")},   // odd last character ignored
      {"DATA:4142", "DATA:4142"},                // prefix must be exact
      {"data:", ""},
      {"data:00ff7F", std::string("\x00\xFF\x7F", 3)},
      {"data:g1", std::string("\x00", 1)},       // first character not hex: 0
      {"data:4g", std::string("\x04", 1)},       // second not hex: the first digit alone
      {"data:$F", std::string("\x00", 1)},
      {"hello", "hello"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeDataAttr(c.text), c.bytes) << c.text;
}

TEST(GetPipeField, Fields) {
  EXPECT_EQ(GetPipeField("nick=Bob|mail=b@x", "nick"), "Bob");
  EXPECT_EQ(GetPipeField("nick=Bob|mail=b@x", "mail"), "b@x");
  EXPECT_EQ(GetPipeField("nick=Bob|mail=b@x", "NICK"), "");  // case matters
  EXPECT_EQ(GetPipeField("name=x|nick=", "nick"), "");
  EXPECT_EQ(GetPipeField("surnick=A|nick=B", "nick"), "A");  // first occurrence, anywhere
  EXPECT_EQ(GetPipeField("nick=a=b|c", "nick"), "a=b");
  EXPECT_EQ(GetPipeField("", "nick"), "");
}

TEST(JoinAuthorNicks, JoinsNonEmptyNicksInOrder) {
  EXPECT_EQ(JoinAuthorNicks({"nick=Ann|mail=a@x", "mail=nobody@x", "nick=|x=1", "nick=Bo"}), "Ann, Bo");
  EXPECT_EQ(JoinAuthorNicks({}), "");
  EXPECT_EQ(JoinAuthorNicks({"nick=Solo"}), "Solo");
}

TEST(MatchesWildcard, Table) {
  struct Case {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"Menu.utf", "*.UTF", true},
      {"", "*", false},               // exactly one side empty
      {"a", "", false},
      {"", "", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "*", true},
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "*b", false},
      {"abcbxd", "a*b?d", true},
      {"abcbd", "a*b?d", false},
      {"aXbYc", "a*b*c", true},
      {"aXbYd", "a*b*c", false},
      {"abc", "abc*", true},
      {"abc", "abcd", false},
      {"abc", "ab", false},
      {"\xCC\xE5\xED\xFE.txt", "\xEC\xE5\xED\xFE.*", true},  // Cyrillic case folding
      {"\xA8.txt", "\xB8.TXT", true},                         // Ё / ё
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
}

TEST(MatchesWildcard, NotExponential) {
  // Backtracking over every star would take forever here; the matcher must finish at once.
  const std::string text(20000, 'a');
  EXPECT_FALSE(MatchesWildcard(text, "a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_FALSE(MatchesWildcard(text + "c", "a*b*c"));
  EXPECT_TRUE(MatchesWildcard(text + "bc", "a*b*c"));
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

TEST(GetTagNumber, ReadsUnsignedThirtyTwoBitsOfTheAttribute) {
  struct Case {
    const char* line;
    std::optional<std::uint64_t> found;  // FindTagNumber; GetTagNumber gives 0 for nullopt
  } cases[] = {
      {"<img w=\"5\">", std::nullopt},        // absent
      {"<img ofs=\"\">", std::nullopt},       // empty
      {"<img ofs=\"0\">", 0},
      {"<img ofs=\"0x1A\">", 26},
      {"<img ofs=\"FF\">", 255},              // a zero decimal reading goes hexadecimal
      {"<img ofs=\"12abc\">", 12},            // trailing junk ends the digits
      {"<img ofs=\" 12\">", 0},               // a leading blank reads as nothing
      {"<img ofs=\"-1\">", 0xFFFFFFFFu},      // the 32 bits, never sign-extended
      {"<img ofs=\"0x80000000\">", 0x80000000u},
      {"<img ofs=\"4294967297\">", 1},        // wraps at 32 bits as ParseNumber does
      {"<img OFS=\"0x10\">", 16},             // names in any case
      {"<img idofs=\"7\">", std::nullopt},    // only a whole name after a blank
      {"<img ofs=\"&#x31;\">", 0},            // entity-shaped text is not a number
      {"<img ofs=7 w=1>", 7},                   // unquoted values too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindTagNumber(c.line, "ofs"), c.found) << c.line;
    EXPECT_EQ(GetTagNumber(c.line, "ofs"), c.found.value_or(0)) << c.line;
  }
  // Held in 64 bits: a product of two large values does not wrap.
  EXPECT_EQ(GetTagNumber("<t a=\"0xFFFFFFFF\">", "a") * 2, 0x1FFFFFFFEull);
}

TEST(LeadingDecimal, ReadsLeadingDigitsAndSaturates) {
  struct Case {
    const char* text;
    std::uint64_t cap;
    std::uint64_t want;
  } cases[] = {
      {"", 100, 0},           {"12", 100, 12},          {"12px", 100, 12},
      {"-5", 100, 0},         {" 7", 100, 0},           {"100", 100, 100},
      {"101", 100, 100},      {"99999999999999999999999", 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu},         {"4294967294", 0xFFFFFFFFu, 4294967294u},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingDecimal(c.text, c.cap), c.want) << c.text;
}

}  // namespace
}  // namespace korvan
