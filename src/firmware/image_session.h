// The open firmware image and its one resource tree, and the steps that make them: the plain
// load of a file (a path to an image or an error), identification, the tree build and the TFS
// listing. None of them asks anything or touches a window but through FirmwareView; the open
// workflow of the main window (firmware/ui/image_open.h) runs them with its questions between.
// Other parts follow the image through the session's observer lists. A failed or refused open
// never leaves anything half-open: either an image is open with its buffer, tree and current
// description, or nothing is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/observer_list.h"
#include "firmware/description_library.h"
#include "firmware/firmware_image.h"
#include "firmware/free_space.h"
#include "firmware/identification.h"
#include "firmware/resource_tree.h"
#include "firmware/tfs_image.h"
#include "platform/progress_sink.h"
#include "platform/status.h"

namespace korvan {

// What the main window does for an open image. Texts are UTF-8; tree captions stay Windows-1251
// in the model and are converted by the window. Every call has a do-nothing default.
class FirmwareView {
 public:
  virtual ~FirmwareView() = default;
  virtual void SetFirmwarePanelVisible(bool visible) { (void)visible; }
  virtual void SetEditorPagesVisible(bool visible) { (void)visible; }
  // The image part of the window title: the open image's file name, empty when none is open.
  virtual void SetImageTitle(const std::string& imageName) { (void)imageName; }
  // Status bar panel 0 or 1.
  virtual void SetStatusText(int panel, const std::string& text) { (void)panel; (void)text; }
  virtual void ClearResourceTree() {}
  // Shows `tree` in the tree widget: one item per node, each naming its node by id and reading
  // its value from `tree`, which the view keeps reading until the next fill or clear (the
  // session's own tree). The root and the nodes marked expanded are unfolded; the root is selected.
  virtual void SetResourceTree(const ResourceTreeModel& tree) { (void)tree; }
  // Node `id` of the shown tree has a new caption.
  virtual void ShowNodeCaption(const ResourceTreeModel& tree, ResourceNodeId id) {
    (void)tree;
    (void)id;
  }
  virtual void SetTreePanelWidth(int width) { (void)width; }
  // The phone screen panel: width + 2 by height + 2, the skin loaded from `skin` when given.
  virtual void ShowPhoneScreen(const PhoneScreen& screen, const std::optional<std::filesystem::path>& skin) {
    (void)screen;
    (void)skin;
  }
  virtual void ShowFreeSpace(const FreeSpaceGauge& gauge) { (void)gauge; }
  // Switches EditorPages to the page; whether the pages are shown is the resource view's call
  // once a node is selected (an open hides them while it reads).
  virtual void ShowEditorPage(int page) { (void)page; }
  virtual void FocusResourceTree() {}
  virtual void UpdateMenuState() {}
  virtual void RebuildRecentMenu() {}
  // Repaints the main window and lets pending events run once.
  virtual void Repaint() {}
};

enum class OpenOutcome {
  Opened,
  Cancelled,  // the user stopped it (file dialog, close question)
  Refused,    // not allowed now or not supported (phone connected, busy, modified image)
  Failed,     // the file could not be opened or read
  Unknown,    // no description matches the image
};

struct OpenResult {
  OpenOutcome outcome = OpenOutcome::Failed;
  std::string message;  // what the user was told, UTF-8; empty when nothing was shown
  bool opened() const { return outcome == OpenOutcome::Opened; }
};

// Whether two paths name the same file: the same file on disk when both exist, else the same
// path once made absolute and normal.
bool SameFilePath(const std::filesystem::path& a, const std::filesystem::path& b);

// A file read into a fresh image, or why it could not be read.
struct ImageLoad {
  OpenOutcome outcome = OpenOutcome::Failed;  // Opened: `image` holds the file
  std::string message;                        // UTF-8 and naming the file; empty when it was read
  // The buffer, the used end, `path` and `openKind`; nothing that a description gives.
  FirmwareImage image;
  std::optional<std::uint32_t> fileBase;  // the base of an S-record file's data
  std::string warning;                    // UTF-8: what the read met, "" for nothing
  bool ok() const { return outcome == OpenOutcome::Opened; }
};

// Reads `path`: the file must exist, have an extension the program reads and, for a TFS image,
// its listing beside it. `foldersOnly`: a TFS image opened for its folder layout alone, no data
// read. The progress bar moves while the bytes are read and is hidden before returning.
ImageLoad LoadFirmwareImage(const std::filesystem::path& path, bool foldersOnly, ProgressSink* progress = nullptr);

// What the parts are handed once a binary image's tree is built, before it is shown.
struct TreeBuiltEvent {
  ResourceTreeBuild& build;  // parts add to its tree and may caption its nodes
  const DescriptionLines& lines;
  const FirmwareImage& image;
  bool reload = false;  // the same image built again (after discovery): parts keep what they read
  std::vector<std::string> notices;  // UTF-8: each said in a box of its own once the tree is shown
};

// One observer list per event of the open image; any part joins.
struct ImageSessionEvents {
  // A binary image's tree is built (again, on a reload) and not shown yet: the captions in the
  // current language, the patch side's nodes.
  ObserverList<TreeBuiltEvent&> treeBuilt;
  // An open has ended with the image open and its tree shown: the language menu.
  ObserverList<> opened;
  // The open image went (a close, or an open that stopped after the file was read), after the
  // session has reset everything: the language menu, the patch side's roots.
  ObserverList<> closed;
};

struct TreeBuildResult {
  std::vector<std::string> warnings;  // UTF-8: what the build and the `bin` settings met
  std::vector<std::string> notices;   // UTF-8: what the tree-built observers want said
};

class ImageSession {
 public:
  // `library` is the program's description library; `view` (may be null) shows a close, the
  // title after a save and caption changes.
  explicit ImageSession(DescriptionLibrary& library, FirmwareView* view = nullptr);
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;

  ImageSessionEvents& Events() { return events_; }

  // The steps of an open, in this order.
  // Back to no image: buffer freed, no open flag, no current description, tree emptied, panel
  // hidden, plain title. The closed observers hear of it when an image was open.
  void ResetToClosed();
  // The read file becomes the session's image.
  void Adopt(ImageLoad&& loaded);
  // The `bin` line of the current description that matches the binary image at hand, or -1;
  // chooserEntries() then holds what a chooser would offer. Forgets the tree and every setting
  // a description gave the image first.
  int Identify();
  // Builds the tree of the `bin` line (a line of the current description), puts the line's
  // settings on the image, tells the tree-built observers and leaves the image unmodified.
  TreeBuildResult BuildTree(int binLine, bool reload);
  // The TFS image at hand: its listing, the matching description and the folder tree.
  Status OpenTfs(std::vector<std::string>& warnings);
  // The open ended with the image open: the title's file is set (a reload after a save keeps the
  // name saved as) and the opened observers are told.
  void FinishOpen(bool reload);

  // Captions change through the session, and the view follows. False when there is no such
  // node or it has that caption already.
  bool SetCaption(ResourceNodeId id, std::string caption);
  // `relabel` captions nodes of the tree and returns those it changed; the view shows each.
  std::vector<ResourceNodeId> ChangeCaptions(const std::function<std::vector<ResourceNodeId>(ResourceTreeModel&)>& relabel);
  // `change` rebuilds part of the tree of the open image (the patch side after the patch
  // server's downloads) and says whether it changed anything; then the view shows it again.
  void ChangeTree(const std::function<bool(ResourceTreeModel&)>& change);

  FirmwareImage& image() { return image_; }
  const FirmwareImage& image() const { return image_; }
  const ResourceTreeModel& tree() const { return build_.tree; }
  ResourceTreeAnchors& anchors() { return build_.anchors; }
  const ResourceTreeAnchors& anchors() const { return build_.anchors; }
  const ResourceTreeBuild& treeBuild() const { return build_; }
  // The `bin` lines the last identification scanned, for the firmware chooser.
  const std::vector<ChooserEntry>& chooserEntries() const { return chooser_; }
  // The base the S-record file gave (nullopt for other files).
  std::optional<std::uint32_t> fileBase() const { return fileBase_; }
  // The open TFS image's listing (empty unless a TFS image is open).
  TfsImage& tfs() { return tfs_; }
  const TfsImage& tfs() const { return tfs_; }
  bool openTfsRequested() const { return openTfsRequested_; }
  void setOpenTfsRequested(bool v) { openTfsRequested_ = v; }
  const std::filesystem::path& lastOpenedFile() const { return lastOpenedFile_; }
  void setLastOpenedFile(std::filesystem::path p) { lastOpenedFile_ = std::move(p); }
  DescriptionLibrary& library() { return library_; }

  // The file the title names and Save proposes: the one opened (the ".tfs" of a TFS image), and
  // after a save the one it was saved as. Empty when nothing is open. The image's `path` stays
  // the file it was read from, which the change exports compare with.
  const std::filesystem::path& imageFile() const { return imageFile_; }
  // A save wrote the whole image to `written`: the title and the next Save name that file.
  void SavedAs(const std::filesystem::path& written);
  // The files that hold the open image: the file it was read from and the one it was last saved
  // as, a TFS image's each with its ".cfg" listing. Only Save may write over them.
  std::vector<std::filesystem::path> OwnFiles() const;
  bool IsOwnFile(const std::filesystem::path& path) const;

 private:
  DescriptionLibrary& library_;
  FirmwareView* view_;
  ImageSessionEvents events_;
  FirmwareImage image_;
  TfsImage tfs_;
  ResourceTreeBuild build_;
  std::vector<ChooserEntry> chooser_;
  std::optional<std::uint32_t> fileBase_;  // the base an S-record file gave
  std::filesystem::path lastOpenedFile_;
  std::filesystem::path imageFile_;
  bool openTfsRequested_ = false;
};

}  // namespace korvan
