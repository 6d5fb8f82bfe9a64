// Page 2 of the editor pages: one entry of an icon table on a simulated phone screen. The page
// moves, resizes, brightens and re-colours the icon, loads, pastes, copies and saves it, renames
// its title and writes it back (a moved block with a trailer, or only its position in place),
// restores it and writes the small-icon copy. The work is done by the icon table's domain code.
#pragma once

#include <QObject>
#include <QPixmap>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bitmap.h"
#include "core/seams.h"
#include "editors/icon_table.h"
#include "editors/resource_kind.h"
#include "editors/ui/control_updates.h"
#include "editors/ui/image_page.h"
#include "editors/ui/picture_page_controls.h"
#include "editors/ui/resource_view.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"


namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class MainWindow;
class ResourceViewController;

// What the icon and font pages are given: the open image and its tree, the seams and flags.
struct ResourcePageContext {
  std::function<FirmwareImage*()> image;              // the open binary image, or null
  std::function<const DescriptionLines*()> lines;     // the current description's lines
  std::function<const ResourceTreeAnchors*()> anchors;  // what the tree build recorded
  std::function<QPixmap()> skin;                      // the phone screen's skin, screen-sized
  std::function<const ResourceTreeModel*()> tree;     // the open image's tree, or null
  // A node's new caption (Windows-1251) into the tree, which the tree widget follows.
  std::function<void(ResourceNodeId id, std::string caption)> setCaption;
  Seams seams;
  std::function<ImagePageFlags()> flags;
  std::function<void()> freeSpaceChanged;
};
// Over the firmware commands and the description library, which must outlive the page.
ResourcePageContext ResourcePageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                                          std::function<ImagePageFlags()> flags = {});

// The node whose caption path below the root ("A\B", Windows-1251) is `path`, searched depth
// first; only nodes whose own path begins the wanted one are entered. kNoNode when none matches.
ResourceNodeId FindTreeNodeByPath(const ResourceTreeModel& tree, std::string_view path);

class PicturePageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 2.
  PicturePageController(MainWindow& window, ResourcePageContext context);

  // EditorPage: icon-table nodes; a change the page made shows the resource again.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;
  void JoinView(ResourceViewController& view) override;

  // The resource view's set-up for item `item` of the table at description line `line`; false
  // when nothing is shown (the pages hide).
  bool ShowIconEntry(std::uint32_t line, std::uint32_t item, const SelectedNode& node);
  void Deselect() { icon_.shown = false; }
  // The image went: nothing of its entry stays.
  void Forget();

  const CurrentIcon& current() const { return icon_; }
  const Bitmap& iconPicture() const { return picture_; }
  const Bitmap& previewPicture() const { return preview_; }
  const Bitmap& screenPicture() const { return screen_; }
  int brightness() const { return brightness_; }
  const PicturePageControls& controls() const { return ui_; }

  // The choices a loaded picture follows (theme package imports follow them too): resampled to
  // the entry's size, and the file's name as the title.
  bool stretchChecked() const;
  bool titleFromFileChecked() const;

  void PictureLeftChange();
  void PictureTopChange();
  void PictureWidthChange();
  void PictureHeightChange();
  void PictureCenterHClick();
  void PictureCenterVClick();
  void PictureDepthChange();
  void PictureStretchClick() { ShowIconPreview(); }
  void PictureBrightnessChange();
  void PictureBrightnessKeyDown();
  void PictureLoadClick();
  void PicturePasteClick();
  void PictureCopyClick();
  void PictureSaveClick();
  void PictureApplyClick();
  void PictureRestoreClick();
  void PicturePositionAllClick();
  void PictureTitleClick();
  void PictureTitleKeyDown() { PictureTitleClick(); }
  void PictureViewDblClick(int x, int y);

  void ShowIconPreview();
  void ShowIconSize();
  void FitIconOnScreen();

 signals:
  // The page changed the image under the selected entry: the resource view shows it again.
  void selectedResourceChanged();

 private:
  // Change handlers ignore what the program itself writes into the controls while it holds this.
  ControlUpdates updating_;
  void BuildPhonePreview(const IconsTableLine& table);
  void FillDepthCombo(std::uint8_t code);
  void SelectDepthItem(int bits);
  void TakePicture(Bitmap picture);  // a loaded or pasted picture: depth from its source bits
  void ShowTitle(const IconsTableLine& table, std::uint32_t item);
  void PlaceView();
  int EditNumber(const QLineEdit* edit, bool* ok = nullptr) const;
  std::optional<std::uint32_t> TransparentSetting() const;
  ImagePageFlags Flags() const;
  FirmwareImage* Image() const { return ctx_.image ? ctx_.image() : nullptr; }
  const ResourceTreeAnchors* Anchors() const { return ctx_.anchors ? ctx_.anchors() : nullptr; }
  void Message(const std::string& text, unsigned flags) const;
  bool Ask(const std::string& text) const;

  MainWindow& window_;
  ResourcePageContext ctx_;
  PicturePageControls ui_;
  CurrentIcon icon_;
  Bitmap picture_;
  Bitmap preview_;
  Bitmap screen_;
  int brightness_ = 100;
  std::int64_t titleString_ = 0;
  std::int64_t titlePrefix_ = 0;
  ResourceNodeId node_ = kNoNode;  // the shown icon's node
  int screenWidth_ = 0;
  int screenHeight_ = 0;
};


}  // namespace korvan
