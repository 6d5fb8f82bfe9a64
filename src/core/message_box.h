// ShowMessageBox: a task-modal box titled with the application title, preceded by the interface
// sound of its icon. MessageBoxPrompter gives every box shown through a Prompter this behaviour,
// so domain code handed one gets the sounds without knowing about them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/prompter.h"
#include "platform/sound_sink.h"

namespace korvan {

// Plays the sound of `flags` on `sounds` (when given), then shows the box with the task-modal
// flag added. Returns the button pressed (id::...).
int ShowMessageBox(Prompter& prompter, SoundSink* sounds, std::string_view caption,
                   std::string_view text, unsigned flags);

class MessageBoxPrompter final : public Prompter {
 public:
  // `title` gives the current application title; unset before the application window exists,
  // and boxes then have no caption.
  MessageBoxPrompter(Prompter& inner, SoundSink* sounds, std::function<std::string()> title);

  int ShowMessageBox(std::string_view text, unsigned flags);

  // An empty caption is replaced by the application title.
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override;

 private:
  Prompter& inner_;
  SoundSink* sounds_;
  std::function<std::string()> title_;
};

}  // namespace korvan
