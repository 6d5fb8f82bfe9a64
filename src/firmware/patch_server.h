// The patch server's side of the patch library: the rows of one firmware's local packs, the
// server's list merged into them (newer and missing packs marked), the two queries, and where a
// downloaded pack is stored. The window in firmware/ui drives these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/patch_pack.h"
#include "platform/status.h"

namespace korvan {

// One `<patch ` line of the server's list (attribute names in any case).
struct ServerPatchEntry {
  std::string id;
  std::string title;
  std::string version;
  std::string author;
  std::string group;
  std::string shortdesc;
};
ServerPatchEntry ReadServerPatchEntry(std::string_view line);

struct PatchServerRow {
  std::string title;
  std::string authors;
  std::string installedVersion;
  std::string serverVersion;  // empty until the server's list names it
  bool serverHasVersion = false;  // the server named a version (an empty one shows a placeholder)
  std::string group;
  std::string shortText;
  std::optional<std::size_t> localPack;   // index in the library
  std::optional<std::size_t> serverLine;  // index in the server's list lines
  bool checked = false;
};

// The distinct firmware names of the loaded packs, sorted without regard to case.
std::vector<std::string> PatchFirmwareNames(const PatchLibrary& library);

// The rows of the packs for `firmware`, in library order; of two packs with the same title or id
// the newer one stays.
std::vector<PatchServerRow> ListLocalPatches(const PatchLibrary& library, std::string_view firmware);

struct ServerListMerge {
  std::size_t added = 0;    // entries the library does not have
  std::size_t updates = 0;  // local packs the server has a newer version of
};
// Marks updates and appends new rows for the `<patch ` lines of `lines`.
ServerListMerge MergeServerList(std::vector<PatchServerRow>& rows, const PatchLibrary& library,
                                const std::vector<std::string>& lines);

// The list reply as text lines: bzip2 ("BZ" first) unpacked in memory, else as it is.
Status DecodeServerList(const std::string& body, std::vector<std::string>& lines);

// A firmware name safe in a query and as a folder name.
std::string PatchFirmwareQueryValue(std::string_view firmware);
std::string PatchFirmwareFolderName(std::string_view firmware);

// A number for this installation that tells the server nothing about the user: the CRC-32 of
// the program folder's path.
std::uint32_t PatchServerClientId(const std::filesystem::path& programFolder);
// The client identifier: eight upper-case hex digits.
std::string PatchClientId(std::uint32_t value);
std::string PatchListQuery(std::string_view url, std::string_view clientId, std::string_view firmware);
std::string PatchPackQuery(std::string_view url, std::string_view clientId, std::string_view firmware,
                           const ServerPatchEntry& entry);

// "<title cut to 64>_v<version>" with every byte outside the allowed set as "_" (no extension).
std::string PatchDownloadName(std::string_view title, std::string_view version);
// Whether the file holds the pack of server id `id` and nothing else: it reads as a pack file
// and every pack in it has that id. A file that does not read, a pack without an id and an
// empty `id` are never the same pack.
bool PatchFileHoldsPack(const std::filesystem::path& file, std::string_view id);
// Where a download of the pack `id` named `named` goes, so that it never replaces a file of
// another pack or of the user: `named` when nothing is there or it holds the same pack, else the
// first "<stem>_2<ext>", "<stem>_3<ext>" ... that is free or holds the same pack; nullopt when
// none of those is.
std::optional<std::filesystem::path> PatchDownloadTarget(const std::filesystem::path& named, std::string_view id);

// programFolder/Patches/<firmware folder>, made when missing.
Status PatchDownloadFolder(const std::filesystem::path& programFolder, std::string_view firmware,
                           std::filesystem::path& folder);

}  // namespace korvan
