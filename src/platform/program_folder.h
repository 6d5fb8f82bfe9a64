// Where the programs find their files at run time.
#pragma once

#include <filesystem>

namespace korvan {

// The running executable's path (from /proc/self/exe).
std::filesystem::path ExecutablePath();

// Descriptions, Firmwares/, Patches/, Korvan.ini and whatsnew.txt live here: KORVAN_HOME when set,
// else the executable's folder.
std::filesystem::path ProgramFolder();

// True when files can be created in `folder`.
bool IsFolderWritable(const std::filesystem::path& folder);

// A private folder for this process under the system temp folder, made on first use and
// removed by RemoveProcessTempFolder (also at normal exit).
std::filesystem::path ProcessTempFolder();
void RemoveProcessTempFolder();

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), not created.
std::filesystem::path UserConfigFolder();

}  // namespace korvan
