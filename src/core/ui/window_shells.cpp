/*
 * Makes hidden placeholder dialogs, each named and titled from a fixed table of fourteen entries;
 * a name that is not in the table yields null.
 */
#include "core/ui/window_shells.h"

namespace korvan {

const std::array<ShellSpec, 14> kWindowShells = {{
    {"AboutDialog", "About"},
    {"UnknownFirmwareDialog", "Unknown firmware"},
    {"FirmwareDefinitionDialog", "New firmware description"},
    {"ConnectionSettingsDialog", "Connection settings"},
    {"InputDialog", "Input"},
    {"ThemeExportDialog", "Export theme"},
    {"ThemeImportDialog", "Import theme"},
    {"ExtraDesktopEditor", "Idle screen"},
    {"PatchUpdateWindow", "Patch server"},
    {"SuiteOrderDialog", "Java suites"},
    {"ScreenshotWindow", "Screenshot"},
    {"OptionsDialog", "Options"},
    {"FirmwareTableWindow", "Firmware descriptions"},
    {"PhoneInfoDialog", "Phone information"},
}};

WindowShell::WindowShell(const QString& name, const QString& title, QWidget* owner) : QDialog(owner) {
  setObjectName(name);
  setWindowTitle(title);
  // Every shell starts hidden at 320 by 200.
  resize(320, 200);
  hide();
}

QDialog* CreateWindowShell(std::string_view name, QWidget* owner) {
  // A linear search by exact name. The new dialog takes `owner` as its Qt parent.
  for (const ShellSpec& s : kWindowShells)
    if (s.name == name)
      return new WindowShell(QString::fromUtf8(s.name.data(), static_cast<qsizetype>(s.name.size())),
                             QString::fromUtf8(s.title.data(), static_cast<qsizetype>(s.title.size())), owner);
  return nullptr;
}

}  // namespace korvan
