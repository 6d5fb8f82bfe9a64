/*
 * Keeps an INI file as a vector of lines, each with its raw text, a kind and a trimmed name, so
 * comments and unknown lines survive a load and save unchanged except for line ends, which become
 * CR LF. Lookups go through FindSection, SectionEnd and FindKey. Each scans in order, compares
 * names without regard to ASCII case and returns the first match. Every edit rebuilds its line
 * through MakeLine, so a line's kind and name always agree with its text, and the lookups rely on
 * that.
 */
#include "platform/ini_file.h"

#include <cstdint>

#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A name that a later read finds again: not empty after trimming, no line break, no '=' or '['
// (nor ']' for a section, nor a leading ';' that would turn a key line into a comment).
bool UsableName(std::string_view name, bool isSection) {
  name = Trim(name, TrimSet::BlanksAndTabs);
  if (name.empty() || HasLineBreak(name) || name.find_first_of("=[") != std::string_view::npos) return false;
  if (isSection && name.find(']') != std::string_view::npos) return false;
  if (!isSection && name.front() == ';') return false;
  return true;
}

}  // namespace

// A '[' line without ']' and a line with neither '[' nor '=' stay Kind::Other: they are kept in
// the text but no lookup sees them.
IniFile::Line IniFile::MakeLine(std::string text) {
  Line line;
  std::string_view t = Trim(text, TrimSet::BlanksAndTabs);
  if (t.empty()) {
    line.kind = Kind::Blank;
  } else if (t.front() == ';') {
    line.kind = Kind::Comment;
  } else if (t.front() == '[') {
    std::size_t close = t.find(']');
    if (close != std::string_view::npos) {
      line.kind = Kind::Section;
      // Text after ']' is ignored, so "[ Main ] x" is the section "Main".
      line.name = std::string(Trim(t.substr(1, close - 1), TrimSet::BlanksAndTabs));
    }
  } else if (std::size_t eq = t.find('='); eq != std::string_view::npos) {
    line.kind = Kind::Key;
    // "=5" becomes a key with an empty name, which FindKey never matches and Keys leaves out.
    line.name = std::string(Trim(t.substr(0, eq), TrimSet::BlanksAndTabs));
  }
  line.text = std::move(text);
  return line;
}

Status IniFile::Load(const std::filesystem::path& path) {
  // Cleared before the read, so a failed read leaves the object empty.
  lines_.clear();
  std::string text;
  Status s = ReadWholeFile(path, text, kTextFileLimit);
  if (!s) return s;
  LoadFromText(text);
  return Status::Ok();
}

void IniFile::LoadFromText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  // A text that ends in a line break gives no empty last line: "a\r\n" loads as one line and saves
  // back as "a\r\n". An empty text gives no lines.
  while (start < text.size()) {
    // CR LF, LF and a lone CR all end a line.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.push_back(MakeLine(std::string(text.substr(start))));
      break;
    }
    lines_.push_back(MakeLine(std::string(text.substr(start, end - start))));
    // CR LF counts as one line end, but two CRs count as two: "a\r\rb" gives "a", "" and "b".
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

std::string IniFile::ToText() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    // Every line, the last one too, gets CR LF, so an IniFile with no lines saves as "".
    out += "\r\n";
  }
  return out;
}

Status IniFile::Save(const std::filesystem::path& path) const { return WriteFileAtomic(path, ToText()); }

std::size_t IniFile::FindSection(std::string_view section) const {
  section = Trim(section, TrimSet::BlanksAndTabs);
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Section && AsciiEqualNoCase(lines_[i].name, section)) return i;
  return npos;
}

// A section runs to the next header of any name, so a duplicate header starts a separate block
// that FindKey never searches.
std::size_t IniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
  return i;
}

// `header` must be the index of a section header. An empty key never matches.
std::size_t IniFile::FindKey(std::size_t header, std::string_view key) const {
  key = Trim(key, TrimSet::BlanksAndTabs);
  if (key.empty()) return npos;
  std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i)
    if (lines_[i].kind == Kind::Key && AsciiEqualNoCase(lines_[i].name, key)) return i;
  return npos;
}

const IniFile::Line* IniFile::FindKeyLine(std::string_view section, std::string_view key) const {
  std::size_t header = FindSection(section);
  if (header == npos) return nullptr;
  std::size_t k = FindKey(header, key);
  return k == npos ? nullptr : &lines_[k];
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != npos; }

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
  return FindKeyLine(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  const Line* line = FindKeyLine(section, key);
  if (line == nullptr) return std::string(fallback);
  // Only Key lines are found, and each of them holds '='. The first '=' splits the line as it did
  // in MakeLine, so "a=b=c" reads "b=c".
  std::string_view v = Trim(std::string_view(line->text).substr(line->text.find('=') + 1), TrimSet::BlanksAndTabs);
  // The quotes are stripped only when the first and last characters match: "'x\"" stays as it is,
  // and a lone quote is shorter than 2 and stays too.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
  // Checked first because ReadString returns the same empty text for an absent key and for an
  // empty value.
  if (!HasKey(section, key)) return fallback;
  std::string v = ReadString(section, key);
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  // The leading decimal digits only: "0x400" is 0, as the file has always been read.
  std::uint32_t result = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    result = result * 10u + static_cast<std::uint32_t>(v[i] - '0');
  // Unsigned arithmetic wraps modulo 2^32 without overflow: "-5" builds 5, and 0 - 5 becomes
  // 4294967291, which casts back to -5.
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Every check runs before any change, so a refused write leaves the lines as they were.
  if (HasLineBreak(value) || !UsableName(section, true) || !UsableName(key, false)) return false;
  section = Trim(section, TrimSet::BlanksAndTabs);
  key = Trim(key, TrimSet::BlanksAndTabs);
  std::size_t header = FindSection(section);
  if (header == npos) {
    // A blank line goes before the new section unless the file already ends with one.
    if (!lines_.empty() && lines_.back().kind != Kind::Blank) lines_.push_back(MakeLine(""));
    lines_.push_back(MakeLine("[" + std::string(section) + "]"));
    lines_.push_back(MakeLine(std::string(key) + "=" + std::string(value)));
    return true;
  }
  if (std::size_t k = FindKey(header, key); k != npos) {
    // Keep the key as the file spells it.
    lines_[k] = MakeLine(lines_[k].name + "=" + std::string(value));
    return true;
  }
  // New key after the section's last non-blank line, so the blank line before the next
  // section stays where it was.
  std::size_t at = SectionEnd(header);
  while (at > header + 1 && lines_[at - 1].kind == Kind::Blank) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                MakeLine(std::string(key) + "=" + std::string(value)));
  return true;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
  return WriteString(section, key, std::to_string(value));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::size_t header = FindSection(section);
  if (header == npos) return;
  std::size_t k = FindKey(header, key);
  // Only the first match goes. A duplicate key further down in the same section then becomes the
  // one that reads find.
  if (k != npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
}

void IniFile::EraseSection(std::string_view section) {
  // Every copy goes, so a later read cannot fall back to a duplicate further down.
  for (std::size_t header = FindSection(section); header != npos; header = FindSection(section)) {
    // The erase runs from the header up to the next header, so the section's trailing blank lines
    // go with it.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
  }
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Section && FindSection(lines_[i].name) == i) names.push_back(lines_[i].name);
  return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  std::size_t header = FindSection(section);
  if (header == npos) return keys;
  std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i)
    if (lines_[i].kind == Kind::Key && !lines_[i].name.empty()) keys.push_back(lines_[i].name);
  return keys;
}

}  // namespace korvan
