// Page 3 of the editor pages: the strings of one language of a `langtable` (a `lang` node) or of
// a `langlist`, one row per string. A row is rewritten in place or in a moved block (with its
// mirror rows), restored, found, reached by number, bookmarked in the description, and the whole
// table or the selected rows go to and come from a text file. The page builds its controls and
// hands them to the main window; the work is StringTableEditor's.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "editors/string_table.h"
#include "editors/tree_labels.h"
#include "editors/ui/control_updates.h"
#include "editors/ui/resource_view.h"
#include "editors/ui/strings_page_controls.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class MainWindow;
class StringListModel;

struct StringsPageContext {
  std::function<FirmwareImage*()> image;          // the open image, or null
  std::function<DescriptionLines*()> lines;       // the current description's working lines
  std::function<void()> descriptionModified;      // the bookmarks changed a line
  std::function<bool()> replaceInPlace;           // the setting, asked at each apply
  std::function<void()> freeSpaceChanged;         // a moved block was placed or freed
  Seams seams;                                    // the prompter and the chooser
};

// Over the firmware commands' open image and the library's current description. `firmware` and
// `library` must outlive the page.
StringsPageContext StringsPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                                        std::function<bool()> replaceInPlace = {});

class StringsPageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 3.
  StringsPageController(MainWindow& window, StringsPageContext context);

  // EditorPage: `lang` and `langlist` nodes.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;

  // Fills the page for a `lang` or `langlist` node; false (after an error box) when its table
  // cannot be reached. `caption` is the tree item's, for the export's file name.
  bool ShowStrings(const ResourceNodeData& node, const QString& caption);
  // Another node was selected.
  void Deselect();
  // The image went: no row or offset of it stays.
  void Forget();

  // The handlers; they do nothing while the page is not shown.
  void StringListSelChange();
  void StringApplyClick();
  void StringEditKeyDown(int key);
  void StringRestoreClick();
  void StringFindClick();
  void StringFindKeyDown(int key);
  void StringGotoClick();
  void StringExportAllClick();
  void StringExportSelectedClick();
  void StringImportAllClick();
  void StringImportFromSelectedClick();
  void BookmarkSelChange(int index);
  void BookmarkKeyDown(int key);
  void BookmarkAddClick();
  void BookmarkDeleteClick();

  bool shown() const { return shown_; }
  // The row the edit shows, and the selected rows in order.
  std::optional<std::uint32_t> CurrentRow() const;
  std::vector<std::uint32_t> SelectedRows() const;
  // Makes `row` the only selected row and the current one (nothing more).
  void SelectOnlyRow(std::uint32_t row);

  const StringTableEditor& editor() const { return editor_; }
  // The conversion flags of the table shown last: titles read elsewhere follow them.
  const LanguageState& languageState() const { return language_; }
  const StringsPageControls& controls() const { return ui_; }
  StringListModel& model() const { return *model_; }

 private:
  // Change handlers ignore what the program itself writes into the controls while it holds this.
  ControlUpdates updating_;
  FirmwareImage* Image() const;
  void Error(const std::string& text) const;
  void Inform(const std::string& text) const;
  // The edit's text in the code page; nullopt (after a box) when it holds letters the code page
  // has no byte for.
  std::optional<std::string> CodePageText(const QString& text) const;
  void FillBookmarks();
  void StoreBookmarks();
  void AfterRowsChanged(std::span<const std::uint32_t> rows);
  void Export(bool selectedOnly);
  void Import(bool fromSelected);
  FileDialogRequest ExchangeRequest(const char* title) const;

  MainWindow& window_;
  StringsPageContext ctx_;
  StringsPageControls ui_;
  QPointer<QWidget> page_;  // gone while the window is destroyed; nothing of it is touched then
  StringTableEditor editor_;
  LanguageState language_;
  StringListModel* model_ = nullptr;
  bool shown_ = false;
  std::string caption_;  // the shown node's caption, UTF-8
};

}  // namespace korvan
