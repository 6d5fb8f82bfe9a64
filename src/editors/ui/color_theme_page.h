// Page 7 of the editor pages: the colours of one theme of a `colorthemes` element. The selected
// entry shows in raw form and, for colours, as RGB with a swatch and the colour dialog; a theme is
// exported to and imported from a ".rct" file; two 128 x 128 previews paint phone screens in the
// theme's colours (not on little-endian firmware).
#pragma once

#include <QObject>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/seams.h"
#include "editors/color_themes.h"
#include "editors/ui/control_updates.h"
#include "editors/ui/image_page.h"
#include "editors/ui/resource_view.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "editors/resource_kind.h"

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class MainWindow;

// A 128 x 128 box that paints what its owner gives it.
class ColorThemePreviewBox : public QWidget {
  Q_OBJECT
 public:
  explicit ColorThemePreviewBox(QWidget* parent = nullptr);
  std::function<void(QPainter&)> paint;
  QSize sizeHint() const override { return {kThemePreviewSize, kThemePreviewSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

struct ColorThemePageControls {
  QWidget* page = nullptr;  // "ColorThemePage"
  QTreeWidget* colorThemeList = nullptr;
  QGroupBox* colorThemeValueGroup = nullptr;
  QLineEdit* colorThemeRgbEdit = nullptr;
  QLineEdit* colorThemeRawEdit = nullptr;
  QFrame* colorThemeSwatchPanel = nullptr;
  QPushButton* colorThemeWriteButton = nullptr;
  QPushButton* colorThemeExportButton = nullptr;
  QPushButton* colorThemeImportButton = nullptr;
  QGroupBox* colorThemeHintGroup = nullptr;
  ColorThemePreviewBox* colorThemePreviewBox1 = nullptr;
  ColorThemePreviewBox* colorThemePreviewBox2 = nullptr;
  QPushButton* colorThemePickButton = nullptr;
};
ColorThemePageControls BuildColorThemePage();

struct ColorThemePageContext {
  ResourceViewContext view;               // the open image, the description's lines, the seams
  std::function<ImagePageFlags()> flags;  // DontShowApplied
  // The colour dialog, opened with 0xRRGGBB; the chosen colour, nullopt on cancel.
  std::function<std::optional<std::uint32_t>(std::uint32_t rgb)> chooseColor;
};
// The colour dialog is the main window's shared one.
ColorThemePageContext ColorThemePageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library,
                                              const Seams& seams, std::function<ImagePageFlags()> flags,
                                              MainWindow& window);

class ColorThemePageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 7.
  ColorThemePageController(MainWindow& window, ColorThemePageContext context);
  // EditorPage: the theme nodes; a change the page made shows the resource again.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;
  void JoinView(ResourceViewController& view) override;

  // Replaces the colour dialog (tests answer it without a modal loop).
  void UseColorChooser(std::function<std::optional<std::uint32_t>(std::uint32_t rgb)> choose) {
    ctx_.chooseColor = std::move(choose);
  }

  // The set-up for theme node `node.item` (from 1); false for the element's own node.
  bool ShowColorTheme(const NodeRef& node, const SelectedNode& selected);
  void Deselect() { shown_ = false; }
  void Forget();

  void ColorThemeListStateChange();
  void ColorThemeListCustomDraw() {}
  void ColorThemeRawChange();
  void ColorThemeRgbChange();
  void ColorThemeWriteClick();
  void ColorThemePickClick();
  void ColorThemeExportClick();
  void ColorThemeImportClick();
  void ColorThemePreviewPaint(QPainter& painter, int box);
  void RepaintColorThemePreview();
  // An entry's colour in the platform's order (red in the low byte); 0 when there is none.
  std::uint32_t ColorThemeValueByName(std::string_view id) const;

  bool shown() const { return shown_; }
  std::uint32_t theme() const { return theme_; }
  const ColorThemeSet& themeSet() const { return set_; }
  const std::vector<ColorThemeEntry>& entries() const { return entries_; }
  const ColorThemePageControls& controls() const { return ui_; }


 signals:
  void selectedResourceChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Change handlers ignore what the program itself writes into the controls while it holds this.
  ControlUpdates updating_;
  FirmwareImage* Image() const { return ctx_.view.image ? ctx_.view.image() : nullptr; }
  // The entry of the current row, or null.
  const ColorThemeEntry* CurrentEntry() const;
  void ShowRawValue();
  void SetSwatch(std::uint32_t rgb);
  void FillRowValue(QTreeWidgetItem* item, const ColorThemeEntry& entry);
  void Box(const std::string& text, unsigned flags);
  void ReportMasked(const std::vector<std::string>& ids);

  MainWindow& window_;
  ColorThemePageContext ctx_;
  ColorThemePageControls ui_;
  ColorThemeSet set_;
  std::vector<ColorThemeEntry> entries_;
  std::uint32_t theme_ = 0;
  std::string caption_;  // the node caption (Windows code page)
  std::uint32_t swatch_ = 0;
  bool shown_ = false;
};

}  // namespace korvan
