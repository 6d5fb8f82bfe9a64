// Page 5, the patch page, and page 9, a pack's options. Page 5 has three views: the old-style
// patches of a description's `patches` element, the packs of a folder of the patch side, and one
// pack's information panel with its resource sub-packs. Its buttons check, apply and remove
// through the domain's PatchApplier, which asks and reports through the prompter. Page 9 lists a
// pack's typed options with the value the image holds and writes the chosen one.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "core/seams.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/patch_applier.h"
#include "firmware/patch_pack.h"
#include "firmware/resource_tree.h"
#include "firmware/ui/patch_page_controls.h"

class QTreeWidget;

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class MainWindow;
class PatchLibraryStore;

struct PatchPageContext {
  std::function<FirmwareImage*()> image;           // the open binary image, or null
  std::function<const DescriptionLines*()> lines;  // the current description's lines
  std::function<int()> binEndLine;                 // the open image's `</bin>` line, 0 for none
  PatchLibrary* library = nullptr;                 // required
  Seams seams;                                     // the prompter is required
  std::function<bool()> developer;                 // name every differing change while applying
  std::function<void()> freeSpaceChanged;          // a write may have moved the used end
  std::function<const ResourceTreeModel*()> tree;  // the open image's tree, or null
  std::function<void(ResourceNodeId)> selectNode;  // "show in tree": the node becomes the selection
};

// Over the firmware commands' session and tree, the description library and the patch library.
// All of them must outlive the controllers given this context.
PatchPageContext PatchPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& descriptions,
                                    PatchLibraryStore& patches, const Seams& seams,
                                    std::function<bool()> developer = {});

class PatchPageController : public QObject {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 5.
  PatchPageController(MainWindow& window, PatchPageContext context);

  // A patch-side node of the tree: a root or folder shows the list of its packs, a pack its
  // information panel; the page is switched to. False (nothing shown) for any other node.
  bool ShowPatchSide(ResourceNodeId node);
  // The `patches` element at description line `patchesLine`: its old-style patches.
  bool ShowOldStylePatches(int patchesLine);
  // Another resource was selected.
  void Deselect();
  // The tree was emptied: nothing of the old image's packs or lines is kept.
  void Forget();
  bool oldPatchesSelected() const { return view_ == View::OldStyle; }
  bool packPageSelected() const { return view_ == View::PackList || view_ == View::Pack; }

  // The handlers.
  void ApplyCheckedClick() { RunChecked(true); }
  void RemoveCheckedClick() { RunChecked(false); }
  void CheckAllPatchesClick() { TickAll(true); }
  void UncheckAllPatchesClick() { TickAll(false); }
  void ApplyPackClick() { RunPack(true); }
  void RemovePackClick() { RunPack(false); }
  void SelectPackNode();
  void ShowPackAuthors();
  void ShowPatchDescription();

  const PatchPageControls& controls() const { return ui_; }
  // The last summary a button produced (for the tests and the theme batch).
  const PatchSummary& lastSummary() const { return summary_; }

 signals:
  // A button changed the image: the resource view shows the selection again.
  void selectedResourceChanged();

 private:
  enum class View { None, OldStyle, PackList, Pack };
  struct Row {
    int data = 0;  // the pack index, or the description line of an old-style patch
    QString name, version;
    bool applied = false;
  };
  PatchApplier Applier(FirmwareImage& image) const;
  void ShowList(View view, const QString& caption, const std::vector<Row>& rows);
  void ShowPack(int pack);
  void TickAll(bool ticked);
  // The list's ticked rows (old-style patches or packs), or the shown pack with its ticked
  // sub-packs, applied or removed.
  void RunChecked(bool apply);
  void RunPack(bool apply);
  std::vector<int> Ticked(const QTreeWidget* list) const;
  void Finished(const PatchSummary& summary);

  MainWindow& window_;
  PatchPageContext ctx_;
  PatchPageControls ui_;
  View view_ = View::None;
  View listView_ = View::None;  // what the list holds, and its heading
  QString listCaption_;
  PatchSummary summary_;
};

class PackOptionsController : public QObject {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 9.
  PackOptionsController(MainWindow& window, PatchPageContext context);

  // The options node of pack `pack`: its titled options, the first one's choices; the page is
  // switched to. False for a pack that does not exist or no open image.
  bool ShowPackOptions(int pack);
  void Deselect() { selected_ = false; }
  void Forget();
  bool selected() const { return selected_; }

  // The handlers.
  void ShowOptionChoices();
  void WriteOptionClick();

  const PackOptionsControls& controls() const { return ui_; }

 private:
  int SelectedLine() const;

  MainWindow& window_;
  PatchPageContext ctx_;
  PackOptionsControls ui_;
  int pack_ = -1;
  bool selected_ = false;
};

}  // namespace korvan
