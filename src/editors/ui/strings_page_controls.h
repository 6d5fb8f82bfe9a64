// The controls of page 3, the strings page, as its controller builds them.
#pragma once

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace korvan {

struct StringsPageControls {
  QWidget* page = nullptr;  // "StringsPage"
  QLabel* stringOriginalLabel = nullptr;
  QLineEdit* stringEdit = nullptr;
  QTableView* stringList = nullptr;  // rows of the string list model, several may be selected
  QLineEdit* stringFindEdit = nullptr;
  QFrame* bookmarkPanel = nullptr;
  QComboBox* bookmarkCombo = nullptr;
  QPushButton* stringApplyButton = nullptr;
  QPushButton* stringRestoreButton = nullptr;
  QPushButton* stringExportButton = nullptr;
  QPushButton* stringImportButton = nullptr;
  QPushButton* stringFindButton = nullptr;
  QPushButton* bookmarkAddButton = nullptr;
  QPushButton* bookmarkDeleteButton = nullptr;
  QPushButton* stringExportSelectedButton = nullptr;
  QPushButton* stringImportFromSelectedButton = nullptr;
  QPushButton* stringGotoButton = nullptr;
};

// A new page "StringsPage" (no parent yet) with its controls.
StringsPageControls BuildStringsPage();

}  // namespace korvan
