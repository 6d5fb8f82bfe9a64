// Page 4 of the editor pages: the keys of a `keybind` element with the named value each slot
// holds; a key gets another value from the combo box, written in place.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "core/seams.h"
#include "editors/ui/control_updates.h"
#include "editors/ui/resource_view.h"
#include "editors/key_bindings.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "editors/resource_kind.h"

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace korvan {

class MainWindow;

struct KeyBindPageControls {
  QWidget* page = nullptr;  // "KeyBindPage"
  QTreeWidget* keyList = nullptr;
  QComboBox* keyValueCombo = nullptr;
  QPushButton* keyApplyButton = nullptr;
};
KeyBindPageControls BuildKeyBindPage();

// The open image, the current description's lines and the prompter, as the resource view has them.
using KeyBindPageContext = ResourceViewContext;

class KeyBindPageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 4.
  KeyBindPageController(MainWindow& window, KeyBindPageContext context);
  // EditorPage: `keybind` nodes.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;

  // The set-up for a `keybind` node; false when there is nothing to show.
  bool ShowKeyBindings(const NodeRef& node);
  void Deselect() { shown_ = false; }
  void Forget();

  void KeyListStateChange();
  void KeyApplyClick();

  bool shown() const { return shown_; }
  const KeyBindingTable& table() const { return table_; }
  const KeyBindPageControls& controls() const { return ui_; }

 private:
  // Change handlers ignore what the program itself writes into the controls while it holds this.
  ControlUpdates updating_;
  FirmwareImage* Image() const { return ctx_.image ? ctx_.image() : nullptr; }
  int CurrentKey() const;
  void ShowRow(int key, const KeyRow& row);

  MainWindow& window_;
  KeyBindPageContext ctx_;
  KeyBindPageControls ui_;
  KeyBindingTable table_;
  std::vector<KeyRow> rows_;
  std::uint32_t line_ = 0;
  bool shown_ = false;
};

}  // namespace korvan
