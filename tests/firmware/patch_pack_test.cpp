/*
 * Tests how patch pack texts are read into a library and how packs come to be marked superseded.
 * Parse splits a text into lines and hands them to ParsePatchPack with one firmware name and the
 * file name "t.smp". The early tests cover sections, comments, CDATA, embedded blocks, version
 * comparison and replaces lists. ResolveSupersession is checked on hand-made tables, against a
 * pairwise reference on random libraries, and on libraries at the pack limit.
 */
#include "firmware/patch_pack.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/markup.h"
#include "firmware/description_lines.h"
#include "firmware/patch_applier.h"

namespace korvan {
namespace {

// Lower case on purpose: the packs below name "DMOA100" yet count as forFirmware, so firmware
// names must match without regard to case.
constexpr std::string_view kFirmware = "dmoa100";

// A fresh library for each call, so packs from one text never mix with those of another test.
PatchLibrary Parse(std::string_view text, std::string_view firmware = kFirmware) {
  PatchLibrary library;
  ParsePatchPack(library, SplitDescriptionText(text), firmware, "t.smp");
  return library;
}

// CRLF line ends and every section kind, plus a change hidden in a multi-line comment and a second
// patchdata section for firmware "DMOB200".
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
  // One pack per patchdata section, including the one for another firmware.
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
  // The "\n" escape in the short attribute becomes CRLF.
  EXPECT_EQ(p.shortText, "One\r\ntwo");
  // CDATA lines are trimmed at both ends and each gets CRLF. The comment line inside is dropped,
  // while "<b>" stays as plain text.
  EXPECT_EQ(p.longText, "First line\r\nsecond <b>\r\n");
  ASSERT_EQ(p.authors.size(), 2u);
  // Authors are kept as pipe-separated fields in a fixed order, with unset fields left empty.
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
  // Six lines in respacks but two sub-packs: each respack's opening line, body and closing line
  // are kept together.
  EXPECT_EQ(SubPackLines(p).size(), 2u);
  ASSERT_EQ(p.resmap.size(), 1u);
  ASSERT_EQ(p.options.size(), 1u);
  // A space after "embedded:" still resolves to block 7.
  EXPECT_EQ(ResolvePatchValue(p, "embedded: 7"), "AABB");
  // The pack for another firmware keeps its metadata only.
  const PatchPack& other = lib.packs[1];
  EXPECT_FALSE(other.forFirmware);
  EXPECT_EQ(other.title, "Big font");
  EXPECT_TRUE(other.changes.empty());
  EXPECT_TRUE(other.longText.empty());
  // The other-firmware pack also gets no embedded blocks, although the embedded section is shared
  // text.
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
  // One pack titled "T" with one change, for firmware "dmoa100". Each case puts other lines before
  // or after it.
  const std::string body =
      "<info title=\"T\" id=\"t\">\n</info>\n<patchdata firmware=\"dmoa100\">\n<changes>\n"
      "<nord offset=\"1\" to=\"01\">\n</changes>\n</patchdata>\n";
  // Format 0.5 and 1.0 stop reading while 0.10 does not, so the format number is not compared as a
  // decimal value. Per the "empty changes" case, "<changes/>" closes itself and the nord line
  // after it goes to no list.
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
      {"a list's closing line in another case",
       "<patchdata firmware=\"DMOA100\">\n<Changes>\n<nord offset=\"1\" to=\"01\">\n</CHANGES>\n"
       "<nord offset=\"2\" to=\"02\">\n</patchdata>\n", 1, 1, ""},
      {"a line of a list holding a whole comment is left out",
       "<patchdata firmware=\"DMOA100\">\n<changes>\n<nord offset=\"1\" to=\"01\"> <!-- old -->\n"
       "<nord offset=\"2\" to=\"02\">\n</changes>\n</patchdata>\n", 1, 1, ""},
      {"a comment opened in a list hides its closing line",
       "<patchdata firmware=\"DMOA100\">\n<changes>\n<!-- <nord offset=\"1\" to=\"01\">\n</changes>\n-->\n"
       "<nord offset=\"2\" to=\"02\">\n</changes>\n</patchdata>\n", 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PatchLibrary lib = Parse(c.text);
    ASSERT_EQ(lib.packs.size(), c.packs);
    // With no packs there is nothing to index.
    if (c.packs == 0) continue;
    EXPECT_EQ(lib.packs[0].changes.size(), c.changes);
    // The last pack's title shows whether the info block carried over into a later patchdata
    // section.
    EXPECT_EQ(lib.packs.back().title, c.title);
  }
}

TEST(ParsePatchPack, EmbeddedBlocksBelongToEveryPackOfTheText) {
  // The embedded section comes after both packs, yet both can reach its blocks. The id "0x2" is
  // read as hex and so matches 2.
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
  // An unknown block gives nullopt, and a value that is not an embedded reference comes back
  // unchanged.
  EXPECT_EQ(ResolvePatchValue(lib.packs[0], "embedded:9"), std::nullopt);
  EXPECT_EQ(ResolvePatchValue(lib.packs[0], "0102"), "0102");
}

// A section closed twice gives two packs, each with all of the section's lists.
TEST(ParsePatchPack, ASecondClosingLineCopiesTheSection) {
  const PatchLibrary lib = Parse(
      "<patchdata firmware=\"DMOA100\">\n<changes>\n<nord offset=\"1\" to=\"01\">\n</changes>\n"
      "<respack title=\"R\">\n<nord offset=\"2\" to=\"02\">\n</respack>\n<resmap>\n<img title=\"I\">\n</resmap>\n"
      "<options>\n<check title=\"C\" offset=\"3\" on=\"1\" off=\"0\">\n</options>\n</patchdata>\n</patchdata>\n"
      "<patchdata firmware=\"DMOA100\">\n</patchdata>\n");
  // The doubled "</patchdata>" yields two full packs; the third section starts with empty lists.
  ASSERT_EQ(lib.packs.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lib.packs[i].changes.size(), 1u) << i;
    // Three respack lines: opening, nord and closing.
    EXPECT_EQ(lib.packs[i].respacks.size(), 3u) << i;
    EXPECT_EQ(lib.packs[i].resmap.size(), 1u) << i;
    EXPECT_EQ(lib.packs[i].options.size(), 1u) << i;
  }
  EXPECT_TRUE(lib.packs[2].changes.empty());
  EXPECT_TRUE(lib.packs[2].respacks.empty());
  // A whole text read at once gives the same packs as its lines.
  PatchLibrary whole;
  // Reads the same text unsplit, with its CRLF ends, for comparison with the line-by-line result.
  ParsePatchPackText(whole, kFullPack, kFirmware, "t.smp");
  const PatchLibrary lines = Parse(kFullPack);
  ASSERT_EQ(whole.packs.size(), lines.packs.size());
  for (std::size_t i = 0; i < whole.packs.size(); ++i) {
    EXPECT_EQ(whole.packs[i].changes, lines.packs[i].changes);
    EXPECT_EQ(whole.packs[i].respacks, lines.packs[i].respacks);
    EXPECT_EQ(whole.packs[i].longText, lines.packs[i].longText);
  }
}

TEST(ParsePatchPack, CdataClosedOnTheDescriptionLine) {
  const PatchLibrary lib = Parse(
      "<info title=\"T\">\n<description short=\"s\"><![CDATA[only line]]></description>\n</info>\n"
      "<patchdata firmware=\"DMOA100\">\n</patchdata>\n");
  ASSERT_EQ(lib.packs.size(), 1u);
  // A CDATA block opened and closed on the description line still gives one long-text line ending
  // in CRLF.
  EXPECT_EQ(lib.packs[0].longText, "only line\r\n");
  // With a self-closed description, a later CDATA line is not taken as long text.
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
  // Whole numbers compare by value ("2" < "10"), yet "1.2" is newer than "1.10" while "1.9" is
  // older than "2.0". Words compare as text, empty is oldest, and a 20-digit number still ranks
  // above "1".
  const Case cases[] = {
      {"2", "10", -1},   {"10", "2", 1},     {"1.2", "1.10", 1}, {"1.10", "1.2", -1}, {"1.9", "2.0", -1},
      {"1.0", "1.0", 0}, {"", "", 0},        {"", "1", -1},      {"beta", "alpha", 1}, {"0", "", 1},
      {"3a", "3b", -1},  {"99999999999999999999", "1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComparePatchVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must negate the result, which checks every case in both orders.
    EXPECT_EQ(ComparePatchVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(ReplacesNames, WholeIdsOnly) {
  // Names are split at commas with spaces trimmed, and backslash and slash count as the same.
  EXPECT_TRUE(ReplacesNames("a, b ,c", "b"));
  EXPECT_TRUE(ReplacesNames("fonts\\big", "fonts/big"));
  // Only whole names match, and an empty id never matches, not even an empty entry in the list.
  EXPECT_FALSE(ReplacesNames("abc", "b"));
  EXPECT_FALSE(ReplacesNames("a,,b", ""));
  EXPECT_FALSE(ReplacesNames("", ""));
  EXPECT_FALSE(SamePackId("", ""));
}

// One pack for firmware DMOA100 with an empty patchdata section. extra is pasted raw into the info
// line, for attributes such as replaces or old.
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
  // newer holds each pack's newerPack index, with -1 meaning none. In the group case A v1 loses to
  // A v2; its key "Tools\A" becomes "Tools/A", which the group "Tools\A" of Sub v1 contains, and 1
  // <= 1, so Sub goes with it. Sub2 at v3 stays. The group rule sets no newer pack.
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
  // Parsed for DMOB200, so neither DMOA100 pack counts and no rule touches them.
  PatchLibrary lib = Parse(Pack("A", "a", "1") + Pack("A", "a", "2"), "DMOB200");
  ResolveSupersession(lib);
  EXPECT_FALSE(lib.packs[0].superseded);
  EXPECT_FALSE(lib.packs[1].superseded);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// Supersession as the rules state it, one pair of packs at a time: what the grouped resolution
// must match on any library.
void PairwiseSupersession(PatchLibrary& library) {
  auto& packs = library.packs;
  const std::size_t n = packs.size();
  // The last call wins, so a later rule can change which pack an older one names.
  auto supersede = [&](std::size_t older, std::size_t newer) {
    packs[older].superseded = true;
    packs[older].newerPack = static_cast<int>(newer);
  };
  // First pass: replaces lists, then same id or same non-empty title decided by version.
  for (std::size_t h = 0; h < n; ++h) {
    if (!packs[h].forFirmware) continue;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == h || !packs[k].forFirmware) continue;
      // A replaces match supersedes k whatever the versions.
      if (!packs[h].replaces.empty() && ReplacesNames(packs[h].replaces, packs[k].id)) supersede(k, h);
      const bool same = SamePackId(packs[k].id, packs[h].id) || (!packs[k].title.empty() && packs[k].title == packs[h].title);
      // A pack already superseded is not compared again, so it cannot supersede a later one by
      // version.
      if (same && !packs[k].superseded) {
        const int c = ComparePatchVersions(packs[k].version, packs[h].version);
        if (c < 0) supersede(k, h);
        // Once h is found older, it stops looking for packs it could beat.
        if (c > 0) {
          supersede(h, k);
          break;
        }
      }
    }
  }
  // Makes backslash and slash folders compare equal.
  auto slashes = [](std::string text) {
    for (char& c : text)
      if (c == '\\') c = '/';
    return text;
  };
  // Second pass, the group rule: a live pack whose folder contains a superseded pack's folder
  // path, at the same version or older, goes too. newerPack is left as it was.
  for (std::size_t j = 0; j < n; ++j) {
    if (!packs[j].forFirmware || packs[j].superseded) continue;
    for (std::size_t m = 0; m < n; ++m) {
      const PatchPack& M = packs[m];
      if (m == j || !M.forFirmware || !M.superseded || M.title.empty()) continue;
      const std::string key = slashes(M.group.empty() ? M.title : M.group + "\\" + M.title);
      // A plain substring search, so "G/P1" is also found inside "G/P10/Sub".
      if (slashes(packs[j].group).find(key) != std::string::npos &&
          ComparePatchVersions(packs[j].version, M.version) <= 0) {
        packs[j].superseded = true;
        break;
      }
    }
  }
}

// Small libraries drawn from few ids, titles, versions and folders, so that every rule meets
// every other: same ids and titles, `replaces` lists naming the pack itself and others, old packs,
// packs for another firmware, folders inside folders.
TEST(ResolveSupersession, MatchesThePairwiseRulesOnRandomLibraries) {
  // Fixed seed, so any failing round repeats and its text is printed.
  std::mt19937 rng(2024);
  // Ids with spaces and with each kind of slash test trimming and slash matching. Repeated titles
  // and versions make many pairs meet.
  const char* const ids[] = {"", "a", "b", "c", "d\\e", "d/e", " a "};
  const char* const titles[] = {"", "A", "B", "C", "Sub"};
  const char* const versions[] = {"", "1", "2", "10", "1.2", "1.10", "beta", "2"};
  const char* const groups[] = {"", "Tools", "Tools\\A", "Tools/A/Sub", "A", "X\\Tools\\B", "C"};
  // Three of eight picks are empty, so most packs replace nothing.
  const char* const replaces[] = {"", "", "", "a", "b,c", "d/e", " a ,x", ","};
  auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      // About one pack in eight is old and one in six is for another firmware.
      text += "<info title=\"" + std::string(pick(titles)) + "\" id=\"" + pick(ids) + "\" version=\"" +
              pick(versions) + "\" group=\"" + pick(groups) + "\" replaces=\"" + pick(replaces) + "\"" +
              (rng() % 8 == 0 ? " old=\"yes\"" : "") + ">\n</info>\n<patchdata firmware=\"" +
              (rng() % 6 == 0 ? "DMOB200" : "DMOA100") + "\">\n</patchdata>\n";
    }
    PatchLibrary grouped = Parse(text);
    // Copied before either resolution, so both start from the same parse.
    PatchLibrary pairwise = grouped;
    ResolveSupersession(grouped);
    PairwiseSupersession(pairwise);
    ASSERT_EQ(grouped.packs.size(), pairwise.packs.size());
    for (std::size_t i = 0; i < grouped.packs.size(); ++i) {
      ASSERT_EQ(grouped.packs[i].superseded, pairwise.packs[i].superseded) << "round " << round << " pack " << i
                                                                           << "\n" << text;
      ASSERT_EQ(grouped.packs[i].newerPack, pairwise.packs[i].newerPack) << "round " << round << " pack " << i
                                                                         << "\n" << text;
    }
  }
}

// A library at the pack limit whose packs all share one id, and one whose packs all replace each
// other and sit in each other's folders: the shapes that made every pair meet.
TEST(ResolveSupersession, LibrariesAtThePackLimitResolve) {
  std::string same, tangled;
  for (std::size_t i = 0; i < kMaxPatchPacks; ++i) {
    // Every third pack is version 7, and the others are 0 to 4, all older.
    same += "<info title=\"T\" id=\"x\" version=\"" + std::to_string(i % 3 == 0 ? 7 : i % 5) +
            "\">\n</info>\n<patchdata firmware=\"DMOA100\">\n</patchdata>\n";
    // Every pack has id x and replaces x, and its group names the next pack's title, so every pair
    // meets by id, replaces and folder.
    tangled += "<info title=\"P" + std::to_string(i % 100) + "\" id=\"x\" version=\"1\" replaces=\"x\" group=\"G/P" +
               std::to_string((i + 1) % 100) + "\">\n</info>\n<patchdata firmware=\"DMOA100\">\n</patchdata>\n";
  }
  PatchLibrary lib = Parse(same);
  // The parse keeps all kMaxPatchPacks packs.
  ASSERT_EQ(lib.packs.size(), kMaxPatchPacks);
  ResolveSupersession(lib);
  for (std::size_t i = 0; i < lib.packs.size(); ++i) {
    // Version 7 packs stay; every older one names the first pack, the first of version 7.
    EXPECT_EQ(lib.packs[i].superseded, i % 3 != 0) << i;
    EXPECT_EQ(lib.packs[i].newerPack, i % 3 != 0 ? 0 : -1) << i;
  }
  lib = Parse(tangled);
  ResolveSupersession(lib);
  const std::size_t last = kMaxPatchPacks - 1;
  for (std::size_t i = 0; i < lib.packs.size(); ++i) {
    ASSERT_TRUE(lib.packs[i].superseded) << i;
    // The last pack's list is the last to name every other pack; its own was named by the one before.
    ASSERT_EQ(lib.packs[i].newerPack, static_cast<int>(i == last ? last - 1 : last)) << i;
  }
  // Old packs with folders "G/P0" .. "G/P99" and packs below them: version 1 goes with them, 2 stays.
  std::string folders;
  for (std::size_t i = 0; i < kMaxPatchPacks; ++i) {
    // Even packs are old, version 1, in folder G, titled P0..P99 in pairs. Odd packs sit in
    // G\P<n>\Sub and are version 1 when i % 4 == 1, else 2.
    const std::string at = std::to_string(i / 2 % 100);
    folders += i % 2 == 0 ? "<info title=\"P" + at + "\" id=\"e" + std::to_string(i) +
                                "\" version=\"1\" group=\"G\" old=\"yes\">\n"
                          : "<info title=\"Q" + std::to_string(i) + "\" id=\"o" + std::to_string(i) + "\" version=\"" +
                                (i % 4 == 1 ? "1" : "2") + "\" group=\"G\\P" + at + "\\Sub\">\n";
    folders += "</info>\n<patchdata firmware=\"DMOA100\">\n</patchdata>\n";
  }
  lib = Parse(folders);
  ResolveSupersession(lib);
  for (std::size_t i = 0; i < lib.packs.size(); ++i) {
    // Old packs, and version-1 packs below their folders, are superseded. With only the old and
    // group rules at play, none names a newer pack.
    ASSERT_EQ(lib.packs[i].superseded, i % 2 == 0 || i % 4 == 1) << i;
    ASSERT_EQ(lib.packs[i].newerPack, -1) << i;
  }
}

}  // namespace
}  // namespace korvan
