// Opening a firmware image from start to end: the open command, the read, identification, the
// resource tree and the steps after it. The session owns the one FirmwareImage; the window
// shows what the session hands it through FirmwareView, and other subsystems join in through
// the hooks. A failed or refused open never leaves anything half-open: either an image is open
// with its buffer, tree and current description, or nothing is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/recent_files.h"
#include "core/seams.h"
#include "firmware/description_library.h"
#include "firmware/firmware_image.h"
#include "firmware/free_space.h"
#include "firmware/identification.h"
#include "firmware/image_loader.h"
#include "firmware/resource_tree.h"
#include "firmware/tfs_image.h"

namespace korvan {

// What the main window does for an open. Texts are UTF-8; tree captions stay Windows-1251 in
// the model and are converted by the window. Every call has a do-nothing default.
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
  // Replaces the tree widget's content with the model (node data as ResourceNodeData), selects
  // and expands the root.
  virtual void SetResourceTree(const ResourceTreeModel& tree) { (void)tree; }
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

// Where other subsystems take part in an open; an unset hook is skipped.
struct ImageSessionHooks {
  std::function<bool()> phoneMode;       // a phone is connected: opening is refused
  std::function<bool()> linkOpen;        // the phone link is open outside phone mode
  std::function<void()> disconnectLink;  // closes that link before an open
  // The close of the current image (asks to save a modified one); false when the user
  // cancelled. Unset: an unmodified image is closed here, a modified one refuses the open.
  std::function<bool(bool silent)> closeFirmware;
  // The patch packs meant for the image; `reload` keeps the packs already read.
  std::function<void(bool reload)> loadPatchLibrary;
  // After the tree is shown: icon and melody captions in the current language, the language menu.
  std::function<void()> afterTreeBuilt;
  // Before the tree is shown, once the image has the bin line's settings: captions that come
  // from the image (the current language's strings).
  std::function<void(ResourceTreeBuild& build, const DescriptionLines& lines, const FirmwareImage& image)> labelTree;
  // No description matches the read image: the `bin` line of the current description to open it
  // with (the firmware chooser, or a new description), or nullopt when the user cancelled.
  // Unset: the image is refused with a box.
  std::function<std::optional<int>(FirmwareImage& image, const std::vector<ChooserEntry>& entries,
                                   std::optional<std::uint32_t> fileBase)>
      unknownFirmware;
};

// Members keep their order: callers fill it positionally.
struct ImageSessionContext {
  // The prompter is required; boxes go out with an empty caption (the app title).
  Seams seams;
  DescriptionLibrary* library = nullptr;  // required
  RecentFiles* recentFiles = nullptr;
  FirmwareView* view = nullptr;
  std::filesystem::path programFolder;  // the skin bitmaps lie here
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

// The tree panel's width for the tree of a binary image and for the folders of a TFS image.
inline constexpr int kBinaryTreePanelWidth = 250;
inline constexpr int kTfsTreePanelWidth = 140;

// Whether two paths name the same file: the same file on disk when both exist, else the same
// path once made absolute and normal.
bool SameFilePath(const std::filesystem::path& a, const std::filesystem::path& b);

// Image files a file dialog offers.
inline constexpr std::string_view kImageFileFilter =
    "Firmware images (*.bin *.cla *.ogm *.axf *.s3 *.tfs *.BIN *.CLA *.OGM *.AXF *.S3 *.TFS);;All files (*)";

class ImageSession {
 public:
  explicit ImageSession(ImageSessionContext context, ImageSessionHooks hooks = {});

  // The open command of the menu, the toolbar, the recent files and the command line: refuses
  // while a phone is connected, asks for a file when `path` is empty, closes the current image
  // (stops when the user cancels that), closes an open phone link and opens the file.
  OpenResult OpenFirmwareCommand(const std::filesystem::path& path = {});
  // File > open TFS folders: a ".tfs" opened for its folder layout and version alone, so that a
  // new image can be assembled from them.
  OpenResult OpenTfsFoldersMenuClick();
  // Reads the file (unless `reload`: the buffer is kept and only identification and the tree
  // are redone, as discovery needs after adding elements), identifies it and builds the tree.
  OpenResult OpenFirmware(const std::filesystem::path& path, bool reload);

  // Back to no image: buffer freed, no open flag, no current description, tree emptied, panel
  // hidden, plain title. What a close resets once its questions are answered.
  void ResetToClosed();

  FirmwareImage& image() { return image_; }
  const FirmwareImage& image() const { return image_; }
  const ResourceTreeModel& tree() const { return build_.tree; }
  // For captions that change while the image is open (a change of language).
  ResourceTreeModel& tree() { return build_.tree; }
  ResourceTreeAnchors& anchors() { return build_.anchors; }
  const ResourceTreeAnchors& anchors() const { return build_.anchors; }
  const ResourceTreeBuild& treeBuild() const { return build_; }
  // The `bin` lines identification scanned, for the firmware chooser.
  const std::vector<ChooserEntry>& chooserEntries() const { return chooser_; }
  // The open TFS image's listing (empty unless a TFS image is open).
  TfsImage& tfs() { return tfs_; }
  const TfsImage& tfs() const { return tfs_; }
  bool openTfsRequested() const { return openTfsRequested_; }
  void setOpenTfsRequested(bool v) { openTfsRequested_ = v; }
  const std::filesystem::path& lastOpenedFile() const { return lastOpenedFile_; }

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
  void setLastOpenedFile(std::filesystem::path p) { lastOpenedFile_ = std::move(p); }

 private:
  int Box(const std::string& text, unsigned flags);
  OpenResult Fail(OpenOutcome outcome, const std::string& text, unsigned icon);
  bool CloseCurrent();
  void ClearTree();
  OpenResult BuildOpenedImage(bool reload, std::vector<std::string> warnings);
  OpenResult BuildOpenedTfs(std::vector<std::string> warnings);

  ImageSessionContext ctx_;
  ImageSessionHooks hooks_;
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
