#include "firmware/image_session.h"

#include <optional>
#include <system_error>
#include <utility>

#include "core/markup.h"
#include "firmware/moved_blocks.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

// The used ends at which the image is probably a whole-flash read whose real end is unknown.
constexpr std::uint64_t kFlash16 = 0x1000000;
constexpr std::uint64_t kFlash14 = 0xE00000;

// Status bar and progress bar around a read; undone on every way out.
class ReadingStatus {
 public:
  ReadingStatus(FirmwareView* view, ProgressSink* progress, const fs::path& path) : view_(view), progress_(progress) {
    if (view_) view_->SetStatusText(1, "Reading " + path.filename().string() + "...");
  }
  ~ReadingStatus() {
    if (progress_) progress_->Hide();
    if (view_) view_->SetStatusText(1, "");
  }
  ReadingStatus(const ReadingStatus&) = delete;
  ReadingStatus& operator=(const ReadingStatus&) = delete;

 private:
  FirmwareView* view_;
  ProgressSink* progress_;
};

}  // namespace

bool SameFilePath(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

ImageSession::ImageSession(ImageSessionContext context, ImageSessionHooks hooks)
    : ctx_(std::move(context)), hooks_(std::move(hooks)) {}

int ImageSession::Box(const std::string& text, unsigned flags) {
  // An empty caption: the message-box prompter puts the application title there.
  return ctx_.seams.prompter->MessageBox(text, "", flags);
}

OpenResult ImageSession::Fail(OpenOutcome outcome, const std::string& text, unsigned icon) {
  if (!text.empty()) Box(text, mb::Ok | icon);
  return {outcome, text};
}

void ImageSession::ClearTree() {
  build_ = ResourceTreeBuild{};
  if (ctx_.view) ctx_.view->ClearResourceTree();
}

void ImageSession::ResetToClosed() {
  image_.Reset();
  tfs_ = TfsImage{};
  fileBase_.reset();
  chooser_.clear();
  ctx_.library->ReleaseCurrentDescription();
  ctx_.library->ForgetOpenBin();
  imageFile_.clear();
  ClearTree();
  if (ctx_.view) {
    ctx_.view->SetFirmwarePanelVisible(false);
    ctx_.view->SetImageTitle({});
    ctx_.view->UpdateMenuState();
  }
}

bool ImageSession::CloseCurrent() {
  if (hooks_.closeFirmware) return hooks_.closeFirmware(false);
  if (!image_.binaryImageOpen() && !image_.tfsImageOpen()) return true;
  if (image_.imageModified()) {
    Box("The open image has unsaved changes. Save or close it before opening another one.",
        mb::Ok | mb::IconWarning);
    return false;
  }
  if (ctx_.seams.sounds) ctx_.seams.sounds->Play(UiSound::BinClose);
  ResetToClosed();
  return true;
}

OpenResult ImageSession::OpenFirmwareCommand(const fs::path& requested) {
  openTfsRequested_ = false;
  if (ctx_.seams.busy && ctx_.seams.busy->IsBusy()) {
    return Fail(OpenOutcome::Refused, "Another operation is still running; open the image when it has finished.",
                mb::IconWarning);
  }
  if (hooks_.phoneMode && hooks_.phoneMode()) {
    return Fail(OpenOutcome::Refused, "A phone is connected. Close the phone connection before opening an image.",
                mb::IconWarning);
  }
  fs::path path = requested;
  if (path.empty()) {
    if (!ctx_.seams.chooser) return {OpenOutcome::Cancelled, {}};
    FileDialogRequest request;
    request.title = "Open firmware";
    request.kind = "firmware";
    request.filter = std::string(kImageFileFilter);
    request.initialFolder = lastOpenedFile_.parent_path();
    request.initialName = lastOpenedFile_.filename().string();
    request.confirmOverwrite = false;
    std::optional<fs::path> chosen = ctx_.seams.chooser->OpenFile(request);
    if (!chosen || chosen->empty()) return {OpenOutcome::Cancelled, {}};
    path = *chosen;
  }
  if (!CloseCurrent()) return {OpenOutcome::Cancelled, {}};
  if (hooks_.linkOpen && hooks_.linkOpen() && hooks_.disconnectLink) hooks_.disconnectLink();
  OpenResult result = OpenFirmware(path, false);
  if (ctx_.view) ctx_.view->Repaint();
  return result;
}

OpenResult ImageSession::OpenTfsFoldersMenuClick() {
  if (hooks_.phoneMode && hooks_.phoneMode()) {
    return Fail(OpenOutcome::Refused, "A phone is connected. Close the phone connection before opening an image.",
                mb::IconWarning);
  }
  if (!CloseCurrent()) return {OpenOutcome::Cancelled, {}};
  if (hooks_.linkOpen && hooks_.linkOpen() && hooks_.disconnectLink) hooks_.disconnectLink();
  if (!ctx_.seams.chooser) return {OpenOutcome::Cancelled, {}};
  FileDialogRequest request;
  request.title = "Open the folders of a TFS image";
  request.kind = "firmware";
  request.filter = "TFS images (*.tfs *.TFS)";
  request.confirmOverwrite = false;
  const std::optional<fs::path> chosen = ctx_.seams.chooser->OpenFile(request);
  if (!chosen || chosen->empty()) return {OpenOutcome::Cancelled, {}};
  openTfsRequested_ = true;
  OpenResult result = OpenFirmware(*chosen, false);
  if (ctx_.view) ctx_.view->Repaint();
  return result;
}

OpenResult ImageSession::OpenFirmware(const fs::path& path, bool reload) {
  std::optional<BusyGuard> guard;
  if (ctx_.seams.busy) guard.emplace(*ctx_.seams.busy);
  FirmwareView* view = ctx_.view;
  if (view) view->SetFirmwarePanelVisible(false);

  std::vector<std::string> warnings;
  if (reload) {
    if (!image_.binaryImageOpen() || !image_.hasBuffer()) {
      ResetToClosed();
      return Fail(OpenOutcome::Failed, "No binary image is open to be read again.", mb::IconError);
    }
  } else {
    ResetToClosed();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      return Fail(OpenOutcome::Failed, "The file " + QuotedPath(path) + " does not exist.", mb::IconError);
    }
    if (view) {
      view->SetEditorPagesVisible(false);
      view->Repaint();
    }
    const ImageFileKind kind = ImageFileKindOf(path);
    if (kind == ImageFileKind::Unsupported) {
      return Fail(OpenOutcome::Refused,
                  "The file " + QuotedPath(path) + " is not a supported firmware image. Raw images (.bin, .cla, .ogm, "
                  ".axf), S-record files (.s3) and TFS images (.tfs) can be opened.",
                  mb::IconError);
    }
    if (kind == ImageFileKind::Tfs && !fs::exists(TfsListingPathFor(path), ec)) {
      return Fail(OpenOutcome::Failed,
                  "The TFS image " + QuotedPath(path) + " cannot be opened: its listing " +
                      QuotedPath(TfsListingPathFor(path)) + " is not beside it.",
                  mb::IconError);
    }
    ImageLoadReport report;
    Status loaded;
    {
      ReadingStatus status(view, ctx_.seams.progress, path);
      loaded = LoadImageFile(path, image_, report, ctx_.seams.progress, openTfsRequested_);
    }
    if (!loaded) {
      ResetToClosed();
      return Fail(OpenOutcome::Failed, loaded.message, mb::IconError);
    }
    image_.path = path;
    image_.openKind = kind == ImageFileKind::SRecord ? ImageOpenKind::SRecord
                      : kind == ImageFileKind::Tfs   ? ImageOpenKind::Tfs
                                                     : ImageOpenKind::Raw;
    if (kind == ImageFileKind::SRecord && report.sRecords.hasBase) fileBase_ = report.sRecords.base;
    if (!report.warning.empty()) warnings.push_back(report.warning);
    if (kind == ImageFileKind::Tfs) return BuildOpenedTfs(std::move(warnings));
  }
  return BuildOpenedImage(reload, std::move(warnings));
}

OpenResult ImageSession::BuildOpenedImage(bool reload, std::vector<std::string> warnings) {
  FirmwareView* view = ctx_.view;
  DescriptionLibrary& library = *ctx_.library;

  // Nothing of the previous image or build may survive into this one.
  ClearTree();
  ResetImageDescriptionState(image_);
  image_.MarkSaved();
  library.ForgetOpenBin();
  // A reload reads the same file again, whatever path it was handed.
  const fs::path opened = image_.path;
  lastOpenedFile_ = opened;

  chooser_.clear();
  const ImageIdentityView identity{image_.usedBytes(), image_.path.filename().string(), image_.usedEnd()};
  int line = IdentifyFirmware(library, identity, &chooser_);
  if (line < 0 && hooks_.unknownFirmware) {
    const std::optional<int> chosen = hooks_.unknownFirmware(image_, chooser_, fileBase_);
    if (!chosen) {
      ResetToClosed();
      return {OpenOutcome::Cancelled, {}};
    }
    line = *chosen;
  }
  if (line < 0 || static_cast<std::size_t>(line) >= library.currentLines.size()) {
    const std::string name = image_.path.filename().string();
    std::vector<ChooserEntry> scanned = std::move(chooser_);
    ResetToClosed();
    chooser_ = std::move(scanned);
    // What the read met still matters when no description matches.
    std::string read;
    for (const std::string& w : warnings) read += w + "\n\n";
    return Fail(OpenOutcome::Unknown,
                read + "No firmware description matches the image " + QuotedPath(name) +
                    ". Add a description (.rxt) for this firmware below the program folder and open the image "
                    "again.",
                mb::IconWarning);
  }

  const std::string& binText = library.currentLines[static_cast<std::size_t>(line)];
  image_.firmwareId = DecodeDataAttr(GetTagAttr(binText, "id"));
  if (view) view->SetFirmwarePanelVisible(true);
  build_ = BuildResourceTree(library.currentLines, line, image_.firmwareId, image_);
  library.SetOpenBin(build_.binLine, build_.binEndLine);
  if (std::string w = ApplyBinSettings(image_, build_.settings, fileBase_); !w.empty()) warnings.push_back(w);
  warnings.insert(warnings.end(), build_.warnings.begin(), build_.warnings.end());
  if (hooks_.labelTree) hooks_.labelTree(build_, library.currentLines, image_);

  if (view) {
    view->SetResourceTree(build_.tree);
    view->SetTreePanelWidth(kBinaryTreePanelWidth);
    if (build_.anchors.screen.present) {
      view->ShowPhoneScreen(build_.anchors.screen, SkinPath(ctx_.programFolder, build_.anchors.screen));
    }
    view->ShowFreeSpace(BinaryFreeSpace(image_));
  }
  image_.MarkSaved();
  if (ctx_.recentFiles) ctx_.recentFiles->Add(opened);
  if (view) {
    view->RebuildRecentMenu();
    view->Repaint();
  }
  if (hooks_.loadPatchLibrary) hooks_.loadPatchLibrary(reload);

  if (!warnings.empty()) {
    std::string text;
    for (const std::string& w : warnings) {
      if (!text.empty()) text += "\n\n";
      text += w;
    }
    Box(text, mb::Ok | mb::IconWarning);
  }

  if (image_.usedEnd() == kFlash16 || image_.usedEnd() == kFlash14) {
    const int answer = Box("The image is exactly " + std::to_string(image_.usedEnd() / 1024) +
                               " KB long, as a whole-flash read is. Find the end of the used data from the moved "
                               "blocks in its free area?",
                           mb::YesNo | mb::IconQuestion);
    if (answer == id::Yes) {
      RecomputeUsedEnd(image_);
      image_.MarkModified();
      if (view) view->ShowFreeSpace(BinaryFreeSpace(image_));
    }
  }
  if (ctx_.seams.sounds) ctx_.seams.sounds->Play(UiSound::BinOpen);
  if (hooks_.afterTreeBuilt) hooks_.afterTreeBuilt();
  // A reload after a save keeps the name the image was saved as.
  if (!reload || imageFile_.empty()) imageFile_ = opened;
  if (view) {
    view->ShowEditorPage(0);
    view->FocusResourceTree();
    view->SetImageTitle(imageFile_.filename().string());
    view->UpdateMenuState();
    view->Repaint();
  }
  return {OpenOutcome::Opened, {}};
}

OpenResult ImageSession::BuildOpenedTfs(std::vector<std::string> warnings) {
  FirmwareView* view = ctx_.view;
  TfsOpenReport report;
  if (Status s = OpenTfsListing(tfs_, image_, *ctx_.library, openTfsRequested_, report); !s) {
    ResetToClosed();
    return Fail(OpenOutcome::Failed, s.message, mb::IconError);
  }
  warnings.insert(warnings.end(), report.warnings.begin(), report.warnings.end());
  build_ = ResourceTreeBuild{};
  build_.tree = std::move(report.tree);
  image_.MarkSaved();
  lastOpenedFile_ = image_.path;
  if (view) {
    view->SetFirmwarePanelVisible(true);
    view->SetStatusText(0, "");
    view->SetStatusText(1, "");
    view->SetResourceTree(build_.tree);
    view->SetTreePanelWidth(kTfsTreePanelWidth);
    view->ShowFreeSpace(ShowTfsFreeSpace(tfs_, image_));
  }
  if (ctx_.recentFiles) ctx_.recentFiles->Add(image_.path);
  if (view) view->RebuildRecentMenu();
  if (!warnings.empty()) {
    std::string text;
    for (const std::string& w : warnings) text += (text.empty() ? "" : "\n\n") + w;
    Box(text, mb::Ok | mb::IconWarning);
  }
  if (ctx_.seams.sounds) ctx_.seams.sounds->Play(UiSound::BinOpen);
  imageFile_ = image_.path;
  if (view) {
    view->FocusResourceTree();
    view->SetImageTitle(imageFile_.filename().string());
    view->UpdateMenuState();
    view->Repaint();
  }
  return {OpenOutcome::Opened, {}};
}

void ImageSession::SavedAs(const fs::path& written) {
  if (written.empty() || (!image_.binaryImageOpen() && !image_.tfsImageOpen())) return;
  imageFile_ = written;
  if (ctx_.view) ctx_.view->SetImageTitle(imageFile_.filename().string());
}

std::vector<fs::path> ImageSession::OwnFiles() const {
  std::vector<fs::path> own;
  if (!image_.binaryImageOpen() && !image_.tfsImageOpen()) return own;
  for (const fs::path& file : {image_.path, imageFile_}) {
    if (file.empty()) continue;
    own.push_back(file);
    if (image_.tfsImageOpen()) own.push_back(TfsListingPathFor(file));
  }
  return own;
}

bool ImageSession::IsOwnFile(const fs::path& path) const {
  for (const fs::path& own : OwnFiles()) {
    if (SameFilePath(path, own)) return true;
  }
  return false;
}

}  // namespace korvan
