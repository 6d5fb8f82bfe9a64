// What theme package export and import share: the copy of the resource tree with check boxes,
// whose items hold the ids of the nodes they stand for; the open image's tree as the resource
// kinds read it; and the scope of one run, which keeps the editor pages out of sight while it
// goes and leaves the main tree with its top selected.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "editors/theme_resources.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace korvan {

class FirmwareCommands;
class MainWindow;
class ResourceViewController;

// Where a run ends: the main window's pages and tree, and the view that shows the tree's top.
struct ThemePages {
  MainWindow* main = nullptr;
  QTreeWidget* tree = nullptr;  // the main resource tree
  ResourceViewController* view = nullptr;
};

struct ThemeDialogContext {
  ThemePages pages;
  std::function<FirmwareImage*()> image;                 // the open binary image, or null
  std::function<const DescriptionLines*()> lines;        // the description's lines
  std::function<const DescriptionLines*()> patchLines;   // the packs' resource-map lines
  std::function<std::string()> firmwareId;
  Seams seams;  // its chooser starts each kind of file where the last one of that kind went
  // The open image's resource tree and what its build recorded; null when none is open.
  std::shared_ptr<ThemeResourceTree> tree;
  std::function<const ResourceTreeAnchors*()> anchors;
  std::function<ThemeImportChoices()> choices;  // the image and icon pages' choices
  std::function<bool()> replaceInPlace;         // the setting, asked at each run
  std::function<void()> freeSpaceChanged;
};

// The resource kinds' context for one run over the open image; nullopt when none is open.
std::optional<ThemeResourceContext> ThemeResourcesOf(const ThemeDialogContext& ctx);

// The open image's one tree, the session's: a caption written goes through the session, so the
// tree pane shows it too.
class ShownResourceTree final : public ThemeResourceTree {
 public:
  explicit ShownResourceTree(FirmwareCommands& firmware) : firmware_(firmware) {}
  const ResourceTreeModel& Nodes() const override;
  void SetCaption(ResourceNodeId id, std::string_view caption) override;

 private:
  FirmwareCommands& firmware_;
};

// The kind of file the export's folder and the import's index share: the import starts where
// the last export went, and the export where the last package was imported from.
inline constexpr const char* kThemePackageKind = "package";

// The node a copied item stands for is kept in the copy as its id.
inline constexpr int kThemeSourceRole = 0x0100 + 40;

// Copies the children of node `from` below `to`, without key bindings, patches, menus and
// unrecognised groups; groups and patch-side folders left empty go.
void CopyResourceTree(const ThemeDialogContext& ctx, const ThemeResourceTree& tree, ResourceNodeId from,
                      QTreeWidgetItem* to);
// The node a copied item stands for, or kNoNode when it has gone.
ResourceNodeId ThemeSourceNode(const QTreeWidgetItem* copy, const ThemeResourceTree& tree);
void CollapseAllNodes(QTreeWidgetItem* node);
// Round(done x 100 / total), 0 without a total.
int ThemePercent(int done, int total);
// Ticks spread down as the dialogs walk.
bool ThemeItemTicked(const QTreeWidgetItem* item);

// One export or import run: the editor pages go while it runs; on every way out the main tree
// is collapsed below its top, which is selected (and unfolded once a resource was worked on, as
// a walk through the tree leaves it).
class ThemeBatchScope {
 public:
  explicit ThemeBatchScope(const ThemePages& pages);
  ~ThemeBatchScope();
  ThemeBatchScope(const ThemeBatchScope&) = delete;
  ThemeBatchScope& operator=(const ThemeBatchScope&) = delete;
  // A resource of the tree was exported or imported.
  void Worked() { worked_ = true; }

 private:
  ThemePages pages_;
  bool worked_ = false;
};

QString ThemeText(std::string_view cp1251);

}  // namespace korvan
