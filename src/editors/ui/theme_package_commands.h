// The firmware menu's theme package commands: the export and import windows, built once and
// shown by their menu items.
#pragma once

#include <QObject>

#include "editors/ui/theme_batch.h"

namespace korvan {

class MainWindow;
class ThemeExportDialog;
class ThemeImportDialog;

class ThemePackageCommands : public QObject {
  Q_OBJECT
 public:
  ThemePackageCommands(MainWindow& main, ThemeDialogContext context);

  ThemeExportDialog& Export() { return *export_; }
  ThemeImportDialog& Import() { return *import_; }

 private:
  ThemeExportDialog* export_ = nullptr;
  ThemeImportDialog* import_ = nullptr;
};

}  // namespace korvan
