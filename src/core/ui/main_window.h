// The main program's one main window: its frame only (menu, toolbar, the two-part status bar, the
// tree panel with its splitter, the locked page stack and the hosts of the TFS and file manager
// panels). Each subsystem's controllers build their pages and panes and hand them over. Every
// menu item, shortcut and toolbar button runs the handler its Tag has in the window's command
// table; the part that owns a command registers it there when it joins the window.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QSize>
#include <functional>
#include <map>
#include <vector>

#include "core/command_table.h"
#include "core/menu_state.h"
#include "core/recent_files.h"

class QAction;
class QColorDialog;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;

namespace korvan {

class LockedTabWidget;
class PaneSplitter;

// Page indexes of EditorPages, in tab order.
enum EditorPageIndex : int {
  kImagePage = 0,
  kMelodyPage = 1,
  kPicturePage = 2,
  kStringsPage = 3,
  kKeyBindPage = 4,
  kPatchPage = 5,
  kFontPage = 6,
  kColorThemePage = 7,
  kMenuPage = 8,
  kPackOptionsPage = 9,
  kEditorPageCount = 10,
};

// What fills the window below the toolbar, as the controllers switch it. The tree with either the
// editor pages or the TFS browser beside it is the image's side; the file manager is the phone's.
enum class MainArea {
  None,         // neither an image nor a phone: the image's side and its TFS browser go
  Image,        // the image's side comes back, with the part beside the tree it last had
  EditorPages,  // beside the tree: the editor pages (the TFS browser goes)
  TfsBrowser,   // beside the tree: the TFS browser (the editor pages go)
  TreeOnly,     // the editor pages go while a theme package run works over the tree
  FileManager,  // the phone's panes in place of the image's side
};

// A list of same-sized pictures (not a widget).
struct ImageList {
  QSize size;
  QList<QPixmap> images;
};

// The window's own frame controls and shared objects; each widget's objectName is the field's
// name with a capital first letter ("MainMenu", "FirmwarePanel", "AnimationTimer" ...).
struct MainFrameControls {
  QMenuBar* mainMenu = nullptr;
  QToolBar* mainToolbar = nullptr;
  ImageList toolbarImages;  // seven 16 x 16 pictures
  QFileDialog* fileDialog = nullptr;    // null until FileDialog() builds it
  QColorDialog* colorDialog = nullptr;  // likewise ColorDialog()
  ImageList screenSkinImages;   // 128 x 128
  ImageList iconPreviewImages;  // 128 x 128
  ImageList workImages;         // 176 x 220
  ImageList filePreviewImages;  // 128 x 128
  QTimer* animationTimer = nullptr;  // 500 ms, stopped
  QFrame* firmwarePanel = nullptr;
  QFrame* treePanel = nullptr;  // the tree pane's controller fills it
  PaneSplitter* treeSplitter = nullptr;
  QFrame* editorPanel = nullptr;
  LockedTabWidget* editorPages = nullptr;  // null until first asked for (MainWindow::EditorPages)
  QFrame* tfsPanel = nullptr;          // empty until its controller fills it
  QFrame* fileManagerPanel = nullptr;  // likewise
  QStatusBar* statusBar = nullptr;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Status bar part 0 ends at this x; it carries general and phone-link messages, part 1 the
  // information on the selected resource.
  static constexpr int kStatusPart0Width = 350;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Every menu item and toolbar command by its Tag (MenuTag, ToolbarTag); nullptr for none.
  // Top menus and submenus are found by the tag of their menu action.
  QAction* ActionByTag(int tag) const;
  QMenu* RecentMenu() const { return recentMenu_; }      // kTagRecentFiles
  QMenu* LanguageMenu() const { return languageMenu_; }  // kTagLanguageMenu, hidden until filled

  // The handler of each command by Tag. The window registers the exit command itself (it asks
  // the window to close: the close handler decides); every other command is registered by the
  // part that owns it. A tag without a handler does nothing.
  CommandTable& Commands() { return commands_; }
  // The tags that run a command (menu items, the drive list's shortcut, the toolbar's
  // buttons), in the order they were made: the ones the command table must have a handler for.
  const std::vector<int>& CommandTags() const { return commandTags_; }
  // The table against those tags: each one handler, none registered twice.
  CommandCheck CheckCommands() const { return commands_.Check(commandTags_); }

  // The shared file and colour dialogs ("FileDialog", "ColorDialog"), hidden, built on first use.
  QFileDialog* FileDialog();
  QColorDialog* ColorDialog();

  QStatusBar* StatusBar() const;  // objectName "StatusBar", two parts, part 0 ends at x=350
  // Gives both parts empty texts and part 0 its width; safe to call again.
  void SetupStatusBar();
  void SetStatusText(int part, const QString& text);
  QString StatusText(int part) const;

  // objectName "EditorPages". The user cannot switch pages (tab clicks, wheel, keys), and a
  // setCurrentIndex on the widget itself is undone too: switch with SetEditorPage.
  QTabWidget* EditorPages();
  void SetEditorPage(int index);  // the only way pages switch; out-of-range indexes are ignored
  // The lock is on from creation; the close sequence may take it off.
  void SetEditorPagesLocked(bool locked);
  // The page at `index` (objectName "ImagePage" ... "PackOptionsPage"): an empty page until its
  // controller hands over its own with HostEditorPage. nullptr out of range.
  QWidget* EditorPage(int index);
  // Puts `page` in place of the page at `index`, with the same tab and the same page showing;
  // the window owns it from then on. `page` should carry the page's objectName.
  void HostEditorPage(int index, QWidget* page);

  // Enables or disables the menu items named in the state; tags it does not name are left.
  void ApplyMenuState(const MenuState& state);
  // Takes the Alt+F1 item (kTagDropDownDriveList) off the visible Phone menu; its shortcut
  // keeps working.
  // Done at creation already; calling it again changes nothing.
  void RemoveDriveListMenuItem();

  // The list the recent submenu shows: the settings' list once ShowRecentFiles gave it (null: an
  // empty list of the window's own, for a window without settings).
  void ShowRecentFiles(RecentFiles* list) { shownRecent_ = list; }
  RecentFiles& Recent() { return shownRecent_ != nullptr ? *shownRecent_ : unattachedRecent_; }
  // Clears the recent submenu, trims Recent() and appends one item per path; the path is kept in
  // QAction::data (a QString in local 8-bit file-name encoding), the caption only shows it.
  void RebuildRecentMenu();

  // Switches what fills the window; see MainArea.
  void ShowMainArea(MainArea area);
  // The hosts the panes' controllers fill, and the frame's shared objects.
  QFrame* TreePanelHost() const { return frame.treePanel; }
  QFrame* TfsPanelHost() const { return frame.tfsPanel; }
  QFrame* FileManagerPanelHost() const { return frame.fileManagerPanel; }
  // The menu bar and the toolbar, which a phone transfer disables while it runs.
  QWidget* MainMenuBar() const;
  QWidget* MainToolbar() const;
  QTimer* AnimationTimer() const { return frame.animationTimer; }
  void SetTreePanelWidth(int width);
  ImageList& ScreenSkinImages() { return frame.screenSkinImages; }
  ImageList& IconPreviewImages() { return frame.iconPreviewImages; }
  ImageList& WorkImages() { return frame.workImages; }

  // Set by the start-up controller. onShow runs on every show event (the controller makes the
  // first-show work run once); onCloseQuery returning false keeps the window open.
  std::function<void()> onShow;
  std::function<bool()> onCloseQuery;
  // Runs on every resize of the window (the file manager adjusts its panes).
  std::function<void()> onResize;
  // Runs before each menu, toolbar, shortcut or recent-files command looks up its handler, so
  // that whoever registers it has done so by then.
  std::function<void()> beforeCommand;

 signals:
  // A recent-files item was clicked and its file exists; the path is the item's data.
  void recentFileChosen(const QString& path);
  // The user clicked the editor pages' tab bar (the page does not change).
  void editorPagesClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildFrame();
  void BuildMenu();
  void BuildToolbar();
  void BuildStatusBar();
  QAction* AddCommand(QMenu* menu, int tag, const QString& text);
  void RegisterTag(QAction* action, int tag);
  // `action` runs the command of `tag`.
  void ConnectCommand(QAction* action, int tag);
  void RunCommand(int tag);
  void RecentFileClick(QAction* item);
  // The editor pages, built on the first call.
  LockedTabWidget* Pages();

  // The frame's named controls (objectName = the field's name with a capital first letter).
  // Controllers switch them through ShowMainArea and the accessors; tests look in through
  // MainWindowProbe.
  MainFrameControls frame;
  friend struct MainWindowProbe;

  std::map<int, QAction*> actionsByTag_;
  CommandTable commands_;
  std::vector<int> commandTags_;
  QMenu* phoneMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* languageMenu_ = nullptr;
  QList<QAction*> recentActions_;
  QLabel* statusParts_[2] = {nullptr, nullptr};
  RecentFiles* shownRecent_ = nullptr;
  RecentFiles unattachedRecent_;
  bool pagesLocked_ = true;
};

}  // namespace korvan
