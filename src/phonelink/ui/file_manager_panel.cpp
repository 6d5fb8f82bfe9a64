/*
 * Provides the table model both file lists share and builds the file manager's widgets inside the
 * given host frame. PaneModel holds a vector of PaneRow and serves four fixed columns, with an
 * icon on the name and a right-aligned size. BuildFileManagerPanel lays out, from left to right,
 * the PC pane, a fixed-width preview strip and the phone pane, with a button bar below holding the
 * function-key buttons, the transfer progress and the Abort button. It returns a struct of the
 * widgets and models it created, all owned through Qt parenting under the host.
 */
#include "phonelink/ui/file_manager_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace korvan {

PaneModel::PaneModel(QStringList headers, QObject* parent) : QAbstractTableModel(parent), headers_(std::move(headers)) {}

// A full reset tells attached views to drop their selection and current index; callers choose a
// row again afterwards.
void PaneModel::SetRows(std::vector<PaneRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The model is flat: any valid parent has no children.
int PaneModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
// Fixed at 4 to match the four headers each pane's model is given.
int PaneModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PaneModel::data(const QModelIndex& index, int role) const {
  // Rows past the vector's end give an empty value rather than indexing out of range.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const PaneRow& r = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case 0: return r.name;
      case 1: return r.ext;
      case 2: return r.sizeText;
      // The fourth column is whatever the pane put there: the file date on the PC pane and the
      // description on the phone pane.
      case 3: return r.column3;
      default: return {};
    }
  }
  if (role == Qt::DecorationRole && index.column() == 0) {
    QStyle* style = QApplication::style();
    // The icon follows the row kind: the folder icon for kind 3, the parent-folder icon for kind
    // 4, and the file icon for every other kind.
    return style->standardIcon(r.kind == 3   ? QStyle::SP_DirIcon
                               : r.kind == 4 ? QStyle::SP_FileDialogToParent
                                             : QStyle::SP_FileIcon);
  }
  if (role == Qt::TextAlignmentRole && index.column() == 2)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant PaneModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display text is given; a section outside the header list gets an empty value.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
    return headers_[section];
  return {};
}

// 32 entries: 10% to 50% in steps of 10 (5), 55% to 150% in steps of 5 (20), then 160%, 170%,
// 180%, 190%, 200%, 250% and 300% (7). The list includes 100%, the text the panel starts the box
// on.
QStringList PreviewBrightnessItems() {
  QStringList items;
  for (int v : {10, 20, 30, 40, 50}) items << QString::number(v) + "%";
  for (int v = 55; v <= 150; v += 5) items << QString::number(v) + "%";
  for (int v : {160, 170, 180, 190, 200, 250, 300}) items << QString::number(v) + "%";
  return items;
}

namespace {

template <typename W, typename... A>
W* Named(const char* name, A&&... args) {
  // The arguments are forwarded to the widget's constructor, and the object name is set from
  // Latin-1 text.
  W* w = new W(std::forward<A>(args)...);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QTreeView* PaneView(const char* name, QWidget* parent, PaneModel* model) {
  auto* v = Named<QTreeView>(name, parent);
  v->setModel(model);
  v->setRootIsDecorated(false);
  v->setUniformRowHeights(true);
  // Whole rows are selected, several at once with the usual modifiers, and no cell can be edited.
  v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setAllColumnsShowFocus(true);
  v->header()->setSectionsClickable(true);
  // The header takes clicks but shows no sort arrow; the controllers sort on sectionClicked and
  // relist.
  v->header()->setSortIndicatorShown(false);
  v->header()->setStretchLastSection(true);
  v->setColumnWidth(0, 130);
  v->setColumnWidth(1, 40);
  v->setColumnWidth(2, 62);
  return v;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent, QLayout* layout) {
  auto* b = Named<QPushButton>(name, text, parent);
  // With NoFocus, clicking a button leaves keyboard focus in the file list the user was in.
  b->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(b);
  return b;
}

}  // namespace

FileManagerControls BuildFileManagerPanel(QFrame* host) {
  FileManagerControls c;
  c.host = host;
  // The outer layout is installed on the host itself; the panes row takes the stretch and the
  // button bar keeps its natural height.
  auto* outer = new QVBoxLayout(host);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);
  auto* panes = new QHBoxLayout;
  panes->setSpacing(4);
  outer->addLayout(panes, 1);

  // PC pane.
  c.localPanel = Named<QFrame>("LocalPanel", host);
  auto* local = new QVBoxLayout(c.localPanel);
  local->setContentsMargins(0, 0, 0, 0);
  auto* localHeader = new QHBoxLayout;
  c.driveCombo = Named<QComboBox>("DriveCombo", c.localPanel);
  // Editable so a folder can be typed in; it also gives the box the line edit that the PC pane
  // connects to.
  c.driveCombo->setEditable(true);
  c.driveCombo->setMinimumWidth(90);
  c.driveCombo->setMaximumWidth(140);
  c.localHeaderPanel = Named<QLabel>("LocalHeaderPanel", c.localPanel);
  c.localHeaderPanel->setMinimumWidth(40);
  // An ignored horizontal size policy keeps a long path from widening the pane; the text is elided
  // to fit instead.
  c.localHeaderPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  localHeader->addWidget(c.driveCombo);
  localHeader->addWidget(c.localHeaderPanel, 1);
  local->addLayout(localHeader);
  // Both models are parented to the host, so they live as long as the views that show them.
  c.localModel = new PaneModel({"Name", "Ext", "Size", "Date"}, host);
  c.localFileList = PaneView("LocalFileList", c.localPanel, c.localModel);
  local->addWidget(c.localFileList, 1);
  c.localTotalsPanel = Named<QLabel>("LocalTotalsPanel", c.localPanel);
  local->addWidget(c.localTotalsPanel);
  panes->addWidget(c.localPanel, 1);

  // Preview strip.
  PreviewControls& p = c.preview;
  p.previewPanel = Named<QFrame>("PreviewPanel", host);
  // The strip's width is fixed at 186 while the two panes share the remaining width equally.
  p.previewPanel->setFixedWidth(186);
  auto* pv = new QVBoxLayout(p.previewPanel);
  pv->setContentsMargins(2, 0, 2, 0);
  pv->setSpacing(3);
  p.convertMelodiesCheck = Named<QCheckBox>("ConvertMelodiesCheck", "Convert melodies", p.previewPanel);
  p.convertPicturesCheck = Named<QCheckBox>("ConvertPicturesCheck", "Convert pictures", p.previewPanel);
  p.previewPhoneFilesCheck = Named<QCheckBox>("PreviewPhoneFilesCheck", "Preview phone files", p.previewPanel);
  p.fitPreviewCheck = Named<QCheckBox>("FitPreviewCheck", "Fit the preview", p.previewPanel);
  for (QCheckBox* b : {p.convertMelodiesCheck, p.convertPicturesCheck, p.previewPhoneFilesCheck, p.fitPreviewCheck}) {
    b->setFocusPolicy(Qt::NoFocus);
    pv->addWidget(b);
  }
  p.previewFramePanel = Named<QFrame>("PreviewFramePanel", p.previewPanel);
  p.previewFramePanel->setFixedSize(178, 222);
  p.previewFramePanel->setFrameShape(QFrame::Box);
  p.previewFramePanel->setAutoFillBackground(true);
  p.previewImage = Named<QLabel>("PreviewImage", p.previewFramePanel);
  // The image sits 1 pixel inside the 178×222 box, leaving room for the frame's border.
  p.previewImage->setGeometry(1, 1, 176, 220);
  p.previewImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  p.previewImage->setAutoFillBackground(true);
  QPalette white = p.previewImage->palette();
  white.setColor(QPalette::Window, Qt::white);
  p.previewImage->setPalette(white);
  p.previewFramePanel->setPalette(white);
  // The image stays hidden until a preview is shown.
  p.previewImage->hide();
  pv->addWidget(p.previewFramePanel, 0, Qt::AlignHCenter);
  auto* bright = new QHBoxLayout;
  p.previewBrightnessLabel = Named<QLabel>("PreviewBrightnessLabel", "Brightness:", p.previewPanel);
  p.previewBrightnessCombo = Named<QComboBox>("PreviewBrightnessCombo", p.previewPanel);
  p.previewBrightnessCombo->setEditable(true);
  p.previewBrightnessCombo->addItems(PreviewBrightnessItems());
  p.previewBrightnessCombo->setCurrentText("100%");
  // The brightness box, name edit and save buttons all start disabled.
  p.previewBrightnessCombo->setEnabled(false);
  bright->addWidget(p.previewBrightnessLabel);
  bright->addWidget(p.previewBrightnessCombo, 1);
  pv->addLayout(bright);
  auto* clip = new QHBoxLayout;
  p.copyPreviewButton = Button("CopyPreviewButton", "Copy", p.previewPanel, clip);
  p.pastePreviewButton = Button("PastePreviewButton", "Paste", p.previewPanel, clip);
  pv->addLayout(clip);
  p.previewNameEdit = Named<QLineEdit>("PreviewNameEdit", p.previewPanel);
  p.previewNameEdit->setEnabled(false);
  pv->addWidget(p.previewNameEdit);
  auto* save = new QHBoxLayout;
  p.savePreviewToPcButton = Button("SavePreviewToPcButton", "To PC", p.previewPanel, save);
  p.savePreviewToPhoneButton = Button("SavePreviewToPhoneButton", "To phone", p.previewPanel, save);
  p.savePreviewToPcButton->setEnabled(false);
  p.savePreviewToPhoneButton->setEnabled(false);
  pv->addLayout(save);
  pv->addStretch(1);
  panes->addWidget(p.previewPanel, 0);

  // Phone pane.
  c.phonePanel = Named<QFrame>("PhonePanel", host);
  auto* phone = new QVBoxLayout(c.phonePanel);
  phone->setContentsMargins(0, 0, 0, 0);
  auto* phoneHeader = new QHBoxLayout;
  c.phonePathPanel = Named<QLabel>("PhonePathPanel", " /", c.phonePanel);
  c.phoneFreePanel = Named<QLabel>("PhoneFreePanel", c.phonePanel);
  c.phoneFreePanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  phoneHeader->addWidget(c.phonePathPanel, 1);
  phoneHeader->addWidget(c.phoneFreePanel);
  phone->addLayout(phoneHeader);
  // Keeps the header as tall as the PC pane's, which holds the drive box.
  c.phonePathPanel->setMinimumHeight(c.driveCombo->sizeHint().height());
  c.phoneModel = new PaneModel({"Name", "Ext", "Size", "Description"}, host);
  c.phoneFileList = PaneView("PhoneFileList", c.phonePanel, c.phoneModel);
  phone->addWidget(c.phoneFileList, 1);
  c.phoneTotalsPanel = Named<QLabel>("PhoneTotalsPanel", c.phonePanel);
  phone->addWidget(c.phoneTotalsPanel);
  panes->addWidget(c.phonePanel, 1);

  // Button bar.
  auto* bar = new QHBoxLayout;
  c.playFileButton = Button("PlayFileButton", "F4 Play", host, bar);
  // Play starts disabled; the preview strip's UpdatePlayButton decides it later.
  c.playFileButton->setEnabled(false);
  c.copyFilesButton = Button("CopyFilesButton", "F5 Copy", host, bar);
  c.renameFileButton = Button("RenameFileButton", "F6 Rename", host, bar);
  c.newLocalFolderButton = Button("NewLocalFolderButton", "F7 New folder", host, bar);
  c.deleteFilesButton = Button("DeleteFilesButton", "F8 Delete", host, bar);
  c.refreshPaneButton = Button("RefreshPaneButton", "F9 Refresh", host, bar);
  c.transferProgress = Named<QProgressBar>("TransferProgress", host);
  // The bar runs from 0 to 100 with no text and starts reset to empty.
  c.transferProgress->setRange(0, 100);
  c.transferProgress->reset();
  c.transferProgress->setTextVisible(false);
  bar->addWidget(c.transferProgress, 1);
  c.abortTransferButton = Button("AbortTransferButton", "Abort", host, bar);
  // Abort starts hidden; PreparePanes also hides it again before each connect.
  c.abortTransferButton->hide();
  outer->addLayout(bar);
  return c;
}

}  // namespace korvan
