// INI files with the semantics of the Windows profile functions: section and key names compare
// without regard to ASCII case, the first match wins, unknown lines, comments and order are kept,
// surrounding quotes are stripped on read, CR LF and LF are both read, and a save is atomic.
// Values are bytes (the programs keep Windows-1251 text); a value holding CR or LF is refused.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace korvan {

class IniFile {
 public:
  IniFile() = default;

  // Loads a file; a missing file gives an empty IniFile and !ok.
  Status Load(const std::filesystem::path& path);
  void LoadFromText(std::string_view text);
  // The file's text with CR LF line ends, every kept line in order.
  std::string ToText() const;
  Status Save(const std::filesystem::path& path) const;

  bool HasSection(std::string_view section) const;
  bool HasKey(std::string_view section, std::string_view key) const;
  // The value as GetPrivateProfileString gives it: blanks trimmed, one pair of surrounding
  // quotes (double or single) stripped; `fallback` when the key is absent.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  // An optional sign and the leading decimal digits ("0x400" reads as 0); a present value
  // without digits gives 0; an absent key gives `fallback`.
  int ReadInteger(std::string_view section, std::string_view key, int fallback) const;

  // Sets or adds; adds the section at the end when missing. Returns false (and changes
  // nothing) when the value holds CR or LF or a name is empty or holds '=', '[' or a line break.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, long long value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  enum class Kind { Blank, Comment, Section, Key, Other };
  struct Line {
    std::string text;     // the line as read or written, without its line end
    Kind kind = Kind::Other;
    std::string name;     // trimmed section or key name
  };
  static Line MakeLine(std::string text);
  std::size_t FindSection(std::string_view section) const;  // header index or npos
  std::size_t SectionEnd(std::size_t header) const;          // index after the section's last line
  std::size_t FindKey(std::size_t header, std::string_view key) const;
  const Line* FindKeyLine(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
};

}  // namespace korvan
