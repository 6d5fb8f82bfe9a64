// What theme package export and import share: the view whose pages they drive, the copy of the resource
// tree with check boxes, selecting a resource in the main tree, and the batch state that a
// scope clears on every way out.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace korvan {

class MainWindow;
class ResourceViewController;

// The packages reach the pages through the resource view: each page's handler carries its own
// export and import.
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
};

// The kind of file the export's folder and the import's index share: the import starts where
// the last export went, and the export where the last package was imported from.
inline constexpr const char* kThemePackageKind = "package";

// The main-tree item a copied item stands for is kept in the copy as the row path from the top.
inline constexpr int kThemeSourceRole = 0x0100 + 40;

// Copies the children of `from` (the top items of `source` when null) below `to`, without key
// bindings, patches, menus and unrecognised groups; groups and patch-side folders left empty go.
void CopyResourceTree(const ThemeDialogContext& ctx, QTreeWidget& source, QTreeWidgetItem* from, QTreeWidgetItem* to);
// The main-tree item a copied item stands for, or null when it has gone.
QTreeWidgetItem* ThemeSourceItem(const QTreeWidgetItem* copy, QTreeWidget& mainTree);
void CollapseAllNodes(QTreeWidgetItem* node);
// The top item of the image's own side (the packs have theirs), or null.
QTreeWidgetItem* ImageRoot(QTreeWidget& tree);
// Round(done x 100 / total), 0 without a total.
int ThemePercent(int done, int total);

// The captions below the top item down to `item`, in the program's code page.
std::vector<std::string> ThemeCaptions(const QTreeWidgetItem* item);
// Makes `item` the main tree's selection and lets the resource view set its page up (again when it
// already was selected).
void SelectMainItem(const ThemePages& pages, QTreeWidgetItem* item);
// Ticks spread down as the dialogs walk.
bool ThemeItemTicked(const QTreeWidgetItem* item);

// The batch flags for one export or import run: set on construction, and on every way out the
// flags and each page's handed-over file are cleared, the main tree collapsed and its top item
// selected.
class ThemeBatchScope {
 public:
  explicit ThemeBatchScope(const ThemePages& pages);
  ~ThemeBatchScope();
  ThemeBatchScope(const ThemeBatchScope&) = delete;
  ThemeBatchScope& operator=(const ThemeBatchScope&) = delete;

 private:
  ThemePages pages_;
};
// Clears every page's handed-over file (also between two resources).
void ClearBatchFileNames(const ThemePages& pages);

QString ThemeText(std::string_view cp1251);

}  // namespace korvan
