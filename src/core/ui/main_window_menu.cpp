// The main menu and the toolbar of MainWindow.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "core/ui/main_window.h"
#include "core/ui/toolbar_icons.h"

namespace korvan {

// Writes the tag to the action twice: as a "tag" property readable from the action itself, and
// into actionsByTag_ for ActionByTag. A tag registered again overwrites the map entry, so lookups
// return the later action. Top menus and submenus come through here without ConnectCommand, so
// they can be found but run nothing.
void MainWindow::RegisterTag(QAction* action, int tag) {
  action->setProperty("tag", tag);
  actionsByTag_[tag] = action;
}

// Each call appends to commandTags_, so a tag connected twice appears twice and CheckCommands sees
// both. The lambda holds only the tag by value; the handler is found through RunCommand at trigger
// time, not bound here.
void MainWindow::ConnectCommand(QAction* action, int tag) {
  commandTags_.push_back(tag);
  connect(action, &QAction::triggered, this, [this, tag] { RunCommand(tag); });
}

// Every command trigger from the menu items and toolbar buttons ends here; the triggered signal's
// checked argument is dropped by the lambda in ConnectCommand.
void MainWindow::RunCommand(int tag) {
  // Looked up only now: the parts built here register their handlers.
  if (beforeCommand) beforeCommand();
  commands_.Run(tag);
}

// The action's parent is the window, not the menu, so taking it off a menu later
// (RemoveDriveListMenuItem) leaves it alive. It is returned so callers can chain setShortcut, as
// the F3 and F2 items do.
QAction* MainWindow::AddCommand(QMenu* menu, int tag, const QString& text) {
  auto* action = new QAction(text, this);
  RegisterTag(action, tag);
  ConnectCommand(action, tag);
  menu->addAction(action);
  return action;
}

void MainWindow::BuildMenu() {
  // The main menu lives in the window. Offering it to a desktop's global menu would first ask the
  // session bus whether there is one (or try to start a bus), and the window waits for that.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  // The bar is parented to the window and handed to setMenuBar, which places it above the toolbar
  // area.
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("MainMenu"));
  setMenuBar(bar);
  frame.mainMenu = bar;

  // Top-level menus get a tag but no ConnectCommand: they stay out of CommandTags, so the command
  // table needs no handler for them.
  auto top = [&](int tag, const QString& text) {
    QMenu* menu = bar->addMenu(text);
    RegisterTag(menu->menuAction(), tag);
    return menu;
  };

  QMenu* file = top(kTagFileMenu, tr("&File"));
  AddCommand(file, kTagOpenFirmware, tr("&Open firmware..."))->setShortcut(QKeySequence(Qt::Key_F3));
  AddCommand(file, kTagSaveFirmware, tr("&Save firmware"))->setShortcut(QKeySequence(Qt::Key_F2));
  AddCommand(file, kTagSaveFirmwareAs, tr("Save firmware &as..."));
  AddCommand(file, kTagCreateDifFiles, tr("Write &difference files..."));
  AddCommand(file, kTagExportSRecordPatch, tr("&Export changed S-records..."));
  AddCommand(file, kTagCloseFirmware, tr("&Close firmware"));
  file->addSeparator();
  AddCommand(file, kTagOpenTfsFolders, tr("Open TFS image, &folders only..."));
  file->addSeparator();
  // Created empty; RebuildRecentMenu fills and refills it. Its menu action is tagged
  // (kTagRecentFiles) but is not a command.
  recentMenu_ = file->addMenu(tr("&Recent files"));
  RegisterTag(recentMenu_->menuAction(), kTagRecentFiles);
  file->addSeparator();
  AddCommand(file, kTagExit, tr("E&xit"));
  // Registered here, so the exit tag has a handler from construction on. close() raises a close
  // event, and closeEvent ignores it when onCloseQuery returns false.
  commands_.Register(kTagExit, [this] { close(); });  // the close handler decides

  QMenu* firmware = top(kTagFirmwareMenu, tr("Fir&mware"));
  AddCommand(firmware, kTagThemeExport, tr("&Export theme package..."));
  AddCommand(firmware, kTagThemeImport, tr("&Import theme package..."));
  // Hidden from the start through its menu action; LanguageMenu() gives the menu to whoever fills
  // it and makes it visible.
  languageMenu_ = firmware->addMenu(tr("&Language"));
  RegisterTag(languageMenu_->menuAction(), kTagLanguageMenu);
  languageMenu_->menuAction()->setVisible(false);
  firmware->addSeparator();
  AddCommand(firmware, kTagApplyDifFile, tr("&Apply difference file..."));
  firmware->addSeparator();
  AddCommand(firmware, kTagRecomputeDataEnd, tr("&Recompute end of used free area"));
  firmware->addSeparator();
  AddCommand(firmware, kTagDiscoverIconTables, tr("Find i&con tables"));
  AddCommand(firmware, kTagDiscoverPictureTable, tr("Find pic&ture table"));
  AddCommand(firmware, kTagDiscoverMelodyTable, tr("Find &melody table"));
  AddCommand(firmware, kTagDiscoverFontTable, tr("Find &font table"));
  AddCommand(firmware, kTagDiscoverLangTables, tr("Find lan&guage tables"));
  AddCommand(firmware, kTagDiscoverLangList, tr("Find language li&st"));
  AddCommand(firmware, kTagDiscoverCaptions, tr("Find captio&ns"));
  AddCommand(firmware, kTagDiscoverMenus, tr("Find men&us"));
  AddCommand(firmware, kTagPortPictures, tr("P&ort pictures..."));
  AddCommand(firmware, kTagScanPictureHeaders, tr("Scan picture &headers"));
  firmware->addSeparator();
  AddCommand(firmware, kTagEditSoftwareVersion, tr("Software &version text..."));
  firmware->addSeparator();
  AddCommand(firmware, kTagSaveDescriptions, tr("Save changed &descriptions"));
  firmware->addSeparator();
  AddCommand(firmware, kTagPatchServer, tr("&Patch server..."));

  QMenu* phone = top(kTagPhoneMenu, tr("&Phone"));
  // Kept only so RemoveDriveListMenuItem can take the drive-list item off this menu.
  phoneMenu_ = phone;
  AddCommand(phone, kTagPhoneMode, tr("Phone &mode"));
  AddCommand(phone, kTagConnectionSettings, tr("Connection &settings..."));
  AddCommand(phone, kTagClosePhoneLink, tr("&Close phone link"));
  phone->addSeparator();
  AddCommand(phone, kTagPhoneIdentity, tr("Phone &identity..."));
  AddCommand(phone, kTagReorderJavaSuites, tr("&Java suite order..."));
  // Alt+F1 belongs to the action, not the menu item, which is why it keeps firing after the
  // constructor removes the item.
  QAction* driveList = AddCommand(phone, kTagDropDownDriveList, tr("&Drive list"));
  driveList->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F1));
  AddCommand(phone, kTagSetPhoneClock, tr("Set phone cl&ock"));
  AddCommand(phone, kTagScreenshot, tr("Screens&hot..."));
  phone->addSeparator();
  AddCommand(phone, kTagExtraDesktopEditor, tr("Idle-screen &editor..."));

  QMenu* options = top(kTagOptionsMenu, tr("&Options"));
  AddCommand(options, kTagOptionsDialog, tr("&Settings..."));

  QMenu* help = top(kTagHelpMenu, tr("&Help"));
  AddCommand(help, kTagWhatsNew, tr("&What's new"));
  AddCommand(help, kTagFirmwareTable, tr("&Firmware descriptions..."));
  AddCommand(help, kTagCheckForUpdates, tr("Check for &updates..."));
  help->addSeparator();
  AddCommand(help, kTagAbout, tr("&About..."));
}

// Relies on BuildMenu having run: a registered drive-list action means phoneMenu_ is set. A second
// call finds nothing to remove, and the contains check stops the action being added to the window
// twice.
void MainWindow::RemoveDriveListMenuItem() {
  QAction* driveList = ActionByTag(kTagDropDownDriveList);
  // Null only when no action carries kTagDropDownDriveList.
  if (!driveList) return;
  phoneMenu_->removeAction(driveList);
  // Held by the window itself, the shortcut keeps working with no item in sight.
  if (!actions().contains(driveList)) addAction(driveList);
}

void MainWindow::BuildToolbar() {
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("MainToolbar"));
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setIconSize(QSize(16, 16));
  // The toolbar can be neither moved, floated nor hidden by the user through its toggle action in
  // the context menu.
  toolbar->toggleViewAction()->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, toolbar);
  frame.mainToolbar = toolbar;
  // Must come before the buttons: each button looks its icon up by index here. QList::value gives
  // a null pixmap for an index out of range, so such a button gets an empty icon instead of a
  // crash.
  frame.toolbarImages.images = MakeToolbarImages();

  auto button = [&](int tag, int image, const QString& tip) {
    auto* action = new QAction(QIcon(frame.toolbarImages.images.value(image)), tip, this);
    action->setToolTip(tip);
    RegisterTag(action, tag);
    ConnectCommand(action, tag);
    toolbar->addAction(action);
    // widgetForAction returns the tool button the toolbar made for the action; 20 pixels fits a 16
    // x 16 icon with 2 pixels either side.
    if (QWidget* widget = toolbar->widgetForAction(action)) widget->setFixedWidth(20);
  };
  // The toolbar tags differ from the menu tags with the same captions (kTagToolbarOpen, not
  // kTagOpenFirmware), so each needs its own handler in the command table.
  button(kTagToolbarOpen, kToolbarImageOpen, tr("Open firmware"));
  button(kTagToolbarSave, kToolbarImageSave, tr("Save firmware"));
  toolbar->addSeparator();
  button(kTagToolbarPhoneMode, kToolbarImagePhone, tr("Phone mode on or off"));
  button(kTagToolbarPatchServer, kToolbarImagePatchServer, tr("Patch server"));
}

}  // namespace korvan
