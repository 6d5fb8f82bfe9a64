// The idle-screen layout editor: the items of the layout file with their visibility, position,
// font and options, and a preview drawn in the phone's own font; the file comes from the phone
// or a PC file and goes back to either.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/settings.h"
#include "editors/idle_layout.h"
#include "firmware/resource_tree.h"
#include "platform/status.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace korvan {

class FileChooser;
class Prompter;

struct ExtraDesktopContext {
  const DescriptionLibrary* library = nullptr;
  std::function<const FirmwareImage*()> openImage;          // the open binary image, or null
  std::function<const ResourceTreeAnchors*()> anchors;      // its font table as the tree build read it
  ExtraDesktopSettings* settings = nullptr;                 // Background, FontBIN, Display, FontStyle
  FileChooser* chooser = nullptr;
  Prompter* prompter = nullptr;
  std::filesystem::path programFolder;                      // where "temp.cfg" goes for an upload
  // Writes `local` to the phone as folder/name (replacing a file of that name); empty: no phone.
  std::function<Status(const std::filesystem::path& local, const std::string& folder, const std::string& name)> upload;
  std::function<void()> clearStatus;                        // the main window's status part 0
};

class ExtraDesktopEditor : public QDialog {
  Q_OBJECT
 public:
  ExtraDesktopEditor(QWidget* owner, ExtraDesktopContext context);
  ~ExtraDesktopEditor() override;

  // For the phone menu's command.
  bool LoadExtraDesktopLayout();
  bool LoadIdleLayoutFile(const std::filesystem::path& path);
  // The layout as the phone gave it.
  void LoadIdleLayoutBytes(std::string_view bytes);
  void LoadPhoneFont(const std::optional<std::filesystem::path>& path);
  void FreeExtraDesktopPreview() {
    statusStrip_ = Bitmap();
    background_ = Bitmap();
    backgroundPath_.clear();
  }
  void FreePhoneFont();
  const ExtraDesktopLayout& layout() const { return layout_; }
  void SetActive(bool active) { active_ = active; }
  void SetUploadEnabled(bool enabled);
  // The command's whole showing: style from the settings, active while shown modally.
  void ShowModal();

  void RenderExtraDesktopPreview();
  void ShowExtraDesktopParam();
  void WriteExtraDesktopParam();
  void ExtraDesktopAlignChange();
  void ExtraDesktopDisplayChange() { RenderExtraDesktopPreview(); }
  void ExtraDesktopStyleChange();
  void ExtraDesktopOpenClick();
  void ExtraDesktopSaveAsClick();
  void ExtraDesktopUploadClick();
  void ExtraDesktopBackgroundClick();
  void ExtraDesktopClearBackgroundClick();
  void ExtraDesktopFontFirmwareClick();
  void ExtraDesktopCloseClick() { close(); }
  bool SaveIdleLayoutFile(const std::filesystem::path& path);

  const IdleLayoutBlock& block() const { return block_; }
  const Bitmap& preview() const { return preview_; }
  bool phoneFontLoaded() const { return font_.loaded(); }
  QTreeWidget* itemList() const { return list_; }
  QCheckBox* visibleCheck() const { return visible_; }
  QComboBox* alignCombo() const { return align_; }
  QSpinBox* xEdit() const { return x_; }
  QSpinBox* yEdit() const { return y_; }
  QComboBox* fontCombo() const { return font_combo_; }
  QComboBox* displayCombo() const { return display_; }
  QComboBox* styleCombo() const { return style_; }
  QPushButton* uploadButton() const { return upload_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Build();
  int CurrentRow() const;
  void FocusFirstRow();
  void Error(const std::string& text);

  ExtraDesktopContext ctx_;
  ExtraDesktopLayout layout_;
  IdleLayoutBlock block_;
  PhoneFont font_;
  std::unique_ptr<FirmwareImage> fontFile_;  // a font firmware read whole
  Bitmap statusStrip_;
  // The background picture as last read, so a redraw on every control change reads no file.
  std::filesystem::path backgroundPath_;
  Bitmap background_;
  Bitmap preview_;
  std::filesystem::path lastPath_;
  bool active_ = false;
  bool updating_ = false;

  QLabel* previewLabel_ = nullptr;
  QComboBox* display_ = nullptr;
  QComboBox* style_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QCheckBox* visible_ = nullptr;
  QComboBox* align_ = nullptr;
  QSpinBox* x_ = nullptr;
  QSpinBox* y_ = nullptr;
  QComboBox* font_combo_ = nullptr;
  QComboBox* view_ = nullptr;
  QComboBox* format_ = nullptr;
  QPushButton* upload_ = nullptr;
};

}  // namespace korvan
