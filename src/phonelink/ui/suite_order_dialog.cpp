/*
 * Fills the given QDialog with a list of Java suite names and Up, Down, Remove and OK buttons so
 * the user can reorder or drop suites. Load shows each name without one trailing underscore while
 * the full name stays in the item's UserRole data; Result reads that data back in list order. So
 * Result returns the loaded names, less the removed ones, in the new order. Each button acts on
 * the current row, and OK accepts the dialog.
 */
#include "phonelink/ui/suite_order_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvan {

SuiteOrderDialog::SuiteOrderDialog(QDialog* d) : QObject(d), dialog(d) {
  dialog->setWindowTitle("Java suites");
  dialog->setFixedSize(210, 287);
  // A title and a close box only, the hints taken as given: cleared bits alone leave the
  // decorations to the defaults.
  dialog->setWindowFlags(kSuiteOrderWindowFlags);
  auto* v = new QVBoxLayout(dialog);
  captionLabel = new QLabel("The order of the suites on the phone:", dialog);
  captionLabel->setWordWrap(true);
  v->addWidget(captionLabel);
  suiteList = new QListWidget(dialog);
  suiteList->setObjectName("SuiteList");
  suiteList->setSelectionMode(QAbstractItemView::SingleSelection);
  v->addWidget(suiteList, 1);
  auto* h = new QHBoxLayout;
  suiteUpButton = new QPushButton("Up", dialog);
  suiteUpButton->setObjectName("SuiteUpButton");
  suiteDownButton = new QPushButton("Down", dialog);
  suiteDownButton->setObjectName("SuiteDownButton");
  suiteRemoveButton = new QPushButton("Remove", dialog);
  suiteRemoveButton->setObjectName("SuiteRemoveButton");
  for (QPushButton* b : {suiteUpButton, suiteDownButton, suiteRemoveButton}) {
    // With auto-default off, Enter goes to OK, the default button, rather than to whichever of
    // these has focus.
    b->setAutoDefault(false);
    h->addWidget(b);
  }
  v->addLayout(h);
  suiteOkButton = new QPushButton("OK", dialog);
  suiteOkButton->setObjectName("SuiteOkButton");
  suiteOkButton->setDefault(true);
  v->addWidget(suiteOkButton);
  connect(suiteUpButton, &QPushButton::clicked, this, &SuiteOrderDialog::SuiteMoveUp);
  connect(suiteDownButton, &QPushButton::clicked, this, &SuiteOrderDialog::SuiteMoveDown);
  connect(suiteRemoveButton, &QPushButton::clicked, this, &SuiteOrderDialog::SuiteRemove);
  connect(suiteOkButton, &QPushButton::clicked, dialog, &QDialog::accept);
}

void SuiteOrderDialog::Load(const std::vector<std::string>& names) {
  suiteList->clear();
  for (const std::string& n : names) {
    QString shown = QString::fromStdString(n);
    // Only one underscore is chopped: "game_" shows as "game", "game__" as "game_".
    if (shown.endsWith('_')) shown.chop(1);
    auto* item = new QListWidgetItem(shown, suiteList);
    item->setData(Qt::UserRole, QString::fromStdString(n));
  }
  // The first row is made current so the buttons work without a click first.
  if (suiteList->count() > 0) suiteList->setCurrentRow(0);
}

std::vector<std::string> SuiteOrderDialog::Result() const {
  std::vector<std::string> out;
  for (int i = 0; i < suiteList->count(); ++i)
    out.push_back(suiteList->item(i)->data(Qt::UserRole).toString().toStdString());
  return out;
}

// Removes the item at b and reinserts it at a; with b = a + 1 the neighbours trade places, so
// Swap(0, 1) turns [x, y, z] into [y, x, z].
void SuiteOrderDialog::Swap(int a, int b) {
  QListWidgetItem* lower = suiteList->takeItem(b);
  suiteList->insertItem(a, lower);
}

void SuiteOrderDialog::SuiteMoveUp() {
  const int i = suiteList->currentRow();
  // The top row cannot move up; with no selection nothing moves.
  if (i <= 0 || suiteList->selectedItems().isEmpty()) return;
  Swap(i - 1, i);
  // The moved item stays current, so repeated clicks keep moving it.
  suiteList->setCurrentRow(i - 1);
  suiteList->setFocus();
}

void SuiteOrderDialog::SuiteMoveDown() {
  const int i = suiteList->currentRow();
  // The last row cannot move down.
  if (i < 0 || i + 1 >= suiteList->count() || suiteList->selectedItems().isEmpty()) return;
  Swap(i, i + 1);
  suiteList->setCurrentRow(i + 1);
  suiteList->setFocus();
}

void SuiteOrderDialog::SuiteRemove() {
  const int i = suiteList->currentRow();
  if (i < 0 || suiteList->selectedItems().isEmpty()) return;
  // takeItem hands the item back unowned, so it must be deleted here.
  delete suiteList->takeItem(i);
  // The current row moves to the item that took its place, or to the new last row: removing row 2
  // of 3 leaves 2 rows and min(2, 1) = 1.
  if (suiteList->count() > 0) suiteList->setCurrentRow(std::min(i, suiteList->count() - 1));
  suiteList->setFocus();
}

}  // namespace korvan
