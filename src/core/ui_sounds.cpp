/*
 * Loads the interface sounds into a fixed slot table from override files or built-in data. It
 * plays a slot's buffer through the melody player and picks a sound for message-box flags. Play
 * and Stop do nothing while sounds are off or when there is no player. FreeUiSounds stops playback
 * before it releases the buffers, because the player reads from the table.
 */
#include "core/ui_sounds.h"

#include <string>
#include <system_error>
#include <utility>

#include "platform/prompter.h"
#include "core/smaf_tones.h"
#include "platform/atomic_file.h"

namespace korvan {

const std::array<UiSoundName, 10> kUiSoundNames = {{
    {UiSound::Start, "Start"},
    {UiSound::Exit, "Exit"},
    {UiSound::MsgInfo, "MsgInfo"},
    {UiSound::MsgConfirm, "MsgConfirm"},
    {UiSound::MsgError, "MsgError"},
    {UiSound::Search, "Search"},
    {UiSound::WndAbout, "WndAbout"},
    {UiSound::BinOpen, "BinOpen"},
    {UiSound::BinClose, "BinClose"},
    {UiSound::Ding, "Ding"},
}};

std::vector<std::uint8_t> LoadUiSoundData(std::string_view name, std::string_view extension,
                                          const std::filesystem::path& workingFolder) {
  std::string fileName(name);
  fileName += '.';
  fileName += extension;
  const std::filesystem::path path = workingFolder / fileName;
  std::error_code ec;
  // An existing file takes the place of the built-in sound even when it cannot be read; the slot
  // is then silent. An error during the check counts as no file, so the built-in sound is used.
  if (std::filesystem::is_regular_file(path, ec)) {
    std::string bytes;
    if (ReadWholeFile(path, bytes)) return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return {};
  }
  return BuiltInUiSound(name);
}

std::optional<UiSound> SoundForMessageFlags(unsigned flags) {
  // Icon bits equal to the warning value give MsgConfirm before the single-bit tests below can
  // match the error bit.
  const unsigned icon = flags & mb::IconMask;
  if (icon == mb::IconWarning) return UiSound::MsgConfirm;
  if (flags & mb::IconError) return UiSound::MsgError;
  if (flags & mb::IconInformation) return UiSound::MsgInfo;
  if (flags & mb::IconQuestion) return UiSound::MsgConfirm;
  return std::nullopt;
}

UiSounds::UiSounds(MelodyPlayer* player, std::function<bool()> soundOff)
    : player_(player), soundOff_(std::move(soundOff)) {}

void UiSounds::LoadUiSounds(const std::filesystem::path& workingFolder) {
  std::filesystem::path folder = workingFolder;
  if (folder.empty()) {
    std::error_code ec;
    folder = std::filesystem::current_path(ec);
  }
  for (const UiSoundName& s : kUiSoundNames)
    table_.entries[static_cast<std::size_t>(s.slot)] = LoadUiSoundData(s.name, "mmf", folder);
}

void UiSounds::PlayUiSound(int slot) {
  if (SoundOff() || player_ == nullptr) return;
  // Slots outside the table are ignored.
  if (slot < 0 || slot >= UiSoundTable::kSlots) return;
  const auto& data = table_.entries[static_cast<std::size_t>(slot)];
  if (data.empty()) return;
  // The player does not own the buffer; the table keeps it until FreeUiSounds.
  player_->PlayBuffer(data, ".mmf");
}

void UiSounds::StopUiSound() {
  // Sounds off also blocks Stop, so a sound started before the switch keeps playing.
  if (SoundOff() || player_ == nullptr) return;
  if (player_->IsPlaying()) player_->Stop();
}

void UiSounds::FreeUiSounds() {
  // A sound may still be playing from a buffer about to go.
  if (player_ != nullptr && player_->IsPlaying()) player_->Stop();
  // Swapping with a temporary releases the memory, which clear would keep.
  for (auto& slot : table_.entries) std::vector<std::uint8_t>().swap(slot);
}

}  // namespace korvan
