// The capture: open the port, check that a Samsung phone answers, ask its model, look the model
// up, have the phone write its screen ("AT+SOS"), fetch "screenshot.raw" with the file commands,
// erase it on the phone and show the frame. Every way out passes through ResetLink.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/byte_channel.h"
#include "capture/serial_link.h"
#include "phoneproto/block_parser.h"
#include "phoneproto/screenshot_config.h"

namespace snapvale {

// What the capture shows on the window. Texts are UTF-8.
class CaptureUi {
 public:
  virtual ~CaptureUi() = default;
  virtual void SetStatus(std::string_view text) = 0;  // lbStatus
  virtual void SetModel(std::string_view text) = 0;   // stModel
  // A box titled "Snapvale", brought to the foreground; `icon` is korvan::mb::Icon...
  virtual void ShowMessage(std::string_view text, unsigned icon) = 0;
  virtual void ShowProgress(long long maximum) = 0;   // position 0, shown
  virtual void StepProgress(long long by) = 0;
  virtual void ResetProgress() = 0;                   // position 0
  virtual void HideProgress() = 0;
  virtual void Pump() = 0;                            // lets pending events run
  // While busy the window and the capture button are disabled and close is ignored.
  virtual void SetBusy(bool busy) = 0;
  // DrawFrame with the received frame.
  virtual void ShowFrame(std::span<const std::uint8_t> frame, int width, int height, int bpp) = 0;
};

struct CaptureOutcome {
  bool drawn = false;
  std::vector<std::uint8_t> frame;
  std::string model;  // as the phone gave it
  korvan::ScreenshotModel values;
};

// Largest file the capture accepts: the frame buffer.
inline constexpr std::size_t kMaxCaptureFile = 240u * 320u * 4u;
// A D500 block's data with its CRC text and comma must fit this (the D500 phones' own buffer).
inline constexpr std::size_t kD500BlockBuffer = 1024;

class ScreenCapture {
 public:
  ScreenCapture(CaptureUi& ui, Clock& clock, PortOpener opener, std::filesystem::path modelListPath);

  // bnGetScreenShotClick: `port` and `baudText` are the combos' texts.
  CaptureOutcome Run(const std::string& port, const std::string& baudText);

  // The steps, public for the tests. Names and paths are Windows-1251.
  bool PhoneChangeDir(const std::string& path);
  bool PhoneDeleteFile(const std::string& name);
  bool PhoneReadFile(const std::string& name, std::vector<std::uint8_t>& data);
  void ResetLink();

  // Sets the variant flags without a lookup (tests of the single steps).
  void SetModelValues(const korvan::ScreenshotModel& values) { values_ = values; }
  // Takes a channel that is already open (tests of the single steps).
  void AttachChannel(std::unique_ptr<ByteChannel> channel);

 private:
  bool Fail(std::string_view box, unsigned icon);
  void NoAnswer();  // status "no answer", then ResetLink
  static std::string WithCmeCode(std::string_view message, std::string_view line);
  void ReadUntilOk(int limitMs, std::size_t maxLength);
  // The end of a file read that the reader finished, in boxes and status texts.
  bool FinishRead(const korvan::at::FileReadParser& parser);

  CaptureUi& ui_;
  Clock& clock_;
  PortOpener opener_;
  std::filesystem::path modelListPath_;
  std::unique_ptr<ByteChannel> channel_;
  TSerialLink link_;
  korvan::ScreenshotModel values_;
  // Kept between reads so that a read costs no allocation for its pieces.
  std::array<std::uint8_t, 4096> piece_{};
  std::string line_, handshakes_;
};

// Header and status helpers, public for the tests.
// "+FSFR: " header: the quoted name and the fields behind the 4th and 9th commas after it.
struct FsfrHeader {
  bool quotesOk = false;
  std::string name;        // as sent (UTF-8)
  bool hasSize = false;
  long long size = -1;
  bool hasCrc = false;
  std::uint32_t crc = 0;
};
FsfrHeader ParseFsfrHeader(std::string_view line);
// A decimal number modulo 2^32 after optional blanks and sign.
bool ParseUnsigned32(std::string_view text, std::uint32_t& value);
// The number after the colon of "+CME ERROR:".
long long CmeCode(std::string_view line);

}  // namespace snapvale
