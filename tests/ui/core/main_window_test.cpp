// The main window: its named controls, menu, toolbar, status bar, the locked editor pages and the
// recent-files submenu.
#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "core/ui/main_window_widgets.h"
#include "core/ui/window_commands.h"
#include "support/control_table.h"
#include "support/fixtures.h"
#include "support/main_window_probe.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kHidden;
using testing::kPage;

// Takes the place of every command's handler but exit's (the window's own) and keeps the tags
// of the commands run, in order.
struct CommandLog {
  // Each handler is taken out before the logging one goes in, because Register refuses a tag that
  // already has a handler. Exit is skipped, so it keeps the window's own handler and still closes
  // the window.
  explicit CommandLog(MainWindow& window) {
    for (int tag : window.CommandTags()) {
      if (tag == kTagExit) continue;
      window.Commands().Unregister(tag);
      // The lambda appends to this log's tags, so a test must trigger these commands only while
      // the log lives; the tests here declare it after the window and use it within the same
      // scope.
      window.Commands().Register(tag, [this, tag] { tags.push_back(tag); });
    }
  }
  // Callers check that tags is not empty first, since back() needs at least one entry. Popping the
  // entry lets the next trigger be checked on its own.
  int TakeLast() {
    const int tag = tags.back();
    tags.pop_back();
    return tag;
  }
  // Tags of the commands run, in trigger order; the last one is at the back.
  std::vector<int> tags;
};

// The frame's controls with their kind, the control they lie in and their state at creation;
// the pages and panes have their tables beside their controllers' code.
const ControlRow kFrameControls[] = {
      {"MainMenu", "QMenuBar", "MainWindowForm", 0},
      {"MainToolbar", "QToolBar", "MainWindowForm", 0},
      {"FileDialog", "QFileDialog", "MainWindowForm", kHidden},
      {"ColorDialog", "QColorDialog", "MainWindowForm", kHidden},
      {"FirmwarePanel", "QFrame", "MainWindowForm", kHidden},
      {"TreePanel", "QFrame", "FirmwarePanel", 0},
      {"TreeSplitter", "korvan::PaneSplitter", "FirmwarePanel", 0},
      {"EditorPanel", "QFrame", "FirmwarePanel", kHidden},
      {"EditorPages", "korvan::LockedTabWidget", "EditorPanel", kHidden},
      {"TfsPanel", "QFrame", "FirmwarePanel", kHidden},
      {"FileManagerPanel", "QFrame", "MainWindowForm", kHidden},
      {"StatusBar", "QStatusBar", "MainWindowForm", 0},
      {"ImagePage", "QWidget", "EditorPages", kPage},
      {"MelodyPage", "QWidget", "EditorPages", kPage},
      {"PicturePage", "QWidget", "EditorPages", kPage},
      {"StringsPage", "QWidget", "EditorPages", kPage},
      {"KeyBindPage", "QWidget", "EditorPages", kPage},
      {"PatchPage", "QWidget", "EditorPages", kPage},
      {"FontPage", "QWidget", "EditorPages", kPage},
      {"ColorThemePage", "QWidget", "EditorPages", kPage},
      {"MenuPage", "QWidget", "EditorPages", kPage},
      {"PackOptionsPage", "QWidget", "EditorPages", kPage},
};

// Both the application-wide attribute and the bar's own flag are checked, so the menu is drawn as
// a widget inside the window, which the screenshot test grabs. MainMenuBar must be the very bar
// QMainWindow reports.
TEST(MainWindowControls, TheMainMenuStaysInTheWindow) {
  MainWindow window;
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar));
  EXPECT_FALSE(window.menuBar()->isNativeMenuBar());
  EXPECT_EQ(window.menuBar(), window.MainMenuBar());
}

TEST(MainWindowControls, EveryFrameControlHasItsKindParentAndState) {
  MainWindow window;
  // The shared dialogs and the editor pages are built on first use, through the accessors the
  // program uses.
  ASSERT_NE(window.FileDialog(), nullptr);
  ASSERT_NE(window.ColorDialog(), nullptr);
  ASSERT_NE(window.EditorPages(), nullptr);
  // ExpectControls looks each row of kFrameControls up by object name. The dialog and page rows
  // can only match because the three accessors above have already built those controls.
  testing::ExpectControls(&window, kFrameControls);
}

TEST(MainWindowControls, TheEditorPagesWaitForTheirFirstUseAndTakeTheLockSetBefore) {
  // Both lock values are tried, so the test shows the lock is carried over whichever value was
  // set, not just a default that happens to match.
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    MainWindow window;
    // Nothing has asked for the pages yet, so no tab widget of any name exists.
    EXPECT_EQ(window.findChild<QTabWidget*>(), nullptr);
    window.SetEditorPagesLocked(locked);
    // Setting the lock is only stored; it must not build the pages early.
    EXPECT_EQ(window.findChild<QTabWidget*>(), nullptr);
    auto* pages = qobject_cast<LockedTabWidget*>(window.EditorPages());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages, window.findChild<QTabWidget*>("EditorPages"));
    EXPECT_EQ(pages->Locked(), locked);
    // The widget is built whole on its first request, with every page present, the first one
    // current, and hidden because its panel is hidden.
    EXPECT_EQ(pages->count(), kEditorPageCount);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(pages->isVisibleTo(&window));
    EXPECT_EQ(window.EditorPages(), pages);  // once
    // After the build, the lock still changes the live widget.
    window.SetEditorPagesLocked(!locked);
    EXPECT_EQ(pages->Locked(), !locked);
  }
}

TEST(MainWindowControls, PagesWithoutTheirControllerAreEmptyAndHostingKeepsTheTab) {
  MainWindow window;
  for (int i = 0; i < kEditorPageCount; ++i) {
    SCOPED_TRACE(i);
    // Before any controller hosts its page, each page is a bare placeholder with no children.
    EXPECT_TRUE(window.EditorPage(i)->children().isEmpty());
  }
  // A page other than the one being replaced is made current, so the test can show that hosting
  // does not move the current tab.
  window.SetEditorPage(kFontPage);
  const QString caption = window.EditorPages()->tabText(kMelodyPage);
  auto* page = new QWidget;
  page->setObjectName("MelodyPage");
  // The QPointer turns null when the placeholder is deleted, which shows HostEditorPage removes
  // the old page instead of leaving it behind.
  QPointer<QWidget> empty = window.EditorPage(kMelodyPage);
  window.HostEditorPage(kMelodyPage, page);
  EXPECT_TRUE(empty.isNull());
  EXPECT_EQ(window.EditorPage(kMelodyPage), page);
  // The tab keeps its caption and position; only the widget inside changes.
  EXPECT_EQ(window.EditorPages()->tabText(kMelodyPage), caption);
  EXPECT_EQ(window.EditorPages()->count(), kEditorPageCount);
  EXPECT_EQ(window.EditorPages()->currentIndex(), static_cast<int>(kFontPage));
  // QTabWidget keeps its pages inside an internal stacked widget, so the hosted page's
  // grandparent, not its parent, is the tab widget.
  EXPECT_EQ(page->parentWidget()->parentWidget(), window.EditorPages());
}

TEST(MainWindowControls, FieldsPointAtTheNamedControls) {
  MainWindow window;
  QTabWidget* pages = window.EditorPages();
  EXPECT_EQ(pages, window.findChild<QTabWidget*>("EditorPages"));
  // FrameOf exposes the frame's stored pointers; each one must equal the control found by name, so
  // code using either way reaches the same widget.
  EXPECT_EQ(pages, FrameOf(window).editorPages);
  EXPECT_EQ(window.StatusBar(), window.findChild<QStatusBar*>("StatusBar"));
  EXPECT_EQ(static_cast<QWidget*>(FrameOf(window).treePanel), window.findChild<QWidget*>("TreePanel"));
  EXPECT_EQ(static_cast<QWidget*>(FrameOf(window).tfsPanel), window.findChild<QWidget*>("TfsPanel"));
  EXPECT_EQ(window.EditorPage(kMelodyPage), window.findChild<QWidget*>("MelodyPage"));
  // An index equal to the page count is one past the last page and gives null rather than a page.
  EXPECT_EQ(window.EditorPage(kEditorPageCount), nullptr);
  // The shared dialogs wait for their first use, and then stay the same ones.
  EXPECT_EQ(window.findChild<QFileDialog*>(), nullptr);
  EXPECT_EQ(window.findChild<QColorDialog*>(), nullptr);
  QFileDialog* files = window.FileDialog();
  EXPECT_EQ(files, window.findChild<QFileDialog*>("FileDialog"));
  QColorDialog* colors = window.ColorDialog();
  EXPECT_EQ(colors, window.findChild<QColorDialog*>("ColorDialog"));
  EXPECT_EQ(window.ColorDialog(), colors);
  EXPECT_EQ(window.FileDialog(), files);
  EXPECT_EQ(FrameOf(window).fileDialog, files);
}

TEST(MainWindowControls, FrameObjects) {
  MainWindow window;
  EXPECT_EQ(window.objectName(), "MainWindowForm");
  // 699 is the window's width at creation; the screenshot test checks its grabs are at least this
  // wide.
  EXPECT_EQ(window.width(), 699);

  const char* pageNames[] = {"ImagePage", "MelodyPage",     "PicturePage", "StringsPage",
                             "KeyBindPage", "PatchPage",    "FontPage",    "ColorThemePage",
                             "MenuPage",  "PackOptionsPage"};
  QTabWidget* tabs = window.EditorPages();
  ASSERT_EQ(tabs->count(), 10);
  // The tab order must match pageNames exactly, since pages are addressed by index constants such
  // as kMelodyPage and kFontPage.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tabs->widget(i)->objectName(), pageNames[i]) << i;
  EXPECT_EQ(tabs->currentIndex(), 0);

  auto* timer = window.findChild<QTimer*>("AnimationTimer");
  ASSERT_NE(timer, nullptr);
  // The timer is created with a 500 ms interval but is not started at construction.
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_FALSE(timer->isActive());

  EXPECT_EQ(FrameOf(window).toolbarImages.images.size(), 7);
  EXPECT_EQ(FrameOf(window).screenSkinImages.size, QSize(128, 128));
  EXPECT_EQ(FrameOf(window).workImages.size, QSize(176, 220));
  EXPECT_EQ(FrameOf(window).treePanel->width(), 250);
  // QColorDialog's custom colours are application-wide; every slot is expected to be white after a
  // window is built.
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white));
}

TEST(MainWindowToolbar, FourButtonsWithDrawnPictures) {
  MainWindow window;
  auto actions = FrameOf(window).mainToolbar->actions();
  ASSERT_EQ(actions.size(), 5);
  // -1 marks the slot where a separator sits between the save button and the phone-mode button.
  const int tags[] = {kTagToolbarOpen, kTagToolbarSave, -1, kTagToolbarPhoneMode, kTagToolbarPatchServer};
  // The log is installed after the actions are collected; it replaces handlers, not actions, so
  // the pointers stay valid.
  CommandLog log(window);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    if (tags[i] < 0) {
      EXPECT_TRUE(actions[i]->isSeparator());
      continue;
    }
    EXPECT_EQ(actions[i], window.ActionByTag(tags[i]));
    EXPECT_FALSE(actions[i]->toolTip().isEmpty());
    QImage icon = actions[i]->icon().pixmap(16, 16).toImage();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    int opaque = 0;
    // The icon is rendered at 16 by 16 and pixels with alpha above 128 are counted; more than 40
    // of the 256 means a real picture, not a blank or nearly empty icon.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) opaque += qAlpha(icon.pixel(x, y)) > 128;
    EXPECT_GT(opaque, 40) << "the picture is drawn";
    // Each toolbar button is 20 pixels wide.
    EXPECT_EQ(FrameOf(window).mainToolbar->widgetForAction(actions[i])->width(), 20);
    // Triggering the toolbar action must run the handler registered under that button's own tag.
    actions[i]->trigger();
    ASSERT_FALSE(log.tags.empty());
    EXPECT_EQ(log.TakeLast(), tags[i]);
  }
}

TEST(MainWindowStatusBar, TwoPartsAndPartZeroEndsAt350) {
  MainWindow window;
  window.show();
  // The parts are set up after the window is shown and events are processed, so their geometry is
  // final when it is measured.
  window.SetupStatusBar();
  QApplication::processEvents();
  auto* part0 = window.StatusBar()->findChild<QLabel*>("StatusPart0");
  auto* part1 = window.StatusBar()->findChild<QLabel*>("StatusPart1");
  ASSERT_NE(part0, nullptr);
  ASSERT_NE(part1, nullptr);
  // Part zero's right edge is mapped into status-bar coordinates; it must lie within 6 pixels of
  // kStatusPart0Width, which allows for frame and spacing.
  const int right = part0->mapTo(window.StatusBar(), QPoint(part0->width(), 0)).x();
  EXPECT_NEAR(right, MainWindow::kStatusPart0Width, 6);
  EXPECT_GT(part1->x(), part0->x());
  window.SetStatusText(0, "general");
  window.SetStatusText(1, "resource");
  EXPECT_EQ(window.StatusText(0), "general");
  EXPECT_EQ(part1->text(), "resource");
  // Only parts 0 and 1 exist; index 2 must be accepted without touching either label.
  window.SetStatusText(2, "ignored");
  // Setting the bar up again clears both parts' texts.
  window.SetupStatusBar();
  EXPECT_EQ(window.StatusText(0), "");
  EXPECT_EQ(window.StatusText(1), "");
}

// ---- menu -----------------------------------------------------------------------------------

std::vector<int> TagsOf(QMenu* menu) {
  std::vector<int> tags;
  // Separators become 0 and every other item becomes its "tag" property, so the expected lists
  // below write kSeparator where a separator stands.
  for (QAction* a : menu->actions()) tags.push_back(a->isSeparator() ? 0 : a->property("tag").toInt());
  return tags;
}

TEST(MainWindowMenu, MenusAndItemsInOrderByTag) {
  MainWindow window;
  std::vector<int> top;
  for (QAction* a : FrameOf(window).mainMenu->actions()) top.push_back(a->property("tag").toInt());
  // Top-level menus are matched by their tags in display order.
  EXPECT_EQ(top, (std::vector<int>{kTagFileMenu, kTagFirmwareMenu, kTagPhoneMenu, kTagOptionsMenu, kTagHelpMenu}));
  // Looks up the submenu that hangs from the item with the given tag.
  auto menuOf = [&](int tag) { return window.ActionByTag(tag)->menu(); };
  constexpr int kSeparator = 0;
  EXPECT_EQ(TagsOf(menuOf(kTagFileMenu)),
            (std::vector<int>{kTagOpenFirmware, kTagSaveFirmware, kTagSaveFirmwareAs, kTagCreateDifFiles,
                              kTagExportSRecordPatch, kTagCloseFirmware, kSeparator, kTagOpenTfsFolders, kSeparator,
                              kTagRecentFiles, kSeparator, kTagExit}));
  EXPECT_EQ(TagsOf(menuOf(kTagFirmwareMenu)),
            (std::vector<int>{kTagThemeExport, kTagThemeImport, kTagLanguageMenu, kSeparator, kTagApplyDifFile,
                              kSeparator, kTagRecomputeDataEnd, kSeparator, kTagDiscoverIconTables,
                              kTagDiscoverPictureTable, kTagDiscoverMelodyTable, kTagDiscoverFontTable,
                              kTagDiscoverLangTables, kTagDiscoverLangList, kTagDiscoverCaptions, kTagDiscoverMenus,
                              kTagPortPictures, kTagScanPictureHeaders, kSeparator, kTagEditSoftwareVersion,
                              kSeparator, kTagSaveDescriptions, kSeparator, kTagPatchServer}));
  // The drive list's item is not in the visible menu.
  EXPECT_EQ(TagsOf(menuOf(kTagPhoneMenu)),
            (std::vector<int>{kTagPhoneMode, kTagConnectionSettings, kTagClosePhoneLink, kSeparator, kTagPhoneIdentity,
                              kTagReorderJavaSuites, kTagSetPhoneClock, kTagScreenshot, kSeparator,
                              kTagExtraDesktopEditor}));
  EXPECT_EQ(TagsOf(menuOf(kTagOptionsMenu)), (std::vector<int>{kTagOptionsDialog}));
  EXPECT_EQ(TagsOf(menuOf(kTagHelpMenu)),
            (std::vector<int>{kTagWhatsNew, kTagFirmwareTable, kTagCheckForUpdates, kSeparator, kTagAbout}));

  // Every tag in AllMenuTags must have an action with a caption, including items that are hidden
  // or not in a visible menu.
  for (int tag : AllMenuTags()) {
    SCOPED_TRACE(tag);
    QAction* action = window.ActionByTag(tag);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->text().isEmpty());
  }
  EXPECT_EQ(window.ActionByTag(kTagRecentFiles)->menu(), window.RecentMenu());
  EXPECT_EQ(window.ActionByTag(kTagLanguageMenu)->menu(), window.LanguageMenu());
  // The language submenu's item exists but is hidden.
  EXPECT_FALSE(window.ActionByTag(kTagLanguageMenu)->isVisible());
  EXPECT_EQ(window.ActionByTag(kTagOpenFirmware)->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(window.ActionByTag(kTagSaveFirmware)->shortcut(), QKeySequence(Qt::Key_F2));
  // The drive list's item has no visible menu entry, yet it still carries the Alt+F1 shortcut.
  EXPECT_EQ(window.ActionByTag(kTagDropDownDriveList)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F1));
  // An unknown tag gives null, not a fallback action.
  EXPECT_EQ(window.ActionByTag(9999), nullptr);
}

TEST(MainWindowMenu, EveryCommandRunsTheHandlerOfItsTag) {
  MainWindow window;
  CommandLog log(window);
  for (int tag : AllMenuTags()) {
    QAction* action = window.ActionByTag(tag);
    // Submenu items run no command, and exit would close the window, so both are skipped.
    if (action->menu() || tag == kTagExit) continue;
    SCOPED_TRACE(tag);
    action->trigger();
    // Exactly one entry means the trigger ran only its own handler; TakeLast then empties the log
    // for the next item.
    ASSERT_EQ(log.tags.size(), 1u);
    EXPECT_EQ(log.TakeLast(), tag);
  }
}

// The commands the table must hold: every menu item that is no menu of its own, and the
// toolbar's buttons; the window brings exit's handler, the other parts the rest.
TEST(MainWindowMenu, CommandTagsAreTheItemsAndButtonsAndOnlyExitHasAHandler) {
  MainWindow window;
  std::vector<int> expected;
  for (int tag : AllMenuTags())
    if (!window.ActionByTag(tag)->menu()) expected.push_back(tag);
  // The four toolbar buttons have their own tags, separate from the menu items they mirror.
  for (int tag : {kTagToolbarOpen, kTagToolbarSave, kTagToolbarPhoneMode, kTagToolbarPatchServer}) expected.push_back(tag);
  std::vector<int> tags = window.CommandTags();
  // Both lists are sorted because only the set of tags is asserted, not the order CommandTags
  // returns them in.
  std::sort(tags.begin(), tags.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tags, expected);

  std::vector<int> missing = expected;
  // Right after construction only exit has a handler, so every other command tag is reported as
  // missing.
  std::erase(missing, static_cast<int>(kTagExit));
  std::sort(missing.begin(), missing.end());
  CommandCheck check = window.CheckCommands();
  std::sort(check.missing.begin(), check.missing.end());
  EXPECT_EQ(check.missing, missing);
  EXPECT_TRUE(check.duplicates.empty());
  // A second handler for a tag is refused, and the check names it.
  EXPECT_FALSE(window.Commands().Register(kTagExit, [] {}));
  // After that refusal, CheckCommands reports exit as a duplicate.
  EXPECT_EQ(window.CheckCommands().duplicates, std::vector<int>{kTagExit});
}

TEST(MainWindowMenu, CommandsOfAnOwnerThatGoesFirstLeaveTheTable) {
  MainWindow window;
  int runs = 0;
  {
    WindowCommands owned;
    // Registering through a WindowCommands owner ties the handler's lifetime to that owner.
    EXPECT_TRUE(owned.Register(window, kTagWhatsNew, [&] { ++runs; }));
    EXPECT_FALSE(owned.Register(window, kTagExit, [&] { ++runs; }));  // refused: the window's own stays
    // This trigger runs the handler while its owner is alive, giving the one run counted below.
    window.ActionByTag(kTagWhatsNew)->trigger();
  }
  window.ActionByTag(kTagWhatsNew)->trigger();  // gone with its owner
  EXPECT_EQ(runs, 1);
  // When the owner went out of scope it took out its own tag only; exit's handler stayed.
  EXPECT_FALSE(window.Commands().Has(kTagWhatsNew));
  EXPECT_TRUE(window.Commands().Has(kTagExit));

  // A window that goes first took its table along: the owner finds nothing to take out.
  WindowCommands late;
  auto* early = new MainWindow;
  EXPECT_TRUE(late.Register(*early, kTagAbout, [] {}));
  // late outlives the window it registered with, so its destructor runs at the end of the test
  // after the window is gone.
  delete early;
}

TEST(MainWindowMenu, ACommandLooksUpItsHandlerAfterBeforeCommand) {
  MainWindow window;
  std::vector<std::string> log;
  // beforeCommand runs before the handler is looked up, so a handler registered inside it takes
  // effect for the same trigger.
  window.beforeCommand = [&] {
    log.push_back("before");
    if (!window.Commands().Has(kTagWhatsNew))
      window.Commands().Register(kTagWhatsNew, [&] { log.push_back("command"); });
  };
  window.ActionByTag(kTagWhatsNew)->trigger();
  window.ActionByTag(kTagAbout)->trigger();  // no handler: nothing runs
  // About's trigger still ran beforeCommand, then found no handler; the log shows this as a lone
  // "before".
  EXPECT_EQ(log, (std::vector<std::string>{"before", "command", "before"}));
}

bool VisibleInMenus(QMenu* menu, QAction* wanted) {
  for (QAction* a : menu->actions()) {
    // An item counts only where it is both present and visible; submenus are searched recursively.
    if (a == wanted && a->isVisible()) return true;
    if (a->menu() && VisibleInMenus(a->menu(), wanted)) return true;
  }
  return false;
}

TEST(MainWindowMenu, AltF1RunsTheDriveListCommandWithNoVisibleItem) {
  MainWindow window;
  QAction* driveList = window.ActionByTag(kTagDropDownDriveList);
  // After removal the item appears in no visible menu at any depth.
  window.RemoveDriveListMenuItem();  // as the first show does; a second call changes nothing
  for (QAction* top : FrameOf(window).mainMenu->actions())
    EXPECT_FALSE(VisibleInMenus(top->menu(), driveList));
  // The action stays attached to the window itself, exactly once, which is what keeps its Alt+F1
  // shortcut live.
  EXPECT_EQ(window.actions().count(driveList), 1);

  window.show();
  window.activateWindow();
  // The window must be active for the key clicks below to reach the window's shortcuts.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  CommandLog log(window);
  // The key goes to the window, not to a menu, so the only path to the command is the shortcut on
  // the hidden action.
  QTest::keyClick(&window, Qt::Key_F1, Qt::AltModifier);
  ASSERT_EQ(log.tags.size(), 1u);
  EXPECT_EQ(log.tags[0], kTagDropDownDriveList);
  // F3 still runs the open command from the visible menu.
  QTest::keyClick(&window, Qt::Key_F3);
  ASSERT_EQ(log.tags.size(), 2u);
  EXPECT_EQ(log.tags[1], kTagOpenFirmware);
}

TEST(MainWindowMenu, ApplyMenuStateSetsMenuItemsOnly) {
  MainWindow window;
  // Empty flags stand for nothing open and no phone connected; the lists below split the items
  // that need something open or connected from those that do not.
  window.ApplyMenuState(UpdateMenuState(MenuFlags{}));
  for (int tag : {kTagSaveFirmware, kTagSaveFirmwareAs, kTagCreateDifFiles, kTagCloseFirmware, kTagExportSRecordPatch,
                  kTagThemeExport, kTagEditSoftwareVersion, kTagRecomputeDataEnd, kTagScanPictureHeaders,
                  kTagClosePhoneLink, kTagReorderJavaSuites, kTagSetPhoneClock, kTagScreenshot, kTagPhoneIdentity})
    EXPECT_FALSE(window.ActionByTag(tag)->isEnabled()) << tag;
  for (int tag : {kTagFileMenu, kTagOpenFirmware, kTagOpenTfsFolders, kTagRecentFiles, kTagExit, kTagFirmwareMenu,
                  kTagSaveDescriptions, kTagPatchServer, kTagPhoneMode, kTagConnectionSettings, kTagDropDownDriveList,
                  kTagExtraDesktopEditor, kTagOptionsDialog, kTagAbout})
    EXPECT_TRUE(window.ActionByTag(tag)->isEnabled()) << tag;
  // The toolbar keeps its own commands.
  EXPECT_TRUE(window.ActionByTag(kTagToolbarSave)->isEnabled());

  MenuFlags binary;
  binary.imageOpen = true;
  // With only imageOpen set, save and table discovery are enabled, while the S-record export stays
  // disabled.
  window.ApplyMenuState(UpdateMenuState(binary));
  EXPECT_TRUE(window.ActionByTag(kTagSaveFirmware)->isEnabled());
  EXPECT_TRUE(window.ActionByTag(kTagDiscoverMenus)->isEnabled());
  EXPECT_FALSE(window.ActionByTag(kTagExportSRecordPatch)->isEnabled());
}

TEST(MainWindowMenu, DisabledSaveIgnoresF2) {
  MainWindow window;
  // Save is disabled by the empty state before the window is shown.
  window.ApplyMenuState(UpdateMenuState(MenuFlags{}));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  CommandLog log(window);
  // Qt does not fire a disabled action's shortcut, so F2 must leave the log empty.
  QTest::keyClick(&window, Qt::Key_F2);
  EXPECT_TRUE(log.tags.empty());
}

// ---- the editor pages' lock -------------------------------------------------------------------

class MainWindowTabLock : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three panels are hidden at creation; showing them gives the tab bar a real layout, so
    // tab rectangles can be clicked.
    FrameOf(window).firmwarePanel->show();
    FrameOf(window).editorPanel->show();
    FrameOf(window).editorPages->show();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    tabs = window.EditorPages();
    bar = tabs->tabBar();
  }
  MainWindow window;
  QTabWidget* tabs = nullptr;
  QTabBar* bar = nullptr;
};

TEST_F(MainWindowTabLock, TheTabsCarryTheirPaddingOnceShown) {
  // The style sheet is checked on the bar itself, as that is where the padding is set.
  EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("padding: 3px 5px"))) << bar->styleSheet().toStdString();
  // With 3 pixels of padding above and below, each tab must be at least the font height plus 6.
  for (int i = 0; i < kEditorPageCount; ++i) EXPECT_GE(bar->tabRect(i).height(), bar->fontMetrics().height() + 6) << i;
}

TEST_F(MainWindowTabLock, ClickingATabDoesNotSwitchButIsReported) {
  QSignalSpy clicked(&window, &MainWindow::editorPagesClicked);
  // The clicks are on tabs other than the current one, in a scattered order; none switches the
  // page, and each one emits the signal.
  for (int i : {3, 1, 9}) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    EXPECT_EQ(tabs->currentIndex(), 0) << i;
  }
  EXPECT_EQ(clicked.size(), 3);
  // A double click does not switch the page either.
  QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(MainWindowTabLock, KeyboardDoesNotSwitch) {
  window.SetEditorPage(kStringsPage);
  tabs->currentWidget()->setFocus();
  // These are QTabWidget's own page-switching keys, sent to the current page while it has focus.
  QTest::keyClick(tabs->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(tabs->currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(tabs->currentWidget(), Qt::Key_PageDown, Qt::ControlModifier);
  QTest::keyClick(tabs->currentWidget(), Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), kStringsPage);
  // Arrow, Home and End keys sent straight to the bar do not switch the page either.
  QTest::keyClick(bar, Qt::Key_Right);
  QTest::keyClick(bar, Qt::Key_Left);
  QTest::keyClick(bar, Qt::Key_End);
  QTest::keyClick(bar, Qt::Key_Home);
  EXPECT_EQ(tabs->currentIndex(), kStringsPage);
  // The bar never takes focus, so the keys above cannot reach it through normal focus.
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTabLock, WheelAndDirectTabBarChangesAreUndone) {
  window.SetEditorPage(kFontPage);
  // An angle delta of -120 is one notch downward, which the tab bar would otherwise take as a move
  // to a neighbouring tab.
  QWheelEvent wheel(bar->tabRect(6).center(), bar->mapToGlobal(bar->tabRect(6).center()), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &wheel);
  EXPECT_EQ(tabs->currentIndex(), kFontPage);
  // Setting the bar's index directly is undone as well, so the lock does not rely on filtering
  // input events alone.
  bar->setCurrentIndex(kMenuPage);  // any path that bypasses the filter
  EXPECT_EQ(tabs->currentIndex(), kFontPage);
}

TEST_F(MainWindowTabLock, OnlySetEditorPageSwitches) {
  QSignalSpy changed(tabs, &QTabWidget::currentChanged);
  for (int i = 0; i < kEditorPageCount; ++i) {
    // SetEditorPage reaches every index, locked or not.
    window.SetEditorPage(i);
    EXPECT_EQ(tabs->currentIndex(), i);
  }
  // Indices at or past the count, and negative ones, are ignored and the last page stays current.
  window.SetEditorPage(kEditorPageCount);  // out of range: stays
  window.SetEditorPage(-1);
  EXPECT_EQ(tabs->currentIndex(), kEditorPageCount - 1);
  // Starting at page 0, selecting page 0 emits nothing, so with ten pages there are nine changes;
  // the ignored calls add none.
  EXPECT_EQ(changed.size(), kEditorPageCount - 1);
}

TEST_F(MainWindowTabLock, UnlockedPagesFollowTheUser) {
  window.SetEditorPagesLocked(false);
  // With the lock off, a plain click switches the page.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
  EXPECT_EQ(tabs->currentIndex(), 3);
}

// ---- recent files ---------------------------------------------------------------------------

QStringList RecentData(MainWindow& window) {
  QStringList paths;
  // Reads the path stored in each item's data, not its caption, which may be escaped.
  for (QAction* a : window.RecentMenu()->actions()) paths << a->data().toString();
  return paths;
}

TEST(MainWindowRecent, RebuildClearsTrimsAndKeepsPathsInData) {
  MainWindow window;
  // The list holds a duplicate and seven entries in all.
  window.Recent().SetItems({"/f/a.bin", "/f/b.bin", "/f/a.bin", "/f/c.bin", "/f/d.bin", "/f/e.bin",
                            "/f/f.bin"});
  window.RebuildRecentMenu();
  // Later duplicates are dropped, keeping the first, and the list is cut to five: a,b,a,c,d,e,f
  // becomes a,b,c,d,e.
  EXPECT_EQ(RecentData(window),
            (QStringList{"/f/a.bin", "/f/b.bin", "/f/c.bin", "/f/d.bin", "/f/e.bin"}));
  EXPECT_EQ(window.Recent().Items().size(), 5u);

  // Adding a path already in the list moves it to the front without growing the list.
  window.Recent().Add("/f/c.bin");
  window.RebuildRecentMenu();
  EXPECT_EQ(RecentData(window),
            (QStringList{"/f/c.bin", "/f/a.bin", "/f/b.bin", "/f/d.bin", "/f/e.bin"}));
  window.Recent().SetItems({});
  window.RebuildRecentMenu();
  // An empty list leaves the submenu with no items at all, not a placeholder.
  EXPECT_TRUE(window.RecentMenu()->actions().isEmpty());
}

TEST(MainWindowRecent, AwkwardPathsSurviveThroughTheData) {
  testing::TempDir dir;
  const std::filesystem::path amp = dir / "R&D fw.bin";
  const std::filesystem::path tab = dir / "tab\there.bin";
  const std::filesystem::path cyr = dir / "прошивка.bin";
  // The files are written because choosing a recent item does nothing for a file that does not
  // exist.
  for (const auto& p : {amp, tab, cyr}) testing::WriteFile(p, "x");
  MainWindow window;
  window.Recent().SetItems({amp, tab, cyr});
  window.RebuildRecentMenu();
  auto items = window.RecentMenu()->actions();
  ASSERT_EQ(items.size(), 3);
  // The caption shows the path ("&&" is a literal ampersand) and has no shortcut part.
  EXPECT_TRUE(items[0]->text().contains("R&&D fw.bin"));
  // Qt treats text after a tab in an action's caption as its shortcut, so the tab must not reach
  // the caption.
  EXPECT_FALSE(items[1]->text().contains('\t'));

  QSignalSpy chosen(&window, &MainWindow::recentFileChosen);
  for (int i = 0; i < 3; ++i) items[i]->trigger();
  ASSERT_EQ(chosen.size(), 3);
  // Each emitted path must be exactly the stored one, ampersand, tab and Cyrillic name included.
  EXPECT_EQ(chosen.at(0).at(0).toString(), QString::fromStdString(amp.string()));
  EXPECT_EQ(chosen.at(1).at(0).toString(), QString::fromStdString(tab.string()));
  EXPECT_EQ(chosen.at(2).at(0).toString(), QString::fromStdString(cyr.string()));
}

TEST(MainWindowRecent, MissingFileDoesNothingAndStays) {
  testing::TempDir dir;
  MainWindow window;
  // One entry names a file that does not exist and the other names a folder.
  window.Recent().SetItems({dir / "gone.bin", dir.path()});
  window.RebuildRecentMenu();
  QSignalSpy chosen(&window, &MainWindow::recentFileChosen);
  for (QAction* a : window.RecentMenu()->actions()) a->trigger();
  EXPECT_TRUE(chosen.isEmpty());
  // Neither entry is removed from the list when it fails.
  EXPECT_EQ(window.Recent().Items().size(), 2u);
}

TEST(MainWindowRecent, HandlerMayRebuildFromInsideTheClick) {
  testing::TempDir dir;
  testing::WriteFile(dir / "a.bin", "x");
  testing::WriteFile(dir / "b.bin", "x");
  MainWindow window;
  window.Recent().SetItems({dir / "a.bin", dir / "b.bin"});
  window.RebuildRecentMenu();
  QObject::connect(&window, &MainWindow::recentFileChosen, &window, [&](const QString& path) {
    // QFile::encodeName turns the chosen path back into local file-name bytes for Add.
    window.Recent().Add(QFile::encodeName(path).toStdString());
    // Rebuilding here replaces the submenu's actions while the clicked one is still being
    // triggered.
    window.RebuildRecentMenu();
  });
  window.RecentMenu()->actions().at(1)->trigger();
  // Events are processed so that any deferred deletion of the old actions happens before the list
  // is checked.
  QApplication::processEvents();
  // The chosen second file has moved to the front.
  EXPECT_EQ(RecentData(window).first(), QString::fromStdString((dir / "b.bin").string()));
}

// ---- show and close -------------------------------------------------------------------------

TEST(MainWindowLifecycle, OnShowRunsOnEveryShow) {
  MainWindow window;
  int shows = 0;
  window.onShow = [&] { ++shows; };
  window.show();
  window.hide();
  window.show();
  // onShow runs on each show, not only the first.
  EXPECT_EQ(shows, 2);
}

TEST(MainWindowLifecycle, CloseQueryDecidesAndExitAsksIt) {
  MainWindow window;
  int asked = 0;
  bool allow = false;
  window.onCloseQuery = [&] { ++asked; return allow; };
  window.show();
  // close() asks onCloseQuery and returns false when the answer is no, leaving the window shown.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  // Exit asks the same question, which is the second ask, and the window stays open.
  window.ActionByTag(kTagExit)->trigger();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(window.isVisible());
  allow = true;
  // Once allowed, exit closes and hides the window.
  window.ActionByTag(kTagExit)->trigger();
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(window.isVisible());
  // Exit's handler is the window's own: no part registers another.
  EXPECT_TRUE(window.Commands().Has(kTagExit));
  EXPECT_FALSE(window.Commands().Register(kTagExit, [] {}));
}

// Renders the window in its three client states; KORVAN_SCREENSHOT_DIR keeps the pictures.
TEST(MainWindowLook, RendersAllThreeStates) {
  MainWindow window;
  window.Recent().SetItems({"/home/user/fw/X100.bin"});
  window.RebuildRecentMenu();
  window.SetupStatusBar();
  window.SetStatusText(0, "Ready");
  window.show();
  QApplication::processEvents();
  // When the variable is empty or unset, nothing is written to disk; the checks still run.
  const QByteArray dir = qgetenv("KORVAN_SCREENSHOT_DIR");
  auto grab = [&](const char* name) {
    // Events are processed first, so panel and page changes are laid out before the grab.
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 699);
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  };
  grab("main_window_empty");
  for (QAction* top : FrameOf(window).mainMenu->actions()) {
    QMenu* menu = top->menu();
    // A menu that has never been shown has no proper size until adjustSize; without it the grab
    // would be too small.
    menu->adjustSize();
    QImage image = menu->grab().toImage();
    // Any real menu is more than 20 pixels high.
    EXPECT_GT(image.height(), 20);
    if (!dir.isEmpty())
      image.save(QString::fromLocal8Bit(dir) + "/menu_" + QString::number(top->property("tag").toInt()) + ".png");
  }
  // All three layers must be shown for the editor pages to appear in the grab.
  FrameOf(window).firmwarePanel->show();
  FrameOf(window).editorPanel->show();
  FrameOf(window).editorPages->show();
  for (int i = 0; i < kEditorPageCount; ++i) {
    window.SetEditorPage(i);
    grab(("main_window_page" + std::to_string(i)).c_str());
  }
  // Hiding the editor and showing the TFS panel gives the TFS state.
  FrameOf(window).editorPanel->hide();
  FrameOf(window).tfsPanel->show();
  grab("main_window_tfs");
  // Hiding the firmware side and showing the file manager gives the phone state.
  FrameOf(window).firmwarePanel->hide();
  FrameOf(window).fileManagerPanel->show();
  grab("main_window_phone");
}

// Each switch of the main area from the same start: the image's side with its pages, beside a
// TFS browser left visible by an earlier image, and the phone's panes hidden.
TEST(MainWindowGui, ShowMainAreaSwitchesThePanels) {
  struct Case {
    MainArea area;
    // Expected visibility after the switch; editor and tfs are measured against the firmware
    // panel.
    bool firmware, editor, tfs, fileManager;
  };
  const Case cases[] = {
      {MainArea::None, false, true, false, false},
      {MainArea::Image, true, true, true, false},
      {MainArea::EditorPages, true, true, false, false},
      {MainArea::TfsBrowser, true, false, true, false},
      {MainArea::TreeOnly, true, false, true, false},
      {MainArea::FileManager, false, true, true, true},
  };
  // Each case gets a fresh window, so one switch cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.area));
    MainWindow window;
    window.show();
    MainFrameControls& f = FrameOf(window);
    // The start state: the firmware side with editor and TFS panes both shown, and the file
    // manager hidden.
    f.firmwarePanel->show();
    f.editorPanel->show();
    f.tfsPanel->show();
    window.ShowMainArea(c.area);
    EXPECT_EQ(f.firmwarePanel->isVisible(), c.firmware);
    // isVisibleTo on the firmware panel tests the pane's own flag, even when the firmware panel
    // itself is hidden, as in the None and FileManager cases.
    EXPECT_EQ(f.editorPanel->isVisibleTo(f.firmwarePanel), c.editor);
    EXPECT_EQ(f.tfsPanel->isVisibleTo(f.firmwarePanel), c.tfs);
    EXPECT_EQ(f.fileManagerPanel->isVisible(), c.fileManager);
  }
}

}  // namespace
}  // namespace korvan
