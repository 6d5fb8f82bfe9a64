/*
 * Ties the firmware subsystem to the main window. Attach builds the view, the image session and
 * the open and save command objects around shared seams, registers the menu and toolbar tags, and
 * listens for recent-file picks. Before Attach, most commands return Refused or a neutral value;
 * after it they forward to the open or save objects, and some also refuse while busy. Opening
 * copies the last-opened name from the settings into the session before the call and back
 * afterwards. Free space is redrawn from whichever image kind is open.
 */
#include "firmware/ui/firmware_commands.h"

#include <QFile>
#include <QObject>

#include "core/settings_service.h"
#include "core/ui/main_window.h"
#include "firmware/free_space.h"
#include "firmware/moved_blocks.h"
#include "firmware/ui/dif_commands.h"
#include "firmware/ui/firmware_window.h"

namespace korvan {

namespace fs = std::filesystem;

FirmwareCommands::FirmwareCommands(DescriptionLibrary& library, SettingsFileService* settings)
    : library_(library), settings_(settings) {}

FirmwareCommands::~FirmwareCommands() {
  // The window may outlive this object; its signals must not reach it any more.
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

void FirmwareCommands::Attach(MainWindow& window, const Seams& seams, fs::path programFolder) {
  // A second Attach is ignored, so the objects and connections are built only once.
  if (attached()) return;
  seams_ = seams;
  // Save alone may write over the image's own files; every other dialog goes through the guard.
  Seams saveSeams = seams;
  if (seams.chooser != nullptr) {
    folderChooser_ = std::make_unique<FolderMemoryChooser>(*seams.chooser, [this] {
      return session_ != nullptr ? session_->imageFile().parent_path() : fs::path();
    });
    // The export chooser wraps the folder chooser, which starts in the open image's folder, with a
    // check through the session's IsOwnFile. seams_ passes this wrapped chooser to every dialog
    // except Save.
    exportChooser_ = std::make_unique<OwnFileGuardChooser>(
        *folderChooser_, seams.prompter, [this](const fs::path& p) { return session_ != nullptr && session_->IsOwnFile(p); });
    saveSeams.chooser = folderChooser_.get();
    seams_.chooser = exportChooser_.get();
  }
  // The window reads Flags through a callback, so its menu state follows whatever image is open at
  // the time it asks.
  view_ = std::make_unique<FirmwareWindow>(window, [this] { return Flags(); });
  session_ = std::make_unique<ImageSession>(library_, view_.get());

  ImageOpenContext openContext;
  openContext.session = session_.get();
  openContext.seams = seams_;
  // The settings own the list; without them the window keeps one of its own.
  openContext.recentFiles = settings_ != nullptr ? &settings_->Recent() : &window.Recent();
  openContext.view = view_.get();
  openContext.programFolder = std::move(programFolder);
  // save_ is created further down. The lambda dereferences it only when called, which happens
  // after Attach has finished.
  openContext.closeFirmware = [this](bool silent) { return save_->CloseFirmware(silent); };
  // The hooks are looked up at each call, so other subsystems can join after Attach.
  openContext.hooks = &hooks_;
  open_ = std::make_unique<ImageOpenCommands>(std::move(openContext));

  ImageSaveContext saveContext;
  saveContext.session = session_.get();
  saveContext.seams = saveSeams;
  saveContext.view = view_.get();
  saveContext.pending = pending_;
  ImageSaveHooks saveHooks;
  saveHooks.phoneMode = [this] { return PhoneMode(); };
  save_ = std::make_unique<ImageSaveCommands>(std::move(saveContext), std::move(saveHooks));

  RegisterCommands(window);
  // The connection is stored so the destructor can cut it. The path goes through
  // QFile::encodeName, which gives the local 8-bit form that fs::path is built from.
  connections_.push_back(QObject::connect(&window, &MainWindow::recentFileChosen, &window, [this](const QString& path) {
    RecentFileClick(fs::path(QFile::encodeName(path).toStdString()));
  }));
}

Seams FirmwareCommands::DialogSeams(Seams seams) const {
  // The own-file guard is swapped in only when both the guard and a chooser exist; seams without a
  // chooser stay without one.
  if (exportChooser_ != nullptr && seams.chooser != nullptr) seams.chooser = exportChooser_.get();
  return seams;
}

void FirmwareCommands::RegisterCommands(MainWindow& window) {
  const auto command = [&](int tag, CommandTable::Handler run) { commands_.Register(window, tag, std::move(run)); };
  command(kTagOpenFirmware, [this] { OpenFirmwareMenuClick(); });
  command(kTagToolbarOpen, [this] { OpenFirmwareButtonClick(); });
  command(kTagSaveFirmware, [this] { SaveFirmwareMenuClick(); });
  command(kTagToolbarSave, [this] { SaveFirmwareDialog(); });
  command(kTagSaveFirmwareAs, [this] { SaveFirmwareAsMenuClick(); });
  command(kTagCloseFirmware, [this] { CloseFirmwareMenuClick(); });
  command(kTagSaveDescriptions, [this] { SaveDescriptionsMenuClick(); });
  command(kTagRecomputeDataEnd, [this] { RecomputeDataEndMenuClick(); });
  command(kTagOpenTfsFolders, [this] { OpenTfsFoldersMenuClick(); });
  command(kTagCreateDifFiles, [this] { CreateDifFilesCommand(*this); });
  command(kTagExportSRecordPatch, [this] { ExportSRecordPatchCommand(*this); });
  command(kTagApplyDifFile, [this] { ApplyDifFileCommand(*this); });
}

void FirmwareCommands::TakeLastOpenedFile() {
  // The settings are read at the first show, after Attach: the start name is taken at each open.
  if (settings_ != nullptr && !settings_->Record().global.lastOpenedFile.empty())
    session_->setLastOpenedFile(settings_->Record().global.lastOpenedFile);
}

void FirmwareCommands::KeepLastOpenedFile() {
  // Only a non-empty name is written back, so an open that records none leaves the stored name in
  // place.
  if (settings_ != nullptr && !session_->lastOpenedFile().empty())
    settings_->Record().global.lastOpenedFile = session_->lastOpenedFile();
}

OpenResult FirmwareCommands::OpenFirmwareCommand(const fs::path& path) {
  if (!attached()) return {OpenOutcome::Refused, {}};
  // The name is taken before the open and kept after it, because the open may change it.
  TakeLastOpenedFile();
  OpenResult result = open_->OpenFirmwareCommand(path);
  KeepLastOpenedFile();
  return result;
}

OpenResult FirmwareCommands::OpenTfsFoldersMenuClick() {
  // This command refuses while busy, whereas OpenFirmwareCommand and ReloadFirmware check only the
  // attachment.
  if (!attached() || (seams_.busy && seams_.busy->IsBusy())) return {OpenOutcome::Refused, {}};
  TakeLastOpenedFile();
  OpenResult result = open_->OpenTfsFoldersMenuClick();
  KeepLastOpenedFile();
  return result;
}

OpenResult FirmwareCommands::ReloadFirmware() {
  if (!attached()) return {OpenOutcome::Refused, {}};
  return open_->ReloadFirmware();
}

SaveResult FirmwareCommands::SaveFirmwareDialog() {
  if (!attached()) return {SaveOutcome::Refused, {}, {}};
  return save_->SaveFirmwareDialog();
}

SaveResult FirmwareCommands::SaveFirmwareAsMenuClick() {
  if (!attached()) return {SaveOutcome::Refused, {}, {}};
  return save_->SaveFirmwareAsMenuClick();
}

bool FirmwareCommands::CloseFirmwareMenuClick() {
  // With nothing attached there is nothing to close, so it reports success.
  if (!attached()) return true;
  return save_->CloseFirmwareMenuClick();
}

SaveDescriptionsResult FirmwareCommands::SaveDescriptionsMenuClick() {
  if (!attached() || (seams_.busy && seams_.busy->IsBusy())) return {};
  // Descriptions are saved by the library through the prompter, not through the save commands.
  return library_.SaveDescriptions(*seams_.prompter);
}

std::optional<UsedEndRecompute> FirmwareCommands::RecomputeDataEndMenuClick() {
  // This needs a binary image; with any other kind of image, or none, it gives nullopt.
  if (!attached() || !session_->image().binaryImageOpen() || (seams_.busy && seams_.busy->IsBusy()))
    return std::nullopt;
  const UsedEndRecompute r = RecomputeDataEnd(session_->image(), *seams_.prompter);
  // The recompute can move the used end, so the gauge is redrawn.
  ShowFreeSpace();
  return r;
}

void FirmwareCommands::ShowFreeSpace() {
  if (!attached()) return;
  // A TFS image is checked first and gets its own gauge. With neither kind open the display is
  // left unchanged.
  if (session_->image().tfsImageOpen()) {
    view_->ShowFreeSpace(ShowTfsFreeSpace(session_->tfs(), session_->image()));
  } else if (session_->image().binaryImageOpen()) {
    view_->ShowFreeSpace(BinaryFreeSpace(session_->image()));
  }
}

bool FirmwareCommands::CloseFirmware(bool ask) {
  if (!attached()) return true;
  // The program's close plays its own exit sound, so the close sound stays silent there.
  if (ask) return save_->CloseFirmware(true);
  // Without asking, the session is reset directly and no save prompt is shown.
  session_->ResetToClosed();
  return true;
}

void FirmwareCommands::FreeImage() {
  // A cancelled chooser leaves the buffer until the next open or close; the end frees it.
  if (attached()) session_->image().Reset();
}

bool FirmwareCommands::BinaryImageOpen() const { return attached() && session_->image().binaryImageOpen(); }

bool FirmwareCommands::TfsImageOpen() const { return attached() && session_->image().tfsImageOpen(); }

bool FirmwareCommands::SRecordImageOpen() const { return attached() && session_->image().sRecordImageOpen(); }

MenuFlags FirmwareCommands::Flags() const { return CurrentMenuFlags(*this, PhoneMode()); }

// Returns null unless BinaryImageOpen holds, so a TFS buffer is not reached through this call.
FirmwareImage* FirmwareCommands::OpenBinaryImage() { return BinaryImageOpen() ? &session_->image() : nullptr; }

std::string FirmwareCommands::OpenFirmwareId() const {
  return BinaryImageOpen() ? session_->image().firmwareId : std::string();
}

// Each returned callback captures firmware by reference and checks the attachment at every call,
// so it must not outlive firmware.
std::function<FirmwareImage*()> OpenBinaryImageOf(FirmwareCommands& firmware) {
  return [&firmware] { return firmware.OpenBinaryImage(); };
}

std::function<const ResourceTreeModel*()> OpenTreeOf(FirmwareCommands& firmware) {
  // Null before Attach; otherwise the session's current tree.
  return [&firmware]() -> const ResourceTreeModel* { return firmware.attached() ? &firmware.Session().tree() : nullptr; };
}

std::function<void(ResourceNodeId, std::string)> TreeCaptionSetterOf(FirmwareCommands& firmware) {
  return [&firmware](ResourceNodeId id, std::string caption) {
    if (firmware.attached()) firmware.Session().SetCaption(id, std::move(caption));
  };
}

}  // namespace korvan
