/*
 * Builds the widgets of the patch page and of the pack options page and returns pointers to them
 * in PatchPageControls and PackOptionsControls for the controllers to connect and fill. The patch
 * page stacks two panels in one vertical layout, the pack information panel and the patch list
 * panel, and hides both; the controller shows one of them at a time. The options page is a
 * two-column list above a row holding a value combo and a Write button.
 */
#include "firmware/ui/patch_page_controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/ui/control_build.h"
#include "core/ui/main_window_widgets.h"

namespace korvan {

using namespace build;

namespace {

// The controller later replaces the title of packDescriptionGroup with the pack's own title.
QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
  return Make<QGroupBox>(parent, name, T(title));
}

// A list with a check box in front of each row, its first column taking the spare width.
QTreeWidget* CheckList(QWidget* parent, const char* name, const QStringList& columns) {
  QTreeWidget* list = ListView(parent, name, columns);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // With last-section stretching off, column 0 takes all spare width while the other columns fit
  // their contents. In the patch list, Name stretches while Version and Status size to their text.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < columns.size(); ++c) list->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  return list;
}

// The grid keeps the authors row, the version and the status in column 0, rows 0 to 2, with Apply
// and Remove beside them in column 1; column 0 takes the spare width.
void BuildPackInfoPanel(PatchPageControls& c) {
  QFrame* panel = c.packInfoPanel = Panel(c.page, "PackInfoPanel");
  auto* layout = VBox(panel, 0, 4);

  c.packButtonPanel = Panel(panel, "PackButtonPanel");
  auto* buttons = new QGridLayout(c.packButtonPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setHorizontalSpacing(8);
  c.packAuthorsLabel = Make<QLabel>(c.packButtonPanel, "PackAuthorsLabel", QString());
  c.packAuthorsLink = Make<QLabel>(c.packButtonPanel, "PackAuthorsLink",
                                   QStringLiteral("<a href=\"authors\">%1</a>").arg(T("About the authors")));
  // The link reacts to both the mouse and the keyboard.
  c.packAuthorsLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  c.packVersionLabel = Make<QLabel>(c.packButtonPanel, "PackVersionLabel", QString());
  c.packStatusLabel = Make<QLabel>(c.packButtonPanel, "PackStatusLabel", QString());
  QFont bold = c.packStatusLabel->font();
  bold.setBold(true);
  c.packStatusLabel->setFont(bold);
  c.applyPackButton = Button(c.packButtonPanel, "ApplyPackButton", "Apply");
  c.removePackButton = Button(c.packButtonPanel, "RemovePackButton", "Remove");
  auto* authors = Row();
  authors->addWidget(Caption(c.packButtonPanel, "Authors:"));
  // Stretch factor 1 gives the authors text the row's spare width and pushes the link to the
  // right.
  authors->addWidget(c.packAuthorsLabel, 1);
  authors->addWidget(c.packAuthorsLink);
  buttons->addLayout(authors, 0, 0);
  buttons->addWidget(c.packVersionLabel, 1, 0);
  buttons->addWidget(c.packStatusLabel, 2, 0);
  buttons->addWidget(c.applyPackButton, 0, 1);
  buttons->addWidget(c.removePackButton, 1, 1);
  buttons->setColumnStretch(0, 1);
  layout->addWidget(c.packButtonPanel);

  c.packDescriptionGroup = Group(panel, "PackDescriptionGroup", "Description");
  c.packDescriptionRichEdit = Make<QTextEdit>(c.packDescriptionGroup, "PackDescriptionRichEdit");
  c.packDescriptionRichEdit->setReadOnly(true);
  // The controller writes this box with setPlainText, so pasted rich text is refused as well.
  c.packDescriptionRichEdit->setAcceptRichText(false);
  VBox(c.packDescriptionGroup, 6)->addWidget(c.packDescriptionRichEdit);
  // The stretch factors 3 and 2 give the description group three fifths of the spare height next
  // to the resource packs.
  layout->addWidget(c.packDescriptionGroup, 3);

  // The splitter sits between the two groups and has the description group as its target.
  c.packInfoSplitter = Make<PaneSplitter>(panel, "PackInfoSplitter", Qt::Vertical);
  c.packInfoSplitter->SetTarget(c.packDescriptionGroup);
  layout->addWidget(c.packInfoSplitter);

  c.respackGroup = Group(panel, "RespackGroup", "Resource packs");
  c.respackList = CheckList(c.respackGroup, "RespackList", {T("Title"), T("Status")});
  VBox(c.respackGroup, 6)->addWidget(c.respackList);
  layout->addWidget(c.respackGroup, 2);
}

void BuildPatchListPanel(PatchPageControls& c) {
  QFrame* panel = c.patchListPanel = Panel(c.page, "PatchListPanel");
  auto* layout = VBox(panel, 0, 4);

  c.patchListHeaderPanel = Panel(panel, "PatchListHeaderPanel");
  c.patchListCaption = new QLabel(c.patchListHeaderPanel);
  QFont bold = c.patchListCaption->font();
  bold.setBold(true);
  c.patchListCaption->setFont(bold);
  HBox(c.patchListHeaderPanel)->addWidget(c.patchListCaption);
  layout->addWidget(c.patchListHeaderPanel);

  // The three columns match the controller's rows: the name in column 0, the version in column 1
  // and ShowMark's status in column 2.
  c.patchList = CheckList(panel, "PatchList", {T("Name"), T("Version"), T("Status")});
  // The stretch factors 3 and 1 give the list three quarters of the spare height next to the
  // description.
  layout->addWidget(c.patchList, 3);

  c.patchListSplitter = Make<PaneSplitter>(panel, "PatchListSplitter", Qt::Vertical);
  c.patchListSplitter->SetTarget(c.patchList);
  layout->addWidget(c.patchListSplitter);

  c.patchDescriptionGroup = Group(panel, "PatchDescriptionGroup", "Description");
  c.patchDescriptionEdit = Make<QPlainTextEdit>(c.patchDescriptionGroup, "PatchDescriptionEdit");
  c.patchDescriptionEdit->setReadOnly(true);
  VBox(c.patchDescriptionGroup, 6)->addWidget(c.patchDescriptionEdit);
  layout->addWidget(c.patchDescriptionGroup, 1);

  c.patchButtonPanel = Panel(panel, "PatchButtonPanel");
  // Two rows, so that no caption is cut on a narrow page: what the ticks do, then the ticks.
  auto* buttons = new QGridLayout(c.patchButtonPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(4);
  c.applyCheckedButton = Button(c.patchButtonPanel, "ApplyCheckedButton", "Apply ticked");
  c.removeCheckedButton = Button(c.patchButtonPanel, "RemoveCheckedButton", "Remove ticked");
  c.checkAllPatchesButton = Button(c.patchButtonPanel, "CheckAllPatchesButton", "Tick all");
  c.uncheckAllPatchesButton = Button(c.patchButtonPanel, "UncheckAllPatchesButton", "Untick all");
  c.selectPackButton = Button(c.patchButtonPanel, "SelectPackButton", "Show in tree");
  // Row 0 holds Apply and Remove, then the empty stretched column 2, then Show in tree in column
  // 3, which pushes it to the right edge; row 1 holds the tick buttons.
  buttons->addWidget(c.applyCheckedButton, 0, 0);
  buttons->addWidget(c.removeCheckedButton, 0, 1);
  buttons->addWidget(c.selectPackButton, 0, 3);
  buttons->addWidget(c.checkAllPatchesButton, 1, 0);
  buttons->addWidget(c.uncheckAllPatchesButton, 1, 1);
  buttons->setColumnStretch(2, 1);
  layout->addWidget(c.patchButtonPanel);
}

}  // namespace

// With both panels hidden, the page stays empty until ShowList or ShowPack shows one of them.
PatchPageControls BuildPatchPage() {
  PatchPageControls c;
  c.page = Page("PatchPage");
  auto* layout = VBox(c.page, 6, 0);
  BuildPackInfoPanel(c);
  BuildPatchListPanel(c);
  layout->addWidget(c.packInfoPanel);
  layout->addWidget(c.patchListPanel);
  c.packInfoPanel->hide();
  c.patchListPanel->hide();
  return c;
}

PackOptionsControls BuildPackOptionsPage() {
  PackOptionsControls c;
  c.page = Page("PackOptionsPage");
  auto* layout = VBox(c.page, 6, 4);
  c.packOptionList = ListView(c.page, "PackOptionList", {T("Option"), T("Value")});
  c.packOptionList->setSelectionMode(QAbstractItemView::SingleSelection);
  c.packOptionList->header()->setStretchLastSection(true);
  c.packOptionList->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  // The Option column starts 260 pixels wide and can be dragged, and the Value column takes the
  // rest.
  c.packOptionList->header()->resizeSection(0, 260);
  layout->addWidget(c.packOptionList, 1);

  c.packOptionButtonPanel = Panel(c.page, "PackOptionButtonPanel");
  auto* row = HBox(c.packOptionButtonPanel, 0, 4);
  c.packOptionCombo = Combo(c.packOptionButtonPanel, "PackOptionCombo", false);
  // Stretch factor 1 in the row below lets the combo grow past its 200-pixel minimum, while the
  // caption and the button keep their size.
  c.packOptionCombo->setMinimumWidth(200);
  c.writeOptionButton = Button(c.packOptionButtonPanel, "WriteOptionButton", "Write");
  row->addWidget(Caption(c.packOptionButtonPanel, "Value:"));
  row->addWidget(c.packOptionCombo, 1);
  row->addWidget(c.writeOptionButton);
  layout->addWidget(c.packOptionButtonPanel);
  return c;
}

}  // namespace korvan
