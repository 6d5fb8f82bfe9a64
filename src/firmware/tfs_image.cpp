/*
 * Opens a TFS image through the ".cfg" listing beside it, finds the description section for the
 * listing's version, and saves the image and listing as a pair. OpenTfsListing parses into a local
 * TfsImage and moves it into `tfs` only at the end, after sizing the image buffer to the listed
 * data and pointing each folder and file entry at its `dir` or `file` line. BuildTfsFolderTree
 * turns the folder paths into the sorted node tree the browser shows. SaveTfsImage first checks
 * that the files lie back to back from offset 0 to the used end, then writes both files atomically
 * and commits them together.
 */
#include "firmware/tfs_image.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <system_error>

#include "core/markup.h"
#include "firmware/description_library.h"
#include "firmware/image_loader.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

// The element `name` stands on the line as a whole tag ("<tfs " or "<tfs>", not "<tfsf ").
bool HasElement(std::string_view line, std::string_view name) {
  // Each '<' is tried in turn; a tag that only starts with `name` is skipped unless the next byte
  // ends the name, and a name at the very end of the line also counts.
  for (std::size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
    const std::string_view tag = line.substr(at + 1);
    if (!tag.starts_with(name)) continue;
    if (tag.size() == name.size() || tag[name.size()] == ' ' || tag[name.size()] == '\t' || tag[name.size()] == '>') {
      return true;
    }
  }
  return false;
}

// File paths as keys that compare as TfsPathEqual does, so the listing's names are looked up as
// they stand rather than through folded copies.
struct TfsPathHash {
  std::size_t operator()(std::string_view path) const {
    // FNV-1a over the lower-cased bytes, so names that differ only in ASCII letter case hash
    // alike, as the map's equality needs.
    std::size_t h = 14695981039346656037ull;
    for (const char c : path) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
    return h;
  }
};
struct TfsPathSame {
  bool operator()(std::string_view a, std::string_view b) const { return TfsPathEqual(a, b); }
};

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// -1 for an empty description, so loops bounded by it run zero times.
int LastIndex(const DescriptionLines& lines) { return static_cast<int>(lines.size()) - 1; }

template <typename Match>
int FindSectionLine(const DescriptionLines& lines, int first, int last, std::string_view element, Match match) {
  if (first <= 0) return 0;
  last = std::min(last, LastIndex(lines));
  for (int i = first; i <= last; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    if (!IsDataLine(line) || !HasElement(line, element)) continue;
    // Description names are CP1251 and the listing's are UTF-8, so each name is converted before
    // matching.
    if (match(Cp1251ToUtf8(GetTagAttr(line, "name")))) return i;
  }
  return 0;
}

}  // namespace

fs::path TfsListingPathFor(const fs::path& path) {
  fs::path cfg = path;
  // "x.tfs" becomes "x.cfg"; a path without an extension gets ".cfg" appended.
  cfg.replace_extension(".cfg");
  return cfg;
}

TfsDescriptionMatch FindTfsDescription(const DescriptionLibrary& library, std::string_view version,
                                       std::string_view tfsFileName) {
  // The phone code is the first four bytes of the image's file name, upper-cased; a name such as
  // "ab.tfs" gives "AB.T", and an empty name gives an empty code that matches nothing.
  const std::string phone = UpperAscii(tfsFileName.substr(0, std::min<std::size_t>(4, tfsFileName.size())));
  TfsDescriptionMatch first;
  for (std::size_t f = 0; f < library.files.size(); ++f) {
    const DescriptionLines& lines = library.files[f].lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (!IsDataLine(line) || !HasElement(line, "tfs") || GetTagAttr(line, "version") != version) continue;
      const TfsDescriptionMatch here{static_cast<int>(f), static_cast<int>(i)};
      // The first section of the version is kept as the fallback; a later section whose `phones`
      // contains the code wins at once. With no section of the version, `first` is returned unset.
      if (first.fileIndex < 0) first = here;
      if (!phone.empty() && UpperAscii(GetTagAttr(line, "phones")).find(phone) != std::string::npos) return here;
    }
  }
  return first;
}

int FindTfsDirLine(const DescriptionLines& lines, int first, int last, std::string_view path) {
  // Folder names must match exactly, while file names use TfsPathEqual.
  return FindSectionLine(lines, first, last, "dir", [&](const std::string& name) { return name == path; });
}

int FindTfsFileLine(const DescriptionLines& lines, int first, int last, std::string_view path) {
  return FindSectionLine(lines, first, last, "file",
                         [&](const std::string& name) { return TfsPathEqual(name, path); });
}

Status OpenTfsListing(TfsImage& tfs, FirmwareImage& image, DescriptionLibrary& library, bool foldersOnly,
                      TfsOpenReport& report) {
  // Both outputs are cleared first, so every failure below leaves no open image and an empty
  // report.
  tfs = TfsImage{};
  report = TfsOpenReport{};
  const fs::path tfsPath = image.path;
  const fs::path cfgPath = TfsListingPathFor(tfsPath);
  // Read straight into a block of its size: the bytes are only parsed, and a string would be
  // zero-filled first for the read to overwrite.
  FileBytes text;
  if (Status s = ReadWholeFile(cfgPath, text, kTextFileLimit); !s) {
    return Status::Fail("The TFS image " + QuotedPath(tfsPath.filename()) + " cannot be opened without its listing " +
                        QuotedPath(cfgPath) + ": " + s.message);
  }
  TfsImage opened;
  std::vector<TfsDroppedLine> dropped;
  // The listing is parsed into `opened`, never into `tfs`, until every check has passed.
  if (Status s = ParseTfsListing(text.text(), opened.listing, foldersOnly, &dropped); !s) {
    return Status::Fail("The TFS image " + QuotedPath(tfsPath.filename()) + " cannot be opened: its listing " +
                        QuotedPath(cfgPath) + " cannot be read. " + s.message);
  }
  if (std::string w = TfsDroppedLinesWarning(cfgPath.filename().string(), dropped); !w.empty()) {
    report.warnings.push_back(std::move(w));
  }
  opened.tfsPath = tfsPath;
  opened.cfgPath = cfgPath;
  if (opened.listing.folders.size() > kMaxTfsFolders) {
    report.warnings.push_back("The listing " + QuotedPath(cfgPath.filename()) + " names " +
                              std::to_string(opened.listing.folders.size()) + " folders; the tree shows only the first " +
                              std::to_string(kMaxTfsFolders) +
                              ", so the others and their files cannot be browsed. Saving keeps every folder and file.");
  }

  // `read` is what the file actually supplied; `end` is where the listing's files end, 0 when only
  // folders are wanted.
  const std::uint64_t read = image.usedEnd();
  const std::uint64_t end = foldersOnly ? 0 : opened.listing.dataEnd();
  if (end > image.capacity()) {
    // GrowImageCapacity returns 0 when no capacity can hold `end`, which fails the open before
    // anything is resized.
    const std::uint64_t grown = GrowImageCapacity(image.capacity(), end);
    if (grown == 0) {
      return Status::Fail("The listing " + QuotedPath(cfgPath) + " lists " + std::to_string(end) +
                          " bytes of files, more than an image can hold.");
    }
    if (Status s = image.Resize(grown, read); !s) return s;
  }
  // Bytes past the listed files belong to no file; the zeros past the read stand for missing data.
  if (end < read) image.ImageFill(end, read - end, 0);
  image.SetUsedEnd(end);
  if (end > read) {
    // Counts the files whose bytes run past what was read and remembers the name of the first one
    // for the warning.
    std::size_t short_ = 0;
    std::string first;
    for (const TfsFileEntry& f : opened.listing.files) {
      if (f.offset + f.size > read) {
        if (short_++ == 0) first = f.name;
      }
    }
    report.warnings.push_back("The listing " + QuotedPath(cfgPath.filename()) + " lists " + std::to_string(end) +
                              " bytes of files, but " + QuotedPath(tfsPath.filename()) + " holds only " +
                              std::to_string(read) + ". " + std::to_string(short_) +
                              (short_ == 1 ? " file runs" : " files run") + " past its end (the first is \"" + first +
                              "\"); the missing bytes read as zeros.");
  }

  // The previous description is released before the search, so an image without a matching section
  // keeps tfsFirstLine at its cleared value and no line indexing takes place.
  library.ReleaseCurrentDescription();
  if (opened.listing.hasVersion) {
    const TfsDescriptionMatch match =
        FindTfsDescription(library, opened.listing.version, tfsPath.filename().string());
    if (match.fileIndex >= 0 && library.SelectDescription(match.fileIndex)) {
      const DescriptionLines& lines = library.currentLines;
      opened.tfsFirstLine = match.line;
      opened.maxSize = static_cast<std::uint64_t>(
          std::max(0, ParseNumber(GetTagAttr(lines[static_cast<std::size_t>(match.line)], "maxsize"))));
      // Without a closing "</tfs" the section runs to the description's last line.
      opened.tfsLastLine = LastIndex(lines);
      for (int i = match.line + 1; i <= LastIndex(lines); ++i) {
        if (HasTag(lines[static_cast<std::size_t>(i)], "</tfs")) {
          opened.tfsLastLine = i;
          break;
        }
      }
    }
  }
  // The section's `dir` and `file` lines by name, the first of each name, read once.
  const DescriptionLines& lines = library.currentLines;
  std::unordered_map<std::string, int> dirLines;
  std::unordered_map<std::string, int, TfsPathHash, TfsPathSame> fileLines;
  if (opened.tfsFirstLine > 0) {
    const int last = std::min(opened.tfsLastLine, LastIndex(lines));
    for (int i = opened.tfsFirstLine; i <= last; ++i) {
      const std::string& line = lines[static_cast<std::size_t>(i)];
      if (!IsDataLine(line)) continue;
      // try_emplace keeps the first line of each name; file names are keyed case-folded through
      // TfsPathHash, folder names exactly.
      if (HasElement(line, "dir")) dirLines.try_emplace(Cp1251ToUtf8(GetTagAttr(line, "name")), i);
      if (HasElement(line, "file")) fileLines.try_emplace(Cp1251ToUtf8(GetTagAttr(line, "name")), i);
    }
  }
  auto lineOf = [](const auto& index, const std::string& name) {
    if (index.empty()) return 0;  // a section without such lines spares hashing every name
    const auto it = index.find(name);
    return it == index.end() ? 0 : it->second;
  };
  for (TfsFolderEntry& d : opened.listing.folders) d.line = lineOf(dirLines, d.path);
  // Entries with no line of their own get 0, the "not found" line.
  for (TfsFileEntry& f : opened.listing.files) f.line = lineOf(fileLines, f.name);
  tfs = std::move(opened);
  // The tree is built from `tfs` after the move, so it reads the paths now held there.
  report.tree = BuildTfsFolderTree(tfs);
  return Status::Ok();
}

ResourceTreeModel BuildTfsFolderTree(const TfsImage& tfs) {
  struct Draft {
    std::string caption;
    int folder = -1;
    std::vector<int> children;
  };
  std::vector<Draft> draft;
  std::string name = tfs.tfsPath.filename().string();
  // The caption stops at the first '.', so "abc.v2.tfs" shows as "TFS (abc)".
  name = name.substr(0, name.find('.'));
  draft.push_back({"TFS (" + Utf8ToCp1251(name).text + ")", -1, {}});
  // Each node by the path its captions make; the first node of a path is the one found. A folder
  // under its listed parent shows its own path, which the map then points into.
  const std::size_t folders = std::min(tfs.folders().size(), kMaxTfsFolders);
  // The keys view either a listing path or a string in `shownPaths`; a deque keeps its elements in
  // place as it grows, so those views stay valid.
  std::unordered_map<std::string_view, int> nodeOfPath;
  nodeOfPath.reserve(folders);
  std::deque<std::string> shownPaths;  // the others' paths
  draft.reserve(folders + 1);
  for (std::size_t i = 0; i < folders; ++i) {
    const std::string& path = tfs.folders()[i].path;
    // The root folder is node 0 already; "/" and empty paths get no node of their own.
    if (path == "/" || path.empty()) continue;
    const std::size_t slash = path.rfind('/');
    const std::string_view base = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    int parentNode = 0;
    std::string_view nodePath = path;
    // A parent is found only when it came earlier in the listing: "/a/b" hangs under "/a" if "/a"
    // was listed before it, otherwise under the root with node path "/b". A path such as "/java"
    // (slash at 0) goes under the root with its own path.
    if (slash != std::string::npos && slash != 0) {
      if (const auto it = nodeOfPath.find(std::string_view(path).substr(0, slash)); it != nodeOfPath.end()) {
        parentNode = it->second;
      } else {
        // A folder whose parent is missing hangs under the root; its node path says where it is.
        nodePath = shownPaths.emplace_back("/" + std::string(base));
      }
    } else if (slash == std::string::npos) {
      // A path without any slash, such as "java", hangs under the root as "/java".
      nodePath = shownPaths.emplace_back("/" + path);
    }
    // When two folders give the same node path, both get nodes, but only the first can be found as
    // a parent.
    nodeOfPath.try_emplace(nodePath, static_cast<int>(draft.size()));
    draft.push_back({Utf8ToCp1251(base).text, static_cast<int>(i), {}});
    draft[static_cast<std::size_t>(parentNode)].children.push_back(static_cast<int>(draft.size()) - 1);
  }
  // Parents before children, each level in caption order; a stack, as folders nest deeply.
  ResourceTreeModel model;
  model.nodes.reserve(draft.size());
  // Depth-first from the draft root: ids are handed out in pop order, so every parent gets its id
  // before its children.
  std::vector<std::pair<int, ResourceNodeId>> stack{{0, kNoNode}};
  while (!stack.empty()) {
    const auto [d, parent] = stack.back();
    stack.pop_back();
    Draft& node = draft[static_cast<std::size_t>(d)];
    const ResourceNodeId id = static_cast<ResourceNodeId>(model.nodes.size());
    ResourceNode out;
    out.caption = node.caption;
    // The node keeps its folder entry's index; the root stores 0.
    out.data.lineIndex = node.folder < 0 ? 0 : static_cast<std::uint32_t>(node.folder);
    out.parent = parent;
    model.nodes.push_back(std::move(out));
    if (parent != kNoNode) model.nodes[static_cast<std::size_t>(parent)].children.push_back(id);
    // Siblings sort by caption bytes, stably, and are pushed in reverse so the smallest caption
    // pops and is numbered first.
    std::stable_sort(node.children.begin(), node.children.end(), [&](int a, int b) {
      return draft[static_cast<std::size_t>(a)].caption < draft[static_cast<std::size_t>(b)].caption;
    });
    for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) stack.push_back({*c, id});
  }
  return model;
}

FreeSpaceGauge ShowTfsFreeSpace(const TfsImage& tfs, const FirmwareImage& image) {
  return TfsFreeSpace(image, tfs.maxSize);
}

Status SaveTfsImage(TfsImage& tfs, const FirmwareImage& image, const fs::path& target, ProgressSink* progress) {
  fs::path tfsTarget = target;
  // The image always gets ".tfs" and its listing ".cfg" beside it, whatever extension `target`
  // had.
  tfsTarget.replace_extension(".tfs");
  const fs::path cfgTarget = TfsListingPathFor(tfsTarget);
  // Every failure says what is on disk; before the commit that is both files as they were.
  const auto unchanged = [&](std::string why) {
    const fs::path both[] = {tfsTarget, cfgTarget};
    return UnchangedFilesFailure(std::move(why), both);
  };
  std::uint64_t at = 0;
  // Each offset must equal the sizes before it: sizes 10 and 5 need offsets 0 and 10, and a used
  // end of 15.
  for (const TfsFileEntry& f : tfs.files()) {
    if (f.offset != at) return unchanged("The file \"" + f.name + "\" does not follow the one before it in the image.");
    at += f.size;
  }
  if (at != image.usedEnd()) {
    return unchanged("The files add up to " + std::to_string(at) + " bytes, but the image holds " +
                     std::to_string(image.usedEnd()) + ".");
  }
  const std::span<const std::uint8_t> bytes = image.usedBytes();
  AtomicFileWriter tfsWriter;
  AtomicFileWriter cfgWriter;
  // Both writers are opened before any byte is written, so a target that cannot be opened leaves
  // both files untouched.
  if (Status s = tfsWriter.Open(tfsTarget); !s) return unchanged(QuotedPath(tfsTarget) + ": " + s.message);
  if (Status s = cfgWriter.Open(cfgTarget); !s) return unchanged(QuotedPath(cfgTarget) + ": " + s.message);
  if (progress) progress->Show(0, static_cast<long long>(bytes.size()));
  Status written = Status::Ok();
  // The image is written in kImageReadChunk pieces, stopping after the first failed write, with
  // the progress updated and pumped after each piece.
  for (std::uint64_t done = 0; done < bytes.size() && written; done += kImageReadChunk) {
    const std::uint64_t n = std::min<std::uint64_t>(kImageReadChunk, bytes.size() - done);
    written = tfsWriter.Write(bytes.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(n)));
    if (progress) {
      progress->Set(static_cast<long long>(done + n));
      progress->Pump();
    }
  }
  if (progress) progress->Hide();
  // The listing is written only when every data write succeeded.
  if (written) written = cfgWriter.Write(FormatTfsListing(tfs.listing));
  if (!written) return unchanged(written.message);
  // The data are cut at the listing's sizes: a new image beside an old listing would be read wrong.
  AtomicFileWriter* both[] = {&tfsWriter, &cfgWriter};
  // A failed commit returns its own status rather than the unchanged-files message.
  if (Status s = CommitTogether(both); !s) return s;
  // The stored paths change only after both files are committed.
  tfs.tfsPath = tfsTarget;
  tfs.cfgPath = cfgTarget;
  return Status::Ok();
}

}  // namespace korvan
