/*
 * Chooses where the INI file lives, loads the General values with defaults, and saves them back.
 * SaveSettings loads the existing file first, so keys it does not write survive the save.
 */
#include "capture/settings.h"

#include <system_error>

#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace snapvale {
namespace {
constexpr const char* kSection = "General";
constexpr std::size_t kMaxValue = 511;  // what the profile read gives at most
}  // namespace

std::filesystem::path SettingsPath(const std::filesystem::path& programFolder, const std::string& exeStem) {
  const std::string name = exeStem + ".ini";
  if (korvan::IsFolderWritable(programFolder)) return programFolder / name;
  std::filesystem::path config = korvan::UserConfigFolder();
  // With no user configuration folder, the program folder is used even though it is not writable.
  if (config.empty()) return programFolder / name;
  return config / name;
}

SnapvaleSettings LoadSettings(const std::filesystem::path& iniPath) {
  SnapvaleSettings s;
  korvan::IniFile ini;
  (void)ini.Load(iniPath);
  s.comPort = ini.ReadString(kSection, "ComPort", "").substr(0, kMaxValue);
  s.baudRate = ini.ReadInteger(kSection, "BaudRate", 115200);
  // When the key is absent the optional stays empty and SaveSettings will not write it; a present
  // but empty key gives an empty string.
  if (ini.HasKey(kSection, "DefaultModel")) s.defaultModel = ini.ReadString(kSection, "DefaultModel", "").substr(0, kMaxValue);
  return s;
}

korvan::Status SaveSettings(const std::filesystem::path& iniPath, const SnapvaleSettings& settings) {
  korvan::IniFile ini;
  (void)ini.Load(iniPath);
  // On a refused value nothing is written and the folder is not created.
  if (!ini.WriteString(kSection, "ComPort", settings.comPort)) return korvan::Status::Fail("bad ComPort value");
  ini.WriteInteger(kSection, "BaudRate", settings.baudRate);
  if (settings.defaultModel && !ini.WriteString(kSection, "DefaultModel", *settings.defaultModel))
    return korvan::Status::Fail("bad DefaultModel value");
  std::error_code ec;
  // The error is ignored here; the outcome comes from Save.
  std::filesystem::create_directories(iniPath.parent_path(), ec);
  return ini.Save(iniPath);
}

}  // namespace snapvale
