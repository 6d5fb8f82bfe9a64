/*
 * Picks the screenshot frame for the connected phone and captures one through FileMan.
 * ScreenshotSetupFor merges the library's screenshot sections into a ScreenshotConfig and falls
 * back to per-model defaults. It also collects warnings and an error for the window.
 * CaptureScreenshot sends AT+SOS, lists the model's folder and downloads the frame to a temp file.
 * It then decodes the frame and erases the phone's copy, checking for a lost link after each
 * exchange.
 */
#include "phonelink/screenshot_capture.h"

#include <system_error>

#include "phonelink/phone_connection.h"
#include "phoneproto/raw_frame.h"
#include "platform/bytes.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"

namespace korvan {
namespace {

// Models whose screens are 128 x 160 and 176 x 220 when no entry describes them.
constexpr std::string_view kSmallScreenModels = "SGH-X100,SGH-X600,SGH-E700,SGH-E800,SGH-C100,SGH-X480";
// Membership is a substring search of the comma list, so a model text that is part of an entry,
// such as "SGH-X6", also matches.
constexpr std::string_view kLargeScreenModels = "SGH-D500,SGH-D600,SGH-E720,SGH-E730,SGH-X640";

std::string FramePath(const std::string& folder) {
  // Adds "/" only when the folder lacks it: "/user" gives "/user/screenshot.raw", and "/" gives
  // "/screenshot.raw".
  return (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + std::string(kScreenshotFileName);
}

// A downloaded frame file larger than this is not a screen frame.
constexpr std::uint64_t kMaxFrameFile = 16u << 20;

}  // namespace

ScreenshotSetup ScreenshotSetupFor(const DescriptionLibrary& library, std::string_view phoneModel, bool pimsMode) {
  ScreenshotConfig config;
  bool open = false;
  for (std::size_t f = 0; f < library.files.size(); ++f)
    config.AddLines(static_cast<int>(f) == library.currentIndex ? library.currentLines : library.files[f].lines, open);
  ScreenshotSetup setup;
  const std::string model = Cp1251ToUtf8(phoneModel);
  // An empty model skips the lookup and takes the defaults.
  if (std::optional<ScreenshotModel> found = phoneModel.empty() ? std::nullopt : config.FindContaining(phoneModel)) {
    setup.model = *found;
    // An entry without a path uses "/user".
    if (setup.model.path.empty()) setup.model.path = "/user";
  } else {
    setup.warnings.push_back("No screenshot entry describes the phone " + model +
                             ". The screenshot uses the usual frame of such phones and may look wrong.");
    setup.model.path = "/user";
    setup.model.bpp = 16;
    const bool small = !phoneModel.empty() && kSmallScreenModels.find(phoneModel) != std::string_view::npos;
    const bool large = !phoneModel.empty() && kLargeScreenModels.find(phoneModel) != std::string_view::npos;
    // A model in neither list gets 128 x 128.
    setup.model.width = small ? 128 : large ? 176 : 128;
    setup.model.height = small ? 160 : large ? 220 : 128;
  }
  if (setup.model.pims && !pimsMode)
    setup.warnings.push_back("The phone " + model +
                             " takes screenshots in its PIMS file mode. Turn PIMS mode on in the connection settings.");
  if (!setup.model.pims && pimsMode)
    setup.warnings.push_back("The phone " + model +
                             " takes screenshots outside the PIMS file mode. Turn PIMS mode off in the connection "
                             "settings.");
  const ScreenshotModel& m = setup.model;
  // A bytes-per-pixel of zero marks a depth the decoder cannot take; the size limit is checked by
  // RawFrameFits.
  if (RawFrameBytesPerPixel(m.bpp) == 0 || m.width <= 0 || m.height <= 0 || !RawFrameFits(m.width, m.height, m.bpp))
    setup.error = "The screenshot entry of the phone " + model + " describes a frame of " + std::to_string(m.width) +
                  "x" + std::to_string(m.height) + " at " + std::to_string(m.bpp) +
                  " bits. Frames of up to 240x320 at 16 or 18 bits can be taken.";
  return setup;
}

ShotPanelRect ShotPanelFor(int width, int height) {
  // Example: 128 x 160 gives left 64, top 136 and a 130 x 162 frame, one pixel of border on each
  // side.
  return {(240 - width) / 2 + 8, (320 - height) / 2 + 56, width + 2, height + 2};
}

ScreenshotResult CaptureScreenshot(FileMan& fm, const ScreenshotModel& model, const std::filesystem::path& tempFolder,
                                   ProgressSink* progress) {
  PhoneBusyScope busy(fm);
  ScreenshotResult result;
  const PhoneReply sos = fm.FmSendCommand("AT+SOS");
  // The link is tested before the answer, so a lost link is reported as kLinkLost and not as a
  // refusal.
  if (fm.LinkLost()) {
    result.kind = ScreenshotResult::kLinkLost;
    return result;
  }
  if (!sos.ok()) {
    result.message = "The phone did not take a screenshot: " + sos.shown();
    if (sos.cmeError()) result.message += " (" + FmDescribeCmeError(sos.text) + ")";
    return result;
  }

  // Back in the folder it was in, whatever happened on the way (unless the link went).
  struct Restore {
    // The guard is built only after AT+SOS succeeds, so the earlier returns leave the folder
    // alone. Its destructor runs on every later return, after the local file's removal, because it
    // was made first.
    FileMan& fm;
    const std::string dir;
    ~Restore() {
      // Nothing is sent when the link is lost or closed.
      if (fm.LinkLost() || !fm.state().LinkOpen) return;
      (void)fm.FmChangeDirectory(dir);
      (void)fm.FmListDirectory("");
    }
  } restore{fm, fm.state().CurrentDir};

  if (progress) progress->Show(0, 100);
  const PhoneListing* listing = fm.FmListFolder(model.path, true);
  if (progress) progress->Hide();
  // A null listing is treated as a lost link too.
  if (listing == nullptr || fm.LinkLost()) {
    result.kind = ScreenshotResult::kLinkLost;
    return result;
  }
  // Only an entry named exactly "screenshot.raw" (cut at "|") with a size other than -1 counts.
  bool listed = false;
  for (const PhoneListingEntry& e : *listing)
    if (e.name.substr(0, e.name.find('|')) == kScreenshotFileName && e.size != -1) listed = true;
  if (!listed) {
    result.kind = ScreenshotResult::kNotWritten;
    result.message = "The phone wrote no screenshot into its folder " + Cp1251ToUtf8(model.path) + ".";
    return result;
  }

  const std::string phoneFile = FramePath(model.path);
  const std::filesystem::path local = tempFolder / "temp.raw";
  struct RemoveLocal {
    // Holds a reference to `local`, which is declared before the guard and so outlives it.
    const std::filesystem::path& path;
    ~RemoveLocal() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } removeLocal{local};
  // The read changes the phone's folder; the Restore guard puts it back.
  const PhoneResult read = fm.FmReadFile(phoneFile, local, true);
  if (fm.LinkLost()) {
    result.kind = ScreenshotResult::kLinkLost;
    return result;
  }
  if (!read.ok()) {
    result.message = "The screenshot could not be read from the phone: " + read.shown();
    if (read.cmeError()) result.message += " (" + FmDescribeCmeError(read.text) + ")";
    return result;
  }
  const std::uint64_t need = RawFrameBytes(model.width, model.height, model.bpp);
  std::string bytes;
  // The read is capped at 16 MiB.
  if (Status s = ReadWholeFile(local, bytes, kMaxFrameFile); !s) {
    result.message = "The downloaded screenshot could not be read: " + s.message;
    return result;
  }
  // A short file fails and is not erased; a longer one is decoded from its first `need` bytes.
  if (bytes.size() < need) {
    result.message = "The screenshot is too short: " + std::to_string(bytes.size()) + " bytes, where a frame of " +
                     std::to_string(model.width) + "x" + std::to_string(model.height) + " at " +
                     std::to_string(model.bpp) + " bits needs " + std::to_string(need) +
                     ". The file stays on the phone.";
    return result;
  }
  result.picture = DecodeRawFrame(AsBytes(bytes).first(need), model.width, model.height, model.bpp,
                                  RawFrameVariant::Korvan);
  // The kind is set before the erase. A failed erase keeps the picture and adds a message, but a
  // link lost during it turns the result into kLinkLost.
  result.kind = ScreenshotResult::kShot;
  const PhoneResult erased = fm.FmDeleteFile(phoneFile, false);
  if (fm.LinkLost()) {
    result.kind = ScreenshotResult::kLinkLost;
    return result;
  }
  if (!erased.ok())
    result.message = "The screenshot file could not be erased on the phone: " + erased.shown();
  return result;
}

}  // namespace korvan
