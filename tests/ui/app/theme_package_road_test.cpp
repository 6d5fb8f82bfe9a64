// Theme packages in the whole program over the demo folder: a changed image is exported as a
// package, the package is imported into the original image, and the original then exports the
// very same files. A package entry whose file lies outside its folder, or whose picture has
// another geometry than the image's, is skipped and reported.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTimer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/menu_state.h"
#include "editors/theme_index.h"
#include "editors/theme_package.h"
#include "editors/ui/theme_export_dialog.h"
#include "editors/ui/theme_import_dialog.h"
#include "editors/ui/theme_package_commands.h"
#include "korvan_program_rig.h"
#include "support/file_size_limit.h"
#include "support/tree_paths.h"
#include "support/posted_input.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// Every file below `folder` but the index, by its relative name.
std::map<std::string, std::string> PackageFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "index.rmi")
      files[entry.path().lexically_relative(folder).string()] = testing::ReadFile(entry.path());
  return files;
}

std::string Element(const std::string& line) { return line.substr(1, line.find(' ') - 1); }

std::set<std::string> Elements(const std::vector<TagLine>& lines) {
  std::set<std::string> kinds;
  for (const TagLine& l : lines) kinds.insert(Element(l));
  return kinds;
}

class ThemePackageRoadTest : public KorvanProgramRig {
 protected:
  // The demo as `make run` shows it, with icons and fonts.
  ThemePackageRoadTest() {
    EXPECT_TRUE(firmgen::WriteDemoFolder(home.path(), firmgen::DemoFolderSpec()).ok);
    original = testing::ReadFile(Demo());
  }
  ThemeExportDialog& Export() { return program->ThemePackages().Export(); }
  ThemeImportDialog& Import() { return program->ThemePackages().Import(); }

  // Exports every resource of the open image into `folder`; the index lines.
  std::vector<TagLine> ExportAll(const fs::path& folder, bool everyFileWritten = true) {
    ThemeExportDialog& d = Export();
    d.PrepareWindow();
    for (QCheckBox* c : {d.changedIconsCheck(), d.changedMelodiesCheck(), d.changedFontsCheck(), d.rawPicturesCheck()})
      c->setChecked(false);
    d.tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    d.folderEdit()->setText(QString::fromStdString(folder.string()));
    d.ExportTheme();
    if (everyFileWritten) {
      EXPECT_TRUE(d.lastFailures().empty()) << d.lastFailures().front();
    }
    return d.lastIndexLines();
  }

  // Applies every entry of the package at `folder`.
  void ImportAll(const fs::path& folder) {
    ThemeImportDialog& d = Import();
    d.PrepareFirmwareTree();
    d.LoadThemeIndex(folder / "index.rmi");
    d.packageTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    d.ThemeApplyClick();
  }

  // The program on the changed demo, with the original beside it as "fresh.bin".
  void StartOnChanged() {
    testing::WriteFile(home / "Firmwares" / "fresh.bin", original);
    changed = Changed();
    testing::WriteFile(Demo(), changed);
    Start();
    ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  }
  void OpenFresh() {
    chooser.paths.push_back(home / "Firmwares" / "fresh.bin");
    Trigger(kTagOpenFirmware);
    ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
    ASSERT_EQ(Image().path.filename(), "fresh.bin");
  }
  // Exports the ticked item at `path` of the export tree into `folder`.
  void ExportOne(const QString& path, bool raw, const fs::path& folder) {
    ThemeExportDialog& e = Export();
    e.PrepareWindow();
    e.rawPicturesCheck()->setChecked(raw);
    QTreeWidgetItem* item = ItemAtPath(*e.tree(), path);
    ASSERT_NE(item, nullptr) << path.toStdString();
    item->setCheckState(0, Qt::Checked);
    e.folderEdit()->setText(QString::fromStdString(folder.string()));
    e.ExportTheme();
  }
  std::string changed;  // the demo as StartOnChanged wrote it

  // A glyph of each font changed through the font page (its strips carry only what it writes).
  void ChangeFonts() {
    for (const char* path : {"Fonts\\Font 8", "Fonts\\Font 12"}) {
      ASSERT_TRUE(SelectItem(ItemAtPath(Tree(), QString::fromLatin1(path)))) << path;
      QImage glyph(4, 6, QImage::Format_RGB32);
      glyph.fill(Qt::white);
      for (int y = 0; y < 6; y += 2) glyph.setPixel(y % 4, y, qRgb(0, 0, 0));
      QApplication::clipboard()->setImage(glyph);
      program->FontPage().FontPasteGlyphClick();
      program->FontPage().FontWriteGlyphClick();
    }
  }

  // The demo with every other kind of resource changed in place.
  std::string Changed() {
    const firmgen::GeneratedFirmware g = firmgen::Generate(firmgen::DemoFolderSpec());
    std::string bytes = original;
    auto flip = [&](std::uint32_t offset, std::uint32_t size) {
      for (std::uint32_t i = 0; i < size && offset + i < bytes.size(); ++i) bytes[offset + i] = static_cast<char>(~bytes[offset + i]);
    };
    for (const firmgen::PlacedPicture& p : g.pictures) flip(p.offset, p.size);
    for (const firmgen::PlacedIconTable& t : g.iconTables)
      for (const firmgen::PlacedIcon& icon : t.icons) flip(icon.offset, icon.size);
    for (const firmgen::PlacedMelody& m : g.settings.melodies) flip(m.offset + m.size / 2, 4);
    // The blue of every colour of the first theme.
    for (std::uint32_t k = 0; k < g.settings.themeRecordLength; k += 2) bytes[g.settings.themeTable + k + 1] ^= 0x1F;
    // The first letter of the first string of each language.
    for (const auto& rows : g.languages.rows) {
      if (rows.empty() || rows[0].empty()) continue;
      const std::size_t at = bytes.find(rows[0]);
      if (at != std::string::npos) bytes[at] = bytes[at] == 'Q' ? 'R' : 'Q';
    }
    return bytes;
  }
};

TEST_F(ThemePackageRoadTest, AChangedImagesPackageMakesTheOriginalEqualToIt) {
  StartOnChanged();
  ChangeFonts();
  const fs::path changed = home / "changed", before = home / "before", after = home / "after";
  const std::vector<TagLine> lines = ExportAll(changed);
  EXPECT_EQ(Elements(lines), (std::set<std::string>{"icon", "img", "mmf", "lang", "font", "colortheme"}))
      << ThemeIndexText("", lines);
  const auto exported = PackageFiles(changed);
  ASSERT_FALSE(exported.empty());
  // The run ends on the tree's top, selected, with nothing below it unfolded.
  EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));
  for (int i = 0; i < Tree().topLevelItem(0)->childCount(); ++i)
    EXPECT_FALSE(Tree().topLevelItem(0)->child(i)->isExpanded()) << i;

  prompter.answers.push_back(id::No);  // the changed fonts are not saved
  OpenFresh();
  ExportAll(before);
  const auto originalFiles = PackageFiles(before);
  // Every kind was changed, so the original's files differ from the package's, kind by kind.
  std::set<std::string> differing;
  for (const TagLine& l : lines) {
    const std::string name = GetTagAttr(l, "filename");
    for (const auto& [file, bytes] : exported)
      if (originalFiles.count(file) && originalFiles.at(file) != bytes &&
          file.find(fs::path(LastPathSegment(name)).stem().string()) != std::string::npos)
        differing.insert(Element(l));
  }
  EXPECT_EQ(differing, Elements(lines));

  const std::size_t boxes = prompter.boxes.size();
  ImportAll(changed);
  EXPECT_TRUE(Import().lastSkipped().empty()) << Import().lastSkipped().front();
  EXPECT_TRUE(Image().imageModified());
  ExportAll(after);
  const auto imported = PackageFiles(after);
  ASSERT_EQ(imported.size(), exported.size());
  for (const auto& [file, bytes] : exported) {
    ASSERT_TRUE(imported.count(file)) << file;
    EXPECT_EQ(imported.at(file), bytes) << file;
  }
  EXPECT_EQ(Export().lastIndexLines().size(), lines.size());
  std::string texts;
  for (std::size_t i = boxes; i < prompter.boxes.size(); ++i) texts += prompter.boxes[i].text + "\n";
  EXPECT_EQ(texts, "") << "the batch showed boxes";
}


// The captions of an item's children.
QStringList Children(const QTreeWidgetItem* item) {
  QStringList out;
  for (int i = 0; item && i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

bool Bold(const QTreeWidgetItem* item) { return item->font(0).bold(); }

// A chosen file that holds no index says why instead of opening an empty window.
TEST_F(ThemePackageRoadTest, AnUnreadableIndexIsReportedAndOpensNoWindow) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  testing::WriteFile(home / "theme.rmt", "<theme firmware=\"DMOA100\">\n");
  for (const fs::path& file : {home / "theme.rmt", home / "missing" / "index.rmi"}) {
    const std::size_t boxes = prompter.boxes.size();
    chooser.paths.push_back(file);
    Trigger(kTagThemeImport);
    ASSERT_EQ(prompter.boxes.size(), boxes + 1) << file;
    EXPECT_NE(prompter.boxes.back().text.find("cannot be read"), std::string::npos) << prompter.boxes.back().text;
    EXPECT_FALSE(Import().isVisible());
  }
}

TEST_F(ThemePackageRoadTest, BothWindowsFillTheirTreesAndLinksCanBeMended) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  Export().PrepareWindow();
  QTreeWidgetItem* bin = Export().tree()->topLevelItem(0);
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->text(0), QStringLiteral("BIN"));
  // Key bindings and menus are never offered; everything else is, in the tree's order.
  QStringList wanted = Children(Tree().topLevelItem(0));
  ASSERT_TRUE(wanted.contains(QStringLiteral("Keys")));
  wanted.removeAll(QStringLiteral("Keys"));
  wanted.removeAll(QStringLiteral("Phone menus"));
  EXPECT_EQ(Children(bin), wanted);
  EXPECT_EQ(Children(bin->child(0)), Children(Tree().topLevelItem(0)->child(0)));

  const fs::path folder = home / "package";
  ExportAll(folder);
  // One entry's resource is renamed in the package: it stays unlinked until the user links it.
  std::string index = testing::ReadFile(folder / "index.rmi");
  const std::size_t at = index.find("path=\"Raw pictures\\Tiles 12 bpp\"");
  ASSERT_NE(at, std::string::npos);
  index.replace(at, 32, "path=\"Raw pictures\\Tiles 12 old\"");
  testing::WriteFile(folder / "index.rmi", index);

  ThemeImportDialog& d = Import();
  d.PrepareFirmwareTree();
  EXPECT_EQ(d.firmwareTree()->topLevelItem(0)->text(0), QStringLiteral("BIN (DMOA100)"));
  EXPECT_EQ(Children(d.firmwareTree()->topLevelItem(0)), wanted);
  d.LoadThemeIndex(folder / "index.rmi");
  QTreeWidgetItem* root = d.packageTree()->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("BIN (DMOA100)"));
  EXPECT_EQ(d.authorLabel()->text(), QString());
  QTreeWidgetItem* old = ItemAtPath(*d.packageTree(), QStringLiteral("Raw pictures\\Tiles 12 old"));
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(Bold(old));
  EXPECT_EQ(d.LinkOf(old), nullptr);
  EXPECT_EQ(d.packageTree()->currentItem(), old);  // the first unlinked entry is selected
  int unlinked = 0, entries = 0;
  std::function<void(QTreeWidgetItem*)> count = [&](QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) {
      QTreeWidgetItem* c = item->child(i);
      if (c->childCount() == 0) {
        ++entries;
        if (!d.LinkOf(c)) ++unlinked;
      }
      count(c);
    }
  };
  count(root);
  EXPECT_EQ(unlinked, 1);
  EXPECT_EQ(entries, static_cast<int>(Export().lastIndexLines().size()));
  // Icons and colour themes are numbered below their table: linked by their number.
  QTreeWidgetItem* icon = ItemAtPath(*d.packageTree(), QStringLiteral("Main menu icons\\Icon 3"));
  ASSERT_NE(icon, nullptr) << ThemeIndexText("", Export().lastIndexLines());
  ASSERT_NE(d.LinkOf(icon), nullptr);
  EXPECT_EQ(d.LinkOf(icon)->text(0), QStringLiteral("Icon 3"));

  QTreeWidgetItem* tiles = ItemAtPath(*d.firmwareTree(), QStringLiteral("Raw pictures\\Tiles 12 bpp"));
  ASSERT_NE(tiles, nullptr);
  d.firmwareTree()->setCurrentItem(tiles);
  d.packageTree()->setCurrentItem(old);
  d.ThemeLinkClick();
  EXPECT_EQ(d.LinkOf(old), tiles);
  EXPECT_FALSE(Bold(old));
  d.packageTree()->setCurrentItem(icon);
  EXPECT_EQ(d.firmwareTree()->currentItem(), d.LinkOf(icon));  // selecting an entry shows its link
  d.ThemeUnlinkClick();
  EXPECT_EQ(d.LinkOf(icon), nullptr);
  EXPECT_TRUE(Bold(icon));
  EXPECT_EQ(d.firmwareTree()->currentItem(), nullptr);
}

TEST_F(ThemePackageRoadTest, EntriesOutsideTheFolderOrOfAnotherGeometryAreSkippedAndReported) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const fs::path folder = home / "pkg" / "inner";
  ExportAll(folder);
  // A picture that would change the image if it were read: the package's own, inverted.
  const std::string wallpaper = testing::ReadFile(folder / "Raw pictures" / "Wallpaper 24 bpp.bmp");
  std::string inverted = wallpaper;
  for (std::size_t i = 54; i < inverted.size(); ++i) inverted[i] = static_cast<char>(~inverted[i]);
  testing::WriteFile(home / "pkg" / "outside.bmp", inverted);
  testing::WriteFile(folder / "Raw pictures" / "Gradient 16 bpp.bmp", inverted);  // wrong size if it were read
  std::string index = testing::ReadFile(folder / "index.rmi");
  auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = index.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    index.replace(at, from.size(), to);
  };
  replace("filename=\"Raw pictures\\Wallpaper 24 bpp.bmp\"", "filename=\"..\\outside.bmp\"");
  replace("width=\"32\" height=\"24\" bpp=\"16\" size=\"1536\" title=\"Gradient 16 bpp\"",
          "width=\"48\" height=\"40\" bpp=\"16\" size=\"1536\" title=\"Gradient 16 bpp\"");
  testing::WriteFile(folder / "index.rmi", index);

  const std::string before(Image().usedBytes().begin(), Image().usedBytes().end());
  ThemeImportDialog& d = Import();
  d.PrepareFirmwareTree();
  d.LoadThemeIndex(folder / "index.rmi");
  for (const char* path : {"Raw pictures\\Wallpaper 24 bpp", "Raw pictures\\Gradient 16 bpp"}) {
    QTreeWidgetItem* entry = ItemAtPath(*d.packageTree(), QString::fromLatin1(path));
    ASSERT_NE(entry, nullptr) << path;
    ASSERT_NE(d.LinkOf(entry), nullptr) << path;
    entry->setCheckState(0, Qt::Checked);
  }
  const std::size_t boxes = prompter.boxes.size();
  d.ThemeApplyClick();
  ASSERT_EQ(d.lastSkipped().size(), 2u);
  EXPECT_NE(d.lastSkipped()[0].find("leaves the package folder"), std::string::npos) << d.lastSkipped()[0];
  EXPECT_NE(d.lastSkipped()[1].find("48x40 at 16 bits"), std::string::npos) << d.lastSkipped()[1];
  EXPECT_NE(d.lastSkipped()[1].find("32x24 at 16 bits"), std::string::npos) << d.lastSkipped()[1];
  ASSERT_EQ(prompter.boxes.size(), boxes + 1);
  EXPECT_NE(prompter.boxes.back().text.find("Wallpaper 24 bpp"), std::string::npos);
  EXPECT_NE(prompter.boxes.back().text.find("Gradient 16 bpp"), std::string::npos);
  EXPECT_EQ(std::string(Image().usedBytes().begin(), Image().usedBytes().end()), before);
  EXPECT_FALSE(Image().imageModified());
  EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));
}

TEST_F(ThemePackageRoadTest, RawFramesCarryPicturesBackByteForByte) {
  StartOnChanged();
  ExportOne(QStringLiteral("Raw pictures"), true, home / "raw");
  ThemeExportDialog& e = Export();
  ASSERT_EQ(e.lastIndexLines().size(), 7u);
  for (const TagLine& l : e.lastIndexLines()) EXPECT_EQ(GetTagAttr(l, "type"), "raw") << l;

  OpenFresh();
  ImportAll(home / "raw");
  EXPECT_TRUE(Import().lastSkipped().empty()) << Import().lastSkipped().front();
  const firmgen::GeneratedFirmware g = firmgen::Generate(firmgen::DemoFolderSpec());
  // The frame as the page measures it (the index's size) comes back as the changed image had it.
  std::map<std::string, std::uint32_t> sizes;
  for (const TagLine& l : e.lastIndexLines()) sizes[GetTagAttr(l, "title")] = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(l, "size")));
  for (const firmgen::PlacedPicture& p : g.pictures) {
    ASSERT_TRUE(sizes.count(p.spec.title)) << p.spec.title;
    const std::uint32_t size = std::min(p.size, sizes[p.spec.title]);
    EXPECT_EQ(std::string(Image().usedBytes().begin() + p.offset, Image().usedBytes().begin() + p.offset + size),
              changed.substr(p.offset, size))
        << p.spec.title;
  }
}


TEST_F(ThemePackageRoadTest, APictureOfThreeFramesTravelsAsThreeFilesAndAMissingOneIsLeftAlone) {
  // "Tiles 12 bpp" gets three frames in the description: the bytes after it are its frames 2 and 3.
  const fs::path rxt = home / "Firmwares" / "DEMO_DMOA100.rxt";
  std::string description = testing::ReadFile(rxt);
  const std::size_t at = description.find("title=\"Tiles 12 bpp\"");
  ASSERT_NE(at, std::string::npos);
  description.insert(at, "count=\"3\" ");
  testing::WriteFile(rxt, description);
  StartOnChanged();
  const fs::path folder = home / "frames";
  ExportOne(QStringLiteral("Raw pictures\\Tiles 12 bpp"), false, folder);
  ThemeExportDialog& e = Export();
  ASSERT_EQ(e.lastIndexLines().size(), 1u);
  const TagLine& line = e.lastIndexLines()[0];
  EXPECT_EQ(GetTagAttr(line, "count"), "3");
  EXPECT_EQ(GetTagAttr(line, "filename"), "Raw pictures\\Tiles 12 bpp.bmp");
  for (int k = 1; k <= 3; ++k)
    EXPECT_TRUE(fs::is_regular_file(folder / "Raw pictures" / ("Tiles 12 bpp_" + std::to_string(k) + ".bmp"))) << k;
  fs::remove(folder / "Raw pictures" / "Tiles 12 bpp_3.bmp");

  OpenFresh();
  ImportAll(folder);
  EXPECT_TRUE(Import().lastSkipped().empty()) << Import().lastSkipped().front();
  const firmgen::GeneratedFirmware g = firmgen::Generate(firmgen::DemoFolderSpec());
  const auto picture = std::find_if(g.pictures.begin(), g.pictures.end(),
                                    [](const firmgen::PlacedPicture& p) { return p.spec.title == "Tiles 12 bpp"; });
  ASSERT_NE(picture, g.pictures.end());
  const std::string now(Image().usedBytes().begin(), Image().usedBytes().end());
  const std::uint32_t size = picture->size;
  EXPECT_EQ(now.substr(picture->offset, 2 * size), changed.substr(picture->offset, 2 * size));
  EXPECT_EQ(now.substr(picture->offset + 2 * size, size), original.substr(picture->offset + 2 * size, size));
}

// Packages from elsewhere are untrusted: lines with broken numbers, files that are no file of
// theirs, entries linked to a resource of another kind. Each is applied alone; none may hang,
// ask for a file, or change the image.
TEST_F(ThemePackageRoadTest, HostileEntriesNeitherHangNorAskNorChangeTheImage) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const fs::path folder = home / "hostile";
  const std::vector<TagLine> exported = ExportAll(folder);
  auto lineOf = [&](const std::string& element) {
    const auto at = std::find_if(exported.begin(), exported.end(), [&](const TagLine& l) { return Element(l) == element; });
    EXPECT_NE(at, exported.end()) << element;
    return at == exported.end() ? TagLine() : *at;
  };
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  testing::WriteFile(folder / "empty.bmp", "");
  testing::WriteFile(folder / "text.mmf", "not a melody at all\r\n");
  {
    testing::WriteFile(folder / "sparse.raw", "");
    fs::resize_file(folder / "sparse.raw", 2ull << 30);
  }
  const TagLine melody = lineOf("mmf");

  struct Case {
    std::string element;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  const std::vector<Case> cases = {
      {"img", {{"count", "2147483647"}}},
      {"img", {{"count", "-2147483648"}, {"width", "4294967328"}, {"height", "-1"}, {"bpp", "0xZZ"}}},
      {"img", {{"filename", "fifo"}}},
      {"img", {{"filename", "Raw pictures"}}},
      {"img", {{"filename", "empty.bmp"}}},
      {"img", {{"filename", "sparse.raw"}, {"type", "raw"}}},
      {"img", {{"path", GetTagAttr(melody, "path")}}},  // a picture's entry at a melody
      {"icon", {{"filename", "fifo"}}},
      {"icon", {{"left", "-5"}, {"top", "18446744073709551616"}, {"width", "2147483648"}, {"height", "0"}}},
      {"mmf", {{"filename", "text.mmf"}}},
      {"mmf", {{"filename", "fifo"}}},
      {"lang", {{"filename", "fifo"}}},
      {"font", {{"charsets", "0000-FFFFFFFF,0-FFFFFFFFFFFFFFFFFFFFFFFF,FFFF-0000"}}},
      {"colortheme", {{"filename", "sparse.raw"}}},
  };
  for (const Case& c : cases) {
    const std::string before(Image().usedBytes().begin(), Image().usedBytes().end());
    TagLine line = lineOf(c.element);
    for (const auto& [name, value] : c.attributes) SetTagAttr(line, name, value);
    // The same entry twice, as a package may hold it.
    testing::WriteFile(folder / "index.rmi", "<theme firmware=\"x\">\r\n" + line + "\r\n" + line + "\r\n");
    ThemeImportDialog& d = Import();
    d.PrepareFirmwareTree();
    d.LoadThemeIndex(folder / "index.rmi");
    d.packageTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    const std::size_t asked = chooser.requests.size();
    d.ThemeApplyClick();
    EXPECT_EQ(chooser.requests.size(), asked) << line;
    const std::string now(Image().usedBytes().begin(), Image().usedBytes().end());
    const auto differ = std::mismatch(now.begin(), now.end(), before.begin(), before.end());
    EXPECT_TRUE(now == before) << line << " changes byte " << (differ.first - now.begin());
  }
  // A string file of the language's own strings and a hundred thousand lines more: the lines
  // past its last string are left over.
  TagLine lang = lineOf("lang");
  const std::optional<fs::path> strings = ThemePackageFile(folder, GetTagAttr(lang, "filename"));
  ASSERT_TRUE(strings && fs::is_regular_file(*strings));
  std::string many = testing::ReadFile(*strings);
  for (int i = 0; i < 100000; ++i) many += "line " + std::to_string(i) + "\r\n";
  testing::WriteFile(folder / "many.txt", many);
  SetTagAttr(lang, "filename", "many.txt");
  testing::WriteFile(folder / "index.rmi", "<theme firmware=\"x\">\r\n" + lang + "\r\n");
  const std::string before(Image().usedBytes().begin(), Image().usedBytes().end());
  ImportAll(folder);
  EXPECT_TRUE(Import().lastSkipped().empty()) << Import().lastSkipped().front();
  EXPECT_TRUE(std::string(Image().usedBytes().begin(), Image().usedBytes().end()) == before);
}

// A font's strips are named after its entry's file; a strip that is a link out of the package is
// not read, and the entry says so.
TEST_F(ThemePackageRoadTest, AFontStripThatLinksOutOfThePackageIsNotRead) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const fs::path folder = home / "package";
  const std::vector<TagLine> exported = ExportAll(folder);
  const auto font = std::find_if(exported.begin(), exported.end(), [](const TagLine& l) { return Element(l) == "font"; });
  ASSERT_NE(font, exported.end());
  const std::optional<fs::path> base = ThemePackageFile(folder, GetTagAttr(*font, "filename"));
  ASSERT_TRUE(base);
  // Every strip of the font, its pixels inverted, outside the package; links to them inside.
  int linked = 0;
  for (const auto& entry : fs::directory_iterator(base->parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(base->stem().string() + "_", 0) != 0) continue;
    std::string bytes = testing::ReadFile(entry.path());
    ASSERT_GT(bytes.size(), 14u);
    const std::size_t pixels = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    for (std::size_t i = pixels; i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
    testing::WriteFile(home / name, bytes);
    fs::remove(entry.path());
    fs::create_symlink(home / name, entry.path());
    ++linked;
  }
  ASSERT_GT(linked, 0);
  testing::WriteFile(folder / "index.rmi", "<theme firmware=\"x\">\r\n" + *font + "\r\n");
  const std::string before(Image().usedBytes().begin(), Image().usedBytes().end());
  ImportAll(folder);
  EXPECT_TRUE(std::string(Image().usedBytes().begin(), Image().usedBytes().end()) == before);
  ASSERT_EQ(Import().lastSkipped().size(), static_cast<std::size_t>(linked));
  EXPECT_NE(Import().lastSkipped()[0].find("leads out of the package"), std::string::npos) << Import().lastSkipped()[0];
}

// A package folder that already holds files keeps those the export does not name; a file name
// that is a link out of the folder is neither followed nor asked about, and the rest is written.
// The folder itself may be a link.
TEST_F(ThemePackageRoadTest, AnExportKeepsForeignFilesAndFollowsNoLinkOut) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const fs::path real = home / "real";
  fs::create_directories(real / "Raw pictures");
  testing::WriteFile(real / "keep.txt", "mine");
  testing::WriteFile(real / "Raw pictures" / "old.bmp", "old");
  testing::WriteFile(home / "victim.bmp", "victim");
  fs::create_symlink(home / "victim.bmp", real / "Raw pictures" / "Wallpaper 24 bpp.bmp");
  fs::create_directory_symlink(real, home / "link");

  const std::size_t asked = chooser.requests.size();
  ThemeExportDialog& d = Export();
  ExportAll(home / "link", false);
  EXPECT_EQ(chooser.requests.size(), asked);
  EXPECT_EQ(testing::ReadFile(home / "victim.bmp"), "victim");
  EXPECT_EQ(testing::ReadFile(real / "keep.txt"), "mine");
  EXPECT_EQ(testing::ReadFile(real / "Raw pictures" / "old.bmp"), "old");
  ASSERT_EQ(d.lastFailures().size(), 1u);
  EXPECT_NE(d.lastFailures()[0].find("Wallpaper 24 bpp"), std::string::npos) << d.lastFailures()[0];
  EXPECT_TRUE(fs::is_regular_file(real / "index.rmi"));
  EXPECT_GT(d.lastIndexLines().size(), 10u);
  for (const TagLine& l : d.lastIndexLines()) EXPECT_EQ(l.find("Wallpaper 24 bpp.bmp"), std::string::npos) << l;
}

// Every file and folder below `folder`, the index too; a folder as "<folder>".
std::map<std::string, std::string> EverythingIn(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    all[e.path().lexically_relative(folder).string()] = e.is_directory() ? "<folder>" : testing::ReadFile(e.path());
  return all;
}

// An export over an earlier package whose writes fail part way (the larger files cannot be
// written, the smaller ones before and after them can) leaves the earlier package and the
// user's file in the folder exactly as they were, and says so. The same export without the
// fault replaces the package with one equal to an export into an empty folder, and keeps the
// user's file.
TEST_F(ThemePackageRoadTest, AnExportOverAnEarlierPackageThatFailsPartWayLeavesItWhole) {
  StartOnChanged();
  const fs::path folder = home / "package";
  ExportAll(folder);
  testing::WriteFile(folder / "keep.txt", "mine");
  const auto before = EverythingIn(folder);
  std::size_t largest = 0;
  for (const auto& [name, bytes] : PackageFiles(folder)) largest = std::max(largest, bytes.size());
  ASSERT_GT(largest, 4096u);
  OpenFresh();

  prompter.boxes.clear();
  {
    testing::FileSizeLimit limit(largest / 2);
    ExportAll(folder, false);
  }
  ThemeExportDialog& d = Export();
  EXPECT_FALSE(d.lastFailures().empty());
  EXPECT_LT(d.lastFailures().size(), PackageFiles(folder).size() - 1);  // the small files were written
  EXPECT_EQ(EverythingIn(folder), before);
  // The pages tell their own write failures; the export's box comes last.
  ASSERT_EQ(prompter.boxes.size(), d.lastFailures().size() + 1) << BoxTexts();
  EXPECT_NE(prompter.boxes.back().text.find(d.lastFailures().front()), std::string::npos) << BoxTexts();
  EXPECT_NE(prompter.boxes.back().text.find("The earlier package in \"" + folder.string() + "\" is as it was"),
            std::string::npos)
      << BoxTexts();
  EXPECT_TRUE(d.lastIndexLines().empty());
  EXPECT_EQ(d.progressBar()->value(), 0);  // nothing was put in place

  const std::vector<TagLine> lines = ExportAll(folder);
  ExportAll(home / "fresh");
  auto files = PackageFiles(folder);
  EXPECT_EQ(files["keep.txt"], "mine");
  files.erase("keep.txt");
  EXPECT_TRUE(files == PackageFiles(home / "fresh"));
  EXPECT_EQ(testing::ReadFile(folder / "index.rmi"), testing::ReadFile(home / "fresh" / "index.rmi"));
  EXPECT_EQ(EverythingIn(folder).size(), EverythingIn(home / "fresh").size() + 1);  // nothing left of the runs
  EXPECT_GT(lines.size(), 10u);
}

// Once the status says the resources were exported, the bar stays full (an empty one would read
// as nothing done); the next opening of the window starts it empty again.
TEST_F(ThemePackageRoadTest, ADoneExportLeavesItsBarFull) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const std::vector<TagLine> lines = ExportAll(home / "package");
  ASSERT_GT(lines.size(), 3u);
  ThemeExportDialog& d = Export();
  EXPECT_EQ(d.statusLabel()->text(), QStringLiteral("%1 resources were exported.").arg(lines.size()));
  EXPECT_EQ(d.progressBar()->value(), 100);
  EXPECT_EQ(d.progressBar()->text(), QStringLiteral("100%"));
  d.PrepareWindow();
  EXPECT_EQ(d.progressBar()->value(), 0);
}

// The user, once a run shows its first status: a click on the run's own button, then Escape.
struct EscapeOnceRunning {
  EscapeOnceRunning(QLabel* status, QPushButton* button, QWidget* target) {
    QObject::connect(button, &QPushButton::clicked, &poll, [this] { ++clicks; });
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [this, status, button, target] {
      if (posted || status->text().isEmpty()) return;
      posted = true;
      testing::PostClick(button);
      testing::PostKey(target, Qt::Key_Escape);
    });
    poll.start();
  }
  QTimer poll;
  bool posted = false;
  int clicks = 0;
};

// Escape during an export stops it between two resources: the index is whole and names just the
// resources written before the stop, and a click given meanwhile does not run afterwards.
TEST_F(ThemePackageRoadTest, EscapeStopsAnExportBetweenResources) {
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  const std::size_t all = ExportAll(home / "whole").size();
  ASSERT_GT(all, 3u);
  ThemeExportDialog& d = Export();
  d.show();
  EscapeOnceRunning user(d.statusLabel(), d.exportButton(), d.tree());
  const std::vector<TagLine> lines = ExportAll(home / "stopped");
  user.poll.stop();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(user.posted);
  EXPECT_GE(lines.size(), 1u);
  EXPECT_LT(lines.size(), all);
  EXPECT_TRUE(d.statusLabel()->text().contains(QStringLiteral("stopped")));
  // The bar shows how far the run got.
  EXPECT_GT(d.progressBar()->value(), 0);
  EXPECT_LT(d.progressBar()->value(), 100);
  EXPECT_TRUE(fs::is_regular_file(home / "stopped" / "index.rmi"));
  EXPECT_EQ(user.clicks, 0);
  EXPECT_TRUE(d.isVisible());
}

// Escape during an import stops it between two entries: the ones applied are whole, the status
// says it stopped, and a click on Apply given meanwhile does not start another run.
TEST_F(ThemePackageRoadTest, EscapeStopsAnImportBetweenEntries) {
  StartOnChanged();
  const fs::path changed = home / "changed";
  ASSERT_GT(ExportAll(changed).size(), 3u);
  OpenFresh();
  ThemeImportDialog& d = Import();
  d.show();
  EscapeOnceRunning user(d.statusLabel(), d.applyButton(), d.packageTree());
  ImportAll(changed);
  user.poll.stop();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(user.posted);
  EXPECT_TRUE(d.statusLabel()->text().contains(QStringLiteral("stopped"))) << d.statusLabel()->text().toStdString();
  EXPECT_EQ(user.clicks, 0);
}
}  // namespace
}  // namespace korvan
