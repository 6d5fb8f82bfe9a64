// The theme package import window: it reads a package's "index.rmi", shows the package's entries
// as a tree beside a copy of the resource tree, links each entry to a resource by its tree path
// (the user may correct the links), and applies the ticked entries one by one: each linked
// resource's kind reads the package's file through the routines its editor page's own import
// uses.
#pragma once

#include <QDialog>
#include <QHash>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/theme_package.h"
#include "editors/ui/theme_batch.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvan {

class BusyWait;

class ThemeImportDialog : public QDialog {
  Q_OBJECT
 public:
  ThemeImportDialog(QWidget* owner, ThemeDialogContext context);

  // The menu command: asks for the index file, fills both trees and shows the window modally.
  void ThemeImportMenuClick();
  // The firmware tree made again from the main tree (the command does this before loading).
  void PrepareFirmwareTree();
  // False (with `error` saying why, when given) when the file holds no index: the trees stay empty.
  bool LoadThemeIndex(const std::filesystem::path& file, std::string* error = nullptr);

  void ThemeEntrySelect();
  void ThemeLinkClick();
  void ThemeUnlinkClick();
  void ThemeApplyClick();
  void ApplyTheme(bool countOnly);

  QTreeWidget* packageTree() const { return package_; }
  QTreeWidget* firmwareTree() const { return firmware_; }
  QLabel* authorLabel() const { return author_; }
  QLabel* descriptionLabel() const { return description_; }
  QLabel* firmwareLabel() const { return firmwareId_; }
  QLabel* statusLabel() const { return status_; }
  QProgressBar* progressBar() const { return bar_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* linkButton() const { return link_; }
  QPushButton* unlinkButton() const { return unlink_; }
  // The firmware-tree node an entry is linked to, or null.
  QTreeWidgetItem* LinkOf(QTreeWidgetItem* entry) const { return links_.value(entry, nullptr); }
  // What the last apply skipped, and why.
  const std::vector<std::string>& lastSkipped() const { return skipped_; }

 protected:
  // No closing while an apply runs (a box may let events in).
  void reject() override;

 private:
  struct Entry {
    std::string line;
    QTreeWidgetItem* item = nullptr;
  };
  void ApplyEntry(const ThemeEntryValues& e, ResourceNodeId target);
  void Skip(const ThemeEntryValues& e, const std::string& why);
  void SetLink(QTreeWidgetItem* entry, QTreeWidgetItem* node);
  void ReleaseIndex();

  ThemeDialogContext ctx_;
  QLabel* author_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* firmwareId_ = nullptr;
  QTreeWidget* package_ = nullptr;
  QTreeWidget* firmware_ = nullptr;
  QPushButton* link_ = nullptr;
  QPushButton* unlink_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* close_ = nullptr;

  std::filesystem::path folder_;
  std::vector<Entry> entries_;
  QHash<QTreeWidgetItem*, QTreeWidgetItem*> links_;
  std::vector<std::string> skipped_;
  int ticked_ = 0;
  int done_ = 0;
  bool running_ = false;
  BusyWait* wait_ = nullptr;  // while a run goes: Escape or Close stops it between resources
  ThemeResourceContext* resources_ = nullptr;  // while a run goes
  ThemeBatchScope* batch_ = nullptr;           // while a run goes
};

}  // namespace korvan
