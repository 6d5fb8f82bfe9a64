#include "firmware/tfs_listing.h"

#include <optional>

#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace {

// The words a listing line can start with; Other for any other word, None for a line with no
// text before its ":".
enum class Keyword {
  None, Other, FileName, FileSize, DirName, SetDir, EndDir, SetFile, EndFile, TfsVersion, NumDir, MaxFiles, EndTfs
};

struct ListingWord {
  std::string_view text;
  Keyword key;
};

// The file lines first: they are most of a listing.
constexpr ListingWord kListingWords[] = {
    {"FILE_NAME", Keyword::FileName}, {"FILE_SIZE", Keyword::FileSize}, {"DIR_NAME", Keyword::DirName},
    {"SET_DIR", Keyword::SetDir},     {"END_DIR", Keyword::EndDir},     {"SET_FILE", Keyword::SetFile},
    {"END_FILE", Keyword::EndFile},   {"TFSVERSION", Keyword::TfsVersion}, {"NUM_DIR", Keyword::NumDir},
    {"MAXFILES", Keyword::MaxFiles},  {"END_TFS", Keyword::EndTfs},
};

// The keyword of a line and the value after its first ":".
struct KeyedLine {
  Keyword key = Keyword::None;
  std::string_view value;
};

KeyedLine SplitKeyword(std::string_view line) {
  KeyedLine k;
  const std::size_t colon = line.find(':');
  const std::string_view head = Trim(colon == std::string_view::npos ? line : line.substr(0, colon), TrimSet::Whitespace);
  if (colon != std::string_view::npos) k.value = Trim(line.substr(colon + 1), TrimSet::Whitespace);
  if (head.empty()) return k;
  k.key = Keyword::Other;
  // Folded once into a word no longer than the longest keyword, then compared whole.
  constexpr std::size_t kLongestWord = [] {
    std::size_t n = 0;
    for (const ListingWord& w : kListingWords) n = w.text.size() > n ? w.text.size() : n;
    return n;
  }();
  if (head.size() > kLongestWord) return k;
  char folded[kLongestWord];
  for (std::size_t i = 0; i < head.size(); ++i) folded[i] = AsciiUpper(head[i]);
  const std::string_view word(folded, head.size());
  for (const ListingWord& w : kListingWords) {
    if (word == w.text) {
      k.key = w.key;
      break;
    }
  }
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

// The listing's lines (CR LF or LF) one at a time: the line at the cursor is found once, so a
// look at the line after a FILE_NAME costs nothing when that line is taken next.
class ListingLines {
 public:
  explicit ListingLines(std::string_view text) : text_(text) { skip(); }
  bool done() const { return done_; }
  std::string_view line() const { return line_; }
  void skip() {
    done_ = at_ >= text_.size();
    if (done_) return;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(at_, end - at_);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    at_ = end + 1;
  }

 private:
  std::string_view text_;
  std::string_view line_;
  std::size_t at_ = 0;
  bool done_ = false;
};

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
  // Room for as many files as the text can hold, so none is moved: a file takes two lines of at
  // least 12 bytes each ("FILE_NAME:x", "FILE_SIZE:0" and their line ends; the last may have none).
  if (!foldersOnly) out.files.reserve((text.size() + 1) / 24);
  ListingLines lines(text);
  bool inDirs = false;
  bool inFiles = false;
  for (std::size_t i = 0; !lines.done(); ++i) {
    const std::string_view line = lines.line();
    lines.skip();
    if (!line.empty() && line.front() == '#') {
      out.commentLines.emplace_back(line);
      continue;
    }
    const KeyedLine k = SplitKeyword(line);
    const auto drop = [&] {
      if (dropped) dropped->push_back({i + 1, std::string(line)});
    };
    if (k.key == Keyword::None) {
      if (!Trim(line, TrimSet::Whitespace).empty()) drop();
    } else if (k.key == Keyword::SetDir) {
      inDirs = true;
    } else if (k.key == Keyword::EndDir) {
      inDirs = false;
    } else if (k.key == Keyword::SetFile) {
      inFiles = true;
    } else if (k.key == Keyword::EndFile) {
      inFiles = false;
    } else if (k.key == Keyword::DirName && inDirs) {
      // Blanks left before the trailing slashes go with them, so the path is what it reads as
      // once written back.
      std::string path = AsciiLowerCopy(k.value);
      while (path.size() > 1 && (path.back() == '/' || IsTrimmed(path.back(), TrimSet::Whitespace))) path.pop_back();
      if (path.empty() || path.front() != '/') {
        return Status::Fail("The folder name on " + ListingLineRef(i) + " is not an absolute path.");
      }
      out.folders.push_back({std::move(path), 0});
    } else if (k.key == Keyword::FileName && inFiles) {
      const KeyedLine sizeLine = lines.done() ? KeyedLine{} : SplitKeyword(lines.line());
      if (foldersOnly) {
        // The size line that belongs to it is skipped with it.
        if (sizeLine.key == Keyword::FileSize) {
          lines.skip();
          ++i;
        }
        continue;
      }
      if (k.value.empty()) return Status::Fail("The file name on " + ListingLineRef(i) + " is empty.");
      if (sizeLine.key != Keyword::FileSize) {
        return Status::Fail("The file \"" + std::string(k.value) + "\" on " + ListingLineRef(i) +
                            " has no FILE_SIZE line right after it.");
      }
      const std::optional<std::uint64_t> size = StrictDecimal(sizeLine.value, kMaxTfsFileSize);
      if (!size) {
        return Status::Fail("The size of \"" + std::string(k.value) + "\" on " + ListingLineRef(i + 1) +
                            " is not a number of bytes up to " + std::to_string(kMaxTfsFileSize) + ".");
      }
      out.files.push_back({std::string(k.value), *size, 0, 0});
      lines.skip();
      ++i;
    } else if (k.key == Keyword::TfsVersion) {
      out.hasVersion = true;
      out.version = std::string(k.value);
    } else if (k.key == Keyword::NumDir) {
      out.numDirLine = std::string(line);
    } else if (k.key == Keyword::MaxFiles) {
      out.maxFilesLine = std::string(line);
      std::string_view digits = k.value;
      std::size_t n = 0;
      while (n < digits.size() && digits[n] >= '0' && digits[n] <= '9') ++n;
      out.maxFiles = StrictDecimal(digits.substr(0, n), 0xFFFFFFFFu).value_or(0);
    } else if (k.key == Keyword::EndTfs) {
      // Written last; nothing to read.
    } else if (!foldersOnly || (k.key != Keyword::FileName && k.key != Keyword::FileSize)) {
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
