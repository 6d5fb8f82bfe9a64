// The ten interface sounds: loaded once at first show, played through the melody player unless
// sounds are off, released after the message loop.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sound_sink.h"

namespace korvan {

// 21 slots; an empty buffer is an empty slot. Only the slots of UiSound are ever filled.
struct UiSoundTable {
  static constexpr int kSlots = 21;
  std::array<std::vector<std::uint8_t>, kSlots> entries;
};

// The sound names in slot order, as the table loads them.
struct UiSoundName {
  UiSound slot;
  std::string_view name;
};
extern const std::array<UiSoundName, 10> kUiSoundNames;

// name + "." + extension in `workingFolder` when that file exists (even an empty one), else the
// built-in sound of that name; empty when neither exists.
std::vector<std::uint8_t> LoadUiSoundData(std::string_view name, std::string_view extension,
                                          const std::filesystem::path& workingFolder);

// Which sound a message box plays for its flag word: a warning (icon bits exactly 0x30) is tested
// first, since its bits contain both the error and the question bit.
std::optional<UiSound> SoundForMessageFlags(unsigned flags);

class UiSounds final : public SoundSink {
 public:
  // `soundOff` is asked at every call, so a setting read later applies.
  UiSounds(MelodyPlayer* player, std::function<bool()> soundOff);

  void SetPlayer(MelodyPlayer* player) { player_ = player; }

  // Fills the table from override files in `workingFolder` (the current folder when empty) or
  // the built-in sounds.
  void LoadUiSounds(const std::filesystem::path& workingFolder = {});
  void PlayUiSound(int slot);
  void StopUiSound();
  void FreeUiSounds();

  void Play(UiSound sound) override { PlayUiSound(static_cast<int>(sound)); }
  void Stop() override { StopUiSound(); }

  const UiSoundTable& Table() const { return table_; }

 private:
  bool SoundOff() const { return soundOff_ && soundOff_(); }

  MelodyPlayer* player_;
  std::function<bool()> soundOff_;
  UiSoundTable table_;
};

}  // namespace korvan
