// How domain code asks the user something. Texts are UTF-8. The flag words and return codes are
// the platform message-box values the programs were written against.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

namespace mb {
// Buttons (low nibble).
inline constexpr unsigned Ok = 0x00;
inline constexpr unsigned OkCancel = 0x01;
inline constexpr unsigned AbortRetryIgnore = 0x02;
inline constexpr unsigned YesNoCancel = 0x03;
inline constexpr unsigned YesNo = 0x04;
inline constexpr unsigned RetryCancel = 0x05;
inline constexpr unsigned ButtonMask = 0x0F;
// Icons.
inline constexpr unsigned IconError = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned IconMask = 0xF0;
// Default button.
inline constexpr unsigned DefButton2 = 0x100;
inline constexpr unsigned DefButton3 = 0x200;
inline constexpr unsigned TaskModal = 0x2000;
}  // namespace mb

// Button codes returned by a message box.
namespace id {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace id

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows a message box with `text` under `caption`; returns the button pressed (id::...).
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned flags) = 0;
  // A one-line input box; nullopt when cancelled.
  virtual std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                              std::string_view initial) = 0;
};

}  // namespace korvan
