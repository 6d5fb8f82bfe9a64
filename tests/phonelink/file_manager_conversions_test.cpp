/*
 * Checks the file manager's helpers that need no phone: size texts and cluster rounding, a
 * profile's dir line, and melody headers and free file slots. It also covers jar manifests and the
 * descriptor made from them, read from a string, from a real jar, and with the zip library pointed
 * at a name that cannot be loaded. The rest covers the TFS pack listing, names from the phone made
 * fit for the PC folder, and the phone pane's sort order.
 */
#include "phonelink/file_manager_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "firmware/zip_library.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

TEST(FileManagerConversions, SizesFormatAndRoundLikeThePanes) {
  struct Case {
    std::uint64_t bytes;
    bool unit;
    const char* want;
  } cases[] = {
      {0, true, "0 bytes"},       {1023, false, "1023"},      {1536, true, "2 KB"},  // 1.5 -> 2 (even)
      {2560, true, "2 KB"},       {104857600, true, "102400 KB"}, {104857601, true, "100 MB"},
      {5ull << 32, true, "20480 MB"},
  };
  // 1536 bytes is 1.5 KB and 2560 is 2.5 KB; both give 2, so halves round to even. 104857600 bytes
  // is exactly 100 MB yet shows as 102400 KB, and one byte more switches to MB. 5 << 32 bytes is
  // 20480 MB. With `unit` false no word follows the number.
  for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes, c.unit), c.want) << c.bytes;
  // 512 bytes is half a KB and rounds to the even 0.
  EXPECT_EQ(FormatSizeKb(512), "0 KB");
  EXPECT_EQ(FormatSizeKb(1536), "2 KB");
  EXPECT_EQ(RoundUpToCluster(1, 0), 1u);  // a profile without a cluster does not divide by zero
  // 513 bytes needs two 512-byte clusters: 1024.
  EXPECT_EQ(RoundUpToCluster(513, 512), 1024u);
  // A negative size counts as nothing.
  EXPECT_EQ(RoundUpToCluster(-1, 512), 0u);
  // Pads with zeros to at least the given width and never cuts a longer number.
  EXPECT_EQ(PadNumber(7, 2), "07");
  EXPECT_EQ(PadNumber(123, 2), "123");
}

TEST(FileManagerConversions, DirLineAttributes) {
  // A hex width such as "0x80" reads as 128, and a missing height reads as 0.
  const PhoneDirProfile p = ReadDirProfile(
      "<dir name=\"/Sounds\" alias=\"/a\" ext=\"mel\" header=\"32\" maxfiles=\"3\" mask=\"melody$$\" width=\"0x80\" "
      "bpp=\"16\" compile=\"suites.idx\" desc=\"My sounds\">");
  EXPECT_EQ(p.ext, "mel");
  EXPECT_EQ(p.header, 32);
  EXPECT_EQ(p.maxfiles, 3);
  EXPECT_EQ(p.mask, "melody$$");
  EXPECT_EQ(p.width, 128);
  EXPECT_EQ(p.height, 0);
  EXPECT_EQ(p.compile, "suites.idx");
  EXPECT_EQ(p.desc, "My sounds");
}

TEST(FileManagerConversions, MelodyHeaderAndSlots) {
  // The header is the file name padded with zero bytes to the given length, or cut to it: 4 keeps
  // "a_lo".
  EXPECT_EQ(MelodyHeader("song.mmf", 32), std::string("song.mmf") + std::string(24, '\0'));
  EXPECT_EQ(MelodyHeader("a_long_melody_name.mmf", 4), "a_lo");
  // Slots 01 and 03 are taken. With three slots the first free one is melody02.mel; with one slot,
  // only 01 exists and it is taken, so there is none.
  auto taken = [](const std::string& n) { return n == "melody01.mel" || n == "melody03.mel"; };
  EXPECT_EQ(FreeMelodySlot("melody", 3, taken).value_or(""), "melody02.mel");
  EXPECT_FALSE(FreeMelodySlot("melody", 1, taken).has_value());
  // Image slots count from 00, so when image00.ani is taken the next is image01.ani.
  EXPECT_EQ(FreeImageSlot("image", [](const std::string& n) { return n == "image00.ani"; }), "image01.ani");
  // "_suite" is added to the stem only when it does not already end in it.
  EXPECT_EQ(JavaPhoneName("game", "jar"), "game_suite.jar");
  EXPECT_EQ(JavaPhoneName("game_suite", "jad"), "game_suite.jad");
}

TEST(FileManagerConversions, ManifestLinesUnfoldAndTheDescriptorNamesTheJar) {
  // A line starting with a space continues the one before, so "com.exam" and "ple.Game" join. The
  // blank line is dropped, which leaves four lines.
  const JarManifest m = ParseManifest(
      "Manifest-Version: 1.0\r\nMIDlet-1: Game, /icon.png, com.exam\r\n ple.Game\r\n\r\nMIDlet-Name: Game\r\n"
      "MicroEdition-Profile: MIDP-2.0\r\n");
  ASSERT_EQ(m.lines.size(), 4u);
  EXPECT_EQ(m.lines[1], "MIDlet-1: Game, /icon.png, com.example.Game");
  // The descriptor leaves out the Manifest-Version line and adds the jar's URL and size. The URL
  // names game.jar, not the phone name game_suite.jar.
  EXPECT_EQ(MakeJadText(m.lines, "game_suite.jar", 1234),
            "MIDlet-1: Game, /icon.png, com.example.Game\r\nMIDlet-Name: Game\r\nMicroEdition-Profile: MIDP-2.0\r\n"
            "MIDlet-Jar-URL: game.jar\r\nMIDlet-Jar-Size: 1234\r\n");
}

// A jar made by a real tool: the JDK's jar when there is one, else Python's zipfile.
TEST(FileManagerConversions, JarManifestIsReadInMemoryFromARealJar) {
  testing::TempDir dir;
  const std::string longValue(150, 'x');  // longer than a manifest line: the tool folds it
  const auto jar = dir / "game.jar";
  // With the JDK tool the manifest is written unfolded and the tool folds the long line itself.
  if (testing::HaveProgram("jar")) {
    testing::WriteFile(dir / "m.txt", "MIDlet-Name: " + longValue + "\nMIDlet-Version: 1.0\n");
    testing::WriteFile(dir / "a.class", "x");
    ASSERT_EQ(testing::RunCommand("cd '" + dir.path().string() + "' && jar cfm game.jar m.txt a.class"), 0);
  } else {
    ASSERT_TRUE(testing::HaveProgram("python3"));
    // Without it, the long line is folded by hand after 58 value characters, with CR LF and a
    // space. The \\r\\n are Python escapes in the command, so Python writes the real bytes.
    const std::string folded = "MIDlet-Name: " + longValue.substr(0, 58) + "\\r\\n " + longValue.substr(58) + "\\r\\n";
    ASSERT_EQ(testing::RunCommand("python3 -c \"import zipfile; z=zipfile.ZipFile('" + jar.string() +
                                  "','w'); z.writestr('META-INF/MANIFEST.MF','Manifest-Version: 1.0\\r\\n" + folded +
                                  "\\r\\nMIDlet-Version: 1.0\\r\\n'); z.writestr('a.class','x'); z.close()\""),
              0);
  }
  const JarManifest m = ReadJarManifest(jar);
  ASSERT_TRUE(m.status) << m.status.message;
  // The folded line comes back whole, unfolded.
  EXPECT_NE(std::find(m.lines.begin(), m.lines.end(), "MIDlet-Name: " + longValue), m.lines.end());
  // Reading the manifest leaves no extracted folder on disk.
  EXPECT_FALSE(std::filesystem::exists(dir / "META-INF"));
  testing::WriteFile(dir / "not.jar", "plain text");
  // A file that is not a zip archive fails.
  EXPECT_FALSE(ReadJarManifest(dir / "not.jar").status);
}

// Without libzip a jar fails as a damaged one does, and says which library is missing.
TEST(FileManagerConversions, JarWhoseLibraryCannotBeLoadedFailsNamingIt) {
  testing::TempDir dir;
  const auto jar = dir / "empty.jar";
  testing::WriteFile(jar, std::string("PK\x05\x06", 4) + std::string(18, '\0'));  // an archive of no entries
  const JarManifest readable = ReadJarManifest(jar);
  // The empty archive opens but has no manifest, which tells this error apart from the library
  // failure below.
  EXPECT_NE(readable.status.message.find("has no manifest"), std::string::npos) << readable.status.message;

  // For the scope of `noZip`, the zip library is loaded under this name, and loading fails.
  LazyTable<ZipFunctions>::StandIn noZip(ZipLibrary(), "libzip-absent.so.0");
  const JarManifest m = ReadJarManifest(jar);
  EXPECT_FALSE(m.status);
  // The message quotes the jar's path, says it cannot be read and names the library that could not
  // be loaded.
  EXPECT_NE(m.status.message.find(QuotedPath(jar) + " cannot be read: the library libzip-absent.so.0 cannot be loaded"),
            std::string::npos)
      << m.status.message;
}

TEST(FileManagerConversions, TfsPackListingIsCheckedAgainstItsData) {
  // Two files of 10 and 5 bytes need exactly 15 bytes of data, and the second starts at offset 10,
  // after the first; 14 bytes is refused.
  const std::string cfg =
      "FOLDER : /Pictures\r\nFILE_NAME : /Pictures/a.bmp\r\nFILE_SIZE : 10\r\nFILE_NAME : /b.txt\r\nFILE_SIZE : 5\r\n";
  const TfsPackListing ok = ParseTfsPackListing(cfg, 15);
  ASSERT_TRUE(ok.status) << ok.status.message;
  ASSERT_EQ(ok.files.size(), 2u);
  EXPECT_EQ(ok.files[1].phonePath, "/b.txt");
  EXPECT_EQ(ok.files[1].offset, 10u);
  EXPECT_FALSE(ParseTfsPackListing(cfg, 14).status);
  // A size of 2^64 - 1 is refused for 10 bytes of data.
  EXPECT_FALSE(ParseTfsPackListing("FILE_NAME : /a\r\nFILE_SIZE : 18446744073709551615\r\n", 10).status);
  // A FILE_NAME with no FILE_SIZE after it is refused.
  EXPECT_FALSE(ParseTfsPackListing("FILE_NAME : /a\r\n", 10).status);
}

TEST(FileManagerConversions, NamesFromThePhoneStayInsideThePcFolder) {
  // Slashes and NUL bytes become '_', so the name stays a single part of the PC path. ".." and the
  // empty name give none.
  EXPECT_EQ(SafeLocalName("a/../b").value_or(""), "a_.._b");
  EXPECT_EQ(SafeLocalName(std::string("a\0b", 3)).value_or(""), "a_b");
  EXPECT_FALSE(SafeLocalName("..").has_value());
  EXPECT_FALSE(SafeLocalName("").has_value());
  // A name with a separator, or ".", is not plain; spaces are allowed.
  EXPECT_FALSE(IsPlainLocalName("a/b"));
  EXPECT_FALSE(IsPlainLocalName("."));
  EXPECT_TRUE(IsPlainLocalName("new folder"));
}

TEST(FileManagerConversions, PhonePaneOrder) {
  std::vector<PhonePaneRow> rows = {
      {kRowFile, "big", "bin", 12 * 1024}, {kRowFolder, "Zeta", "", -1}, {kRowFile, "small", "txt", 900},
      {kRowUp, " ..", "", 0},              {kRowFolder, "alpha", "", -1}, {kRowFile, "Aaa", "txt", 900},
  };
  // Sorting by column 2 puts the up row first, then folders by name regardless of case, then files
  // by size. Aaa comes before small at 900 bytes each even though small came first, so equal sizes
  // are ordered by name, not by input order.
  std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return ComparePhoneItems(a, b, 2); });
  std::vector<std::string> names;
  for (auto& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{" ..", "alpha", "Zeta", "Aaa", "small", "big"}));
  std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return ComparePhoneItems(a, b, 1); });
  // By column 1 the first file after " ..", alpha and Zeta is big, whose "bin" sorts before "txt".
  EXPECT_EQ(rows[3].name, "big");
}

}  // namespace
}  // namespace korvan
