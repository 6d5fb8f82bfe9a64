/*
 * Builds the theme package export and import windows once, as children of the main window, and
 * registers the two menu tags that open them. Both windows get the same dialog context.
 */
#include "editors/ui/theme_package_commands.h"

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "editors/ui/theme_export_dialog.h"
#include "editors/ui/theme_import_dialog.h"

namespace korvan {

ThemePackageCommands::ThemePackageCommands(MainWindow& main, ThemeDialogContext context) : QObject(&main) {
  export_ = new ThemeExportDialog(&main, context);
  import_ = new ThemeImportDialog(&main, std::move(context));
  main.Commands().Register(kTagThemeExport, [this] { export_->ThemeExportMenuClick(); });
  main.Commands().Register(kTagThemeImport, [this] { import_->ThemeImportMenuClick(); });
}

}  // namespace korvan
