/*
 * Serves the TFS file browser over a firmware image. It builds one folder's listing from the
 * TfsImage's folder and file lists, with attributes read from the description lines, and edits the
 * file area in place. The files' bytes lie back to back in the image buffer in list order. Insert
 * and delete shift every byte after the changed file, then RelayTfsOffsets renews the offsets,
 * usedEnd moves and the image is marked modified. Melody folders keep a melPrefix-byte name block
 * before each file's data: adding fills it, and export and play strip it. Java adds and renames
 * rebuild the two suite list files through the same insert path.
 */
#include "firmware/tfs_browser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/markup.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace {

// An empty folder becomes "/" and a single slash is added only when missing, e.g. "/java" gives
// "/java/" and "/java/" stays as it is.
std::string WithSlash(std::string_view folder) {
  std::string p(folder.empty() ? "/" : folder);
  if (p.back() != '/') p.push_back('/');
  return p;
}

// Strips every trailing slash but keeps a lone "/", e.g. "/java//" gives "/java"; an empty input
// gives "/".
std::string WithoutSlash(std::string_view folder) {
  std::string p(folder);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.empty() ? "/" : p;
}

// Index 0 and negatives give null, so a line index of 0 means "no description line", as does one
// past the end.
const std::string* LineAt(const DescriptionLines& lines, int index) {
  if (index <= 0 || static_cast<std::size_t>(index) >= lines.size()) return nullptr;
  return &lines[static_cast<std::size_t>(index)];
}

std::string AttrOf(const DescriptionLines& lines, int index, std::string_view name) {
  const std::string* line = LineAt(lines, index);
  return line ? GetTagAttr(*line, name) : std::string();
}

// Splits at the last dot: "a.b.mel" gives caption "a.b" and ext "mel". With no dot the whole name
// is the caption and ext is empty; ".x" gives an empty caption.
void SplitExtension(std::string_view name, std::string& caption, std::string& ext) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    caption = std::string(name);
    ext.clear();
  } else {
    caption = std::string(name.substr(0, dot));
    ext = std::string(name.substr(dot + 1));
  }
}

// True only for direct children: the file's parent folder is compared with the folder minus its
// trailing slash, letters folded as TfsPathEqual folds them.
bool InFolder(std::string_view filePath, std::string_view folder) {
  return TfsPathEqual(TfsParentFolder(filePath), WithoutSlash(folder));
}

// Only `text` is folded, so the needle must already be lower case. It matches anywhere, so
// "a.mel.txt" counts as holding ".mel".
bool ContainsLower(std::string_view text, std::string_view lowerNeedle) {
  return AsciiLowerCopy(text).find(lowerNeedle) != std::string::npos;
}

// The longest prefix of at most `limit` bytes that does not cut a UTF-8 character.
std::string_view Utf8Prefix(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Where a new file of `path` goes: in its folder's run in byte order; a folder without files
// takes the place its entry in the folder list gives it; else the end.
std::size_t InsertPosition(const TfsImage& tfs, std::string_view path) {
  const std::vector<TfsFileEntry>& files = tfs.files();
  const std::string folder = TfsParentFolder(path);
  std::size_t j = 0;
  while (j < files.size() && !TfsPathEqual(TfsParentFolder(files[j].name), folder)) ++j;
  if (j < files.size()) {
    while (j < files.size() && TfsPathEqual(TfsParentFolder(files[j].name), folder) && files[j].name < path) ++j;
    return j;
  }
  // Each folder's place in the folder list, the first of a path, found once: a listing may name
  // many folders and files.
  std::unordered_map<std::string, std::size_t> rankOf;
  for (std::size_t i = 0; i < tfs.folders().size(); ++i) rankOf.try_emplace(AsciiLowerCopy(tfs.folders()[i].path), i);
  const auto mine = rankOf.find(AsciiLowerCopy(folder));
  // A folder missing from the folder list puts the file at the end.
  if (mine == rankOf.end()) return files.size();
  // Files whose folder is not in the list are passed over; the first file of a later-listed folder
  // marks the place.
  for (j = 0; j < files.size(); ++j) {
    const auto theirs = rankOf.find(AsciiLowerCopy(TfsParentFolder(files[j].name)));
    if (theirs != rankOf.end() && theirs->second > mine->second) return j;
  }
  return files.size();
}

}  // namespace

// The rows are a ".." row unless at the root, one row per distinct immediate child folder, and one
// row per file directly inside; they are then sorted. The folder's own entry gives the state
// (description, ext, mask, size, maxfiles) instead of a row.
TfsFolderListing ShowTfsFolder(const TfsContext& ctx, std::string_view folderPath) {
  TfsFolderListing out;
  TfsFolderState& state = out.state;
  state.currentPath = WithSlash(folderPath);
  const std::string bare = WithoutSlash(state.currentPath);
  const bool root = state.currentPath == "/";
  // The caption " .." starts with a blank; the row leads to the parent of the shown folder.
  if (!root) out.rows.push_back({TfsRowKind::Parent, 0, TfsParentFolder(bare), " ..", "", std::string(kTfsFolderWord), ""});
  const std::vector<TfsFolderEntry>& folders = ctx.tfs.folders();
  std::unordered_set<std::string> listed;  // the folder rows' paths, letters folded as paths compare
  // Only the folders the tree shows, so that every folder row leads to a node.
  for (std::size_t i = 0; i < std::min(folders.size(), kMaxTfsFolders); ++i) {
    const TfsFolderEntry& f = folders[i];
    if (TfsPathEqual(f.path, bare)) {
      state.desc = Cp1251ToUtf8(AttrOf(ctx.lines, f.line, "desc"));
      state.ext = AsciiLowerCopy(AttrOf(ctx.lines, f.line, "ext"));
      state.mask = AsciiLowerCopy(AttrOf(ctx.lines, f.line, "mask"));
      state.size = LeadingDecimal(AttrOf(ctx.lines, f.line, "size"));
      state.maxFiles = LeadingDecimal(AttrOf(ctx.lines, f.line, "maxfiles"));
      // The folder's own description is shown on the ".." row.
      if (!root) out.rows.front().desc = state.desc;
      continue;
    }
    // A byte-exact prefix check against the path with its slash; a path of the same length is the
    // folder itself written differently and is skipped.
    if (!TfsPathStartsWith(f.path, state.currentPath) || f.path.size() == state.currentPath.size()) continue;
    const std::string_view rest = std::string_view(f.path).substr(state.currentPath.size());
    const std::string_view segment = rest.substr(0, rest.find('/'));
    // A deeper entry such as "/a/b/c" under "/a/" still yields the child "/a/b", so folders with
    // no entry of their own get a row.
    const std::string childPath = state.currentPath + std::string(segment);
    // The first folder entry to yield a child owns its row and index; later entries under the same
    // child add nothing.
    if (!listed.insert(AsciiLowerCopy(childPath)).second) continue;
    TfsRow row{TfsRowKind::Folder, static_cast<int>(i), childPath, "", "", std::string(kTfsFolderWord), ""};
    SplitExtension(segment, row.caption, row.ext);
    // The description is taken only when the entry is the child itself, not a deeper folder under
    // it.
    if (segment.size() == rest.size()) row.desc = Cp1251ToUtf8(AttrOf(ctx.lines, f.line, "desc"));
    out.rows.push_back(std::move(row));
    ++state.folderRows;
  }
  const std::vector<TfsFileEntry>& files = ctx.tfs.files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TfsFileEntry& f = files[i];
    if (!InFolder(f.name, bare)) continue;
    TfsRow row{TfsRowKind::File, static_cast<int>(i), f.name, "", "", std::to_string(f.size), ""};
    SplitExtension(TfsBaseName(f.name), row.caption, row.ext);
    row.desc = Cp1251ToUtf8(AttrOf(ctx.lines, f.line, "desc"));
    out.rows.push_back(std::move(row));
    ++state.fileRows;
  }
  // Stable, so rows that compare equal keep the order they were added in.
  std::stable_sort(out.rows.begin(), out.rows.end(), TfsListCompare);
  return out;
}

// Orders ".." first, then folders, then files; captions compare by bytes, so upper case sorts
// before lower case. Folders with equal captions compare equal, and files with equal captions go
// by extension.
bool TfsListCompare(const TfsRow& a, const TfsRow& b) {
  auto rank = [](const TfsRow& r) { return r.kind == TfsRowKind::Parent ? 0 : r.kind == TfsRowKind::Folder ? 1 : 2; };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  if (a.caption != b.caption) return a.caption < b.caption;
  if (a.kind == TfsRowKind::Folder) return false;
  return a.ext < b.ext;
}

// The node's lineIndex is read as a position in the folder list; the root, an unknown node or an
// out-of-range index all give "/".
std::string TfsFolderPathOfNode(const TfsImage& tfs, const ResourceTreeModel& tree, ResourceNodeId node) {
  const ResourceNode* n = tree.Node(node);
  if (n == nullptr || node == tree.root()) return "/";
  const std::size_t folder = n->data.lineIndex;
  return folder < tfs.folders().size() ? tfs.folders()[folder].path : "/";
}

// Linear search giving the first file whose path equals `path` as TfsPathEqual compares, or -1.
int FindTfsFile(const TfsImage& tfs, std::string_view path) {
  for (std::size_t i = 0; i < tfs.files().size(); ++i) {
    if (TfsPathEqual(tfs.files()[i].name, path)) return static_cast<int>(i);
  }
  return -1;
}

bool TfsFileExists(const TfsImage& tfs, std::string_view path) { return FindTfsFile(tfs, path) >= 0; }

// Rejects empty, "." and "..", '/', '|', C0 controls and DEL; any other byte, non-ASCII included,
// is allowed.
Status CheckTfsFileName(std::string_view name) {
  if (name.empty()) return Status::Fail("The file name is empty.");
  if (name == "." || name == "..") return Status::Fail("\"" + std::string(name) + "\" is not a file name.");
  for (const char c : name) {
    if (c == '/' || c == '|') return Status::Fail("A file name cannot hold \"" + std::string(1, c) + "\".");
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return Status::Fail("A file name cannot hold a line break or another control character.");
    }
  }
  return Status::Ok();
}

// Adds `bytes` as a file at `path`, replacing a file of the same path. Both limits are checked
// before anything moves, so a refusal leaves the image as it was.
Status InsertTfsFile(const TfsContext& ctx, std::string_view path, std::span<const std::uint8_t> bytes) {
  TfsImage& tfs = ctx.tfs;
  FirmwareImage& image = ctx.image;
  if (path.empty() || path.front() != '/') return Status::Fail("\"" + std::string(path) + "\" is not a TFS path.");
  if (Status s = CheckTfsFileName(TfsBaseName(path)); !s) return s;
  if (bytes.size() > kMaxTfsFileSize) return Status::Fail("The file \"" + std::string(path) + "\" is too large.");
  const int existing = FindTfsFile(tfs, path);
  const std::uint64_t used = image.usedEnd();
  const std::uint64_t replaced = existing >= 0 ? tfs.files()[static_cast<std::size_t>(existing)].size : 0;
  // The replaced file's bytes come back, e.g. usedEnd 1000 with a 100-byte file replaced by 300
  // bytes gives 1200.
  const std::uint64_t newEnd = used - replaced + bytes.size();
  if (!image.hasBuffer() || newEnd > image.capacity()) {
    return Status::Fail("\"" + std::string(path) + "\" (" + std::to_string(bytes.size()) +
                        " bytes) does not fit: the image can hold " + std::to_string(image.capacity()) + " bytes.");
  }
  // A maxSize of 0 means no TFS limit beyond the buffer's capacity.
  if (tfs.maxSize != 0 && newEnd > tfs.maxSize) {
    return Status::Fail("\"" + std::string(path) + "\" (" + std::to_string(bytes.size()) +
                        " bytes) does not fit: the image may hold at most " + std::to_string(tfs.maxSize) +
                        " bytes and " + std::to_string(used - replaced) + " are taken.");
  }
  // The match uses TfsPathEqual, so a file whose name differs only in letter case is replaced and
  // the new entry keeps the new spelling.
  if (existing >= 0) DeleteTfsFile(ctx, path);
  std::vector<TfsFileEntry>& files = tfs.files();
  // Taken after the delete, which has already shifted offsets and lowered usedEnd.
  const std::size_t pos = InsertPosition(tfs, path);
  const std::uint64_t at = pos < files.size() ? files[pos].offset : image.usedEnd();
  const std::uint64_t tail = image.usedEnd() - at;
  std::span<std::uint8_t> buffer = *image.MutableView(at, tail + bytes.size());
  // Moves everything from the insert point up by the new size before the copy fills the gap.
  if (tail != 0) std::memmove(buffer.data() + bytes.size(), buffer.data(), static_cast<std::size_t>(tail));
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  // The offset given here is `at`; RelayTfsOffsets then recomputes every entry's offset from the
  // new list order.
  TfsFileEntry entry{std::string(path), bytes.size(), 0, at};
  entry.line = FindTfsFileLine(ctx.lines, tfs.tfsFirstLine, tfs.tfsLastLine, path);
  files.insert(files.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
  RelayTfsOffsets(files);
  image.SetUsedEnd(image.usedEnd() + bytes.size());
  image.MarkModified();
  return Status::Ok();
}

// Closes the gap by moving the later bytes down and zeroing the freed tail, so the bytes past the
// new usedEnd stay zero.
bool DeleteTfsFile(const TfsContext& ctx, std::string_view path) {
  const int index = FindTfsFile(ctx.tfs, path);
  if (index < 0) return false;
  std::vector<TfsFileEntry>& files = ctx.tfs.files();
  FirmwareImage& image = ctx.image;
  const TfsFileEntry f = files[static_cast<std::size_t>(index)];
  const std::uint64_t used = image.usedEnd();
  // A file that reaches past usedEnd loses only its entry; no bytes move.
  if (f.offset + f.size <= used) {
    std::span<std::uint8_t> buffer = *image.MutableView(f.offset, used - f.offset);
    const std::size_t size = static_cast<std::size_t>(f.size);
    std::memmove(buffer.data(), buffer.data() + size, buffer.size() - size);
    std::memset(buffer.data() + buffer.size() - size, 0, size);
  }
  files.erase(files.begin() + index);
  RelayTfsOffsets(files);
  // Clamped at zero so a file larger than the used area cannot wrap usedEnd.
  image.SetUsedEnd(used >= f.size ? used - f.size : 0);
  image.MarkModified();
  return true;
}

// Keeps the file in its folder and its bytes in place; only the entry's name and description line
// change.
Status RenameTfsFile(const TfsContext& ctx, int index, std::string_view newName, std::string_view shownFolder) {
  std::vector<TfsFileEntry>& files = ctx.tfs.files();
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return Status::Fail("There is no such file.");
  if (Status s = CheckTfsFileName(newName); !s) return s;
  TfsFileEntry& entry = files[static_cast<std::size_t>(index)];
  const std::string oldPath = entry.name;
  const std::string newPath = oldPath.substr(0, oldPath.rfind('/') + 1) + std::string(newName);
  for (std::size_t j = 0; j < files.size(); ++j) {
    const bool self = j == static_cast<std::size_t>(index);
    // Other files conflict as TfsPathEqual compares, the file itself only on an exact match, so a
    // change of letter case alone is allowed.
    if (self ? files[j].name == newPath : TfsPathEqual(files[j].name, newPath)) {
      return Status::Fail("A file named \"" + std::string(newName) + "\" is already there.");
    }
  }
  entry.name = newPath;
  entry.line = FindTfsFileLine(ctx.lines, ctx.tfs.tfsFirstLine, ctx.tfs.tfsLastLine, newPath);
  ctx.image.MarkModified();
  // A .jad name before or after the rename changes the suite lists, so they are rebuilt.
  if (ContainsLower(newPath, ".jad") || ContainsLower(oldPath, ".jad")) return RebuildJavaSuites(ctx, shownFolder);
  return Status::Ok();
}

Status TfsListEndEdit(const TfsContext& ctx, const TfsFolderListing& listing, const TfsRow& row,
                      std::string_view typedText) {
  if (row.kind != TfsRowKind::File) return Status::Fail("Folders cannot be renamed here.");
  if (listing.state.numberedMelodies()) {
    return Status::Fail("The melodies of this folder are numbered; their names cannot be changed.");
  }
  // An empty caption would leave a name of the extension alone.
  if (typedText.empty()) return Status::Fail("The file name is empty.");
  // The typed caption gets the row's extension back, e.g. "ring" on a row with ext "mid" becomes
  // "ring.mid".
  const std::string name = row.ext.empty() ? std::string(typedText) : std::string(typedText) + "." + row.ext;
  // An exact match against the shown rows; RenameTfsFile repeats the check with folded letters.
  for (const TfsRow& other : listing.rows) {
    if (other.name() == name) return Status::Fail("A file named \"" + name + "\" is already there.");
  }
  return RenameTfsFile(ctx, row.index, name, listing.state.currentPath);
}

// Cuts at the first NUL and turns slashes, backslashes and control bytes into '_'. A name left
// empty or made only of dots, such as "..", becomes the fallback.
std::string SanitiseExportName(std::string_view name, std::string_view fallback) {
  name = name.substr(0, name.find('\0'));
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(c == '/' || c == '\\' || b < 0x20 || b == 0x7F ? '_' : c);
  }
  out = std::string(Trim(out, TrimSet::Controls));
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) return std::string(fallback);
  return out;
}

// An out-of-range index gives "file". Outside melody folders it gives the sanitised base name.
std::string TfsExportName(const TfsContext& ctx, int index, const TfsFolderState& state) {
  const std::vector<TfsFileEntry>& files = ctx.tfs.files();
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return "file";
  const TfsFileEntry& f = files[static_cast<std::size_t>(index)];
  std::string name(TfsBaseName(f.name));
  if (!state.melodyFolder()) return SanitiseExportName(name);
  const std::uint64_t prefix = ctx.tfs.melPrefix();
  if (prefix > 0) {
    // In a melody folder the name comes from the prefix block up to its first 0xFF, e.g.
    // "tune.mid" then 0xFF padding; the extension then becomes ".mmf", giving "tune.mmf". When the
    // prefix cannot be viewed the base name is used.
    if (auto header = ctx.image.View(f.offset, std::min(prefix, f.size))) {
      std::string text(header->begin(), header->end());
      name = SanitiseExportName(text.substr(0, text.find('\xFF')), "melody");
    }
  }
  std::string caption, ext;
  SplitExtension(name, caption, ext);
  return SanitiseExportName(caption, "melody") + ".mmf";
}

std::optional<std::span<const std::uint8_t>> TfsExportBytes(const TfsContext& ctx, int index, bool melodyFolder) {
  const std::vector<TfsFileEntry>& files = ctx.tfs.files();
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return std::nullopt;
  const TfsFileEntry& f = files[static_cast<std::size_t>(index)];
  std::uint64_t start = f.offset;
  std::uint64_t count = f.size;
  // Skips the name prefix, then reads a 32-bit value at offset 4 of the rest; when nonzero, the
  // export is cut to that value + 8, e.g. 500 bytes left with a value of 200 gives 208.
  if (melodyFolder) {
    const std::uint64_t prefix = std::min(ctx.tfs.melPrefix(), f.size);
    start += prefix;
    count -= prefix;
    const std::optional<std::uint32_t> length = count >= 8 ? ctx.image.ImageReadU32(start + 4) : std::nullopt;
    if (length && *length != 0) count = std::min<std::uint64_t>(count, std::uint64_t{*length} + 8);
  }
  // nullopt when the range does not lie inside the image.
  return ctx.image.View(start, count);
}

std::optional<std::span<const std::uint8_t>> TfsPlayBytes(const TfsContext& ctx, int index) {
  const std::vector<TfsFileEntry>& files = ctx.tfs.files();
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return std::nullopt;
  const TfsFileEntry& f = files[static_cast<std::size_t>(index)];
  // The prefix is stripped for any name holding ".mel", whatever folder it is in.
  const std::uint64_t skip = ContainsLower(f.name, ".mel") ? std::min(ctx.tfs.melPrefix(), f.size) : 0;
  return ctx.image.View(f.offset + skip, f.size - skip);
}

// Any ".mel" gives "temp.mel"; "Ring.MID" gives "temp.mid"; an extension other than mmf, mid or
// wav gives "temp.dat".
std::string TfsPlayTempName(std::string_view fileName) {
  if (ContainsLower(fileName, ".mel")) return "temp.mel";
  const std::size_t dot = fileName.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot + 1));
  ext = AsciiLowerCopy(ext);
  return ext == "mmf" || ext == "mid" || ext == "wav" ? "temp." + ext : "temp.dat";
}

Status ExportTfsFile(const TfsContext& ctx, int index, const std::filesystem::path& target, bool melodyFolder) {
  const std::optional<std::span<const std::uint8_t>> bytes = TfsExportBytes(ctx, index, melodyFolder);
  if (!bytes) return Status::Fail("The file's bytes do not lie inside the image.");
  return WriteFileAtomic(target, *bytes);
}

// Each name becomes a zero byte, a length byte and its bytes, e.g. "ab" gives 00 02 61 62. Longer
// names are cut to 255 bytes at a character boundary so the length fits.
std::vector<std::uint8_t> JavaSuiteListFile::Encode() const {
  std::vector<std::uint8_t> out;
  for (const std::string& name : names) {
    const std::string_view cut = Utf8Prefix(name, 255);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(cut.size()));
    out.insert(out.end(), cut.begin(), cut.end());
  }
  return out;
}

// The reverse of Encode; empty input gives no names. A record not starting with 0, a lone trailing
// byte or a length past the end fails, leaving the names decoded so far.
Status JavaSuiteListFile::Decode(std::span<const std::uint8_t> bytes, JavaSuiteListFile& out) {
  out.names.clear();
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 2 || bytes[at] != 0) return Status::Fail("The suite list is damaged.");
    const std::size_t n = bytes[at + 1];
    if (bytes.size() - at - 2 < n) return Status::Fail("The suite list ends inside a name.");
    out.names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 2), n);
    at += 2 + n;
  }
  return Status::Ok();
}

Status RebuildJavaSuites(const TfsContext& ctx, std::string_view shownFolder) {
  // Does nothing unless the shown folder is /java/, letters folded.
  if (!TfsPathEqual(WithSlash(shownFolder), "/java/")) return Status::Ok();
  JavaSuiteListFile suites;
  JavaSuiteListFile names;
  // Only .jad files directly in /java count, in file-list order.
  for (const TfsFileEntry& f : ctx.tfs.files()) {
    if (!InFolder(f.name, "/java")) continue;
    std::string base(TfsBaseName(f.name));
    std::string caption, ext;
    SplitExtension(base, caption, ext);
    if (AsciiLowerCopy(ext) != "jad") continue;
    constexpr std::string_view kSuite = "_suite";
    // A "_suite" ending in any letter case is dropped, so "Game_suite.jad" gives the caption
    // "Game" and the suite entry "Game_".
    if (caption.size() >= kSuite.size() && AsciiLowerCopy(caption.substr(caption.size() - kSuite.size())) == kSuite) {
      caption.resize(caption.size() - kSuite.size());
    }
    std::string title = caption;
    if (auto data = ctx.image.View(f.offset, f.size)) {
      const std::string text(data->begin(), data->end());
      const std::size_t at = text.find("MIDlet-Name:");
      if (at != std::string::npos) {
        const std::size_t from = at + std::strlen("MIDlet-Name:");
        // The rest of the "MIDlet-Name:" line, or of the text when no line end follows, trimmed;
        // an empty value keeps the caption as the title.
        const std::string value = std::string(Trim(text.substr(from, text.find('\n', from) - from), TrimSet::Controls));
        if (!value.empty()) title = value;
      }
    }
    suites.names.push_back(caption + "_");
    names.names.push_back(std::move(title));
  }
  // Both lists replace their files through InsertTfsFile; a failure of the second leaves the first
  // already written.
  if (Status s = InsertTfsFile(ctx, kJavaSuitesPath, suites.Encode()); !s) return s;
  return InsertTfsFile(ctx, kJavaSuiteNamesPath, names.Encode());
}

std::optional<std::string> NextMelodyName(const TfsImage& tfs, std::string_view folderPath, std::uint64_t maxFiles) {
  const std::string folder = WithSlash(folderPath);
  // The lowest free number from 1 wins; "%02llu" gives "melody01.mel" and "melody100.mel". The cap
  // of 999999 keeps the name inside the 32-byte buffer, and a maxFiles of 0 gives nullopt.
  for (std::uint64_t n = 1; n <= std::min<std::uint64_t>(maxFiles, 999999); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "melody%02llu.mel", static_cast<unsigned long long>(n));
    if (!TfsFileExists(tfs, folder + name)) return std::string(name);
  }
  return std::nullopt;
}

// Adds the PC files in order and stops at the first failure with its message; files added before
// it stay.
TfsAddResult AddTfsFiles(const TfsContext& ctx, const TfsFolderState& state,
                         const std::vector<std::filesystem::path>& pcFiles, std::string_view selectedRowName) {
  TfsAddResult result;
  bool java = false;
  int count = 0;
  // The folder's current file count, raised only when an add makes a new file, is what limits
  // numbered melodies.
  for (const TfsFileEntry& f : ctx.tfs.files()) count += InFolder(f.name, state.currentPath) ? 1 : 0;
  const std::uint64_t prefix = ctx.tfs.melPrefix();
  for (const std::filesystem::path& pc : pcFiles) {
    const std::string pcName = pc.filename().string();
    std::string text;
    if (Status s = ReadWholeFile(pc, text, kMaxTfsFileSize); !s) {
      result.message = s.message;
      break;
    }
    std::vector<std::uint8_t> data;
    if (state.melodyFolder() && prefix > 0) {
      // The prefix is 0xFF filled and starts with the PC file name, cut to the prefix length;
      // TfsExportName reads it back.
      data.assign(static_cast<std::size_t>(prefix), 0xFF);
      std::memcpy(data.data(), pcName.data(), std::min<std::size_t>(pcName.size(), data.size()));
    }
    data.insert(data.end(), text.begin(), text.end());
    // A quick check on the whole new size; InsertTfsFile repeats it exactly, counting a replaced
    // file's bytes.
    if (ctx.tfs.maxSize != 0 && ctx.image.usedEnd() + data.size() > ctx.tfs.maxSize) {
      result.message = "\"" + pcName + "\" does not fit: the image may hold at most " + std::to_string(ctx.tfs.maxSize) +
                       " bytes.";
      break;
    }
    std::string name = pcName;
    // "_suite" goes before the first ".jad" and ".jar" found in any case, e.g. "Game.jar" becomes
    // "Game_suite.jar".
    for (const std::string_view kind : {std::string_view(".jad"), std::string_view(".jar")}) {
      const std::size_t at = AsciiLowerCopy(name).find(kind);
      if (at != std::string::npos) name.insert(at, "_suite");
    }
    if (state.melodyFolder()) {
      std::string caption, ext;
      SplitExtension(name, caption, ext);
      name = caption + ".mel";
      // A full folder takes the selected row's name when it ends in ".mel", replacing that melody;
      // otherwise the add stops.
      if (state.numberedMelodies() && state.maxFiles > 0) {
        std::optional<std::string> numbered;
        if (static_cast<std::uint64_t>(count) < state.maxFiles) numbered = NextMelodyName(ctx.tfs, state.currentPath, state.maxFiles);
        if (numbered) {
          name = *numbered;
        } else if (selectedRowName.size() > 4 && selectedRowName.substr(selectedRowName.size() - 4) == ".mel") {
          name = std::string(selectedRowName);
        } else {
          result.message = "The folder holds its " + std::to_string(state.maxFiles) +
                           " melodies; select the one to replace.";
          break;
        }
      }
    }
    if (Status s = CheckTfsFileName(name); !s) {
      result.message = "\"" + pcName + "\": " + s.message;
      break;
    }
    const std::string path = state.currentPath + name;
    const bool fresh = !TfsFileExists(ctx.tfs, path);
    if (Status s = InsertTfsFile(ctx, path, data); !s) {
      result.message = s.message;
      break;
    }
    if (fresh) ++count;
    ++result.added;
    java = java || ContainsLower(pcName, ".jad") || ContainsLower(pcName, ".jar");
  }
  // The rebuild runs once after the loop, and its error is reported only when no earlier one was.
  if (java) {
    if (Status s = RebuildJavaSuites(ctx, state.currentPath); !s && result.message.empty()) result.message = s.message;
    result.suitesRebuilt = TfsPathEqual(state.currentPath, "/java/");
  }
  return result;
}

// Only files whose "type" attribute is "ani" in any case count; everything else gives an empty
// picture.
TfsRawPicture TfsRawPictureOf(const TfsContext& ctx, int index) {
  TfsRawPicture pic;
  const std::vector<TfsFileEntry>& files = ctx.tfs.files();
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return pic;
  const TfsFileEntry& f = files[static_cast<std::size_t>(index)];
  if (AsciiLowerCopy(AttrOf(ctx.lines, f.line, "type")) != "ani") return pic;
  pic.present = true;
  pic.offset = f.offset;
  pic.size = f.size;
  pic.desc = Cp1251ToUtf8(AttrOf(ctx.lines, f.line, "desc"));
  const std::uint64_t cap = kTfsRawMaxSide;
  std::uint64_t w = LeadingDecimal(AttrOf(ctx.lines, f.line, "width"), cap + 1);
  std::uint64_t h = LeadingDecimal(AttrOf(ctx.lines, f.line, "height"), cap + 1);
  const std::uint64_t bpp = LeadingDecimal(AttrOf(ctx.lines, f.line, "bpp"), 32);
  // 18 bits per pixel are counted as 24.
  const double bits = bpp == 18 ? 24.0 : static_cast<double>(bpp);
  // A missing side comes from the file size over the row bytes, e.g. 38400 bytes at width 160 and
  // 16 bpp is 320 bytes a row, giving height 120. A result over the cap becomes cap + 1, and a
  // zero side gives 0.
  auto derive = [&](std::uint64_t side) -> std::uint64_t {
    const double row = static_cast<double>(side) * bits / 8.0;
    if (row <= 0) return 0;
    const double v = std::nearbyint(static_cast<double>(f.size) / row);  // halves to even
    return v > static_cast<double>(cap) ? cap + 1 : static_cast<std::uint64_t>(v);
  };
  if (h == 0) h = derive(w);
  else if (w == 0) w = derive(h);
  // Any side over the cap makes both sides 0.
  if (w > cap || h > cap) w = h = 0;
  pic.width = static_cast<int>(w);
  pic.height = static_cast<int>(h);
  pic.bpp = static_cast<int>(bpp);
  return pic;
}

Status ApplyTfsRawPicture(const TfsContext& ctx, int index, std::span<const std::uint8_t> encoded) {
  const TfsRawPicture pic = TfsRawPictureOf(ctx, index);
  if (!pic.previewable()) return Status::Fail("The file is no raw picture with a known size.");
  // At most the file's size is written at its offset; a shorter encoding leaves the file's later
  // bytes as they were, and the file's size never changes.
  const std::uint64_t n = std::min<std::uint64_t>(encoded.size(), pic.size);
  if (!ctx.image.ImageWriteBytes(pic.offset, encoded.first(static_cast<std::size_t>(n)))) {
    return Status::Fail("The picture's bytes do not lie inside the image.");
  }
  ctx.image.MarkModified();
  return Status::Ok();
}

}  // namespace korvan
