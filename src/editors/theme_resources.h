// Each kind of resource a theme package holds, exported and imported without its editor page: a
// node of the resource tree is set up from the image and its description line as the page sets
// it up when the node is selected, and its file is written or read by the same routine as the
// page's own export or import command, so the package's files are those the pages write. The
// boxes the pages would show (a resource outside the image, a file that cannot be written) are
// shown through the prompter in the same words.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/resource_kind.h"
#include "editors/theme_package.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"
#include "platform/prompter.h"

namespace korvan {

// The resource tree as theme packages read it: the nodes by id with their values, and the
// caption each shows now (Windows-1251). A title written into the image changes its caption.
class ThemeResourceTree {
 public:
  virtual ~ThemeResourceTree() = default;
  virtual const ResourceTreeModel& Nodes() const = 0;
  std::string Caption(ResourceNodeId id) const;
  virtual void SetCaption(ResourceNodeId id, std::string_view caption) = 0;
};

// The tree over a model alone (its own captions).
class ModelResourceTree final : public ThemeResourceTree {
 public:
  explicit ModelResourceTree(ResourceTreeModel& model) : model_(model) {}
  const ResourceTreeModel& Nodes() const override { return model_; }
  void SetCaption(ResourceNodeId id, std::string_view caption) override;

 private:
  ResourceTreeModel& model_;
};

// The captions below the tree's root down to `id` (none for the root or an unknown id).
std::vector<std::string> ThemeNodeCaptions(const ThemeResourceTree& tree, ResourceNodeId id);
// The kind of a node as the resource view dispatches it: its description line's, None on the
// patch side or for a line the description does not hold.
ResourceKind ThemeNodeKind(const DescriptionLines& lines, const ResourceNodeData& data);

// The choices of the image and icon pages that their imports follow.
struct ThemeImportChoices {
  bool stretchPictures = true;     // a picture file of another size is resampled to the picture's
  bool stretchIcons = true;        // ... to the icon's
  bool iconTitleFromFile = false;  // a loaded icon file's name stands in the icon's title edit
};

// What the kinds work on.
struct ThemeResourceContext {
  ThemeResourceContext(FirmwareImage& image, const DescriptionLines& lines, const ResourceTreeAnchors& anchors,
                       ThemeResourceTree& tree)
      : image(image), lines(lines), anchors(anchors), tree(tree) {}
  FirmwareImage& image;
  const DescriptionLines& lines;
  const ResourceTreeAnchors& anchors;
  ThemeResourceTree& tree;
  Prompter* prompter = nullptr;  // the pages' boxes and questions; none: nothing is shown or asked
  bool replaceInPlace = false;
  ThemeImportChoices choices;
  std::function<void()> freeSpaceChanged;  // a write may have placed or freed a moved block
};

// The export of node `id` (a node of ctx.tree): its value, kind and paths; no options.
ThemeExportItem ThemeExportItemOf(ThemePackageWriter& package, const ThemeResourceContext& ctx, ResourceNodeId id);

// The ticked resource `item` names (its node, kind, paths and options) into the package, as its
// page's export writes it; a kind that packages do not hold adds nothing.
void ExportThemeResource(ThemeExportItem& item, ThemeResourceContext& ctx);
// The entry applied to the resource `item` is linked to, as its page's import reads it; false
// when that resource is of another kind than the entry or cannot be set up.
bool ImportThemeResource(const ThemeImportItem& item, ThemeResourceContext& ctx);

// The kinds one by one (ExportThemeResource and ImportThemeResource pick one of them).
void ExportThemePicture(ThemeExportItem& item, ThemeResourceContext& ctx);
bool ImportThemePicture(const ThemeImportItem& item, ThemeResourceContext& ctx);
void ExportThemeIcon(ThemeExportItem& item, ThemeResourceContext& ctx);
bool ImportThemeIcon(const ThemeImportItem& item, ThemeResourceContext& ctx);
void ExportThemeMelody(ThemeExportItem& item, ThemeResourceContext& ctx);
bool ImportThemeMelody(const ThemeImportItem& item, ThemeResourceContext& ctx);
void ExportThemeStrings(ThemeExportItem& item, ThemeResourceContext& ctx);
bool ImportThemeStrings(const ThemeImportItem& item, ThemeResourceContext& ctx);
void ExportThemeFont(ThemeExportItem& item, ThemeResourceContext& ctx);
bool ImportThemeFont(const ThemeImportItem& item, ThemeResourceContext& ctx);
void ExportThemeColors(ThemeExportItem& item, ThemeResourceContext& ctx);
bool ImportThemeColors(const ThemeImportItem& item, ThemeResourceContext& ctx);

// A box as the pages show it: OK and `flags`; nothing without a prompter or a text.
void ThemeBox(const ThemeResourceContext& ctx, const std::string& text, unsigned flags);

}  // namespace korvan
