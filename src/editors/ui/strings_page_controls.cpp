/*
 * Builds the strings page's widgets and lays them out top to bottom: a row showing a string's
 * earlier text, a row with the edit and its Apply and Restore buttons, then the string table
 * beside a side column of find, go-to, bookmark and exchange buttons. BuildStringsPage returns a
 * StringsPageControls value holding pointers to the widgets it made. Each widget is made with the
 * page, or the bookmark panel inside it, as its parent argument. No signal is connected here, so
 * the returned controls do nothing until their handlers are wired.
 */
#include "editors/ui/strings_page_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <limits>

#include "core/ui/control_build.h"

namespace korvan {

using namespace build;

StringsPageControls BuildStringsPage() {
  StringsPageControls c;
  // The page keeps the object name "StringsPage", which the header documents for this struct's
  // page field.
  QWidget* page = c.page = Page("StringsPage");
  auto* layout = VBox(page, 6, 4);

  // The string before it was replaced, above the edit that rewrites it.
  auto* original = Row();
  original->addWidget(Caption(page, "Original:"));
  c.stringOriginalLabel = Make<QLabel>(page, "StringOriginalLabel", QString());
  c.stringOriginalLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  c.stringOriginalLabel->setMinimumWidth(50);
  // An ignored horizontal size hint lets a very long earlier string be cut off at the label's edge
  // instead of widening the whole window; the minimum width of 50 keeps the label from vanishing.
  c.stringOriginalLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  original->addWidget(c.stringOriginalLabel, 1);
  layout->addLayout(original);

  auto* edit = Row();
  c.stringEdit = Edit(page, "StringEdit");
  c.stringEdit->setMaxLength(std::numeric_limits<int>::max());  // a string is never cut to the edit's default
  c.stringApplyButton = Button(page, "StringApplyButton", "Apply");
  c.stringRestoreButton = Button(page, "StringRestoreButton", "Restore...");
  // Shown for a string that was replaced; its place stays, so the edit keeps its width.
  QSizePolicy keep = c.stringRestoreButton->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  c.stringRestoreButton->setSizePolicy(keep);
  // Hidden at build time; with the size policy kept above, showing or hiding it later does not
  // move the edit or the Apply button.
  c.stringRestoreButton->hide();
  edit->addWidget(c.stringEdit, 1);
  edit->addWidget(c.stringApplyButton);
  edit->addWidget(c.stringRestoreButton);
  layout->addLayout(edit);

  auto* body = Row();
  c.stringList = Make<QTableView>(page, "StringList");
  // Clicks select whole rows, and extended selection lets Shift and Ctrl pick several, which the
  // selected-rows export and import buttons work on; the table itself is never edited in place,
  // strings change through the edit above.
  c.stringList->setSelectionBehavior(QAbstractItemView::SelectRows);
  c.stringList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  c.stringList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  c.stringList->setWordWrap(false);
  c.stringList->setShowGrid(false);
  c.stringList->setAlternatingRowColors(true);
  c.stringList->setTextElideMode(Qt::ElideRight);
  // Fixed row heights and no row header: tens of thousands of rows cost nothing to lay out.
  c.stringList->verticalHeader()->hide();
  c.stringList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Each row is the font's height plus 4 pixels, e.g. a 13-pixel font gives 17-pixel rows, and the
  // fixed resize mode keeps every row at that height.
  c.stringList->verticalHeader()->setDefaultSectionSize(c.stringList->fontMetrics().height() + 4);
  // The last column, the string text, takes whatever width the number column leaves.
  c.stringList->horizontalHeader()->setStretchLastSection(true);
  c.stringList->horizontalHeader()->setHighlightSections(false);
  body->addWidget(c.stringList, 1);

  auto* side = new QVBoxLayout;
  side->setSpacing(4);
  c.stringFindEdit = Edit(page, "StringFindEdit", 170);
  c.stringFindEdit->setPlaceholderText(T("Text to find"));
  c.stringFindButton = Button(page, "StringFindButton", "Find");
  c.stringGotoButton = Button(page, "StringGotoButton", "Go to number...");
  side->addWidget(c.stringFindEdit);
  side->addWidget(c.stringFindButton);
  side->addWidget(c.stringGotoButton);
  side->addSpacing(8);

  c.bookmarkPanel = Panel(page, "BookmarkPanel", QFrame::StyledPanel);
  auto* marks = VBox(c.bookmarkPanel, 4, 4);
  marks->addWidget(Caption(c.bookmarkPanel, "Bookmarks:"));
  c.bookmarkCombo = Combo(c.bookmarkPanel, "BookmarkCombo", true);
  // NoInsert keeps Enter from appending the typed text to the combo as a new item, and removing
  // the completer stops typed text being completed from existing items.
  c.bookmarkCombo->setInsertPolicy(QComboBox::NoInsert);
  c.bookmarkCombo->setCompleter(nullptr);
  marks->addWidget(c.bookmarkCombo);
  auto* markButtons = Row();
  c.bookmarkAddButton = Button(c.bookmarkPanel, "BookmarkAddButton", "Add");
  c.bookmarkDeleteButton = Button(c.bookmarkPanel, "BookmarkDeleteButton", "Delete");
  markButtons->addWidget(c.bookmarkAddButton);
  markButtons->addWidget(c.bookmarkDeleteButton);
  marks->addLayout(markButtons);
  side->addWidget(c.bookmarkPanel);
  side->addSpacing(8);

  c.stringExportButton = Button(page, "StringExportButton", "Export all...");
  c.stringExportSelectedButton = Button(page, "StringExportSelectedButton", "Export selected...");
  c.stringImportButton = Button(page, "StringImportButton", "Import all...");
  c.stringImportFromSelectedButton = Button(page, "StringImportFromSelectedButton", "Import from selected...");
  side->addWidget(c.stringExportButton);
  side->addWidget(c.stringExportSelectedButton);
  side->addWidget(c.stringImportButton);
  side->addWidget(c.stringImportFromSelectedButton);
  // The stretch after the last button keeps the side column packed at the top however tall the
  // page grows.
  side->addStretch(1);
  body->addLayout(side);
  // The stretch factor of 1 gives the table and side column all height left over after the two
  // rows above.
  layout->addLayout(body, 1);
  return c;
}

}  // namespace korvan
