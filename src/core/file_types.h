// The program's file types on the desktop, the freedesktop way: a shared-mime-info package per
// type family, a desktop entry that opens them with the program, and the program made their
// default application.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace korvan {

inline constexpr std::string_view kFirmwareMimeType = "application/x-korvan-firmware";
inline constexpr std::string_view kTfsMimeType = "application/x-korvan-tfs";
inline constexpr std::string_view kFirmwareDesktopFile = "korvan-firmware.desktop";
inline constexpr std::string_view kTfsDesktopFile = "korvan-tfs.desktop";
// The further image type: S-record images.
inline constexpr std::string_view kExtraImageExtension = ".s19";

struct FileTypeTarget {
  std::filesystem::path dataHome;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path executable;  // the program to open the files with
};
// The target of this user from the environment.
FileTypeTarget UserFileTypeTarget(const std::filesystem::path& executable);

// The Exec value for `program` with one file argument, quoted by the desktop-entry rules.
std::string DesktopExecValue(const std::filesystem::path& program);

struct FileTypeRegistration {
  Status status;
  std::vector<std::filesystem::path> written;
  std::vector<std::filesystem::path> mimeFolders;  // to run update-mime-database on
};
// images: ".bin" and ".s3"; tfs: ".tfs"; extra: kExtraImageExtension (an image type).
FileTypeRegistration RegisterFileTypes(const FileTypeTarget& target, bool images, bool tfs, bool extra);

}  // namespace korvan
