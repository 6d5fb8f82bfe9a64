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
  if (attached()) return;
  seams_ = seams;
  // Save alone may write over the image's own files; every other dialog goes through the guard.
  Seams saveSeams = seams;
  if (seams.chooser != nullptr) {
    folderChooser_ = std::make_unique<FolderMemoryChooser>(*seams.chooser, [this] {
      return session_ != nullptr ? session_->imageFile().parent_path() : fs::path();
    });
    exportChooser_ = std::make_unique<OwnFileGuardChooser>(
        *folderChooser_, seams.prompter, [this](const fs::path& p) { return session_ != nullptr && session_->IsOwnFile(p); });
    saveSeams.chooser = folderChooser_.get();
    seams_.chooser = exportChooser_.get();
  }
  view_ = std::make_unique<FirmwareWindow>(window, [this] { return Flags(); });

  ImageSessionContext context;
  context.seams = seams_;
  context.library = &library_;
  // The settings own the list; without them the window keeps one of its own.
  context.recentFiles = settings_ != nullptr ? &settings_->Recent() : &window.Recent();
  context.view = view_.get();
  context.programFolder = std::move(programFolder);

  // The hooks are looked up at each call, so other subsystems can join after Attach.
  ImageSessionHooks sessionHooks;
  sessionHooks.phoneMode = [this] { return PhoneMode(); };
  sessionHooks.linkOpen = [this] { return hooks_.linkOpen && hooks_.linkOpen(); };
  sessionHooks.disconnectLink = [this] {
    if (hooks_.disconnectLink) hooks_.disconnectLink();
  };
  sessionHooks.closeFirmware = [this](bool silent) { return save_->CloseFirmware(silent); };
  sessionHooks.loadPatchLibrary = [this](bool reload) {
    if (hooks_.loadPatchLibrary) hooks_.loadPatchLibrary(reload);
  };
  sessionHooks.labelTree = [this](ResourceTreeBuild& build, const DescriptionLines& lines, const FirmwareImage& image) {
    if (hooks_.labelTree) hooks_.labelTree(build, lines, image);
  };
  sessionHooks.afterTreeBuilt = [this] {
    if (hooks_.afterTreeBuilt) hooks_.afterTreeBuilt();
  };
  sessionHooks.unknownFirmware = [this](FirmwareImage& image, const std::vector<ChooserEntry>& entries,
                                        std::optional<std::uint32_t> fileBase) -> std::optional<int> {
    if (!hooks_.unknownFirmware) return -1;
    return hooks_.unknownFirmware(image, entries, fileBase);
  };
  session_ = std::make_unique<ImageSession>(std::move(context), std::move(sessionHooks));

  ImageSaveContext saveContext;
  saveContext.session = session_.get();
  saveContext.seams = saveSeams;
  saveContext.view = view_.get();
  saveContext.pending = pending_;
  ImageSaveHooks saveHooks;
  saveHooks.phoneMode = [this] { return PhoneMode(); };
  saveHooks.afterClose = [this] {
    if (hooks_.afterClose) hooks_.afterClose();
  };
  save_ = std::make_unique<ImageSaveCommands>(std::move(saveContext), std::move(saveHooks));

  RegisterCommands(window);
  connections_.push_back(QObject::connect(&window, &MainWindow::recentFileChosen, &window, [this](const QString& path) {
    RecentFileClick(fs::path(QFile::encodeName(path).toStdString()));
  }));
}

Seams FirmwareCommands::DialogSeams(Seams seams) const {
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
  if (settings_ != nullptr && !session_->lastOpenedFile().empty())
    settings_->Record().global.lastOpenedFile = session_->lastOpenedFile();
}

OpenResult FirmwareCommands::OpenFirmwareCommand(const fs::path& path) {
  if (!attached()) return {OpenOutcome::Refused, {}};
  TakeLastOpenedFile();
  OpenResult result = session_->OpenFirmwareCommand(path);
  KeepLastOpenedFile();
  return result;
}

OpenResult FirmwareCommands::OpenTfsFoldersMenuClick() {
  if (!attached() || (seams_.busy && seams_.busy->IsBusy())) return {OpenOutcome::Refused, {}};
  TakeLastOpenedFile();
  OpenResult result = session_->OpenTfsFoldersMenuClick();
  KeepLastOpenedFile();
  return result;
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
  if (!attached()) return true;
  return save_->CloseFirmwareMenuClick();
}

SaveDescriptionsResult FirmwareCommands::SaveDescriptionsMenuClick() {
  if (!attached() || (seams_.busy && seams_.busy->IsBusy())) return {};
  return library_.SaveDescriptions(*seams_.prompter);
}

std::optional<UsedEndRecompute> FirmwareCommands::RecomputeDataEndMenuClick() {
  if (!attached() || !session_->image().binaryImageOpen() || (seams_.busy && seams_.busy->IsBusy()))
    return std::nullopt;
  const UsedEndRecompute r = RecomputeDataEnd(session_->image(), *seams_.prompter);
  ShowFreeSpace();
  return r;
}

void FirmwareCommands::ShowFreeSpace() {
  if (!attached()) return;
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

FirmwareImage* FirmwareCommands::OpenBinaryImage() { return BinaryImageOpen() ? &session_->image() : nullptr; }

std::string FirmwareCommands::OpenFirmwareId() const {
  return BinaryImageOpen() ? session_->image().firmwareId : std::string();
}

std::function<FirmwareImage*()> OpenBinaryImageOf(FirmwareCommands& firmware) {
  return [&firmware] { return firmware.OpenBinaryImage(); };
}

}  // namespace korvan
