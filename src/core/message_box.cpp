/*
 * Plays the sound that matches a box's flags, then shows the box task-modal through a Prompter.
 * MessageBoxPrompter wraps another Prompter and sends every box through that path. It takes an
 * empty caption from the title callback, while input boxes pass straight through unchanged.
 */
#include "core/message_box.h"

#include <utility>

#include "core/ui_sounds.h"

namespace korvan {

int ShowMessageBox(Prompter& prompter, SoundSink* sounds, std::string_view caption,
                   std::string_view text, unsigned flags) {
  // The sound comes before the box, which blocks until closed. With no sink, or flags that map to
  // no sound, the box shows silently.
  if (sounds != nullptr)
    if (auto sound = SoundForMessageFlags(flags)) sounds->Play(*sound);
  return prompter.MessageBox(text, caption, flags | mb::TaskModal);
}

MessageBoxPrompter::MessageBoxPrompter(Prompter& inner, SoundSink* sounds, std::function<std::string()> title)
    : inner_(inner), sounds_(sounds), title_(std::move(title)) {}

int MessageBoxPrompter::ShowMessageBox(std::string_view text, unsigned flags) { return MessageBox(text, {}, flags); }

int MessageBoxPrompter::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  std::string title;
  // The title is asked for only when the caption is empty and a callback is set. Otherwise title
  // stays empty and the box has no caption.
  if (caption.empty() && title_) title = title_();
  return korvan::ShowMessageBox(inner_, sounds_, caption.empty() ? std::string_view(title) : caption, text, flags);
}

std::optional<std::string> MessageBoxPrompter::InputBox(std::string_view caption, std::string_view prompt,
                                                        std::string_view initial) {
  // No sound and no title: the inner prompter handles the input box as is.
  return inner_.InputBox(caption, prompt, initial);
}

}  // namespace korvan
