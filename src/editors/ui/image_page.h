// Page 0 of the editor pages: shows the picture the resource view set up, steps and animates its
// frames, views it at another depth, zoom and brightness, picks the transparent colour, copies
// and pastes, exports and imports frames, and applies or restores. It builds the page's controls
// and hands the page to the main window; the work itself is done by the editors' domain routines.
#pragma once

#include <QImage>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/bitmap.h"
#include "core/seams.h"
#include "core/ui/bitmap_qimage.h"
#include "editors/current_image.h"
#include "editors/image_render.h"
#include "editors/ui/control_updates.h"
#include "editors/ui/image_page_controls.h"
#include "editors/ui/resource_view.h"
#include "firmware/firmware_image.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class QFrame;

namespace korvan {

class MainWindow;
class PictureBox;

// The settings flags the page follows (from GlobalSettings), as plain values.
struct ImagePageFlags {
  bool autoApply = false;
  bool dontShowApplied = false;
  bool replaceInPlace = false;  // plays no part for pictures; kept for the pages that share it
};

struct ImagePageContext {
  std::function<FirmwareImage*()> image;  // the open image, or null
  Seams seams;  // the prompter and the chooser (also the several files of "import all")
  std::function<ImagePageFlags()> flags;  // asked at each use, so option changes apply at once
  std::function<int()> screenWidth;       // widest picture width (the phone screen), 0: no limit
  std::function<void()> freeSpaceChanged;      // the free area changed
};

class ImagePageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 0.
  ImagePageController(MainWindow& window, ImagePageContext context);

  // EditorPage: `img` and `imgtable` nodes, which the resource view shows itself.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;

  // The dispatcher hands over a fresh picture state; the page fills its controls and renders,
  // as the program's own writing from start to end.
  void ShowPicture(CurrentImage picture);
  // True while the page writes its own controls (the tab bar's clicks wait for it).
  bool updatingControls() const { return updating_.active(); }
  // The picture is no longer selected (another kind or a failed set-up).
  void Deselect();
  // The image the picture belonged to went (closed, or replaced by an open): the picture state,
  // its bitmaps and the shown pixels are dropped, so no offset of it reaches the next image.
  void ForgetPicture();

  CurrentImage& current() { return current_; }
  const CurrentImage& current() const { return current_; }
  ImagePageGlobals& globals() { return globals_; }
  const Bitmap& pictureBitmap() const { return picture_; }
  const Bitmap& shownBitmap() const { return shown_; }
  const ImagePageControls& controls() const { return ui_; }
  // How the page shows the picture (zoom, brightness, a file or paste in place of the image).
  const PictureView& view() const { return view_; }

  // Whether a picture file of another size is resampled to the picture's (theme package imports
  // follow it too).
  bool stretchChecked() const;

  // The handlers. False (the error shown) when the picture's source could not be read: the bitmap
  // is then no picture to apply.
  bool RenderCurrentImage();
  void ShowImageSize();
  void ShowTransparency();
  void FillPictureFormatList();
  void StopAnimation();
  void ImageWidthChange();
  void ImageHeightChange();
  void ImageDepthChange();
  void ImagePrevFrameClick();
  void ImageNextFrameClick();
  void ImageGotoFrameClick();
  void ImageAnimateClick();
  void AnimationTick();
  void ImageZoomChange();
  void ImageZoomEnter();
  void ImageBrightnessChange();
  void ImageBrightnessEnter();
  void ImageViewDblClick(int x, int y);
  void ImageCopyClick();
  void ImagePasteClick();
  void ImageExportClick();
  void ImageImportClick();
  void ImageApplyClick();
  void ImageRestoreClick();
  void ImageExportAllClick();
  void ImageImportAllClick();
  bool SaveFrameRaw(const std::filesystem::path& path);
  bool LoadFrameRaw(const std::filesystem::path& path);

  // The last frame start rendering used, and its status text.
  std::uint64_t renderedFrameStart() const { return frameStart_; }

 signals:
  // The page changed the image under the selected resource: the resource view shows it again.
  void selectedResourceChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Change handlers ignore what the program itself writes into the controls while it holds this.
  ControlUpdates updating_;
  void FrameChanged();
  void ShowBitmap();
  void ShowFrameStatus(std::uint64_t start, std::uint64_t size);
  void Error(const std::string& text);
  std::optional<std::uint32_t> TransparentSetting() const;
  ImagePageFlags Flags() const;
  RenderSources Sources() const;
  // The dialogs of export (one file, or the first of a numbered series) and of import.
  FileDialogRequest FrameSaveRequest(const char* title) const;
  static FileDialogRequest FrameOpenRequest(const char* title);
  // The save dialog's file, with the extension of the filter picked in it.
  std::optional<std::filesystem::path> ChooseExportTarget(const FileDialogRequest& request);

  MainWindow& window_;
  ImagePageContext ctx_;
  CurrentImage current_;
  PictureView view_;
  ImagePageGlobals globals_;
  Bitmap picture_;
  Bitmap shown_;
  Bitmap clipboard_;
  std::uint64_t frameStart_ = 0;
  bool pictureRead_ = false;  // the last render read its pixels: Apply may write them

  ImagePageControls ui_;
  QTimer* timer_ = nullptr;
};

}  // namespace korvan
