// Saving the open image back in its own form and closing it. A raw image is written as its used
// bytes, an image read from S-records as an S-record file, a TFS image as its ".tfs" and ".cfg".
// Every write goes to a temporary file that replaces the target only when complete, so a failed
// save leaves the old file as it was and the image still modified. Closing asks about unsaved
// changes and about the phone files that patches left pending, then hands the reset to
// ImageSession, whose closed observers follow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/seams.h"
#include "firmware/firmware_image.h"
#include "firmware/image_session.h"
#include "platform/status.h"

namespace korvan {

// One phone file that an applied patch wants on the phone: its name as the pack gave it (a path
// with "/" separators, Windows-1251) and its bytes. The name is checked where it is written.
struct PendingPhoneFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const PendingPhoneFile&, const PendingPhoneFile&) = default;
};

// The phone files patches left pending. The patch library owns this record; closing an image
// offers to write the files out.
struct PendingPhoneFiles {
  std::vector<PendingPhoneFile> pendingPhoneFiles;
  // Set when a difference file took the pending files, cleared when a patch adds new ones; while
  // set, closing does not offer them again.
  bool pendingFilesInDif = false;
};

// The path below the chosen folder for a phone file name: one leading "/" is dropped, blanks
// around the name are trimmed, and the rest must be a relative path of plain names: no empty, "."
// or ".." component, no backslash, no control character. The message says what is wrong.
Status PhoneFileRelativePath(std::string_view name, std::filesystem::path& out);

// Writes every file below `folder`, creating its folders, each file atomically. Files whose
// names are refused, that would replace one of the open image's own files (`isOwnFile`) or that
// fail are named in the returned message; the others are written.
Status WritePendingPhoneFiles(const std::vector<PendingPhoneFile>& files, const std::filesystem::path& folder,
                              const std::function<bool(const std::filesystem::path&)>& isOwnFile = {});

// A raw image opened with this extension is saved with it whatever name is chosen.
inline constexpr std::string_view kCarriedOverExtension = ".cla";

// The file dialog filters: the save command's (the image kind's entry with the open image's
// extension first, then the other kind) and the save-as command's (one entry for the kind).
std::string SaveFirmwareFilter(const FirmwareImage& image);
std::string SaveFirmwareAsFilter(const FirmwareImage& image);

// The name a save of `image` really writes for the chosen `target`: ".s3" for an S-record
// image, ".tfs" for a TFS image, the carried-over extension for a raw image opened with it, else
// `target` itself.
std::filesystem::path SaveTargetFor(const FirmwareImage& image, const std::filesystem::path& target);

// The first of "name_new.tfs", "name_new2.tfs", ... beside `tfsFile` that exists neither as a
// ".tfs" nor as a ".cfg".
std::filesystem::path NewTfsNameBeside(const std::filesystem::path& tfsFile);
// The name Save proposes: the file the image is now, except that an image assembled from
// another one's folder layout gets a new name beside that one until it is first saved.
std::filesystem::path ProposedSaveName(const ImageSession& session);

// Bytes that a save of `image` writes: the used bytes, or the S-record text for them.
std::uint64_t SavedFileSize(const FirmwareImage& image);

// Free bytes for an unprivileged user on the file system that holds `target`'s folder;
// nullopt when it cannot be found out.
std::optional<std::uint64_t> FileSystemFreeSpace(const std::filesystem::path& target);

// Where other subsystems take part; an unset hook is skipped.
struct ImageSaveHooks {
  std::function<bool()> phoneMode;  // a phone is connected: every save and the close command do nothing
  // The free space for a target; unset: FileSystemFreeSpace.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace;
};

struct ImageSaveContext {
  ImageSession* session = nullptr;  // required
  // The prompter is required; without a chooser every dialog counts as cancelled.
  Seams seams;
  FirmwareView* view = nullptr;
  PendingPhoneFiles* pending = nullptr;  // the patch library's record; none: nothing pending
};

enum class SaveOutcome {
  Saved,
  Cancelled,  // the dialog or a question was answered with cancel / no
  Refused,    // nothing to save now: phone connected, no image, busy
  Failed,     // the file could not be written; the old one is as it was
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::Failed;
  std::filesystem::path written;  // the file written (Saved only)
  std::string message;            // the error text shown, UTF-8; empty otherwise
  bool saved() const { return outcome == SaveOutcome::Saved; }
};

class ImageSaveCommands {
 public:
  explicit ImageSaveCommands(ImageSaveContext context, ImageSaveHooks hooks = {});

  // The save button, File > Save (F2) and the close's save. Shows the save dialog even when the
  // image has no unsaved changes, so Save always writes the file again.
  SaveResult SaveFirmwareDialog();
  // File > Save as: one filter for the image kind.
  SaveResult SaveFirmwareAsMenuClick();
  // Writes the image to `target` (adjusted by SaveTargetFor; a name changed that way asks again
  // before replacing an existing file). Checks the free space first.
  SaveResult SaveFirmware(const std::filesystem::path& target);

  // Asks to save unsaved changes (Yes / No / Cancel) and to write out pending phone files, then
  // closes the image. False when the user cancelled, the save did not happen or the pending
  // files could not all be written (they stay pending). `silent`: no close sound.
  bool CloseFirmware(bool silent);
  // File > Close: CloseFirmware(false) unless a phone is connected.
  bool CloseFirmwareMenuClick();

 private:
  // Why no save can run now (the box already shown), or nullopt.
  std::optional<SaveResult> Refusal();
  SaveResult RunDialog(std::string filter);
  SaveResult SaveRaw(const std::filesystem::path& target);
  int Box(const std::string& text, unsigned flags);
  SaveResult Fail(const std::filesystem::path& target, const std::string& why, bool whySaysWhatIsOnDisk = false);
  bool PhoneConnected() const { return hooks_.phoneMode && hooks_.phoneMode(); }
  bool OfferPendingFiles();

  ImageSaveContext ctx_;
  ImageSaveHooks hooks_;
};

}  // namespace korvan
