#include "firmware/tfs_listing.h"

#include <algorithm>
#include <optional>

#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace {

// The keyword of a line (upper-cased) and the value after its first ":".
struct KeyedLine {
  std::string key;
  std::string_view value;
};

KeyedLine SplitKeyword(std::string_view line) {
  KeyedLine k;
  const std::size_t colon = line.find(':');
  const std::string_view head = colon == std::string_view::npos ? line : line.substr(0, colon);
  for (const char c : Trim(head, TrimSet::Whitespace)) k.key.push_back(AsciiUpper(c));
  if (colon != std::string_view::npos) k.value = Trim(line.substr(colon + 1), TrimSet::Whitespace);
  return k;
}

// A decimal number of digits only, at most `cap`.
std::optional<std::uint64_t> StrictDecimal(std::string_view text, std::uint64_t cap) {
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > cap) return std::nullopt;
  }
  return v;
}

std::vector<std::string_view> ListingLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Sized once: a listing of thousands of files would otherwise move its lines as they grow.
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string ListingLineRef(std::size_t index) { return "line " + std::to_string(index + 1); }

}  // namespace

std::uint64_t TfsListing::dataEnd() const {
  std::uint64_t end = 0;
  for (const TfsFileEntry& f : files) end += f.size;  // each size is capped, the count by the text
  return end;
}

Status ParseTfsListing(std::string_view text, TfsListing& out, bool foldersOnly, std::vector<TfsDroppedLine>* dropped) {
  out = TfsListing{};
  if (dropped) dropped->clear();
  const std::vector<std::string_view> lines = ListingLines(text);
  // A file takes two lines: room for as many files as there can be, so none is moved.
  out.files.reserve(lines.size() / 2);
  bool inDirs = false;
  bool inFiles = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!line.empty() && line.front() == '#') {
      out.commentLines.emplace_back(line);
      continue;
    }
    const KeyedLine k = SplitKeyword(line);
    const auto drop = [&] {
      if (dropped) dropped->push_back({i + 1, std::string(line)});
    };
    if (k.key.empty()) {
      if (!Trim(line, TrimSet::Whitespace).empty()) drop();
    } else if (k.key == "SET_DIR") {
      inDirs = true;
    } else if (k.key == "END_DIR") {
      inDirs = false;
    } else if (k.key == "SET_FILE") {
      inFiles = true;
    } else if (k.key == "END_FILE") {
      inFiles = false;
    } else if (k.key == "DIR_NAME" && inDirs) {
      // Blanks left before the trailing slashes go with them, so the path is what it reads as
      // once written back.
      std::string path = AsciiLowerCopy(k.value);
      while (path.size() > 1 && (path.back() == '/' || IsTrimmed(path.back(), TrimSet::Whitespace))) path.pop_back();
      if (path.empty() || path.front() != '/') {
        return Status::Fail("The folder name on " + ListingLineRef(i) + " is not an absolute path.");
      }
      out.folders.push_back({std::move(path), 0});
    } else if (k.key == "FILE_NAME" && inFiles) {
      if (foldersOnly) {
        // The size line that belongs to it is skipped with it.
        if (i + 1 < lines.size() && SplitKeyword(lines[i + 1]).key == "FILE_SIZE") ++i;
        continue;
      }
      if (k.value.empty()) return Status::Fail("The file name on " + ListingLineRef(i) + " is empty.");
      if (i + 1 >= lines.size() || SplitKeyword(lines[i + 1]).key != "FILE_SIZE") {
        return Status::Fail("The file \"" + std::string(k.value) + "\" on " + ListingLineRef(i) +
                            " has no FILE_SIZE line right after it.");
      }
      const KeyedLine sizeLine = SplitKeyword(lines[i + 1]);
      const std::optional<std::uint64_t> size = StrictDecimal(sizeLine.value, kMaxTfsFileSize);
      if (!size) {
        return Status::Fail("The size of \"" + std::string(k.value) + "\" on " + ListingLineRef(i + 1) +
                            " is not a number of bytes up to " + std::to_string(kMaxTfsFileSize) + ".");
      }
      out.files.push_back({std::string(k.value), *size, 0, 0});
      ++i;
    } else if (k.key == "TFSVERSION") {
      out.hasVersion = true;
      out.version = std::string(k.value);
    } else if (k.key == "NUM_DIR") {
      out.numDirLine = std::string(line);
    } else if (k.key == "MAXFILES") {
      out.maxFilesLine = std::string(line);
      std::string_view digits = k.value;
      std::size_t n = 0;
      while (n < digits.size() && digits[n] >= '0' && digits[n] <= '9') ++n;
      out.maxFiles = StrictDecimal(digits.substr(0, n), 0xFFFFFFFFu).value_or(0);
    } else if (k.key == "END_TFS") {
      // Written last; nothing to read.
    } else if (!foldersOnly || (k.key != "FILE_NAME" && k.key != "FILE_SIZE")) {
      drop();
    }
  }
  RelayTfsOffsets(out.files);
  return Status::Ok();
}

std::string TfsDroppedLinesWarning(std::string_view listingName, const std::vector<TfsDroppedLine>& dropped) {
  if (dropped.empty()) return {};
  constexpr std::size_t kNamed = 10;
  constexpr std::size_t kShownChars = 60;
  std::string text = "The listing \"" + std::string(listingName) + "\" has " +
                     (dropped.size() == 1 ? std::string("a line") : std::to_string(dropped.size()) + " lines") +
                     " that the TFS image does not use; saving the image leaves " +
                     (dropped.size() == 1 ? "it" : "them") + " out:";
  for (std::size_t i = 0; i < dropped.size() && i < kNamed; ++i) {
    std::string shown = dropped[i].text;
    if (shown.size() > kShownChars) {
      std::size_t cut = kShownChars;
      // Not inside a UTF-8 character.
      while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
      shown = shown.substr(0, cut) + "...";
    }
    text += "\n- line " + std::to_string(dropped[i].number) + ": \"" + shown + "\"";
  }
  if (dropped.size() > kNamed) text += "\n- and " + std::to_string(dropped.size() - kNamed) + " more";
  return text;
}

std::string FormatTfsListing(const TfsListing& listing) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out.append(text);
    out.append("\r\n");
  };
  for (const std::string& c : listing.commentLines) line(c);
  if (listing.hasVersion) line("TFSVERSION : " + listing.version);
  if (!listing.numDirLine.empty()) line(listing.numDirLine);
  if (!listing.maxFilesLine.empty()) line(listing.maxFilesLine);
  line("SET_DIR");
  const bool drmSlash = listing.version.find("TFS4.0") != std::string::npos;
  for (const TfsFolderEntry& f : listing.folders) {
    line("DIR_NAME : " + f.path + (drmSlash && f.path == "/drm" ? "/" : ""));
  }
  line("END_DIR");
  line("SET_FILE");
  for (const TfsFileEntry& f : listing.files) {
    line("FILE_NAME : " + f.name);
    line("FILE_SIZE : " + std::to_string(f.size));
  }
  line("END_FILE");
  line("END_TFS");
  return out;
}

void RelayTfsOffsets(std::vector<TfsFileEntry>& files) {
  std::uint64_t at = 0;
  for (TfsFileEntry& f : files) {
    f.offset = at;
    at += f.size;
  }
}

bool TfsPathEqual(std::string_view a, std::string_view b) { return AsciiEqualNoCase(a, b); }

bool TfsPathStartsWith(std::string_view path, std::string_view prefix) {
  return AsciiStartsWithNoCase(path, prefix);
}

std::string TfsParentFolder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string_view TfsBaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace korvan
