// The open workflow of the main window: File > Open, the toolbar's open button, the recent files
// and the command line, the TFS folders-only open and the reload after discovery. It runs the
// session's steps (firmware/image_session.h) with the questions and the window between them: one
// reset, the plain load, identification (the firmware chooser for an unknown image), the tree
// built with what the tree-built observers add, one fill of the tree widget with one selection,
// the boxes, and the opened observers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/recent_files.h"
#include "core/seams.h"
#include "firmware/image_session.h"

namespace korvan {

// Where other subsystems take part in the firmware commands; an unset hook is skipped. They may
// be set at any time.
struct FirmwareCommandHooks {
  std::function<bool()> phoneMode;       // a phone is connected: open and save refuse
  std::function<bool()> linkOpen;        // the phone link is open outside phone mode
  std::function<void()> disconnectLink;  // closes that link before an open
  // No description matches the read image: the `bin` line of the current description to open it
  // with (the firmware chooser, or a new description), or nullopt when the user cancelled.
  // Unset: the image is refused with a box.
  std::function<std::optional<int>(FirmwareImage& image, const std::vector<ChooserEntry>& entries,
                                   std::optional<std::uint32_t> fileBase)>
      unknownFirmware;
};

// The tree panel's width for the tree of a binary image and for the folders of a TFS image.
inline constexpr int kBinaryTreePanelWidth = 250;
inline constexpr int kTfsTreePanelWidth = 140;

// Image files the open dialog offers.
inline constexpr std::string_view kImageFileFilter =
    "Firmware images (*.bin *.cla *.ogm *.axf *.s3 *.tfs *.BIN *.CLA *.OGM *.AXF *.S3 *.TFS);;All files (*)";

struct ImageOpenContext {
  ImageSession* session = nullptr;  // required
  // The prompter is required; boxes go out with an empty caption (the app title).
  Seams seams;
  RecentFiles* recentFiles = nullptr;
  FirmwareView* view = nullptr;
  std::filesystem::path programFolder;  // the skin bitmaps lie here
  // The close of the current image (asks to save a modified one); false when the user
  // cancelled. Unset: an unmodified image is closed here, a modified one refuses the open.
  std::function<bool(bool silent)> closeFirmware;
  const FirmwareCommandHooks* hooks = nullptr;  // null: no phone, no link, no chooser
};

class ImageOpenCommands {
 public:
  explicit ImageOpenCommands(ImageOpenContext context);

  // The open command of the menu, the toolbar, the recent files and the command line: refuses
  // while a phone is connected, asks for a file when `path` is empty, closes the current image
  // (stops when the user cancels that), closes an open phone link and opens the file.
  OpenResult OpenFirmwareCommand(const std::filesystem::path& path = {});
  // File > open TFS folders: a ".tfs" opened for its folder layout and version alone, so that a
  // new image can be assembled from them.
  OpenResult OpenTfsFoldersMenuClick();
  // Reads the file (unless `reload`: the buffer is kept and only identification and the tree
  // are redone, as discovery needs after adding elements), identifies it and builds the tree.
  // The commands above repaint the window once it is done.
  OpenResult OpenFirmware(const std::filesystem::path& path, bool reload);
  // Discovery added elements to the description: the open image once more, buffer kept.
  OpenResult ReloadFirmware();

 private:
  int Box(const std::string& text, unsigned flags);
  OpenResult Fail(OpenOutcome outcome, const std::string& text, unsigned icon);
  bool PhoneMode() const;
  void CloseLink();
  bool CloseCurrent();
  OpenResult OpenBinary(bool reload, std::vector<std::string> warnings);
  OpenResult OpenTfs(std::vector<std::string> warnings);
  void Repaint();

  ImageOpenContext ctx_;
};

}  // namespace korvan
