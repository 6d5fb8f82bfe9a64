/*
 * Runs the commands that open, reopen and open the TFS folders of a firmware image. Each command
 * refuses while a phone is connected and asks for a path when it has none. It then closes the
 * current image unless that image has unsaved changes, and calls OpenFirmware. OpenFirmware loads
 * the file under a busy guard and a status text, hands the load to the ImageSession, and branches
 * to OpenBinary or OpenTfs. OpenBinary identifies the firmware, builds the resource tree and may
 * offer the whole-flash end search. Failures show a box through Fail, and each result carries an
 * OpenOutcome with its message.
 */
#include "firmware/ui/image_open.h"

#include <utility>

#include "firmware/moved_blocks.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

// The used ends at which the image is probably a whole-flash read whose real end is unknown.
constexpr std::uint64_t kWholeFlash16 = 0x1000000;
constexpr std::uint64_t kWholeFlash14 = 0xE00000;

// Status bar and progress bar around a read; undone on every way out.
class ReadingStatusText {
 public:
  ReadingStatusText(FirmwareView* view, ProgressSink* progress, const fs::path& path)
      : view_(view), progress_(progress) {
    // Status panel 1 shows the file being read. The destructor clears it again.
    if (view_) view_->SetStatusText(1, "Reading " + path.filename().string() + "...");
  }
  // Runs however the read scope is left, so the progress bar is hidden and panel 1 is emptied even
  // when the load throws.
  ~ReadingStatusText() {
    if (progress_) progress_->Hide();
    if (view_) view_->SetStatusText(1, "");
  }
  ReadingStatusText(const ReadingStatusText&) = delete;
  ReadingStatusText& operator=(const ReadingStatusText&) = delete;

 private:
  FirmwareView* view_;
  ProgressSink* progress_;
};

std::string JoinedParagraphs(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& t : texts) {
    // For example, {"a", "b"} joins into "a\n\nb". An empty list gives an empty string.
    if (!text.empty()) text += "\n\n";
    text += t;
  }
  return text;
}

}  // namespace

ImageOpenCommands::ImageOpenCommands(ImageOpenContext context) : ctx_(std::move(context)) {}

int ImageOpenCommands::Box(const std::string& text, unsigned flags) {
  // An empty caption: the message-box prompter puts the application title there.
  return ctx_.seams.prompter->MessageBox(text, "", flags);
}

OpenResult ImageOpenCommands::Fail(OpenOutcome outcome, const std::string& text, unsigned icon) {
  // With an empty text, no box is shown and only the outcome is returned.
  if (!text.empty()) Box(text, mb::Ok | icon);
  return {outcome, text};
}

bool ImageOpenCommands::PhoneMode() const {
  // The hooks, the phoneMode function and its answer must all be present and true. Otherwise no
  // phone is assumed.
  return ctx_.hooks != nullptr && ctx_.hooks->phoneMode && ctx_.hooks->phoneMode();
}

void ImageOpenCommands::CloseLink() {
  const FirmwareCommandHooks* hooks = ctx_.hooks;
  // The link is disconnected only when a disconnect hook exists and linkOpen reports the link as
  // open.
  if (hooks != nullptr && hooks->linkOpen && hooks->linkOpen() && hooks->disconnectLink) hooks->disconnectLink();
}

void ImageOpenCommands::Repaint() {
  if (ctx_.view) ctx_.view->Repaint();
}

bool ImageOpenCommands::CloseCurrent() {
  // A closeFirmware callback takes over the whole close, and its answer decides whether the open
  // goes on.
  if (ctx_.closeFirmware) return ctx_.closeFirmware(false);
  ImageSession& session = *ctx_.session;
  const FirmwareImage& image = session.image();
  // With nothing open, there is nothing to close, and the open may go on.
  if (!image.binaryImageOpen() && !image.tfsImageOpen()) return true;
  // Unsaved changes refuse the open with a warning instead of offering to save them.
  if (image.imageModified()) {
    Box("The open image has unsaved changes. Save or close it before opening another one.",
        mb::Ok | mb::IconWarning);
    return false;
  }
  if (ctx_.seams.sounds) ctx_.seams.sounds->Play(UiSound::BinClose);
  session.ResetToClosed();
  return true;
}

OpenResult ImageOpenCommands::OpenFirmwareCommand(const fs::path& requested) {
  ImageSession& session = *ctx_.session;
  // Clearing the flag keeps an earlier TFS-folder open from turning this plain open into a folders
  // read.
  session.setOpenTfsRequested(false);
  if (ctx_.seams.busy && ctx_.seams.busy->IsBusy()) {
    return Fail(OpenOutcome::Refused, "Another operation is still running; open the image when it has finished.",
                mb::IconWarning);
  }
  if (PhoneMode()) {
    return Fail(OpenOutcome::Refused, "A phone is connected. Close the phone connection before opening an image.",
                mb::IconWarning);
  }
  fs::path path = requested;
  // An empty path asks the chooser, which starts at the last opened file's folder and name. With
  // no chooser, the command counts as cancelled.
  if (path.empty()) {
    if (!ctx_.seams.chooser) return {OpenOutcome::Cancelled, {}};
    FileDialogRequest request;
    request.title = "Open firmware";
    request.kind = "firmware";
    request.filter = std::string(kImageFileFilter);
    request.initialFolder = session.lastOpenedFile().parent_path();
    request.initialName = session.lastOpenedFile().filename().string();
    request.confirmOverwrite = false;
    std::optional<fs::path> chosen = ctx_.seams.chooser->OpenFile(request);
    if (!chosen || chosen->empty()) return {OpenOutcome::Cancelled, {}};
    path = *chosen;
  }
  // If the current image refuses to close, the command is cancelled before the link is touched.
  if (!CloseCurrent()) return {OpenOutcome::Cancelled, {}};
  CloseLink();
  OpenResult result = OpenFirmware(path, false);
  Repaint();
  return result;
}

OpenResult ImageOpenCommands::OpenTfsFoldersMenuClick() {
  if (PhoneMode()) {
    return Fail(OpenOutcome::Refused, "A phone is connected. Close the phone connection before opening an image.",
                mb::IconWarning);
  }
  if (!CloseCurrent()) return {OpenOutcome::Cancelled, {}};
  CloseLink();
  // The current image is already closed here, so a missing chooser or a cancelled dialog leaves
  // nothing open.
  if (!ctx_.seams.chooser) return {OpenOutcome::Cancelled, {}};
  FileDialogRequest request;
  request.title = "Open the folders of a TFS image";
  request.kind = "firmware";
  request.filter = "TFS images (*.tfs *.TFS)";
  request.confirmOverwrite = false;
  const std::optional<fs::path> chosen = ctx_.seams.chooser->OpenFile(request);
  if (!chosen || chosen->empty()) return {OpenOutcome::Cancelled, {}};
  // The flag is set only once a file has been chosen, and LoadFirmwareImage then reads it through
  // session.openTfsRequested.
  ctx_.session->setOpenTfsRequested(true);
  OpenResult result = OpenFirmware(*chosen, false);
  Repaint();
  return result;
}

OpenResult ImageOpenCommands::ReloadFirmware() {
  const fs::path path = ctx_.session->image().path;
  // On reload, OpenFirmware works from the session's buffer and never reads the path.
  OpenResult result = OpenFirmware(path, true);
  Repaint();
  return result;
}

OpenResult ImageOpenCommands::OpenFirmware(const fs::path& path, bool reload) {
  ImageSession& session = *ctx_.session;
  std::optional<BusyGuard> guard;
  // The guard lives until OpenFirmware returns, so it spans OpenBinary and OpenTfs as well.
  if (ctx_.seams.busy) guard.emplace(*ctx_.seams.busy);
  FirmwareView* view = ctx_.view;
  // The panel is hidden during the open, and OpenBinary or OpenTfs shows it again only after a
  // firmware line or folders are accepted.
  if (view) view->SetFirmwarePanelVisible(false);

  std::vector<std::string> warnings;
  if (reload) {
    // A reload needs an open binary image that still has its buffer. Anything else closes the
    // session and fails.
    if (!session.image().binaryImageOpen() || !session.image().hasBuffer()) {
      session.ResetToClosed();
      return Fail(OpenOutcome::Failed, "No binary image is open to be read again.", mb::IconError);
    }
    // The items name nodes of the tree that is about to be built again.
    if (view) view->ClearResourceTree();
    return OpenBinary(true, std::move(warnings));
  }

  // Resetting before the load means a failed load leaves the session closed.
  session.ResetToClosed();
  if (view) {
    view->SetEditorPagesVisible(false);
    view->Repaint();
  }
  ImageLoad loaded;
  {
    // The scope ends before any box is shown, so the status text and progress bar are gone by
    // then.
    ReadingStatusText status(view, ctx_.seams.progress, path);
    loaded = LoadFirmwareImage(path, session.openTfsRequested(), ctx_.seams.progress);
  }
  if (!loaded.ok()) return Fail(loaded.outcome, loaded.message, mb::IconError);
  if (!loaded.warning.empty()) warnings.push_back(loaded.warning);
  // The TFS kind is read before the move hands the load to the session.
  const bool tfs = loaded.image.tfsImageOpen();
  session.Adopt(std::move(loaded));
  if (tfs) return OpenTfs(std::move(warnings));
  return OpenBinary(false, std::move(warnings));
}

OpenResult ImageOpenCommands::OpenBinary(bool reload, std::vector<std::string> warnings) {
  ImageSession& session = *ctx_.session;
  FirmwareView* view = ctx_.view;
  DescriptionLibrary& library = session.library();

  int line = session.Identify();
  // A negative line means no description matched. The unknownFirmware hook may then pick one, and
  // no answer cancels the open.
  if (line < 0 && ctx_.hooks != nullptr && ctx_.hooks->unknownFirmware) {
    const std::optional<int> chosen =
        ctx_.hooks->unknownFirmware(session.image(), session.chooserEntries(), session.fileBase());
    if (!chosen) {
      session.ResetToClosed();
      return {OpenOutcome::Cancelled, {}};
    }
    line = *chosen;
  }
  // The check also catches a line from the hook that lies outside currentLines.
  if (line < 0 || static_cast<std::size_t>(line) >= library.currentLines.size()) {
    const std::string name = session.image().path.filename().string();
    session.ResetToClosed();
    // What the read met still matters when no description matches.
    std::string read;
    // Each read warning is placed ahead of the no-match text, separated by a blank line.
    for (const std::string& w : warnings) read += w + "\n\n";
    return Fail(OpenOutcome::Unknown,
                read + "No firmware description matches the image " + QuotedPath(name) +
                    ". Add a description (.rxt) for this firmware below the program folder and open the image "
                    "again.",
                mb::IconWarning);
  }

  if (view) view->SetFirmwarePanelVisible(true);
  TreeBuildResult built = session.BuildTree(line, reload);
  warnings.insert(warnings.end(), built.warnings.begin(), built.warnings.end());
  FirmwareImage& image = session.image();
  if (view) {
    view->SetResourceTree(session.tree());
    view->SetTreePanelWidth(kBinaryTreePanelWidth);
    const PhoneScreen& screen = session.anchors().screen;
    // The skin is looked up only when the description has a screen element.
    if (screen.present) view->ShowPhoneScreen(screen, SkinPath(ctx_.programFolder, screen));
    view->ShowFreeSpace(BinaryFreeSpace(image));
  }
  if (ctx_.recentFiles) ctx_.recentFiles->Add(image.path);
  if (view) view->RebuildRecentMenu();
  for (const std::string& notice : built.notices) Box(notice, mb::Ok | mb::IconWarning);
  if (!warnings.empty()) Box(JoinedParagraphs(warnings), mb::Ok | mb::IconWarning);

  // A file of 0x1000000 bytes shows as 16777216 / 1024 = 16384 KB in the question.
  if (image.usedEnd() == kWholeFlash16 || image.usedEnd() == kWholeFlash14) {
    const int answer = Box("The image is exactly " + std::to_string(image.usedEnd() / 1024) +
                               " KB long, as a whole-flash read is. Find the end of the used data from the moved "
                               "blocks in its free area?",
                           mb::YesNo | mb::IconQuestion);
    if (answer == id::Yes) {
      RecomputeUsedEnd(image);
      // Changing the used end changes the image, so it is marked modified and the gauge is shown
      // again.
      image.MarkModified();
      if (view) view->ShowFreeSpace(BinaryFreeSpace(image));
    }
  }
  if (ctx_.seams.sounds) ctx_.seams.sounds->Play(UiSound::BinOpen);
  // FinishOpen runs after every box, once the tree and gauge show the final state.
  session.FinishOpen(reload);
  if (view) {
    view->ShowEditorPage(0);
    view->FocusResourceTree();
    view->SetImageTitle(session.imageFile().filename().string());
    view->UpdateMenuState();
  }
  return {OpenOutcome::Opened, {}};
}

OpenResult ImageOpenCommands::OpenTfs(std::vector<std::string> warnings) {
  ImageSession& session = *ctx_.session;
  FirmwareView* view = ctx_.view;
  // A failed TFS open closes the session and shows the session's message.
  if (Status s = session.OpenTfs(warnings); !s) {
    session.ResetToClosed();
    return Fail(OpenOutcome::Failed, s.message, mb::IconError);
  }
  if (view) {
    view->SetFirmwarePanelVisible(true);
    // Both status panels are emptied, since a TFS open shows nothing in them.
    view->SetStatusText(0, "");
    view->SetStatusText(1, "");
    view->SetResourceTree(session.tree());
    view->SetTreePanelWidth(kTfsTreePanelWidth);
    view->ShowFreeSpace(ShowTfsFreeSpace(session.tfs(), session.image()));
  }
  if (ctx_.recentFiles) ctx_.recentFiles->Add(session.image().path);
  if (view) view->RebuildRecentMenu();
  if (!warnings.empty()) Box(JoinedParagraphs(warnings), mb::Ok | mb::IconWarning);
  if (ctx_.seams.sounds) ctx_.seams.sounds->Play(UiSound::BinOpen);
  session.FinishOpen(false);
  if (view) {
    view->FocusResourceTree();
    view->SetImageTitle(session.imageFile().filename().string());
    view->UpdateMenuState();
  }
  return {OpenOutcome::Opened, {}};
}

}  // namespace korvan
