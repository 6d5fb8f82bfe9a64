/*
 * Keeps the open image together with its TFS state, its S-record file base, its resource-tree
 * build, its own file name, and links to the description library and the view. A file is loaded
 * into a separate ImageLoad, so a failed load leaves the current image untouched; Adopt moves a
 * successful load in. Identify and OpenTfs each start from a fresh build and mark the image saved,
 * BuildTree builds the tree from the library's current lines, and FinishOpen records the image
 * file and notifies opened observers. SavedAs and ResetToClosed keep the file name, title, library
 * and view in step with saves and closes.
 */
#include "firmware/image_session.h"

#include <system_error>
#include <utility>

#include "core/markup.h"
#include "firmware/image_loader.h"

namespace korvan {
namespace fs = std::filesystem;

bool SameFilePath(const fs::path& a, const fs::path& b) {
  // An empty path never matches, not even another empty one.
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    // When both files exist, equivalent compares the files themselves, so two different spellings
    // of one file match.
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  // Used when a file is missing or equivalent fails. Normalized absolute paths are compared, so a
  // name that is about to be written can still match an own file.
  return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

ImageLoad LoadFirmwareImage(const fs::path& path, bool foldersOnly, ProgressSink* progress) {
  ImageLoad out;
  std::error_code ec;
  // The existence and listing checks leave outcome at its default; only an unsupported extension
  // sets Refused. All of these checks run before any buffer is allocated.
  if (!fs::exists(path, ec)) {
    out.message = "The file " + QuotedPath(path) + " does not exist.";
    return out;
  }
  const ImageFileKind kind = ImageFileKindOf(path);
  if (kind == ImageFileKind::Unsupported) {
    out.outcome = OpenOutcome::Refused;
    out.message = "The file " + QuotedPath(path) +
                  " is not a supported firmware image. Raw images (.bin, .cla, .ogm, .axf), S-record files (.s3) "
                  "and TFS images (.tfs) can be opened.";
    return out;
  }
  if (kind == ImageFileKind::Tfs && !fs::exists(TfsListingPathFor(path), ec)) {
    out.message = "The TFS image " + QuotedPath(path) + " cannot be opened: its listing " +
                  QuotedPath(TfsListingPathFor(path)) + " is not beside it.";
    return out;
  }
  ImageLoadReport report;
  if (Status loaded = LoadImageFile(path, out.image, report, progress, foldersOnly); !loaded) {
    // Reset drops any partly filled buffer, so a failure carries no data.
    out.image.Reset();
    out.message = loaded.message;
    return out;
  }
  // LoadImageFile leaves the path and open kind to the caller. Anything that is neither S-record
  // nor TFS counts as raw.
  out.image.path = path;
  out.image.openKind = kind == ImageFileKind::SRecord ? ImageOpenKind::SRecord
                       : kind == ImageFileKind::Tfs   ? ImageOpenKind::Tfs
                                                      : ImageOpenKind::Raw;
  if (kind == ImageFileKind::SRecord && report.sRecords.hasBase) out.fileBase = report.sRecords.base;
  out.warning = report.warning;
  out.outcome = OpenOutcome::Opened;
  return out;
}

ImageSession::ImageSession(DescriptionLibrary& library, FirmwareView* view) : library_(library), view_(view) {}

void ImageSession::ResetToClosed() {
  // Taken before Reset, so closed observers fire only when an image was really open; a second call
  // notifies nobody.
  const bool wasOpen = image_.binaryImageOpen() || image_.tfsImageOpen();
  image_.Reset();
  tfs_ = TfsImage{};
  fileBase_.reset();
  library_.ReleaseCurrentDescription();
  library_.ForgetOpenBin();
  imageFile_.clear();
  build_ = ResourceTreeBuild{};
  if (view_) {
    view_->ClearResourceTree();
    view_->SetFirmwarePanelVisible(false);
    view_->SetImageTitle({});
    view_->UpdateMenuState();
  }
  // Observers run after the library and view are already cleared.
  if (wasOpen) events_.closed.Notify();
}

void ImageSession::Adopt(ImageLoad&& loaded) {
  image_ = std::move(loaded.image);
  // Only the image and the file base move in; imageFile_ changes later, in FinishOpen.
  fileBase_ = loaded.fileBase;
}

int ImageSession::Identify() {
  // Nothing of the previous image or build may survive into this one.
  build_ = ResourceTreeBuild{};
  ResetImageDescriptionState(image_);
  // Marked saved, so the freshly loaded image does not count as modified.
  image_.MarkSaved();
  library_.ForgetOpenBin();
  lastOpenedFile_ = image_.path;
  // Cleared here, then filled again by IdentifyFirmware, whose result is returned.
  chooser_.clear();
  const ImageIdentityView identity{image_.usedBytes(), image_.path.filename().string(), image_.usedEnd()};
  return IdentifyFirmware(library_, identity, &chooser_);
}

TreeBuildResult ImageSession::BuildTree(int binLine, bool reload) {
  TreeBuildResult out;
  // binLine must index a line of library_.currentLines; it is not range-checked here.
  const std::string& binText = library_.currentLines[static_cast<std::size_t>(binLine)];
  image_.firmwareId = DecodeDataAttr(GetTagAttr(binText, "id"));
  build_ = BuildResourceTree(library_.currentLines, binLine, image_.firmwareId, image_);
  library_.SetOpenBin(build_.binLine, build_.binEndLine);
  // The settings warning comes first, followed by the build's own warnings.
  if (std::string w = ApplyBinSettings(image_, build_.settings, fileBase_); !w.empty()) out.warnings.push_back(w);
  out.warnings.insert(out.warnings.end(), build_.warnings.begin(), build_.warnings.end());
  // Observers can add notices through the event; they are returned to the caller.
  TreeBuiltEvent event{build_, library_.currentLines, image_, reload, {}};
  events_.treeBuilt.Notify(event);
  out.notices = std::move(event.notices);
  // Marked saved last, so applied settings and observer changes do not count as unsaved edits.
  image_.MarkSaved();
  return out;
}

Status ImageSession::OpenTfs(std::vector<std::string>& warnings) {
  TfsOpenReport report;
  // A failed listing returns before build_ is touched.
  if (Status s = OpenTfsListing(tfs_, image_, library_, openTfsRequested_, report); !s) return s;
  warnings.insert(warnings.end(), report.warnings.begin(), report.warnings.end());
  build_ = ResourceTreeBuild{};
  build_.tree = std::move(report.tree);
  image_.MarkSaved();
  lastOpenedFile_ = image_.path;
  return Status::Ok();
}

void ImageSession::FinishOpen(bool reload) {
  // On reload a name set earlier, for example by Save as, is kept unless none is set yet.
  if (!reload || imageFile_.empty()) imageFile_ = image_.path;
  events_.opened.Notify();
}

bool ImageSession::SetCaption(ResourceNodeId id, std::string caption) {
  if (!build_.tree.SetCaption(id, std::move(caption))) return false;
  if (view_) view_->ShowNodeCaption(build_.tree, id);
  return true;
}

std::vector<ResourceNodeId> ImageSession::ChangeCaptions(
    const std::function<std::vector<ResourceNodeId>(ResourceTreeModel&)>& relabel) {
  std::vector<ResourceNodeId> changed = relabel(build_.tree);
  if (view_) {
    for (ResourceNodeId id : changed) view_->ShowNodeCaption(build_.tree, id);
  }
  return changed;
}

void ImageSession::ChangeTree(const std::function<bool(ResourceTreeModel&)>& change) {
  // The whole tree is sent to the view again only when the change reports true.
  if (change(build_.tree) && view_) view_->SetResourceTree(build_.tree);
}

void ImageSession::SavedAs(const fs::path& written) {
  // Ignored for an empty path or when no image is open, so no stale title is shown.
  if (written.empty() || (!image_.binaryImageOpen() && !image_.tfsImageOpen())) return;
  imageFile_ = written;
  if (view_) view_->SetImageTitle(imageFile_.filename().string());
}

std::vector<fs::path> ImageSession::OwnFiles() const {
  std::vector<fs::path> own;
  if (!image_.binaryImageOpen() && !image_.tfsImageOpen()) return own;
  // Both the opened path and the current file name count, each with its listing for a TFS image;
  // the two may be the same file and appear twice.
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
