#include "core/ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ui/control_build.h"
#include "core/ui/main_window_widgets.h"
#include "core/ui/toolbar_icons.h"

namespace korvan {

using build::HBox;
using build::Make;
using build::Panel;
using build::VBox;

namespace {
constexpr int kClientWidth = 699;
constexpr int kClientHeight = 461;
constexpr int kTreePanelWidth = 250;
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainWindowForm"));
  setWindowTitle(QStringLiteral("Korvanta Workbox v5.4"));
  QFont windowFont = font();
  windowFont.setPixelSize(11);
  setFont(windowFont);

  BuildMenu();
  BuildToolbar();
  BuildFrame();
  BuildStatusBar();
  RemoveDriveListMenuItem();

  // First placed at 158,92, then centred on the screen.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  move(158, 92);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    QRect frameRect(QPoint(0, 0), size());
    frameRect.moveCenter(area.center());
    move(frameRect.topLeft());
  }
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildFrame() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  auto* clientLayout = VBox(client, 0, 0);
  setCentralWidget(client);

  // Image open: the resource tree on the left, an editor page or the TFS browser on the right.
  frame.firmwarePanel = Panel(client, "FirmwarePanel");
  auto* firmware = HBox(frame.firmwarePanel, 2, 0);
  frame.treePanel = Panel(frame.firmwarePanel, "TreePanel");
  frame.treePanel->setFixedWidth(kTreePanelWidth);
  firmware->addWidget(frame.treePanel);
  frame.treeSplitter = Make<PaneSplitter>(frame.firmwarePanel, "TreeSplitter", Qt::Horizontal);
  frame.treeSplitter->SetTarget(frame.treePanel);
  firmware->addWidget(frame.treeSplitter);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(4, 0, 0, 0);
  right->setSpacing(0);
  frame.editorPanel = Panel(frame.firmwarePanel, "EditorPanel");
  frame.editorPanel->setMinimumSize(437, 415);
  VBox(frame.editorPanel, 0, 0);  // the editor pages go in it when first asked for (Pages)
  right->addWidget(frame.editorPanel, 1);
  frame.tfsPanel = Panel(frame.firmwarePanel, "TfsPanel");
  frame.tfsPanel->setMinimumSize(350, 400);
  right->addWidget(frame.tfsPanel, 1);
  firmware->addLayout(right, 1);
  clientLayout->addWidget(frame.firmwarePanel, 1);

  // Phone mode: PC pane, preview and phone pane.
  frame.fileManagerPanel = Panel(client, "FileManagerPanel");
  clientLayout->addWidget(frame.fileManagerPanel, 1);

  // Drawing surfaces; the shared dialogs wait for their first use (building them would cost more
  // than the rest of the window).
  for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::white);
  frame.toolbarImages.size = QSize(16, 16);
  frame.screenSkinImages.size = QSize(128, 128);
  frame.iconPreviewImages.size = QSize(128, 128);
  frame.workImages.size = QSize(176, 220);
  frame.filePreviewImages.size = QSize(128, 128);
  frame.animationTimer = new QTimer(this);
  frame.animationTimer->setObjectName(QStringLiteral("AnimationTimer"));
  frame.animationTimer->setInterval(500);

  // States at creation; the owning components change them later.
  frame.firmwarePanel->hide();
  frame.editorPanel->hide();
  frame.tfsPanel->hide();
  frame.fileManagerPanel->hide();
}

void MainWindow::BuildStatusBar() {
  frame.statusBar = new QStatusBar(this);
  frame.statusBar->setObjectName(QStringLiteral("StatusBar"));
  frame.statusBar->setSizeGripEnabled(true);
  frame.statusBar->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 2; ++i) {
    statusParts_[i] = new QLabel(frame.statusBar);
    statusParts_[i]->setObjectName(QStringLiteral("StatusPart%1").arg(i));
    statusParts_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusParts_[i]->setTextFormat(Qt::PlainText);
    statusParts_[i]->setMinimumWidth(0);
  }
  statusParts_[0]->setFixedWidth(kStatusPart0Width);
  statusParts_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  frame.statusBar->addWidget(statusParts_[0]);
  frame.statusBar->addWidget(statusParts_[1], 1);
  setStatusBar(frame.statusBar);
}

void MainWindow::SetupStatusBar() {
  SetStatusText(0, QString());
  SetStatusText(1, QString());
  statusParts_[0]->setFixedWidth(kStatusPart0Width);
}

void MainWindow::SetStatusText(int part, const QString& text) {
  if (part < 0 || part > 1) return;
  statusParts_[part]->setText(text);
}

QString MainWindow::StatusText(int part) const {
  if (part < 0 || part > 1) return QString();
  return statusParts_[part]->text();
}

QFileDialog* MainWindow::FileDialog() {
  if (frame.fileDialog == nullptr) {
    frame.fileDialog = new QFileDialog(this);
    frame.fileDialog->setObjectName(QStringLiteral("FileDialog"));
  }
  return frame.fileDialog;
}

QColorDialog* MainWindow::ColorDialog() {
  if (frame.colorDialog == nullptr) {
    frame.colorDialog = new QColorDialog(this);
    frame.colorDialog->setObjectName(QStringLiteral("ColorDialog"));
  }
  return frame.colorDialog;
}

QStatusBar* MainWindow::StatusBar() const { return frame.statusBar; }

void MainWindow::ShowMainArea(MainArea area) {
  switch (area) {
    case MainArea::None:
      frame.firmwarePanel->hide();
      frame.tfsPanel->hide();
      return;
    case MainArea::Image: frame.firmwarePanel->show(); return;
    case MainArea::EditorPages:
      if (frame.tfsPanel->isVisible()) frame.tfsPanel->hide();
      if (!frame.editorPanel->isVisible()) frame.editorPanel->show();
      return;
    case MainArea::TfsBrowser:
      frame.editorPanel->hide();
      frame.tfsPanel->show();
      return;
    case MainArea::TreeOnly: frame.editorPanel->hide(); return;
    case MainArea::FileManager:
      frame.firmwarePanel->hide();
      frame.fileManagerPanel->show();
      return;
  }
}

QWidget* MainWindow::MainMenuBar() const { return frame.mainMenu; }

QWidget* MainWindow::MainToolbar() const { return frame.mainToolbar; }

void MainWindow::SetTreePanelWidth(int width) { frame.treePanel->setFixedWidth(width); }

LockedTabWidget* MainWindow::Pages() {
  if (frame.editorPages != nullptr) return frame.editorPages;
  // Built hidden, with every page's tab from the start; a page's controller replaces the empty
  // page. Not before it is asked for: a hidden tab bar lays all its tabs out again at each tab
  // added, which would hold up the window's first map, and the pages show only with an image.
  auto* pages = Make<LockedTabWidget>(frame.editorPanel, "EditorPages");
  pages->hide();
  static const char* const kPages[kEditorPageCount][2] = {
      {"ImagePage", "Image"},     {"MelodyPage", "Melody"},       {"PicturePage", "Icon"},
      {"StringsPage", "Text"},    {"KeyBindPage", "Keys"},        {"PatchPage", "Patch"},
      {"FontPage", "Font"},       {"ColorThemePage", "Colour"},   {"MenuPage", "Menu"},
      {"PackOptionsPage", "Options"}};
  for (const auto& [name, caption] : kPages) pages->addTab(build::Page(name), build::T(caption));
  pages->SetPageByProgram(0);
  pages->SetLocked(pagesLocked_);
  frame.editorPanel->layout()->addWidget(pages);
  connect(pages, &LockedTabWidget::tabBarClickedLocked, this, [this](int) { emit editorPagesClicked(); });
  frame.editorPages = pages;
  return pages;
}

QTabWidget* MainWindow::EditorPages() { return Pages(); }

void MainWindow::SetEditorPage(int index) { Pages()->SetPageByProgram(index); }

void MainWindow::SetEditorPagesLocked(bool locked) {
  pagesLocked_ = locked;
  if (frame.editorPages != nullptr) frame.editorPages->SetLocked(locked);
}

QWidget* MainWindow::EditorPage(int index) { return Pages()->widget(index); }

void MainWindow::HostEditorPage(int index, QWidget* page) { Pages()->ReplacePage(index, page); }

QAction* MainWindow::ActionByTag(int tag) const {
  auto it = actionsByTag_.find(tag);
  return it == actionsByTag_.end() ? nullptr : it->second;
}

void MainWindow::ApplyMenuState(const MenuState& state) {
  for (const auto& [tag, enabled] : state.enabledByTag) {
    if (QAction* action = ActionByTag(tag)) action->setEnabled(enabled);
  }
}

void MainWindow::RebuildRecentMenu() {
  // deleteLater: the clicked item may be the one whose handler asked for this rebuild.
  for (QAction* item : recentActions_) {
    recentMenu_->removeAction(item);
    item->deleteLater();
  }
  recentActions_.clear();
  Recent().TrimForMenu();
  for (const auto& path : Recent().Items()) {
    const QString text = QFile::decodeName(QByteArray::fromStdString(path.native()));
    // The caption only shows the path: "&" would mark a mnemonic and a tab would start a
    // shortcut text, so both are neutralised there; the data keeps the path as it is.
    QString caption = text;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (QChar& ch : caption)
      if (ch.unicode() < 0x20) ch = QLatin1Char(' ');
    auto* item = new QAction(caption, recentMenu_);
    item->setData(text);
    connect(item, &QAction::triggered, this, [this, item] { RecentFileClick(item); });
    recentMenu_->addAction(item);
    recentActions_.append(item);
  }
}

void MainWindow::RecentFileClick(QAction* item) {
  const QString path = item->data().toString();
  // A file that is gone: nothing happens and the entry stays.
  if (!QFileInfo(path).isFile()) return;
  if (beforeCommand) beforeCommand();
  emit recentFileChosen(path);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (onShow) onShow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (onCloseQuery && !onCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (onResize) onResize();
}

}  // namespace korvan
