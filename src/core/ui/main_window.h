// The main program's one main window: menu, toolbar, resource tree pane, editor pages, TFS panel,
// file manager panel and the two-part status bar. It owns the controls and turns every command
// into commandTriggered(tag); the components that own the commands connect to that signal.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QSize>
#include <functional>
#include <map>

#include "core/menu_state.h"
#include "core/recent_files.h"
#include "core/ui/editor_pages.h"
#include "core/ui/main_window_panes.h"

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
  QFileDialog* fileDialog = nullptr;
  QColorDialog* colorDialog = nullptr;
  ImageList screenSkinImages;   // 128 x 128
  ImageList iconPreviewImages;  // 128 x 128
  ImageList workImages;         // 176 x 220
  ImageList filePreviewImages;  // 128 x 128
  QTimer* animationTimer = nullptr;  // 500 ms, stopped
  QFrame* firmwarePanel = nullptr;
  QFrame* treePanel = nullptr;
  PaneSplitter* treeSplitter = nullptr;
  QFrame* editorPanel = nullptr;
  LockedTabWidget* editorPages = nullptr;
  QFrame* tfsPanel = nullptr;
  QFrame* fileManagerPanel = nullptr;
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
  QMenu* RecentMenu() const { return recentMenu_; }    // Tag 17
  QMenu* LanguageMenu() const { return languageMenu_; }  // Tag 128, hidden until filled

  QStatusBar* StatusBar() const;  // objectName "StatusBar", two parts, part 0 ends at x=350
  // Gives both parts empty texts and part 0 its width; safe to call again.
  void SetupStatusBar();
  void SetStatusText(int part, const QString& text);
  QString StatusText(int part) const;

  // objectName "EditorPages". The user cannot switch pages (tab clicks, wheel, keys), and a
  // setCurrentIndex on the widget itself is undone too: switch with SetEditorPage.
  QTabWidget* EditorPages() const;
  void SetEditorPage(int index);  // the only way pages switch; out-of-range indexes are ignored
  // The lock is on from creation; the close sequence may take it off.
  void SetEditorPagesLocked(bool locked);

  // Enables or disables the menu items named in the state; tags it does not name are left.
  void ApplyMenuState(const MenuState& state);
  // Takes the Alt+F1 item (Tag 45) off the visible Phone menu; its shortcut keeps working.
  // Done at creation already; calling it again changes nothing.
  void RemoveDriveListMenuItem();

  RecentFiles& Recent();
  // Clears the recent submenu, trims Recent() and appends one item per path; the path is kept in
  // QAction::data (a QString in local 8-bit file-name encoding), the caption only shows it.
  void RebuildRecentMenu();

  // The named controls (objectName = the field's name with a capital first letter).
  MainFrameControls frame;
  TreePaneControls tree;
  EditorPageControls pages;
  TfsPanelControls tfs;
  FileManagerControls fileManager;

  // Set by the start-up controller. onShow runs on every show event (the controller makes the
  // first-show work run once); onCloseQuery returning false keeps the window open.
  std::function<void()> onShow;
  std::function<bool()> onCloseQuery;
  // Runs on every resize of the window (the file manager adjusts its panes).
  std::function<void()> onResize;

 signals:
  // Every menu/toolbar/shortcut command, by Tag. Tag 18 (exit) also closes the window itself,
  // so listeners must not close it again.
  void commandTriggered(int tag);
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
  void RecentFileClick(QAction* item);

  std::map<int, QAction*> actionsByTag_;
  QMenu* phoneMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* languageMenu_ = nullptr;
  QList<QAction*> recentActions_;
  QLabel* statusParts_[2] = {nullptr, nullptr};
  RecentFiles recent_;
};

}  // namespace korvan
