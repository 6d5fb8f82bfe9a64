// The firmware commands of the main window: File > Open (F3), the toolbar's open and save
// buttons, the recent files, File > Save (F2), Save as and Close, and the command line's open.
// One ImageSession holds the image and its tree, ImageOpenCommands opens, ImageSaveCommands
// saves and closes, and FirmwareWindow shows it; this class registers their commands in the
// window's command table, takes the window's recentFileChosen signal and is the start-up
// controller's FirmwareService. Other parts follow the image through Session().Events() (tree
// built, opened, closed).
#pragma once

#include <QMetaObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app_services.h"
#include "core/menu_state.h"
#include "core/seams.h"
#include "core/ui/window_commands.h"
#include "firmware/description_library.h"
#include "firmware/image_dialogs.h"
#include "firmware/image_save.h"
#include "firmware/image_session.h"
#include "firmware/moved_blocks.h"
#include "firmware/ui/image_open.h"

namespace korvan {

class MainWindow;
class SettingsFileService;
class FirmwareWindow;

class FirmwareCommands final : public FirmwareService {
 public:
  // `library` is the program's one description library; `settings` (may be null) keeps
  // LastOpenedFile.
  explicit FirmwareCommands(DescriptionLibrary& library, SettingsFileService* settings = nullptr);
  ~FirmwareCommands() override;
  FirmwareCommands(const FirmwareCommands&) = delete;
  FirmwareCommands& operator=(const FirmwareCommands&) = delete;

  // Builds the session, the open and save commands and the window's view over `window`, and
  // registers the window's commands. Once; before it, nothing is open and the commands do nothing.
  // `programFolder` is where the skin bitmaps lie.
  // The seams' prompter is required.
  void Attach(MainWindow& window, const Seams& seams, std::filesystem::path programFolder);
  bool attached() const { return session_ != nullptr; }

  FirmwareCommandHooks& Hooks() { return hooks_; }
  // The pending phone files offered at close. The program hands in the patch library's list
  // (before Attach), so the files applied packs leave are the ones a close writes.
  void UsePendingList(PendingPhoneFiles& list) { pending_ = &list; }
  PendingPhoneFiles& Pending() { return *pending_; }
  // After Attach only.
  ImageSession& Session() { return *session_; }
  ImageOpenCommands& OpenCommands() { return *open_; }
  ImageSaveCommands& SaveCommands() { return *save_; }
  FirmwareWindow& View() { return *view_; }
  // The seams Attach was given, with the chooser that every dialog but the image's Save uses:
  // each kind of file starts in the folder last chosen for it (the open image's folder until
  // then), and no export replaces the open image's own files.
  const Seams& SharedSeams() const { return seams_; }
  // `seams` with that chooser in place of its own (unchanged before Attach or without one).
  Seams DialogSeams(Seams seams) const;

  // The commands (all refuse quietly before Attach).
  OpenResult OpenFirmwareCommand(const std::filesystem::path& path = {});
  OpenResult OpenFirmwareMenuClick() { return OpenFirmwareButtonClick(); }
  OpenResult OpenFirmwareButtonClick() { return OpenFirmwareCommand({}); }
  // A recent-files item whose file exists.
  OpenResult RecentFileClick(const std::filesystem::path& path) { return OpenFirmwareCommand(path); }
  SaveResult SaveFirmwareDialog();
  SaveResult SaveFirmwareMenuClick() { return SaveFirmwareDialog(); }
  SaveResult SaveFirmwareAsMenuClick();
  bool CloseFirmwareMenuClick();
  // File > open a TFS image with its folders only.
  OpenResult OpenTfsFoldersMenuClick();
  // Discovery added elements to the description: the open image's tree is built again from it,
  // the buffer kept.
  OpenResult ReloadFirmware();
  // Firmware > Save changed descriptions: every modified description file written back.
  SaveDescriptionsResult SaveDescriptionsMenuClick();
  // Firmware > Recompute used end; nullopt when no binary image is open.
  std::optional<UsedEndRecompute> RecomputeDataEndMenuClick();
  // Shows the free area again after an editor placed or freed a moved block, or the TFS image's
  // used bytes after the browser changed its files.
  void ShowFreeSpace();

  // FirmwareService.
  void OpenFirmwareByName(const std::filesystem::path& path) override { OpenFirmwareCommand(path); }
  // With `ask` (the program's close) the questions of a close are asked, without its sound;
  // without it the image is dropped unsaved.
  bool CloseFirmware(bool ask) override;
  void FreeTfsLists() override {}
  void FreeImage() override;
  bool BinaryImageOpen() const override;
  bool TfsImageOpen() const override;
  bool SRecordImageOpen() const override;
  // The open binary image, or null (none is open, or a TFS image is); its firmware id, or "".
  FirmwareImage* OpenBinaryImage();
  std::string OpenFirmwareId() const;

 private:
  MenuFlags Flags() const;
  // The file menu's image commands, the firmware menu's change and description commands, and
  // the toolbar's open and save buttons.
  void RegisterCommands(MainWindow& window);
  bool PhoneMode() const { return hooks_.phoneMode && hooks_.phoneMode(); }
  void TakeLastOpenedFile();
  void KeepLastOpenedFile();

  DescriptionLibrary& library_;
  SettingsFileService* settings_;
  FirmwareCommandHooks hooks_;
  Seams seams_;
  PendingPhoneFiles ownPending_;
  PendingPhoneFiles* pending_ = &ownPending_;
  std::unique_ptr<FolderMemoryChooser> folderChooser_;
  std::unique_ptr<OwnFileGuardChooser> exportChooser_;
  std::unique_ptr<FirmwareWindow> view_;
  std::unique_ptr<ImageSession> session_;
  std::unique_ptr<ImageOpenCommands> open_;
  std::unique_ptr<ImageSaveCommands> save_;
  std::vector<QMetaObject::Connection> connections_;
  WindowCommands commands_;
};

// What the pages and windows are given to reach the open binary image at each use; `firmware`
// must outlive them.
std::function<FirmwareImage*()> OpenBinaryImageOf(FirmwareCommands& firmware);
// The same for the session's tree model (null before Attach) and for a node's new caption
// (Windows-1251), which goes into the model and from there to the tree widget.
std::function<const ResourceTreeModel*()> OpenTreeOf(FirmwareCommands& firmware);
std::function<void(ResourceNodeId id, std::string caption)> TreeCaptionSetterOf(FirmwareCommands& firmware);

}  // namespace korvan
