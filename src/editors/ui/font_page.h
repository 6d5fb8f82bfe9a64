// Page 6 of the editor pages: the bitmap fonts of a font table, one font at a time. The user picks
// a range, steps through its glyphs, zooms, and replaces a glyph from a picture file, the
// clipboard, a strip file or by drawing the character with an installed font; glyphs and strips
// are exported and imported, and the font is restored. The work is done by the font domain code.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "editors/font_table.h"
#include "editors/ui/control_updates.h"
#include "editors/ui/font_page_controls.h"
#include "editors/ui/picture_page.h"


namespace korvan {

class MainWindow;
class ResourceViewController;

// The page's state for the shown font.
struct CurrentFont {
  bool shown = false;
  FontRef font;
  RangeState range;
  std::uint32_t code = 0;
  std::uint32_t line = 0;
  std::uint32_t item = 0;
  std::string caption;  // Windows-1251
  std::filesystem::path glyphFile;  // the glyph comes from this file instead of the image
  bool glyphPasted = false;         // ... or from the clipboard
  int zoom = 100;
};

// The character drawn with an installed font at a pixel size, without antialiasing: its advance
// wide and `size` high, black on white, only pure black counting as ink. Empty when the font
// gives it no width.
Bitmap RenderCharacter(const QString& face, int size, bool bold, bool italic, char32_t code);

class FontPageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 6.
  FontPageController(MainWindow& window, ResourcePageContext context);

  // EditorPage: font-table nodes, with its key handler; a change the page made shows the resource again.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;
  void JoinView(ResourceViewController& view) override;

  // The resource view's set-up for font `item` of the table at description line `line`.
  bool ShowFont(std::uint32_t line, std::uint32_t item, const SelectedNode& node);
  void Deselect() { font_.shown = false; }
  void Forget();
  // Left and right in the tree step through the glyphs while a font is shown.
  bool TreeKey(int key);

  const CurrentFont& current() const { return font_; }
  const Bitmap& glyph() const { return glyph_; }
  const FontPageControls& controls() const { return ui_; }

  void SelectGlyphRange();
  void FontPrevGlyphClick();
  void FontNextGlyphClick();
  void FontZoomChange();
  void FontZoomKeyDown();
  void FontCodeKeyDown();
  void FontCharChange();
  void FontCopyGlyphClick();
  void FontPasteGlyphClick();
  void FontExportGlyphClick();
  void FontImportGlyphClick();
  void FontWriteGlyphClick();
  void FontRestoreClick();
  // True when the strip file was written.
  bool FontExportStripClick();
  void FontImportStripClick();
  void FontExportAllClick();
  void FontImportAllClick();
  void FontRenderGlyphClick();
  void FontRenderAllClick();

  void ShowGlyph();
  // False (the error shown) when nothing was written.
  bool WriteGlyph(bool refresh);
  void ClearGlyphSource();

 signals:
  void selectedResourceChanged();

 private:
  // Change handlers ignore what the program itself writes into the controls while it holds this.
  ControlUpdates updating_;
  void SelectRangeIndex(std::size_t index);
  void GoToCode(std::uint32_t code, bool keepWhenOutside);
  // Shows the resource again and comes back to the same range and code.
  void Refresh();
  // The strip file written into the shown range; `tell` says so when it was written.
  void ImportStrip(const std::filesystem::path& file, bool tell);
  Bitmap Rendered(std::uint32_t code) const;
  std::optional<std::filesystem::path> OpenSource(const char* title, const char* filter);
  std::optional<std::filesystem::path> SaveTarget(const std::string& title, const std::string& initialName);
  FirmwareImage* Image() const { return ctx_.image ? ctx_.image() : nullptr; }
  ImagePageFlags Flags() const;
  void Message(const std::string& text, unsigned flags) const;

  MainWindow& window_;
  ResourcePageContext ctx_;
  FontPageControls ui_;
  CurrentFont font_;
  Bitmap glyph_;
  Bitmap clipboardGlyph_;
  QString shownChar_;
  int lastHeight_ = 0;
  struct Reselect {
    std::size_t range;
    std::uint32_t code;
  };
  std::optional<Reselect> reselect_;
};


}  // namespace korvan
