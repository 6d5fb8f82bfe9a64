// The program's own INI file, section General: ComPort, BaudRate, DefaultModel. It lives beside
// the executable, named after it with ".ini"; when that folder is not writable, in the user's
// configuration folder under the same name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/status.h"

namespace snapvale {

struct SnapvaleSettings {
  std::string comPort;                      // Windows-1251, as the combo showed it
  int baudRate = 115200;
  std::optional<std::string> defaultModel;  // written only when a model is selected
};

// `programFolder`/<exe stem>.ini when the folder is writable, else <user config>/<exe stem>.ini.
std::filesystem::path SettingsPath(const std::filesystem::path& programFolder, const std::string& exeStem);

// Defaults for what is missing (a missing file is not an error).
SnapvaleSettings LoadSettings(const std::filesystem::path& iniPath);
// Keeps unknown sections and keys of the file.
korvan::Status SaveSettings(const std::filesystem::path& iniPath, const SnapvaleSettings& settings);

}  // namespace snapvale
