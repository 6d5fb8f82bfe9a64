// The main window's side of an open image: FirmwareView over the main window's frame and the tree
// pane it builds into the frame's TreePanel. The tree widget is the view of the session's one tree
// model: one item per node, filled once per open, each item naming its node by id and reading
// its value from the model, its caption following the model's. The free-space strip, the phone
// screen's skin, the title, the status texts and the menu state follow what the session hands over.
#pragma once

#include <QPixmap>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/menu_state.h"
#include "firmware/image_session.h"
#include "firmware/resource_tree.h"
#include "firmware/ui/resource_node_item.h"
#include "firmware/ui/resource_tree_pane.h"

class QTreeWidgetItem;

namespace korvan {

class MainWindow;

// The texts of the free-space strip (UTF-8 through QString).
QString FreeSpaceText(std::uint64_t freeBytes);
QString UsedSpaceText(std::uint64_t usedBytes);

class FirmwareWindow final : public FirmwareView {
 public:
  // Builds the tree pane into the window's TreePanel (once per window). `flags` tells what is
  // open for the menu state; unset: nothing is open.
  explicit FirmwareWindow(MainWindow& window, std::function<MenuFlags()> flags = {});
  ~FirmwareWindow() override;
  FirmwareWindow(const FirmwareWindow&) = delete;
  FirmwareWindow& operator=(const FirmwareWindow&) = delete;

  void SetFirmwarePanelVisible(bool visible) override;
  void SetEditorPagesVisible(bool visible) override;
  void SetImageTitle(const std::string& imageName) override;
  void SetStatusText(int panel, const std::string& text) override;
  void ClearResourceTree() override;
  void SetResourceTree(const ResourceTreeModel& tree) override;
  void ShowNodeCaption(const ResourceTreeModel& tree, ResourceNodeId id) override;
  void SetTreePanelWidth(int width) override;
  void ShowPhoneScreen(const PhoneScreen& screen, const std::optional<std::filesystem::path>& skin) override;
  void ShowFreeSpace(const FreeSpaceGauge& gauge) override;
  void ShowEditorPage(int page) override;
  void FocusResourceTree() override;
  void UpdateMenuState() override;
  void RebuildRecentMenu() override;
  void Repaint() override;

  // The item made for a model node by the last SetResourceTree; nullptr for none.
  QTreeWidgetItem* ItemForNode(ResourceNodeId id) const;
  // Makes node `id` the current item, scrolled into view (the resource view then shows it).
  void SelectNode(ResourceNodeId id);
  // The phone screen's skin as shown (screen-sized; null when no screen element was met).
  const QPixmap& Skin() const { return skin_; }

  MainWindow& window() const { return window_; }
  const TreePaneControls& Tree() const { return tree_; }

 private:
  MainWindow& window_;
  TreePaneControls tree_;
  std::function<MenuFlags()> flags_;
  ResourceTreeSource source_;
  std::vector<QTreeWidgetItem*> items_;
  QPixmap skin_;
};

}  // namespace korvan
