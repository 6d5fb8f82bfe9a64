/*
 * Tests the patch applier against a small in-memory image. Nord and Section build pack description
 * text. Rig parses that text into a PatchLibrary, resolves supersession, and wires a PatchApplier
 * to the library, the image and a ScriptedPrompter. Each test drives the applier through
 * ApplyPatchPack, ApplyCheckedPacks, ApplyPackClick, RemoveCheckedPacks or the old-style
 * functions, then checks the image bytes, the used end, the modified flag, the summary text and
 * the boxes the prompter recorded. The prompter's queued answers decide every question the applier
 * asks, in order.
 */
#include "firmware/patch_applier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/description_lines.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompter;

// Buffer size of every Rig image; a change whose last byte lies at or past this end is refused,
// e.g. 0xFFF plus two bytes ends at 0x1001.
constexpr std::uint64_t kApplierCapacity = 0x1000;
// Initial used end; changes between here and the capacity are accepted and move the used end
// forward.
constexpr std::uint64_t kUsed = 0x800;

// Snapshot of the image bytes, compared after a call to prove that nothing, or exactly the
// original, was written.
std::vector<std::uint8_t> ImageBytesOf(const FirmwareImage& image) {
  return {image.bytes().begin(), image.bytes().end()};
}

// One change line. A non-empty extra is added after a space, e.g. Nord("0x20", "20", "FF",
// "req=\"no\"") makes the change not required; an empty from means no earlier bytes are known.
std::string Nord(std::string_view offset, std::string_view from, std::string_view to, std::string_view extra = "") {
  return "<nord offset=\"" + std::string(offset) + "\" from=\"" + std::string(from) + "\" to=\"" + std::string(to) +
         "\"" + (extra.empty() ? "" : " " + std::string(extra)) + ">\n";
}

// The firmware attribute matches the DMOA100 id the Rig image carries. extraInfo lands inside the
// info tag (used for require=), and respacks come after the changes but still inside patchdata,
// which makes them sub-packs of this pack.
std::string Section(std::string_view title, std::string_view id, std::string_view version, std::string_view changes,
                    std::string_view extraInfo = "", std::string_view respacks = "") {
  return "<info title=\"" + std::string(title) + "\" id=\"" + std::string(id) + "\" version=\"" +
         std::string(version) + "\" " + std::string(extraInfo) + ">\n</info>\n<patchdata firmware=\"DMOA100\">\n" +
         "<changes>\n" + std::string(changes) + "</changes>\n" + std::string(respacks) + "</patchdata>\n";
}

// An image of 0x800 used bytes (value = offset & 0xFF) in a 0x1000 buffer, and packs for it.
struct Rig {
  FirmwareImage image;
  PatchLibrary library;
  ScriptedPrompter prompter;
  // Declared after the three members it points to, so they are constructed before it.
  PatchApplier applier{{&library, &image, &prompter}};

  // Packs are parsed in text order, so the first Section is pack 0, the second pack 1, and so on.
  explicit Rig(std::string_view packText) {
    EXPECT_TRUE(image.Allocate(kApplierCapacity).ok);
    image.SetUsedEnd(kUsed);
    // The cast keeps the low byte, so byte 0x123 holds 0x23 and a pack's from value equals its own
    // offset's low byte on an untouched image.
    for (std::uint64_t i = 0; i < kUsed; ++i) image.bytes()[i] = static_cast<std::uint8_t>(i);
    image.firmwareId = "DMOA100";
    image.openKind = ImageOpenKind::Raw;
    // Starts clean so tests can tell whether the applier marked the image modified.
    image.MarkSaved();
    ParsePatchPack(library, SplitDescriptionText(packText), "DMOA100");
    ResolveSupersession(library);
  }
  std::uint8_t At(std::uint64_t offset) const { return *image.ImageReadU8(offset); }
};

// The replacement is never rescanned, so "a" to "aa" doubles rather than loops, and an empty
// pattern returns the input unchanged.
TEST(ReplaceAll, OnePassLeftToRight) {
  EXPECT_EQ(ReplaceAll("a\r\nb\r\n", "\r\n", ", "), "a, b, ");
  EXPECT_EQ(ReplaceAll("aa", "a", "aa"), "aaaa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

// The -1 selects the pack itself rather than a sub-pack, and the bool picks apply (true) or remove
// (false). Bytes: two at 0x10 plus one at 0x20 make 3; removal writes the from bytes back, giving
// the original snapshot.
TEST(ApplyPatchPack, ApplyRemoveApplyIsByteIdentical) {
  Rig rig(Section("Clock", "clock", "1",
                  Nord("0x10", "10 11", "AA BB") + Nord("0x20", "20", "CC")));
  const std::vector<std::uint8_t> original = ImageBytesOf(rig.image);
  EXPECT_FALSE(rig.applier.PackApplied(0));

  PackResult r = rig.applier.ApplyPatchPack(0, -1, true);
  EXPECT_EQ(r.outcome, PackResult::Outcome::Written);
  EXPECT_EQ(r.bytes, 3u);
  EXPECT_EQ(r.text, "Pack Clock - applied, 3 bytes written");
  EXPECT_EQ(rig.At(0x10), 0xAA);
  EXPECT_EQ(rig.At(0x11), 0xBB);
  EXPECT_EQ(rig.At(0x20), 0xCC);
  EXPECT_TRUE(rig.image.imageModified());
  EXPECT_TRUE(rig.library.packs[0].written);
  EXPECT_TRUE(rig.applier.PackApplied(0));
  EXPECT_TRUE(rig.prompter.boxes.empty());

  r = rig.applier.ApplyPatchPack(0, -1, false);
  EXPECT_EQ(r.outcome, PackResult::Outcome::Written);
  EXPECT_EQ(ImageBytesOf(rig.image), original);
  EXPECT_FALSE(rig.applier.PackApplied(0));

  EXPECT_EQ(rig.applier.ApplyPatchPack(0, -1, true).outcome, PackResult::Outcome::Written);
  EXPECT_TRUE(rig.applier.PackApplied(0));
}

// 0x805 + 4 = 0x809, rounded up to a multiple of 16 gives 0x810; 0x80C + 4 is already 0x810 and
// stays.
TEST(ApplyPatchPack, UsedEndGrowsToTheAlignedEndOfAChange) {
  Rig rig(Section("Tail", "t", "1", Nord("0x805", "", "01 02 03 04")));
  EXPECT_EQ(rig.applier.ApplyPatchPack(0, -1, true).outcome, PackResult::Outcome::Written);
  EXPECT_EQ(rig.image.usedEnd(), 0x810u);  // AlignUp16(0x805 + 4)
  Rig exact(Section("Tail", "t", "1", Nord("0x80C", "", "01 02 03 04")));
  exact.applier.ApplyPatchPack(0, -1, true);
  EXPECT_EQ(exact.image.usedEnd(), 0x810u);  // ends at 0x810 exactly
}

// The change at 0x10 is valid, yet the far change makes the applier refuse the pack before writing
// anything: no bytes, no modified flag, used end still 0x800, one warning box.
TEST(ApplyPatchPack, OneChangeOutsideTheImageRefusesTheWholePack) {
  for (const char* offset : {"0xFFF", "0x1000", "0xFFFFFFFF"}) {
    SCOPED_TRACE(offset);
    Rig rig(Section("Far", "far", "1", Nord("0x10", "10", "AA") + Nord(offset, "", "01 02")));
    const std::vector<std::uint8_t> original = ImageBytesOf(rig.image);
    const PackResult r = rig.applier.ApplyPatchPack(0, -1, true);
    EXPECT_EQ(r.outcome, PackResult::Outcome::Refused);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(ImageBytesOf(rig.image), original);
    EXPECT_FALSE(rig.image.imageModified());
    EXPECT_EQ(rig.image.usedEnd(), kUsed);
    ASSERT_EQ(rig.prompter.boxes.size(), 1u);
    EXPECT_EQ(rig.prompter.boxes[0].flags, mb::Ok | mb::IconWarning);
  }
}

// Each case must end without a write, whatever the outcome; only the last box's flags and the
// outcome differ.
TEST(ApplyPatchPack, OutcomesWithoutWriting) {
  struct Case {
    const char* name;
    std::string pack;
    bool apply;
    std::vector<int> answers;
    PackResult::Outcome outcome;
    unsigned boxFlags;  // of the last box
  };
  // Reasons by case: 0x10 and 0x11 already hold their to bytes; 0x20 differs but is not required;
  // no from bytes to restore; a one-byte from cannot replace two to bytes; 0x10 is not 0x77 and
  // the user answers No; embedded block 5 is absent; to is empty; XY is not hex.
  const Case cases[] = {
      {"every required change present", Section("P", "p", "1", Nord("0x10", "00", "10") + Nord("0x11", "00", "11")),
       true, {}, PackResult::Outcome::AlreadyApplied, mb::Ok | mb::IconWarning},
      {"the only differing change is not required",
       Section("P", "p", "1", Nord("0x10", "00", "10") + Nord("0x20", "20", "FF", "req=\"no\"")), true, {},
       PackResult::Outcome::AlreadyApplied, mb::Ok | mb::IconWarning},
      {"removal without the earlier bytes", Section("P", "p", "1", Nord("0x10", "", "AA")), false, {},
       PackResult::Outcome::Impossible, mb::Ok | mb::IconWarning},
      {"removal of a change that changed the length", Section("P", "p", "1", Nord("0x10", "10", "AA BB")), false, {},
       PackResult::Outcome::Impossible, mb::Ok | mb::IconWarning},
      {"other bytes than expected, No", Section("P", "p", "1", Nord("0x10", "77", "AA")), true, {id::No},
       PackResult::Outcome::Declined, mb::YesNo | mb::IconQuestion},
      {"an embedded block the pack lacks", Section("P", "p", "1", Nord("0x10", "10", "embedded:5")), true, {},
       PackResult::Outcome::Refused, mb::Ok | mb::IconWarning},
      {"an empty to", Section("P", "p", "1", Nord("0x10", "10", "")), true, {}, PackResult::Outcome::Refused,
       mb::Ok | mb::IconWarning},
      {"hex that is not hex", Section("P", "p", "1", Nord("0x10", "10", "XY")), true, {},
       PackResult::Outcome::Refused, mb::Ok | mb::IconWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.pack);
    // Answers are consumed one per question; an empty list is fine for cases that only warn.
    rig.prompter.answers.assign(c.answers.begin(), c.answers.end());
    const std::vector<std::uint8_t> original = ImageBytesOf(rig.image);
    const PackResult r = rig.applier.ApplyPatchPack(0, -1, c.apply);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(ImageBytesOf(rig.image), original);
    EXPECT_FALSE(rig.image.imageModified());
    EXPECT_FALSE(rig.library.packs[0].written);
    ASSERT_FALSE(rig.prompter.boxes.empty());
    EXPECT_EQ(rig.prompter.boxes.back().flags, c.boxFlags);
    EXPECT_NE(r.text.find("Pack P - "), std::string::npos) << r.text;
  }
}

// The fifth field turns on developer mode. Its first box carries the differing offset as 0x000010
// and takes the queued Ok; the second box asks about the differing bytes and takes Yes, so the
// write goes ahead.
TEST(ApplyPatchPack, DifferingBytesYesWritesAndTheDeveloperSeesTheOffset) {
  Rig rig(Section("P", "p", "1", Nord("0x10", "77", "AA")));
  PatchApplier developer({&rig.library, &rig.image, &rig.prompter, nullptr, true});
  rig.prompter.answers = {id::Ok, id::Yes};
  EXPECT_EQ(developer.ApplyPatchPack(0, -1, true).outcome, PackResult::Outcome::Written);
  ASSERT_EQ(rig.prompter.boxes.size(), 2u);
  EXPECT_NE(rig.prompter.boxes[0].text.find("0x000010"), std::string::npos);
  EXPECT_EQ(rig.At(0x10), 0xAA);
}

// Base is pack 0 at version 1.9 and Top is pack 1 with a required list and a default sub-pack.
// Spaces around the id and the version are tolerated, 2.0 against 1.9 fails, and an id no pack has
// is listed as ID:nothere.
TEST(ApplyPatchPack, RequirementsTable) {
  const std::string base19 = Section("Base", "base", "1.9", Nord("0x30", "30", "B1"));
  struct Case {
    const char* name;
    std::string require;
    bool baseApplied;
    bool met;
    std::string listed;
  };
  const Case cases[] = {
      {"met", "base", true, true, ""},
      {"not applied", "base", false, false, "Base"},
      {"minimum version met", "base:1.5", true, true, ""},
      {"minimum 2.0 against 1.9", " base : 2.0 ", true, false, "Base version 2.0"},
      {"unknown pack", "base, nothere", true, false, "ID:nothere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(base19 + Section("Top", "top", "1", Nord("0x40", "40", "C1"), "require=\"" + c.require + "\"",
                             "<respack title=\"Extra\" default=\"yes\">\n" + Nord("0x41", "41", "C2") +
                                 "</respack>\n"));
    // Applying Base first is what satisfies the requirement; the boxes are cleared so only those
    // of the checked apply are counted.
    if (c.baseApplied) rig.applier.ApplyPatchPack(0, -1, true);
    rig.prompter.boxes.clear();
    const PatchSummary summary = rig.applier.ApplyCheckedPacks({1});
    EXPECT_EQ(rig.library.requirementsFailed, !c.met);
    EXPECT_EQ(rig.At(0x40), c.met ? 0xC1 : 0x40);
    EXPECT_EQ(rig.At(0x41), c.met ? 0xC2 : 0x41);  // the default sub-pack goes with the pack
    // A failed requirement shows a warning box first; either way the last box is the information
    // summary.
    ASSERT_FALSE(rig.prompter.boxes.empty());
    EXPECT_EQ(rig.prompter.boxes.back().flags, mb::Ok | mb::IconInformation);
    if (!c.met) {
      EXPECT_EQ(rig.prompter.boxes[0].flags, mb::Ok | mb::IconWarning);
      EXPECT_NE(rig.prompter.boxes[0].text.find(c.listed), std::string::npos) << rig.prompter.boxes[0].text;
      ASSERT_EQ(summary.lines.size(), 1u);
      EXPECT_EQ(summary.lines[0].find("Pack Top - requires "), 0u) << summary.lines[0];
      // The requirement list reaches the summary as a single line, without carriage returns.
      EXPECT_EQ(summary.lines[0].find("\r"), std::string::npos);
    } else {
      // When met, one line for Top and one for its default sub-pack, one byte each, so 2 in all.
      EXPECT_EQ(summary.lines.size(), 2u);
      EXPECT_EQ(summary.totalBytes, 2u);
    }
  }
}

// requirementsFailed lives on the library: pack 0 requires an id no pack has and sets it, then
// applying pack 1 clears it.
TEST(ApplyPatchPack, RequirementsFlagIsResetByTheNextApply) {
  Rig rig(Section("Needs", "n", "1", Nord("0x40", "40", "C1"), "require=\"none\"") +
          Section("Free", "f", "1", Nord("0x50", "50", "D1")));
  rig.applier.ApplyPatchPack(0, -1, true);
  EXPECT_TRUE(rig.library.requirementsFailed);
  rig.applier.ApplyPatchPack(1, -1, true);
  EXPECT_FALSE(rig.library.requirementsFailed);
}

TEST(ApplyPatchPack, SubPacksWriteOnlyTheirOwnLines) {
  const std::string respacks = "<respack title=\"One\">\n" + Nord("0x60", "60", "01") + "</respack>\n" +
                               "<respack title=\"Two\">\n" + Nord("0x61", "61", "02") + "</respack>\n" +
                               "<respack title=\"Three\">\n" + Nord("0x62", "62", "03") + Nord("0x63", "63", "04") +
                               "</respack>\n" + "<respack title=\"Empty\">\n</respack>\n";
  Rig rig(Section("Host", "h", "1", Nord("0x70", "70", "AA"), "", respacks));
  // Index 2 is the third sub-pack, Three, so only the host change and Three's two changes are
  // written; One and Two keep 0x60 and 0x61.
  const PatchSummary summary = rig.applier.ApplyPackClick(0, {2});
  EXPECT_EQ(rig.At(0x70), 0xAA);
  EXPECT_EQ(rig.At(0x60), 0x60);
  EXPECT_EQ(rig.At(0x61), 0x61);
  EXPECT_EQ(rig.At(0x62), 0x03);
  EXPECT_EQ(rig.At(0x63), 0x04);
  ASSERT_EQ(summary.lines.size(), 2u);
  EXPECT_EQ(summary.lines[1], "Sub-pack Three - applied, 2 bytes written");
  EXPECT_TRUE(rig.applier.PackApplied(0, 2));
  EXPECT_FALSE(rig.applier.PackApplied(0, 0));
  // A sub-pack without changes counts as applied for a removal only.
  EXPECT_FALSE(rig.applier.PackApplied(0, 3));
  // With the fourth argument set, the empty sub-pack's removal check answers "yes"; an
  // out-of-range index 9 is refused.
  EXPECT_EQ(rig.applier.ApplyPatchPack(0, 3, false, true).text, "yes");
  EXPECT_EQ(rig.applier.ApplyPatchPack(0, 9, true).outcome, PackResult::Outcome::Refused);

  // Removing the checked row takes the applied sub-packs with it.
  rig.applier.RemoveCheckedPacks({0});
  EXPECT_EQ(rig.At(0x70), 0x70);
  EXPECT_EQ(rig.At(0x62), 0x62);
  EXPECT_EQ(rig.At(0x63), 0x63);
}

TEST(ApplyPatchPack, PhoneFilesArePendingUntilTheirPackIsRemoved) {
  testing::TempDir dir;
  // The spaces around the filename are trimmed, and the file data comes from embedded block 1.
  Rig rig(Section("Tones", "tones", "1",
                  Nord("0x10", "10", "AA") + "<tfsf filename=\" /Sounds/ring.mmf \" data=\"embedded:1\">\n") +
          "<embedded>\n<block id=\"1\" data=\"4D 4D 4D 44\">\n</embedded>\n" +
          Section("Only files", "files", "1", "<tfsf filename=\"a/b.txt\" data=\"6869\">\n"));
  // Set beforehand to show that applying a pack with phone files clears it.
  rig.library.pending.pendingFilesInDif = true;
  rig.applier.ApplyPatchPack(0, -1, true);
  ASSERT_EQ(rig.library.pending.pendingPhoneFiles.size(), 1u);
  EXPECT_EQ(rig.library.pending.pendingPhoneFiles[0],
            (PendingPhoneFile{"/Sounds/ring.mmf", {0x4D, 0x4D, 0x4D, 0x44}}));
  EXPECT_FALSE(rig.library.pending.pendingFilesInDif);

  // A pack of phone files only is never "already applied"; applying it again keeps one entry.
  EXPECT_FALSE(rig.applier.PackApplied(1));
  // Pack 1 changes no image bytes, so it reads as not applied and is written each time without a
  // box; the second apply adds no further entry, leaving ring.mmf and b.txt.
  EXPECT_EQ(rig.applier.ApplyPatchPack(1, -1, true).outcome, PackResult::Outcome::Written);
  EXPECT_EQ(rig.applier.ApplyPatchPack(1, -1, true).outcome, PackResult::Outcome::Written);
  EXPECT_EQ(rig.library.pending.pendingPhoneFiles.size(), 2u);
  EXPECT_TRUE(rig.prompter.boxes.empty());

  // Written at close below the chosen folder.
  ASSERT_TRUE(WritePendingPhoneFiles(rig.library.pending.pendingPhoneFiles, dir.path()).ok);
  EXPECT_EQ(testing::ReadFile(dir / "Sounds" / "ring.mmf"), "MMMD");
  EXPECT_EQ(testing::ReadFile(dir / "a" / "b.txt"), "hi");

  // Removing pack 0 drops its own pending file and leaves pack 1's.
  rig.applier.ApplyPatchPack(0, -1, false);
  ASSERT_EQ(rig.library.pending.pendingPhoneFiles.size(), 1u);
  EXPECT_EQ(rig.library.pending.pendingPhoneFiles[0].name, "a/b.txt");

  // Another pending list can stand in for the library's.
  PendingPhoneFiles other;
  // The fourth field replaces the library's pending list, so the new entry lands in other and the
  // library's list keeps its single entry.
  PatchApplier elsewhere({&rig.library, &rig.image, &rig.prompter, &other});
  elsewhere.ApplyPatchPack(0, -1, true);
  EXPECT_EQ(other.pendingPhoneFiles.size(), 1u);
  EXPECT_EQ(rig.library.pending.pendingPhoneFiles.size(), 1u);
}

TEST(ApplyPatchPack, SummaryBoxOfTheCheckedRows) {
  Rig rig(Section("A", "a", "1", Nord("0x10", "10", "AA")) + Section("B", "b", "1", Nord("0x20", "20", "BB CC")));
  const PatchSummary s = rig.applier.ApplyCheckedPacks({0, 1});
  ASSERT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_EQ(rig.prompter.boxes[0].text, s.Text());
  // Lines are joined by newlines, then a blank line and the total of 1 + 2 bytes.
  EXPECT_EQ(s.Text(), "Pack A - applied, 1 bytes written\nPack B - applied, 2 bytes written\n\nBytes written in all: 3");
}

// --- old-style patches ---

DescriptionLines OldStyle() {
  return {
      "<bin id=\"DMOA100\">",                                              // 0
      " <patches title=\"Fixes\">",                                        // 1
      "  <patch title=\"First\" desc=\"one\\ntwo\">",                      // 2
      "   <change ofs=\"0x10\" from=\"10 11\" to=\"AA BB\">",              // 3
      "   <change ofs=\"0x20\" from=\"\" to=\"CC\">",                      // 4
      "  </patch>",                                                        // 5
      ";  <patch title=\"Commented\">",                                    // 6
      "  <patch title=\"Stranger\">",                                      // 7
      "   <change ofs=\"0x30\" from=\"99\" to=\"DD\">",                    // 8
      "  </patch>",                                                        // 9
      "  <patch title=\"Outside\">",                                       // 10
      "   <change ofs=\"0x40\" from=\"40\" to=\"EE\">",                    // 11
      "   <change ofs=\"0xFFF\" from=\"00 00\" to=\"01 02\">",             // 12
      "  </patch>",                                                        // 13
      "</bin>",                                                            // 14
  };
}

TEST(ApplyOldStylePatches, RowsApplyRemoveAndQuestions) {
  Rig rig("");
  const DescriptionLines lines = OldStyle();
  std::vector<OldStylePatchRow> rows = OldStylePatchRows(lines, 1, 14, rig.image);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "First");
  EXPECT_EQ(rows[0].lineIndex, 2);
  EXPECT_FALSE(rows[0].applied);

  // The selection names patch rows by line index; First writes 2 + 1 = 3 bytes.
  PatchSummary s = rig.applier.ApplyOldStylePatches(lines, 14, {2}, true);
  EXPECT_EQ(s.lines, std::vector<std::string>{"First - 3 bytes"});
  EXPECT_EQ(rig.At(0x10), 0xAA);
  EXPECT_EQ(rig.At(0x20), 0xCC);
  EXPECT_TRUE(OldStylePatchRows(lines, 1, 14, rig.image)[0].applied);
  // Applied already: a warning, nothing else.
  rig.prompter.boxes.clear();
  s = rig.applier.ApplyOldStylePatches(lines, 14, {2}, true);
  EXPECT_TRUE(s.lines.empty());
  ASSERT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_EQ(rig.prompter.boxes[0].flags, mb::Ok | mb::IconWarning);
  // Removing restores what has earlier bytes and warns once about the rest.
  rig.prompter.boxes.clear();
  // 0x10 and 0x11 go back to their from bytes; the 0x20 change has no from, so CC stays.
  s = rig.applier.ApplyOldStylePatches(lines, 14, {2}, false);
  EXPECT_EQ(rig.At(0x10), 0x10);
  EXPECT_EQ(rig.At(0x20), 0xCC);
  EXPECT_EQ(rig.prompter.boxes.size(), 2u);  // the warning and the summary

  // Neither earlier nor new bytes: No skips the patch, Cancel ends the command silently.
  rig.prompter.boxes.clear();
  rig.prompter.answers = {id::No};
  // At 0x30 the byte is neither 0x99 nor 0xDD, which triggers the three-way question.
  s = rig.applier.ApplyOldStylePatches(lines, 14, {7}, true);
  EXPECT_TRUE(s.lines.empty());
  EXPECT_EQ(rig.At(0x30), 0x30);
  EXPECT_EQ(rig.prompter.boxes[0].flags, mb::YesNoCancel | mb::IconQuestion);
  rig.prompter.boxes.clear();
  rig.prompter.answers = {id::Cancel};
  // Cancel at Stranger also stops First, which comes later in the selection, so 0x10 keeps 0x10
  // and only the question box was shown.
  s = rig.applier.ApplyOldStylePatches(lines, 14, {7, 2}, true);
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_EQ(rig.At(0x10), 0x10);
  rig.prompter.answers = {id::Yes};
  s = rig.applier.ApplyOldStylePatches(lines, 14, {7}, true);
  EXPECT_EQ(rig.At(0x30), 0xDD);

  // A change outside the image: nothing of that patch is written.
  s = rig.applier.ApplyOldStylePatches(lines, 14, {10}, true);
  EXPECT_TRUE(s.lines.empty());
  EXPECT_EQ(rig.At(0x40), 0x40);

  rig.prompter.boxes.clear();
  // An empty selection gets a single warning box.
  rig.applier.ApplyOldStylePatches(lines, 14, {}, true);
  ASSERT_EQ(rig.prompter.boxes.size(), 1u);
  EXPECT_EQ(rig.prompter.boxes[0].flags, mb::Ok | mb::IconWarning);
}

}  // namespace
}  // namespace korvan
