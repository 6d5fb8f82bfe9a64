// Theme packages in the whole program over the demo folder: a changed image is exported as a
// package, the package is imported into the original image, and the original then exports the
// very same files. A package entry whose file lies outside its folder, or whose picture has
// another geometry than the image's, is skipped and reported.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/menu_state.h"
#include "editors/theme_index.h"
#include "editors/ui/theme_export_dialog.h"
#include "editors/ui/theme_import_dialog.h"
#include "editors/ui/theme_package_commands.h"
#include "korvan_program_rig.h"
#include "support/tree_paths.h"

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
  std::vector<TagLine> ExportAll(const fs::path& folder) {
    ThemeExportDialog& d = Export();
    d.PrepareWindow();
    for (QCheckBox* c : {d.changedIconsCheck(), d.changedMelodiesCheck(), d.changedFontsCheck(), d.rawPicturesCheck()})
      c->setChecked(false);
    d.tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    d.folderEdit()->setText(QString::fromStdString(folder.string()));
    d.ExportTheme();
    EXPECT_TRUE(d.lastFailures().empty()) << d.lastFailures().front();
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
  testing::WriteFile(home / "Firmwares" / "fresh.bin", original);
  testing::WriteFile(Demo(), Changed());
  Start();
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ChangeFonts();
  const fs::path changed = home / "changed", before = home / "before", after = home / "after";
  const std::vector<TagLine> lines = ExportAll(changed);
  EXPECT_EQ(Elements(lines), (std::set<std::string>{"icon", "img", "mmf", "lang", "font", "colortheme"}))
      << ThemeIndexText("", lines);
  const auto exported = PackageFiles(changed);
  ASSERT_FALSE(exported.empty());
  // The batch left nothing behind: no handed-over file, no batch flags, the tree's top selected.
  EXPECT_TRUE(program->ImagePage().batchFileName.empty());
  EXPECT_TRUE(program->FontPage().batchFileName.empty());
  EXPECT_FALSE(program->Resources().themeBatchActive);
  EXPECT_FALSE(program->Resources().skipPatchWarnings);
  EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));

  prompter.answers.push_back(id::No);  // the changed fonts are not saved
  chooser.paths.push_back(home / "Firmwares" / "fresh.bin");
  Trigger(kTagOpenFirmware);
  ASSERT_TRUE(program->Firmware().BinaryImageOpen()) << BoxTexts();
  ASSERT_EQ(Image().path.filename(), "fresh.bin");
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

}  // namespace
}  // namespace korvan
