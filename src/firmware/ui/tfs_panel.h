// The TFS browser: while a TFS image is open, the main window shows this panel in place of the
// editor pages with the files of the folder selected in the tree. It opens folders, renames,
// exports, adds and deletes files, keeps the Java suite lists, previews pictures, edits raw
// pictures in place and plays melodies. The work is done by the domain browser (tfs_browser);
// the handlers gather the controls' values, call it and show the result.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/bitmap.h"
#include "core/seams.h"
#include "firmware/tfs_browser.h"
#include "firmware/ui/tfs_panel_controls.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class MainWindow;
class TfsListModel;

struct TfsPanelFlags {
  bool autoApply = false;
  bool dontShowApplied = false;
};

struct TfsPanelContext {
  FirmwareCommands* firmware = nullptr;   // required: the session and its tree
  DescriptionLibrary* library = nullptr;  // required: the current description's lines
  Seams seams;                            // the prompter and the chooser (through the firmware's dialogs)
  std::function<TfsPanelFlags()> flags;   // asked at each use
  std::filesystem::path programFolder;    // where the melody to play is written
  // Playback; unset: the play button stays hidden.
  std::function<bool()> melodyPlayerAvailable;
  // Plays the file; `start` runs when it plays, `end` when it has ended (or could not play).
  std::function<void(const std::filesystem::path& file, std::function<void()> start, std::function<void()> end)> playFile;
  std::function<void()> stopMelody;
  // Resizes a picture to width x height with the Lanczos3 filter; unset: Qt's smooth scaling.
  std::function<bool(Bitmap& bitmap, int width, int height)> resize;  // false: not resized
};

// The raw picture shown in the preview and the source of what is shown.
struct TfsPreviewState {
  bool shown = false;  // a raw picture is previewed and may be edited
  int fileIndex = -1;
  TfsRawPicture picture;
  std::filesystem::path loadedFile;  // a picture file in place of the image's pixels
  bool fromClipboard = false;
};

class TfsPanelController : public QObject {
  Q_OBJECT
 public:
  // Builds the controls into the window's TfsPanel and follows the selection of `tree`.
  TfsPanelController(MainWindow& window, QTreeWidget& tree, TfsPanelContext context);
  ~TfsPanelController() override;

  const TfsPanelControls& controls() const { return ui_; }
  TfsListModel& model() { return *model_; }
  const TfsFolderListing& listing() const { return listing_; }
  const TfsPreviewState& preview() const { return preview_; }
  const Bitmap& previewBitmap() const { return previewBitmap_; }
  // Fills the list for the folder of the selected tree node and shows the panel (nothing when
  // no TFS image is open: the panel is hidden then).
  void ShowTfsFolder();
  // The handlers.
  void TfsListDblClick();
  bool TfsListKeyDown(int key);  // true when the key was used
  void TfsListStateChange();
  bool TfsListEndEdit(const TfsRow& row, const std::string& typed);
  void TfsExportClick();
  void TfsRenameClick();
  void TfsAddClick();
  void TfsDeleteClick();
  void TfsPlayClick();
  void TfsStopClick();
  void TfsPreviewCopyClick();
  void TfsPreviewPasteClick();
  void TfsPreviewExportClick();
  void TfsPreviewImportClick();
  void TfsPreviewApplyClick();
  void RenderTfsImage();
  void ShowTfsStopButton();
  void HideTfsStopButton();

  // The focused row, the selected rows in list order.
  const TfsRow* FocusedRow() const;
  std::vector<TfsRow> SelectedRows() const;
  // Focuses (and selects alone) the row whose name is `name` (without regard to case).
  bool FocusRowNamed(const std::string& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<TfsContext> Context() const;
  void TreeSelectionChanged();
  void Forget();
  void Refill(const std::string& focusName = {});
  void FocusRow(int row);
  void HidePreview();
  void ShowPreviewBitmap();
  // The previewed raw picture's file is still in the listing.
  bool PreviewFileValid(const TfsContext& ctx) const;
  void GoUp();
  bool SelectFolderNode(const std::string& path, int folderIndex);
  QTreeWidgetItem* NodeItemOf(const std::string& path, int folderIndex) const;
  void FreeSpaceChanged();
  int Box(const std::string& text, unsigned flags);
  FileChooser* Chooser() const;
  TfsPanelFlags Flags() const;

  MainWindow& window_;
  QTreeWidget& tree_;
  TfsPanelContext ctx_;
  TfsPanelControls ui_;
  TfsListModel* model_ = nullptr;
  TfsFolderListing listing_;
  TfsPreviewState preview_;
  Bitmap previewBitmap_;
  Bitmap clipboard_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace korvan
