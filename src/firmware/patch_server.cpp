/*
 * Compares the local patch packs of one firmware with the list a patch server sends, and prepares
 * the requests and file names for downloading packs. ListLocalPatches builds one row per pack
 * title or id from the library. MergeServerList then marks the rows the server has newer versions
 * of and appends rows for packs only the server lists, so it needs those rows and the same
 * library. Queries carry a client id made from the program folder. Downloads go into a
 * per-firmware folder under a name that never replaces a file unless that file already holds the
 * same pack id.
 */
#include "firmware/patch_server.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "core/crc32.h"
#include "core/markup.h"
#include "firmware/http_client.h"
#include "firmware/patch_archive.h"
#include "platform/cp1251.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

// The unpacked server list may take at most 16 MiB (16 << 20 bytes).
constexpr std::uint64_t kListCap = 16u << 20;
// A download's name with "_2" ... "_999" before its extension; the folder would need that many
// packs of one title and version before none is free.
constexpr int kDownloadNameTries = 999;

// Server fields are cleared, so a row taken over by a newer local pack keeps no server data from
// the pack it held before.
void FillRow(PatchServerRow& row, const PatchPack& pack, std::size_t index) {
  row.title = pack.title;
  row.authors = JoinAuthorNicks(pack.authors);
  row.installedVersion = pack.version;
  row.serverVersion.clear();
  row.serverHasVersion = false;
  row.group = pack.group;
  row.shortText = pack.shortText;
  row.localPack = index;
  row.serverLine.reset();
}

bool Newer(std::string_view candidate, std::string_view than) { return ComparePatchVersions(candidate, than) > 0; }

}  // namespace

ServerPatchEntry ReadServerPatchEntry(std::string_view line) {
  ServerPatchEntry e;
  e.id = GetTagAttr(line, "id");
  e.title = GetTagAttr(line, "title");
  e.version = GetTagAttr(line, "version");
  e.author = GetTagAttr(line, "author");
  e.group = GetTagAttr(line, "group");
  e.shortdesc = GetTagAttr(line, "shortdesc");
  return e;
}

std::vector<std::string> PatchFirmwareNames(const PatchLibrary& library) {
  std::set<std::string> seen;
  std::vector<std::string> names;
  for (const PatchPack& p : library.packs)
    if (!p.firmware.empty() && seen.insert(p.firmware).second) names.push_back(p.firmware);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return Cp1251Lower(a) < Cp1251Lower(b);
  });
  return names;
}

std::vector<PatchServerRow> ListLocalPatches(const PatchLibrary& library, std::string_view firmware) {
  std::vector<PatchServerRow> rows;
  for (std::size_t i = 0; i < library.packs.size(); ++i) {
    const PatchPack& pack = library.packs[i];
    if (pack.firmware != firmware) continue;
    // A pack matches a row when the title is equal or the ids match. The row keeps the newest
    // version, and of equal versions the first in library order.
    auto same = std::find_if(rows.begin(), rows.end(), [&](const PatchServerRow& r) {
      const PatchPack& other = library.packs[*r.localPack];
      return other.title == pack.title || SamePackId(other.id, pack.id);
    });
    if (same == rows.end()) {
      FillRow(rows.emplace_back(), pack, i);
    } else if (Newer(pack.version, same->installedVersion)) {
      FillRow(*same, pack, i);
    }
  }
  return rows;
}

ServerListMerge MergeServerList(std::vector<PatchServerRow>& rows, const PatchLibrary& library,
                                const std::vector<std::string>& lines) {
  ServerListMerge merge;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("<patch ") == std::string::npos) continue;
    const ServerPatchEntry e = ReadServerPatchEntry(lines[i]);
    bool known = false, update = false;
    for (PatchServerRow& row : rows) {
      if (row.title == e.title) known = true;
      // Rows added from the server list carry no localPack, so they count only towards known.
      if (!row.localPack || *row.localPack >= library.packs.size()) continue;
      const PatchPack& pack = library.packs[*row.localPack];
      // Every matching row counts once, so one server line can add more than one update. A local
      // "1.2" against a server "1.10" is no update: both lead with 1, and the text order then puts
      // "1.2" after.
      if ((SamePackId(pack.id, e.id) || pack.title == e.title) && !pack.superseded && Newer(e.version, pack.version)) {
        row.serverVersion = e.version;
        row.serverHasVersion = true;
        row.serverLine = i;
        row.checked = true;
        update = true;
        ++merge.updates;
      }
    }
    // A server line becomes a new row only when no row has its title and it updated no row.
    if (known || update) continue;
    PatchServerRow row;
    row.title = e.title;
    row.authors = e.author;
    row.serverVersion = e.version;
    row.serverHasVersion = true;
    row.group = e.group;
    row.shortText = e.shortdesc;
    row.serverLine = i;
    row.checked = true;
    rows.push_back(std::move(row));
    ++merge.added;
  }
  return merge;
}

Status DecodeServerList(const std::string& body, std::vector<std::string>& lines) {
  lines.clear();
  // A body starting with "BZ" is taken as bzip2 and unpacked within kListCap, and any other body
  // is split as plain lines. After a failed unpack the lines stay empty.
  if (body.size() >= 2 && body[0] == 'B' && body[1] == 'Z') {
    std::string text;
    if (Status s = DecompressBzip2(body, kListCap, text); !s) return Status::Fail("The server's list could not be unpacked: " + s.message + ".");
    lines = SplitBodyLines(text);
    return Status::Ok();
  }
  lines = SplitBodyLines(body);
  return Status::Ok();
}

std::string PatchFirmwareQueryValue(std::string_view firmware) {
  std::string clean;
  for (char c : firmware) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes and DEL are dropped before encoding; every other byte, including those from
    // 0x80 up, is kept.
    if (b >= 0x20 && b != 0x7F) clean += c;
  }
  return EncodeQueryValue(clean);
}

std::string PatchFirmwareFolderName(std::string_view firmware) {
  std::string out;
  for (char c : firmware) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes and the characters reserved in Windows file names become "_". The all-dots
    // test then turns ".." into "__".
    out += (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
               ? '_'
               : c;
  }
  // No name made only of dots: "." and ".." would leave the folder.
  if (out.find_first_not_of('.') == std::string::npos) out = std::string(out.size(), '_');
  // An empty name gives "_", so the download folder is never the Patches folder itself.
  return out.empty() ? std::string("_") : out;
}

std::uint32_t PatchServerClientId(const fs::path& programFolder) {
  const std::string path = programFolder.string();
  // The id is the CRC-32 of the program folder's path text, so it changes when the program folder
  // is moved.
  return Crc32Of(path.data(), path.size());
}

std::string PatchClientId(std::uint32_t value) {
  char hex[9];
  // Eight upper-case hex digits, zero-padded: 0x1A gives "0000001A".
  std::snprintf(hex, sizeof hex, "%08X", value);
  return hex;
}

std::string PatchListQuery(std::string_view url, std::string_view clientId, std::string_view firmware) {
  // date is sent empty. fmt=bz pairs with the "BZ" test in DecodeServerList, which accepts a plain
  // body as well.
  return std::string(url) + "?cmd=patcheslist&uk=" + std::string(clientId) + "&firmware=" +
         PatchFirmwareQueryValue(firmware) + "&date=&fmt=bz";
}

std::string PatchPackQuery(std::string_view url, std::string_view clientId, std::string_view firmware,
                           const ServerPatchEntry& entry) {
  return std::string(url) + "?cmd=getpatch&uk=" + std::string(clientId) + "&firmware=" +
         PatchFirmwareQueryValue(firmware) + "&id=" + EncodeQueryValue(entry.id) + "&version=" +
         EncodeQueryValue(entry.version);
}

std::string PatchDownloadName(std::string_view title, std::string_view version) {
  // A long version keeps whole; the title gives way.
  const std::size_t titleCut = version.size() > 32 ? 30 : 64;
  std::string name = std::string(title.substr(0, std::min(title.size(), titleCut))) + "_v" + std::string(version);
  for (char& c : name) {
    const auto b = static_cast<unsigned char>(c);
    const bool kept = c == '!' || c == '#' || c == '$' || c == '%' || c == '(' || c == ')' || c == ',' || c == '-' ||
                      (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
                      b >= 0x80;
    // Everything outside the kept set, dots and spaces included, becomes "_". Title "My patch"
    // with version "1.2" gives "My_patch_v1_2", and bytes from 0x80 up stay for Windows-1251
    // letters.
    if (!kept) c = '_';
  }
  return name;
}

bool PatchFileHoldsPack(const fs::path& file, std::string_view id) {
  std::error_code ec;
  // SamePackId(id, id) is false for an empty id, so an empty id never claims a file.
  if (!SamePackId(id, id) || !fs::is_regular_file(file, ec)) return false;
  PackFileTexts texts;
  // An archive of which a part does not read may hold something else in that part.
  if (!ReadPackFile(file, texts) || !texts.notes.empty()) return false;
  PatchLibrary read;
  // An empty firmware id reads each pack for its metadata only, which is enough to compare ids.
  for (const std::string& text : texts.texts) ParsePatchPackText(read, text, {}, file);
  // True only when at least one pack was read and every pack has the wanted id.
  return !read.packs.empty() &&
         std::all_of(read.packs.begin(), read.packs.end(), [id](const PatchPack& p) { return SamePackId(p.id, id); });
}

std::optional<fs::path> PatchDownloadTarget(const fs::path& named, std::string_view id) {
  const fs::path stem = named.parent_path() / named.stem();
  const std::string extension = named.extension().string();
  for (int n = 1; n <= kDownloadNameTries; ++n) {
    // For a name "X.ext", the candidates are that name, then "X_2.ext" up to "X_999.ext" in the
    // same folder.
    fs::path candidate = n == 1 ? named : fs::path(stem.string() + "_" + std::to_string(n) + extension);
    std::error_code ec;
    // A link, even a broken one, is something of the user's too.
    const fs::file_status there = fs::symlink_status(candidate, ec);
    if (there.type() == fs::file_type::not_found) return candidate;
    // symlink_status does not follow links, so a link is never taken as a regular file here and is
    // never reused. Only an absent name, or a regular file already holding this pack, is returned.
    if (there.type() == fs::file_type::regular && PatchFileHoldsPack(candidate, id)) return candidate;
  }
  return std::nullopt;
}

Status PatchDownloadFolder(const fs::path& programFolder, std::string_view firmware, fs::path& folder) {
  folder = programFolder / "Patches" / PatchFirmwareFolderName(firmware);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // An existing folder is accepted as it is. A path that exists but is not a folder fails here.
  if (ec || !fs::is_directory(folder)) return Status::Fail("The folder " + QuotedPath(folder) + " could not be made.");
  return Status::Ok();
}

}  // namespace korvan
