/*
 * Tests the description library service. It loads .rxt files from a directory tree, collects the
 * id of each bin line in library order, reads the selected file from its in-memory working copy,
 * skips unreadable files while naming them all in one warning box, and empties the library when
 * freed.
 */
#include "firmware/description_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/about_model.h"
#include "firmware/identification.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using korvan::testing::ScriptedPrompter;
using korvan::testing::TempDir;
using korvan::testing::WriteFile;

// Permissions do not stop root, so root gets a link to a file whose first read fails.
void MakeUnreadableDescription(const fs::path& path) {
  // Clearing every permission bit stops only a non-root process, so for it a real file with a
  // valid bin line is made unreadable that way.
  if (::geteuid() != 0) {
    WriteFile(path, "<bin id=\"DMO9\">\r\n");
    fs::permissions(path, fs::perms::none);
  } else {
    fs::create_symlink("/proc/self/mem", path);
  }
}

TEST(BinIds, EveryBinLineInLibraryOrderDecoded) {
  TempDir dir;
  fs::create_directories(dir / "a");
  WriteFile(dir / "a" / "first.rxt",
            "<bin id=\"DMO100A\" name=\"x\">\r\n"
            "</bin>\r\n"
            ";<bin id=\"COMMENTED\">\r\n"  // a comment
            " ;<bin id=\"DMO_BLANK\">\r\n"  // a blank first: data
            "<BIN id=\"UPPER\">\r\n"        // the tag is case-sensitive
            "\r\n"
            "<bin name=\"noid.bin\">\r\n");  // no id: an empty one
  // Only lines that open with the lowercase bin tag count, so the img line is ignored even though
  // it carries an id.
  WriteFile(dir / "second.rxt", "<img title=\"x\" id=\"NOTBIN\">\r\n<bin id=\"data:444D4FC0\">\r\n");
  DescriptionLibraryService service;
  service.LoadDescriptions(dir.path());
  ASSERT_EQ(service.Library().files.size(), 2u);
  // Traced in order: DMO100A, nothing for the closing tag or the semicolon line, DMO_BLANK because
  // its leading blank keeps it from being a comment, nothing for the uppercase tag or the empty
  // line, an empty id for the id-less bin, then the second file's data: id in decoded form.
  EXPECT_EQ(service.BinIds(), (std::vector<std::string>{"DMO100A", "DMO_BLANK", "", "DMO\xC0"}));
}

TEST(BinIds, TheCurrentFileIsReadFromItsWorkingCopy) {
  TempDir dir;
  WriteFile(dir / "one.rxt", "<bin id=\"DMO1\">\r\n");
  WriteFile(dir / "two.rxt", "<bin id=\"DMO2\">\r\n");
  DescriptionLibraryService service;
  service.LoadDescriptions(dir.path());
  // DMO3 is appended to the selected file's currentLines and shows up after DMO2, so the current
  // file's ids come from that copy, not from disk.
  ASSERT_TRUE(service.Library().SelectDescription(1));
  service.Library().currentLines.push_back("<bin id=\"DMO3\">");
  EXPECT_EQ(service.BinIds(), (std::vector<std::string>{"DMO1", "DMO2", "DMO3"}));
}

TEST(DescriptionService, AnUnreadableFileIsSkippedAndNamedInOneWarning) {
  TempDir dir;
  WriteFile(dir / "good.rxt", "<bin id=\"DMO1\">\r\n</bin>\r\n");
  MakeUnreadableDescription(dir / "bad.rxt");
  MakeUnreadableDescription(dir / "worse.rxt");
  ScriptedPrompter prompter;
  DescriptionLibraryService service(&prompter);
  service.LoadDescriptions(dir.path());

  // Both unreadable files leave the library, yet LastLoad records each as skipped and a single box
  // names both paths.
  ASSERT_EQ(service.Library().files.size(), 1u);
  EXPECT_EQ(service.Library().files[0].path, dir / "good.rxt");
  EXPECT_EQ(service.BinIds(), (std::vector<std::string>{"DMO1"}));
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].flags & mb::IconMask, mb::IconWarning);
  EXPECT_NE(prompter.boxes[0].text.find((dir / "bad.rxt").string()), std::string::npos) << prompter.boxes[0].text;
  EXPECT_NE(prompter.boxes[0].text.find((dir / "worse.rxt").string()), std::string::npos);
  EXPECT_EQ(service.LastLoad().skipped.size(), 2u);
}

TEST(DescriptionService, ACleanLoadShowsNothingAndFreeEmptiesTheLibrary) {
  TempDir dir;
  WriteFile(dir / "good.rxt", "<bin id=\"DMO1\">\r\n");
  ScriptedPrompter prompter;
  DescriptionLibraryService service(&prompter);
  service.LoadDescriptions(dir.path());
  EXPECT_TRUE(prompter.boxes.empty());
  ASSERT_TRUE(service.Library().SelectDescription(0));
  // Freeing after a selection also resets currentIndex to -1.
  service.FreeDescriptions();
  EXPECT_TRUE(service.Library().files.empty());
  EXPECT_EQ(service.Library().currentIndex, -1);
  EXPECT_TRUE(service.BinIds().empty());
}

TEST(DescriptionService, TheAboutListUsesTheDiscoveryGate) {
  const std::vector<std::string> prefixes = DiscoveryGatePrefixes();
  ASSERT_EQ(prefixes.size(), DiscoveryGate.size());
  for (const std::string& p : prefixes) EXPECT_TRUE(InDiscoveryGate(p + "100"));
  // Only the lowercase dmo name survives, without its .bin extension; QQQ1 and DMO2ogm are
  // dropped.
  EXPECT_EQ(BuildAboutModelList({"dmo100a.bin", "QQQ1", "DMO2ogm"}, prefixes), (std::vector<std::string>{"dmo100a"}));
}

}  // namespace
}  // namespace korvan
