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

// The icons are pictures of this size in the user's hicolor theme.
inline constexpr int kFileTypeIconPixels = 48;
inline constexpr std::string_view kFileTypeIconSize = "48x48";
// Where the icon `name` ("korvan-firmware", "korvan-tfs") is installed.
std::filesystem::path FileTypeIconPath(const std::filesystem::path& dataHome, std::string_view name);

// PNG pictures for the two type families; an empty one installs no icon for its family.
struct FileTypeIcons {
  std::string firmware;
  std::string tfs;
};

struct FileTypeTarget {
  std::filesystem::path dataHome;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path executable;  // the program to open the files with
  // The program folder the command hands on as KORVAN_HOME; empty: the program finds its own.
  std::filesystem::path programHome;
  FileTypeIcons icons;
};
// The target of this user from the environment: the running executable, and the program folder
// when KORVAN_HOME chose it.
FileTypeTarget UserFileTypeTarget();

// The Exec value for `program` with one file argument, quoted by the desktop-entry rules; with a
// `programHome`, the program runs through env with KORVAN_HOME set to it. A program path that
// holds "=" or "%" is handed as data to a fixed /bin/sh line that runs it, since env and the
// launchers cannot take it as the command word.
std::string DesktopExecValue(const std::filesystem::path& program, const std::filesystem::path& programHome = {});

struct FileTypeRegistration {
  Status status;
  std::vector<std::filesystem::path> written;
  std::vector<std::filesystem::path> mimeFolders;  // to run update-mime-database on
};
// images: ".bin" and ".s3"; tfs: ".tfs"; extra: kExtraImageExtension (an image type).
// Nothing is written when the target's executable is not a program file.
FileTypeRegistration RegisterFileTypes(const FileTypeTarget& target, bool images, bool tfs, bool extra);

}  // namespace korvan
