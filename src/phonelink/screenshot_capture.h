// Korvan's screenshots: which frame the connected phone writes (from the screenshot entries of
// the description library, or defaults by model), where the window shows it, and the capture
// through FileMan: AT+SOS, list the screenshot folder, download "screenshot.raw", decode it, and
// erase the phone's file only after a good download.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap.h"
#include "firmware/description_library.h"
#include "phonelink/file_man.h"
#include "phoneproto/screenshot_config.h"
#include "platform/progress_sink.h"

namespace korvan {

inline constexpr std::string_view kScreenshotFileName = "screenshot.raw";

struct ScreenshotSetup {
  ScreenshotModel model;
  std::vector<std::string> warnings;  // shown before the window opens, in order (UTF-8)
  std::string error;                  // the configured frame cannot be used; the window stays shut
};

// The frame of `phoneModel`: the last matching entry of every file's "<screenshot" sections in
// library order (the open state carries from file to file); without one, defaults by model (path
// "/user", 16 bpp). `pimsMode` is the connection's: an entry that needs PIMS mode when it is off,
// or the other way round, adds a warning.
ScreenshotSetup ScreenshotSetupFor(const DescriptionLibrary& library, std::string_view phoneModel, bool pimsMode);

// The frame around the picture: centred in the 240 x 320 area whose top left is at 8, 56.
struct ShotPanelRect {
  int left = 0, top = 0, width = 0, height = 0;
};
ShotPanelRect ShotPanelFor(int width, int height);

struct ScreenshotResult {
  enum Kind {
    kShot,        // `picture` holds the frame
    kLinkLost,    // the phone stopped answering; the lost-link handling follows
    kNotWritten,  // the phone's folder holds no "screenshot.raw"
    kFailed,      // `message` says why
  };
  Kind kind = kFailed;
  Bitmap picture;
  std::string message;  // UTF-8; for kShot a note that the phone file stayed (empty when erased)
};

// The capture. `tempFolder` receives the download ("temp.raw"), which is deleted afterwards.
// CurrentDir and the phone's current folder are back where they were at the end.
ScreenshotResult CaptureScreenshot(FileMan& fm, const ScreenshotModel& model, const std::filesystem::path& tempFolder,
                                   ProgressSink* progress);

}  // namespace korvan
