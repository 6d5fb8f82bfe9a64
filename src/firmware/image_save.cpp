/*
 * Implements saving and closing for the open image. Free helpers choose the dialog filters, the
 * name a save really writes, the expected file size and the free disk space, and turn pending
 * phone-file names into checked relative paths before writing them. ImageSaveCommands ties these
 * together. RunDialog checks Refusal and asks the chooser for a name. SaveFirmware then adjusts
 * that name, checks the space, asks before replacing a renamed target and writes TFS, S-record or
 * raw data under a busy guard; only on success does it mark the image saved and report the new
 * file to the session. CloseFirmware asks about unsaved changes, then about pending files, and
 * only then resets the session.
 */
#include "firmware/image_save.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "firmware/image_loader.h"
#include "firmware/srecord.h"
#include "firmware/tfs_image.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

// Raw images are written in chunks of this size, the progress bar moved after each.
constexpr std::uint64_t kSaveChunk = 0x40000;


// The raw image patterns with the open image's extension first.
std::string RawPatterns(const FirmwareImage& image) {
  // The open image's extension decides which pattern comes first; any other extension, or none,
  // gets the ".bin" order. Example: an image opened as "fw.cla" gives "*.cla *.bin *.ogm *.axf".
  const std::string ext = LowerExtension(image.path);
  if (ext == ".ogm") return "*.ogm *.bin *.cla *.axf";
  if (ext == ".cla") return "*.cla *.bin *.ogm *.axf";
  if (ext == ".axf") return "*.axf *.bin *.cla *.ogm";
  return "*.bin *.ogm *.cla *.axf";
}

constexpr std::string_view kTfsFilter = "TFS images (*.tfs)";
constexpr std::string_view kSRecordFilter = "S-record files (*.s3)";

std::string RawFilter(const FirmwareImage& image) { return "Firmware images (" + RawPatterns(image) + ")"; }

// The error_code overload makes a path that cannot be checked count as absent instead of throwing.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

// The loop has no bound and ends only when a free pair is found. For n == 1 no number is added, so
// "fw.tfs" tries "fw_new.tfs", then "fw_new2.tfs", then "fw_new3.tfs". Both the ".tfs" and its
// listing must be absent, so that neither half of an existing pair is overwritten.
fs::path NewTfsNameBeside(const fs::path& tfsFile) {
  const std::string stem = tfsFile.stem().string();
  for (int n = 1;; ++n) {
    fs::path candidate = tfsFile;
    candidate.replace_filename(stem + "_new" + (n == 1 ? std::string() : std::to_string(n)) + ".tfs");
    if (!Exists(candidate) && !Exists(TfsListingPathFor(candidate))) return candidate;
  }
}

fs::path ProposedSaveName(const ImageSession& session) {
  const FirmwareImage& image = session.image();
  // An image assembled from another one's folder layout is a new image: replacing the one the
  // layout came from takes a name typed on purpose.
  if (image.tfsImageOpen() && session.openTfsRequested() && SameFilePath(session.imageFile(), image.path)) {
    return NewTfsNameBeside(image.path);
  }
  return session.imageFile();
}

Status PhoneFileRelativePath(std::string_view entryName, fs::path& out) {
  // Cleared first, so `out` is empty on every failure.
  out.clear();
  std::string_view name = Trim(entryName, TrimSet::Whitespace);
  // Only one leading slash is dropped. A name like "//a" keeps its second slash and is refused
  // below as absolute.
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (name.empty()) return Status::Fail("the file name is empty");
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass, because the name is Windows-1251 text.
    if (b < 0x20 || b == 0x7F) return Status::Fail("the file name holds a control character");
    if (c == '\\') return Status::Fail("the file name holds a backslash");
  }
  if (name.front() == '/') return Status::Fail("the file name is an absolute path");
  fs::path relative;
  std::size_t at = 0;
  // Splits on '/' and converts each part from Windows-1251 before appending it. Example: "
  // /sys/ring.mp3 " becomes "sys/ring.mp3". A trailing slash, as in "a/", yields an empty last
  // part and is refused.
  for (;;) {
    const std::size_t slash = name.find('/', at);
    const std::string_view part = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (part.empty()) return Status::Fail("the file name has an empty folder name");
    if (part == "." || part == "..") return Status::Fail("the file name leads out of the chosen folder");
    relative /= fs::path(Cp1251ToUtf8(part));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  out = std::move(relative);
  return Status::Ok();
}

Status WritePendingPhoneFiles(const std::vector<PendingPhoneFile>& files, const fs::path& folder,
                              const std::function<bool(const fs::path&)>& isOwnFile) {
  // Problems are collected and the loop goes on, so one bad name does not stop the other files
  // from being written.
  std::vector<std::string> problems;
  for (const PendingPhoneFile& file : files) {
    const std::string shownName = Cp1251ToUtf8(Trim(file.name, TrimSet::Whitespace));
    fs::path relative;
    if (Status s = PhoneFileRelativePath(file.name, relative); !s) {
      problems.push_back("\"" + shownName + "\": " + s.message);
      continue;
    }
    const fs::path target = folder / relative;
    // The own-file check comes before folders are created, so a refused file leaves no new folder
    // behind.
    if (isOwnFile && isOwnFile(target)) {
      problems.push_back("\"" + shownName + "\": it would replace " + QuotedPath(target.filename()) +
                         ", a file of the open image");
      continue;
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      problems.push_back("\"" + shownName + "\": the folder " + QuotedPath(target.parent_path()) +
                         " could not be created (" + ec.message() + ")");
      continue;
    }
    if (Status s = WriteFileAtomic(target, file.bytes); !s) {
      problems.push_back("\"" + shownName + "\": " + s.message);
    }
  }
  if (problems.empty()) return Status::Ok();
  std::string text;
  // Each problem begins a "\n- " line, so the message starts with a newline; callers append it
  // directly after a colon.
  for (const std::string& p : problems) text += "\n- " + p;
  return Status::Fail(text);
}

std::string SaveFirmwareFilter(const FirmwareImage& image) {
  // For a TFS image the raw entry keeps the fixed ".bin" order rather than the open file's
  // extension. Entries are joined with ";;".
  if (image.tfsImageOpen()) return std::string(kTfsFilter) + ";;Firmware images (*.bin *.ogm *.cla *.axf)";
  std::string filter = RawFilter(image) + ";;" + std::string(kTfsFilter);
  // An S-record image is always written as ".s3"; offering that first keeps the dialog's
  // overwrite question about the file that is really written.
  if (image.sRecordImageOpen()) filter = std::string(kSRecordFilter) + ";;" + filter;
  return filter;
}

std::string SaveFirmwareAsFilter(const FirmwareImage& image) {
  if (image.tfsImageOpen()) return std::string(kTfsFilter);
  if (image.sRecordImageOpen()) return std::string(kSRecordFilter);
  return RawFilter(image);
}

fs::path SaveTargetFor(const FirmwareImage& image, const fs::path& target) {
  // Extensions are compared lower-cased, so a chosen "FW.S3" is kept as typed. replace_extension
  // swaps only the last extension: "fw.bin" for an S-record image becomes "fw.s3". A raw image
  // opened with any other extension keeps the chosen name.
  fs::path out = target;
  if (image.tfsImageOpen()) {
    if (LowerExtension(out) != ".tfs") out.replace_extension(".tfs");
  } else if (image.sRecordImageOpen()) {
    if (LowerExtension(out) != ".s3") out.replace_extension(".s3");
  } else if (image.binaryImageOpen() && LowerExtension(image.path) == kCarriedOverExtension) {
    if (LowerExtension(out) != kCarriedOverExtension) out.replace_extension(kCarriedOverExtension);
  }
  return out;
}

std::uint64_t SavedFileSize(const FirmwareImage& image) {
  const std::uint64_t used = image.usedEnd();
  if (!image.sRecordImageOpen()) return used;
  // Header and end line with CR LF; a record is "S3", count, 8 address digits, the data pairs,
  // the checksum and CR LF.
  const std::uint64_t fixed = (kSRecordHeaderLine.size() + 2) + (kSRecordEndLine.size() + 2);
  // With D data bytes per line and used = 2D + 3, there are two full lines of 16 + 2D characters
  // and one last line of 16 + 6. Data always starts a new line, so only the final line is short.
  const std::uint64_t full = used / kSRecordDataPerLine;
  const std::uint64_t rest = used % kSRecordDataPerLine;
  return fixed + full * (16 + 2 * kSRecordDataPerLine) + (rest ? 16 + 2 * rest : 0);
}

std::optional<std::uint64_t> FileSystemFreeSpace(const fs::path& target) {
  // The folder is queried because the target itself may not exist yet; a bare file name means the
  // current folder.
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  const std::uint64_t blocks = st.f_bavail;
  // f_frsize is the unit of f_bavail; f_bsize is used when it is zero. If both are zero the result
  // is 0, which SaveFirmware treats as unknown.
  const std::uint64_t size = st.f_frsize ? st.f_frsize : st.f_bsize;
  // The product saturates at the largest value instead of wrapping around on overflow.
  if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * size;
}

ImageSaveCommands::ImageSaveCommands(ImageSaveContext context, ImageSaveHooks hooks)
    : ctx_(std::move(context)), hooks_(std::move(hooks)) {}

int ImageSaveCommands::Box(const std::string& text, unsigned flags) {
  // An empty caption: the message-box prompter puts the application title there.
  return ctx_.seams.prompter->MessageBox(text, "", flags);
}

SaveResult ImageSaveCommands::Fail(const fs::path& target, const std::string& why, bool whySaysWhatIsOnDisk) {
  // A single file is replaced whole or not at all; a pair's message says itself which of its
  // files are what.
  const std::string text = "The image could not be saved to " + QuotedPath(target) + ".\n" + why +
                           (whySaysWhatIsOnDisk ? "\nThe image keeps its unsaved changes."
                                                : "\nThe file on disk was not changed, and the image keeps its unsaved changes.");
  Box(text, mb::Ok | mb::IconError);
  return {SaveOutcome::Failed, {}, text};
}

std::optional<SaveResult> ImageSaveCommands::Refusal() {
  // With a phone connected, or no raw, S-record or TFS image open, the refusal is silent: no box
  // is shown and the message is empty.
  if (PhoneConnected()) return SaveResult{SaveOutcome::Refused, {}, {}};
  const FirmwareImage& image = ctx_.session->image();
  if (!image.binaryImageOpen() && !image.tfsImageOpen()) return SaveResult{SaveOutcome::Refused, {}, {}};
  std::string text;
  // Busy is checked before the buffer, so a running operation is reported even when the image also
  // has no data.
  if (ctx_.seams.busy && ctx_.seams.busy->IsBusy()) {
    text = "Another operation is still running; save the image when it has finished.";
  } else if (!image.hasBuffer()) {
    text = "The image has no data to save.";
  } else {
    return std::nullopt;
  }
  Box(text, mb::Ok | mb::IconWarning);
  return SaveResult{SaveOutcome::Refused, {}, text};
}

SaveResult ImageSaveCommands::RunDialog(std::string filter) {
  // Checked before the dialog so nothing is asked in vain; SaveFirmware checks again because it
  // can also be called directly.
  if (std::optional<SaveResult> refused = Refusal()) return *refused;
  if (!ctx_.seams.chooser) return {SaveOutcome::Cancelled, {}, {}};
  const fs::path proposed = ProposedSaveName(*ctx_.session);
  FileDialogRequest request;
  request.title = "Save firmware";
  request.kind = "firmware";
  request.filter = std::move(filter);
  // The folder of the file the image is now: where it was opened, or last saved as.
  request.initialFolder = proposed.parent_path();
  request.initialName = proposed.filename().string();
  std::string ext = LowerExtension(proposed);
  // The default extension goes without its dot: ".bin" becomes "bin".
  if (!ext.empty()) request.defaultExtension = ext.substr(1);
  // The dialog's overwrite question covers only the chosen name; SaveFirmware asks again when
  // SaveTargetFor changes it.
  request.confirmOverwrite = true;
  const std::optional<fs::path> chosen = ctx_.seams.chooser->SaveFile(request);
  if (!chosen || chosen->empty()) return {SaveOutcome::Cancelled, {}, {}};
  return SaveFirmware(*chosen);
}

SaveResult ImageSaveCommands::SaveFirmwareDialog() {
  // Nothing changed: the dialog is shown all the same, so Save can write the file again.
  return RunDialog(SaveFirmwareFilter(ctx_.session->image()));
}

SaveResult ImageSaveCommands::SaveFirmwareAsMenuClick() {
  return RunDialog(SaveFirmwareAsFilter(ctx_.session->image()));
}

SaveResult ImageSaveCommands::SaveFirmware(const fs::path& chosen) {
  if (std::optional<SaveResult> refused = Refusal()) return *refused;
  FirmwareImage& image = ctx_.session->image();

  const fs::path target = SaveTargetFor(image, chosen);
  const std::uint64_t size = SavedFileSize(image);
  const std::optional<std::uint64_t> free = hooks_.freeSpace ? hooks_.freeSpace(target) : FileSystemFreeSpace(target);
  // An equal size also warns. A nullopt or zero free value skips the question.
  if (free && *free != 0 && size >= *free) {
    const int answer = Box("There may not be enough room on the disk for " + QuotedPath(target.filename()) + ": it needs " +
                               std::to_string(size) + " bytes and " + std::to_string(*free) +
                               " bytes are free.\nSave anyway?",
                           mb::YesNo | mb::IconError);
    if (answer != id::Yes) return {SaveOutcome::Cancelled, {}, {}};
  }
  if (target != chosen) {
    std::error_code ec;
    if (fs::exists(target, ec)) {
      const int answer = Box("The image is saved as " + QuotedPath(target.filename()) +
                                 ", and that file already exists.\nReplace it?",
                             mb::YesNo | mb::IconWarning);
      if (answer != id::Yes) return {SaveOutcome::Cancelled, {}, {}};
    }
  }

  // The guard holds the busy state through the write, so Refusal and CloseFirmware turn other
  // requests away meanwhile. It is optional because the busy seam may be missing.
  std::optional<BusyGuard> guard;
  if (ctx_.seams.busy) guard.emplace(*ctx_.seams.busy);
  if (image.tfsImageOpen()) {
    if (Status s = SaveTfsImage(ctx_.session->tfs(), image, target, ctx_.seams.progress); !s) {
      // True: the TFS save's message says for itself which of the pair's files changed.
      return Fail(target, s.message, true);
    }
    image.MarkSaved();
    // The session is given the TFS state's own path, not `target`.
    ctx_.session->SavedAs(ctx_.session->tfs().tfsPath);
    Box("The TFS image was saved as " + QuotedPath(ctx_.session->tfs().tfsPath.filename()) + " with its listing " +
            QuotedPath(ctx_.session->tfs().cfgPath.filename()) + ".",
        mb::Ok | mb::IconInformation);
    return {SaveOutcome::Saved, target, {}};
  }
  if (image.sRecordImageOpen()) {
    if (Status s = WriteSRecordFile(target, image.usedBytes(), image.baseAddress, ctx_.seams.progress); !s) {
      return Fail(target, s.message);
    }
  } else {
    SaveResult raw = SaveRaw(target);
    // SaveRaw has already shown its failure box; its result is passed on unchanged.
    if (!raw.saved()) return raw;
  }
  // Reached only after a successful write, so a failed save leaves the image modified.
  image.MarkSaved();
  ctx_.session->SavedAs(target);
  Box("The image was saved as " + QuotedPath(target.filename()) + ".", mb::Ok | mb::IconInformation);
  return {SaveOutcome::Saved, target, {}};
}

SaveResult ImageSaveCommands::SaveRaw(const fs::path& target) {
  const FirmwareImage& image = ctx_.session->image();
  AtomicFileWriter writer;
  if (Status s = writer.Open(target); !s) return Fail(target, s.message);
  const std::span<const std::uint8_t> bytes = image.usedBytes();
  ProgressSink* progress = ctx_.seams.progress;
  if (progress) progress->Show(0, static_cast<long long>(bytes.size()));
  Status written = Status::Ok();
  // The loop stops at the first failed write. Example: 600000 used bytes are written as 262144,
  // 262144 and 75712. With no used bytes the loop never runs and the commit writes an empty file.
  for (std::uint64_t at = 0; at < bytes.size() && written; at += kSaveChunk) {
    const std::uint64_t n = std::min<std::uint64_t>(kSaveChunk, bytes.size() - at);
    written = writer.Write(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n)));
    if (progress) {
      progress->Set(static_cast<long long>(at + n));
      progress->Pump();
    }
  }
  // The commit runs only when every write succeeded; on failure, Abandon leaves the old file as it
  // was.
  if (written) written = writer.Commit();
  // The bar is hidden before any failure box, so it is never left on screen behind the message.
  if (progress) progress->Hide();
  if (!written) {
    writer.Abandon();
    return Fail(target, written.message);
  }
  return {SaveOutcome::Saved, target, {}};
}

bool ImageSaveCommands::OfferPendingFiles() {
  PendingPhoneFiles* pending = ctx_.pending;
  // Returns true, allowing the close to go on, when nothing is pending or the files already went
  // to a difference file.
  if (!pending || pending->pendingPhoneFiles.empty() || pending->pendingFilesInDif) return true;
  const int answer = Box("Patches left " + std::to_string(pending->pendingPhoneFiles.size()) +
                             " file(s) to be copied to the phone. Save them to a folder now?",
                         mb::YesNoCancel | mb::IconQuestion);
  if (answer == id::Cancel) return false;
  // A No answer skips this block and clears the list without writing anything.
  if (answer == id::Yes) {
    if (!ctx_.seams.chooser) return false;
    FileDialogRequest request;
    request.title = "Folder for the phone files";
    request.kind = "phonefiles";
    request.filter = "All files (*)";
    request.initialName = "where_save_files";
    request.confirmOverwrite = false;
    const std::optional<fs::path> chosen = ctx_.seams.chooser->SaveFile(request);
    if (!chosen || chosen->empty()) return false;
    // The save dialog only picks the folder: the chosen file name, proposed as a placeholder, is
    // discarded.
    fs::path folder = chosen->parent_path();
    if (folder.empty()) folder = ".";
    const ImageSession& session = *ctx_.session;
    if (Status s = WritePendingPhoneFiles(pending->pendingPhoneFiles, folder,
                                          [&session](const fs::path& p) { return session.IsOwnFile(p); });
        !s) {
      // The list stays so that another close can try again (or drop it with No).
      Box("These phone files could not be saved in " + QuotedPath(folder) + ":" + s.message +
              "\nThey are still pending; the image stays open.",
          mb::Ok | mb::IconError);
      return false;
    }
  }
  pending->pendingPhoneFiles.clear();
  return true;
}

bool ImageSaveCommands::CloseFirmware(bool silent) {
  ImageSession& session = *ctx_.session;
  // Checked first, so a busy close asks nothing about unsaved changes or pending files.
  if (ctx_.seams.busy && ctx_.seams.busy->IsBusy()) {
    Box("Another operation is still running; close the image when it has finished.", mb::Ok | mb::IconWarning);
    return false;
  }
  if (session.image().imageModified()) {
    const int answer = Box("The image " + QuotedPath(session.imageFile().filename()) +
                               " has unsaved changes. Save them?",
                           mb::YesNoCancel | mb::IconQuestion);
    if (answer == id::Cancel) return false;
    if (answer == id::Yes) {
      SaveFirmwareDialog();
      // A cancelled, refused or failed save leaves the image modified, so the close stops here.
      if (session.image().imageModified()) return false;
    }
  }
  if (!OfferPendingFiles()) return false;
  const FirmwareImage& image = session.image();
  // With no image open nothing more is done: no sound is played, no status is cleared and no reset
  // happens.
  if (!image.binaryImageOpen() && !image.tfsImageOpen()) return true;
  if (!silent && ctx_.seams.sounds) ctx_.seams.sounds->Play(UiSound::BinClose);
  if (ctx_.view) {
    // Status fields 0 and 1 are blanked before the session reset.
    ctx_.view->SetStatusText(0, "");
    ctx_.view->SetStatusText(1, "");
  }
  session.ResetToClosed();
  return true;
}

bool ImageSaveCommands::CloseFirmwareMenuClick() {
  // With a phone connected the command returns false without asking anything.
  if (PhoneConnected()) return false;
  return CloseFirmware(false);
}

}  // namespace korvan
