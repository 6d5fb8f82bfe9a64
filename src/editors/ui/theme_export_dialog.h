// The theme package export window: the user ticks resources in a copy of the resource tree and
// names a package folder, an author and a description; each ticked resource is written by its
// kind's export (the routine its editor page's own export uses), then "index.rmi" names which
// resource each file belongs to.
#pragma once

#include <QDialog>
#include <filesystem>
#include <string>
#include <vector>

#include "core/markup.h"
#include "editors/theme_package.h"
#include "editors/ui/theme_batch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvan {

class BusyWait;

class ThemeExportDialog : public QDialog {
  Q_OBJECT
 public:
  ThemeExportDialog(QWidget* owner, ThemeDialogContext context);

  // The menu command: fills the window and shows it modally.
  void ThemeExportMenuClick();
  // What the command does before the window shows (tests show it without a modal loop).
  void PrepareWindow();

  void ExportTheme();
  void BrowseThemeFolderClick();
  // Walks the children of `node`: ticks spread down; ticked nodes are counted or exported.
  void WalkCheckedThemeNodes(QTreeWidgetItem* node, bool countOnly);
  // The resource tree's node `id` into the package (nothing for kNoNode).
  void ExportThemeItem(ResourceNodeId id);

  QTreeWidget* tree() const { return tree_; }
  QLineEdit* authorEdit() const { return author_; }
  QLineEdit* descriptionEdit() const { return description_; }
  QLineEdit* folderEdit() const { return folder_; }
  QCheckBox* changedIconsCheck() const { return changedIcons_; }
  QCheckBox* changedMelodiesCheck() const { return changedMelodies_; }
  QCheckBox* changedFontsCheck() const { return changedFonts_; }
  QCheckBox* rawPicturesCheck() const { return rawPictures_; }
  QLabel* statusLabel() const { return status_; }
  QProgressBar* progressBar() const { return bar_; }
  QPushButton* exportButton() const { return export_; }
  // The index lines of the package the last export put in place (none when it left the folder
  // as it was) and what it could not write.
  const std::vector<TagLine>& lastIndexLines() const { return lastLines_; }
  const std::vector<std::string>& lastFailures() const { return package_.failures(); }

 protected:
  // No closing while an export runs (a box may let events in).
  void reject() override;

 private:
  void Message(const std::string& text, unsigned flags);

  ThemeDialogContext ctx_;
  QTreeWidget* tree_ = nullptr;
  QLineEdit* author_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* browse_ = nullptr;
  QCheckBox* changedIcons_ = nullptr;
  QCheckBox* changedMelodies_ = nullptr;
  QCheckBox* changedFonts_ = nullptr;
  QCheckBox* rawPictures_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* close_ = nullptr;

  // The run state of one export.
  ThemePackageWriter package_;
  std::vector<TagLine> lastLines_;
  int ticked_ = 0;
  int done_ = 0;
  bool running_ = false;
  BusyWait* wait_ = nullptr;  // while a run goes: Escape or Close stops it between resources
  ThemeResourceContext* resources_ = nullptr;  // while a run goes
  ThemeBatchScope* batch_ = nullptr;           // while a run goes
};

}  // namespace korvan
