// The controls of page 5 (the patch page) and page 9 (a pack's options), as their controllers
// build them.
#pragma once

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QWidget;

namespace korvan {

class PaneSplitter;

// Page 5. One of its two panels shows at a time: the pack list (old-style patches of a
// description, or the packs of a folder) or one pack's information panel.
struct PatchPageControls {
  QWidget* page = nullptr;  // "PatchPage"

  QFrame* packInfoPanel = nullptr;  // hidden when built
  QFrame* packButtonPanel = nullptr;
  QPushButton* applyPackButton = nullptr;
  QPushButton* removePackButton = nullptr;
  QLabel* packStatusLabel = nullptr;
  QLabel* packAuthorsLabel = nullptr;
  QLabel* packAuthorsLink = nullptr;
  QLabel* packVersionLabel = nullptr;
  QGroupBox* packDescriptionGroup = nullptr;
  QTextEdit* packDescriptionRichEdit = nullptr;
  PaneSplitter* packInfoSplitter = nullptr;
  QGroupBox* respackGroup = nullptr;
  QTreeWidget* respackList = nullptr;  // title, status; check boxes

  QFrame* patchListPanel = nullptr;  // hidden when built
  QFrame* patchListHeaderPanel = nullptr;
  QLabel* patchListCaption = nullptr;  // what the list shows
  QTreeWidget* patchList = nullptr;    // name, version, status; check boxes
  PaneSplitter* patchListSplitter = nullptr;
  QGroupBox* patchDescriptionGroup = nullptr;
  QPlainTextEdit* patchDescriptionEdit = nullptr;
  QFrame* patchButtonPanel = nullptr;
  QPushButton* applyCheckedButton = nullptr;
  QPushButton* removeCheckedButton = nullptr;
  QPushButton* checkAllPatchesButton = nullptr;
  QPushButton* uncheckAllPatchesButton = nullptr;
  QPushButton* selectPackButton = nullptr;
};

// A new page "PatchPage" (no parent yet) with its controls.
PatchPageControls BuildPatchPage();

// Page 9.
struct PackOptionsControls {
  QWidget* page = nullptr;                // "PackOptionsPage"
  QTreeWidget* packOptionList = nullptr;  // option, current value
  QFrame* packOptionButtonPanel = nullptr;
  QComboBox* packOptionCombo = nullptr;
  QPushButton* writeOptionButton = nullptr;
};

// A new page "PackOptionsPage" (no parent yet) with its controls.
PackOptionsControls BuildPackOptionsPage();

}  // namespace korvan
