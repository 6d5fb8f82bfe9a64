// Page 8: the phone's menus. The slots of the `menus` element on the left with what each points
// at, the tree of commands walked from the firmware's menu records, and the editor of the
// selected slot: one command (slot mode) or a built menu of several with a title (block mode).
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "core/seams.h"
#include "editors/menu_editor.h"
#include "editors/resource_kind.h"
#include "editors/ui/resource_view.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"

class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace korvan {

class MainWindow;

struct MenuPageControls {
  QWidget* page = nullptr;  // "MenuPage"
  QTreeWidget* menuCommandTree = nullptr;
  QLineEdit* menuNameEdit = nullptr;
  QListWidget* menuItemList = nullptr;
  QLineEdit* menuItemNameEdit = nullptr;
  QTreeWidget* menuList = nullptr;
  QFrame* menuItemButtonPanel = nullptr;
  QPushButton* menuItemAddButton = nullptr;
  QPushButton* menuItemDeleteButton = nullptr;
  QPushButton* menuItemUpButton = nullptr;
  QPushButton* menuItemDownButton = nullptr;
  QRadioButton* menuSlotModeRadio = nullptr;
  QRadioButton* menuBlockModeRadio = nullptr;
  QPushButton* menuWriteButton = nullptr;
  QPushButton* menuRemoveButton = nullptr;
  QWidget* menuNameCaption = nullptr;  // unnamed: the caption of the title edit
  QWidget* filler = nullptr;           // takes the room the one-row list leaves in slot mode
};
MenuPageControls BuildMenuPage();

struct MenuPageContext {
  std::function<FirmwareImage*()> image;                  // the open binary image, or null
  std::function<const DescriptionLines*()> lines;         // the current description
  std::function<const ResourceTreeAnchors*()> anchors;    // main language table, current language
  Seams seams;                                            // the prompter
  std::function<void()> freeSpaceChanged;
};

class MenuPageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 8.
  MenuPageController(MainWindow& window, MenuPageContext context);

  // EditorPage: `menus` nodes.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;

  // Set-up for a `menus` node; false when there is nothing to show.
  bool ShowMenus(const NodeRef& node);
  void Deselect() { selected_ = false; }
  bool selected() const { return selected_; }
  void Forget();

  void MenuListStateChange();
  void MenuTreeDblClick();
  void MenuItemListSelChange();
  void MenuItemNameChange();
  void MenuItemAddClick();
  void MenuItemDeleteClick();
  void MenuItemUpClick();
  void MenuItemDownClick();
  void MenuSlotModeClick();
  void MenuBlockModeClick();
  void MenuWriteClick();
  void MenuRemoveClick();

  const MenuPageControls& controls() const { return ui_; }
  const MenuCommandTree& commandTree() const { return tree_; }

 private:
  MenuStrings Strings(const FirmwareImage& image) const;
  void FillCommandTree();
  void ShowMenuSlots();
  void ShowMenuBlockItems();
  void UpdateMenuItemEditor();
  void AddItemRow(const QString& caption, std::uint32_t target);
  void SwapRows(int a, int b);
  void ResetCaptions();
  void Error(const std::string& text);
  bool blockMode() const;

  MainWindow& window_;
  MenuPageContext ctx_;
  MenuPageControls ui_;
  MenusElement menus_;
  MenuCommandTree tree_;
  bool selected_ = false;
  bool updating_ = false;
  std::optional<std::uint32_t> slot_;  // the selected row's slot offset
  QString slotCaption_;                // its second column
};


}  // namespace korvan
