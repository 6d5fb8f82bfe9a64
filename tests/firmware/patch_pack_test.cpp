#include "firmware/patch_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/markup.h"
#include "firmware/description_lines.h"
#include "firmware/patch_applier.h"

namespace korvan {
namespace {

constexpr std::string_view kFirmware = "dmoa100";

PatchLibrary Parse(std::string_view text, std::string_view firmware = kFirmware) {
  PatchLibrary library;
  ParsePatchPack(library, SplitDescriptionText(text), firmware, "t.smp");
  return library;
}

const char* const kFullPack =
    "<patch version=\"0.10\">\r\n"
    "; a comment line\r\n"
    "<INFO group=\"Fonts\\Big\" title=\"Big font\" version=\"1.2\" id=\"fonts/big\" require=\"base:1.0\" "
    "replaces=\"old1, old2\">\r\n"
    "<author nickname=\"ann\" email=\"a@x\">\r\n"
    "<author nickname=\"bob\" icq=\"123\">\r\n"
    "<description short=\"One\\ntwo\">\r\n"
    "<![CDATA[  First line  \r\n"
    "<!-- inside a comment -->\r\n"
    "  second <b>  \r\n"
    "]]>\r\n"
    "</description>\r\n"
    "</info>\r\n"
    "<embedded>\r\n"
    "<block id=\"7\" data=\"AABB\">\r\n"
    "</embedded>\r\n"
    "<patchdata firmware=\"DMOA100\">\r\n"
    "<changes>\r\n"
    "<nord offset=\"0x10\" from=\"00\" to=\"embedded:7\">\r\n"
    "<!--\r\n"
    "<nord offset=\"0x99\" to=\"FF\">\r\n"
    "-->\r\n"
    "<tfsf filename=\"/a/b.txt\" data=\"41\">\r\n"
    "</changes>\r\n"
    "<respack title=\"Red\" default=\"yes\">\r\n"
    "<nord offset=\"0x20\" from=\"00\" to=\"01\">\r\n"
    "</respack>\r\n"
    "<respack title=\"Blue\">\r\n"
    "<nord offset=\"0x21\" from=\"00\" to=\"02\">\r\n"
    "</respack>\r\n"
    "<resmap>\r\n"
    "<img title=\"Logo\" ofs=\"0x100\">\r\n"
    "</resmap>\r\n"
    "<options>\r\n"
    "<check title=\"Clock\" type=\"byte\" offset=\"0x30\" on=\"1\" off=\"0\">\r\n"
    "</options>\r\n"
    "</patchdata>\r\n"
    "<patchdata firmware=\"DMOB200\">\r\n"
    "<changes>\r\n"
    "<nord offset=\"0x10\" to=\"01\">\r\n"
    "</changes>\r\n"
    "</patchdata>\r\n";

TEST(ParsePatchPack, AllSectionsOfOneText) {
  const PatchLibrary lib = Parse(kFullPack);
  ASSERT_EQ(lib.packs.size(), 2u);
  const PatchPack& p = lib.packs[0];
  EXPECT_TRUE(p.forFirmware);
  EXPECT_EQ(p.firmware, "DMOA100");
  EXPECT_EQ(p.title, "Big font");
  EXPECT_EQ(p.group, "Fonts\\Big");
  EXPECT_EQ(p.version, "1.2");
  EXPECT_EQ(p.id, "fonts/big");
  EXPECT_EQ(p.require, "base:1.0");
  EXPECT_EQ(p.replaces, "old1, old2");
  EXPECT_EQ(p.shortText, "One\r\ntwo");
  EXPECT_EQ(p.longText, "First line\r\nsecond <b>\r\n");
  ASSERT_EQ(p.authors.size(), 2u);
  EXPECT_EQ(p.authors[0], "nick=ann|fullname=|email=a@x|www=|icq=|aim=|yim=|msnm=");
  EXPECT_EQ(JoinAuthorNicks(p.authors), "ann, bob");
  EXPECT_EQ(GetPipeField(p.authors[1], "icq"), "123");
  // The commented change is gone; the phone file stays.
  ASSERT_EQ(p.changes.size(), 2u);
  EXPECT_NE(p.changes[0].find("0x10"), std::string::npos);
  EXPECT_NE(p.changes[1].find("<tfsf"), std::string::npos);
  // Every sub-pack's lines, their opening and closing lines too.
  ASSERT_EQ(p.respacks.size(), 6u);
  EXPECT_NE(p.respacks[0].find("Red"), std::string::npos);
  EXPECT_NE(p.respacks[5].find("</respack>"), std::string::npos);
  EXPECT_EQ(SubPackLines(p).size(), 2u);
  ASSERT_EQ(p.resmap.size(), 1u);
  ASSERT_EQ(p.options.size(), 1u);
  EXPECT_EQ(ResolvePatchValue(p, "embedded: 7"), "AABB");
  // The pack for another firmware keeps its metadata only.
  const PatchPack& other = lib.packs[1];
  EXPECT_FALSE(other.forFirmware);
  EXPECT_EQ(other.title, "Big font");
  EXPECT_TRUE(other.changes.empty());
  EXPECT_TRUE(other.longText.empty());
  EXPECT_FALSE(other.embedded);
}

TEST(ParsePatchPack, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t packs;
    std::size_t changes;  // of the first pack
    std::string title;    // of the last pack
  };
  const std::string body =
      "<info title=\"T\" id=\"t\">\n</info>\n<patchdata firmware=\"dmoa100\">\n<changes>\n"
      "<nord offset=\"1\" to=\"01\">\n</changes>\n</patchdata>\n";
  const Case cases[] = {
      {"format 0.5 stops at once", "<patch version=\"0.5\">\n" + body, 0, 0, ""},
      {"format 0.10 reads (below 0.4 as text)", "<patch version=\"0.10\">\n" + body, 1, 1, "T"},
      {"format stop in the middle keeps the packs before",
       body + "<patch version=\"1.0\">\n" + body, 1, 1, "T"},
      {"one-line comment ends on its line", "<!-- note -->\n" + body, 1, 1, "T"},
      {"open comment hides what follows until its end",
       "<!--\n" + body + "-->\n" + body, 1, 1, "T"},
      {"info carried to the next section",
       body + "<patchdata firmware=\"DMOA100\">\n</patchdata>\n", 2, 1, "T"},
      {"a second info starts over",
       body + "<info title=\"U\">\n</info>\n<patchdata firmware=\"DMOA100\">\n</patchdata>\n", 2, 1, "U"},
      {"an empty changes element opens no list",
       "<patchdata firmware=\"DMOA100\">\n<changes/>\n<nord offset=\"1\" to=\"01\">\n</patchdata>\n", 1, 0, ""},
      {"no patchdata, no pack", "<info title=\"T\">\n</info>\n", 0, 0, ""},
      {"empty lines and LF line ends", "\n\n" + body + "\n", 1, 1, "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PatchLibrary lib = Parse(c.text);
    ASSERT_EQ(lib.packs.size(), c.packs);
    if (c.packs == 0) continue;
    EXPECT_EQ(lib.packs[0].changes.size(), c.changes);
    EXPECT_EQ(lib.packs.back().title, c.title);
  }
}

TEST(ParsePatchPack, EmbeddedBlocksBelongToEveryPackOfTheText) {
  const PatchLibrary lib = Parse(
      "<patchdata firmware=\"DMOA100\">\n<changes>\n<nord offset=\"1\" to=\"embedded:1\">\n</changes>\n"
      "</patchdata>\n"
      "<patchdata firmware=\"DMOA100\">\n<changes>\n<nord offset=\"2\" to=\"embedded:2\">\n</changes>\n"
      "</patchdata>\n"
      "<embedded>\n<block id=\"1\" data=\"11\">\n<block id=\"0x2\" data=\"22\">\n</embedded>\n");
  ASSERT_EQ(lib.packs.size(), 2u);
  for (const PatchPack& p : lib.packs) {
    EXPECT_EQ(FindEmbeddedBlock(p, 1), "11");
    EXPECT_EQ(FindEmbeddedBlock(p, 2), "22");
    EXPECT_EQ(FindEmbeddedBlock(p, 3), std::nullopt);
  }
  EXPECT_EQ(ResolvePatchValue(lib.packs[0], "embedded:9"), std::nullopt);
  EXPECT_EQ(ResolvePatchValue(lib.packs[0], "0102"), "0102");
}

TEST(ParsePatchPack, CdataClosedOnTheDescriptionLine) {
  const PatchLibrary lib = Parse(
      "<info title=\"T\">\n<description short=\"s\"><![CDATA[only line]]></description>\n</info>\n"
      "<patchdata firmware=\"DMOA100\">\n</patchdata>\n");
  ASSERT_EQ(lib.packs.size(), 1u);
  EXPECT_EQ(lib.packs[0].longText, "only line\r\n");
  const PatchLibrary noLong = Parse(
      "<info title=\"T\">\n<description short=\"s\" />\n<![CDATA[not long text]]>\n</info>\n"
      "<patchdata firmware=\"DMOA100\">\n</patchdata>\n");
  EXPECT_EQ(noLong.packs[0].longText, "");
}

TEST(ComparePatchVersions, Table) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"2", "10", -1},   {"10", "2", 1},     {"1.2", "1.10", 1}, {"1.10", "1.2", -1}, {"1.9", "2.0", -1},
      {"1.0", "1.0", 0}, {"", "", 0},        {"", "1", -1},      {"beta", "alpha", 1}, {"0", "", 1},
      {"3a", "3b", -1},  {"99999999999999999999", "1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComparePatchVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(ComparePatchVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(ReplacesNames, WholeIdsOnly) {
  EXPECT_TRUE(ReplacesNames("a, b ,c", "b"));
  EXPECT_TRUE(ReplacesNames("fonts\\big", "fonts/big"));
  EXPECT_FALSE(ReplacesNames("abc", "b"));
  EXPECT_FALSE(ReplacesNames("a,,b", ""));
  EXPECT_FALSE(ReplacesNames("", ""));
  EXPECT_FALSE(SamePackId("", ""));
}

std::string Pack(std::string_view title, std::string_view id, std::string_view version, std::string_view extra = "",
                 std::string_view group = "") {
  return "<info title=\"" + std::string(title) + "\" id=\"" + std::string(id) + "\" version=\"" +
         std::string(version) + "\" group=\"" + std::string(group) + "\" " + std::string(extra) +
         ">\n</info>\n<patchdata firmware=\"DMOA100\">\n</patchdata>\n";
}

TEST(ResolveSupersession, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<bool> superseded;
    std::vector<int> newer;
  };
  const Case cases[] = {
      {"same id 2 and 10: numbers decide", Pack("A", "a", "2") + Pack("A", "a", "10"), {true, false}, {1, -1}},
      {"same id 10 and 2", Pack("A", "a", "10") + Pack("A", "a", "2"), {false, true}, {-1, 0}},
      {"1.2 is newer than 1.10", Pack("A", "a", "1.2") + Pack("A", "a", "1.10"), {false, true}, {-1, 0}},
      {"same title, other ids", Pack("A", "a", "1") + Pack("A", "b", "2"), {true, false}, {1, -1}},
      {"equal versions stay", Pack("A", "a", "1") + Pack("A", "a", "1"), {false, false}, {-1, -1}},
      {"replaces whatever the version", Pack("A", "a", "9") + Pack("B", "b", "1", "replaces=\"x,a\""),
       {true, false}, {1, -1}},
      {"replaces never matches an empty id", Pack("A", "", "9") + Pack("B", "b", "1", "replaces=\"x,,\""),
       {false, false}, {-1, -1}},
      {"old=yes", Pack("A", "a", "1", "old=\"yes\""), {true}, {-1}},
      {"group rule: packs below a superseded one go with it",
       Pack("A", "a", "1", "", "Tools") + Pack("A", "a", "2", "", "Tools") + Pack("Sub", "s", "1", "", "Tools\\A") +
           Pack("Sub2", "s2", "3", "", "Tools/A"),
       {true, false, true, false}, {1, -1, -1, -1}},
      {"untitled packs never match by title", Pack("", "a", "1") + Pack("", "b", "2"), {false, false}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatchLibrary lib = Parse(c.text);
    ResolveSupersession(lib);
    ASSERT_EQ(lib.packs.size(), c.superseded.size());
    for (std::size_t i = 0; i < lib.packs.size(); ++i) {
      EXPECT_EQ(lib.packs[i].superseded, c.superseded[i]) << i;
      EXPECT_EQ(lib.packs[i].newerPack, c.newer[i]) << i;
    }
  }
}

TEST(ResolveSupersession, OtherFirmwarePacksAreLeftAlone) {
  PatchLibrary lib = Parse(Pack("A", "a", "1") + Pack("A", "a", "2"), "DMOB200");
  ResolveSupersession(lib);
  EXPECT_FALSE(lib.packs[0].superseded);
  EXPECT_FALSE(lib.packs[1].superseded);
}

}  // namespace
}  // namespace korvan
