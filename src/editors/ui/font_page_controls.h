// The controls of page 6, the font glyph page, as its controller builds them.
#pragma once

// Forward declarations are enough here because the struct stores only pointers; users of the
// fields include the Qt headers themselves.
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace korvan {

class PictureBox;

// Non-owning handles, one per control of the font page. Each one is null until BuildFontPage sets
// it.
struct FontPageControls {
  QWidget* page = nullptr;  // "FontPage"
  QComboBox* fontRangeCombo = nullptr;
  // The frame that holds the glyph picture in the left column.
  QFrame* fontGlyphPanel = nullptr;
  PictureBox* fontGlyphImage = nullptr;
  QComboBox* fontZoomCombo = nullptr;
  // The value shown beside the "Size:" caption.
  QLabel* fontBytesLabel = nullptr;
  QLineEdit* fontCodeEdit = nullptr;
  QLineEdit* fontCharEdit = nullptr;
  QPushButton* fontPrevGlyphButton = nullptr;
  QPushButton* fontNextGlyphButton = nullptr;
  QPushButton* fontCopyGlyphButton = nullptr;
  QPushButton* fontPasteGlyphButton = nullptr;
  QPushButton* fontExportGlyphButton = nullptr;
  QPushButton* fontImportGlyphButton = nullptr;
  QPushButton* fontWriteGlyphButton = nullptr;
  QPushButton* fontRestoreButton = nullptr;
  QPushButton* fontExportStripButton = nullptr;
  QPushButton* fontImportStripButton = nullptr;
  QPushButton* fontExportAllButton = nullptr;
  QPushButton* fontImportAllButton = nullptr;
  // The values shown beside the "Width:" and "Height:" captions.
  QLabel* fontWidthLabel = nullptr;
  QLabel* fontHeightLabel = nullptr;
  // Owns the face and size combos, both check boxes and the two draw buttons.
  QGroupBox* fontRenderGroup = nullptr;
  QComboBox* fontFaceCombo = nullptr;
  QComboBox* fontSizeCombo = nullptr;
  QCheckBox* fontBoldCheck = nullptr;
  QCheckBox* fontItalicCheck = nullptr;
  QPushButton* fontRenderGlyphButton = nullptr;
  QPushButton* fontRenderAllButton = nullptr;
};

// A new page "FontPage" (no parent yet) with its controls.
FontPageControls BuildFontPage();

}  // namespace korvan
