#include "core/file_types.h"

#include <cstdlib>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/file_read.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

fs::path EnvPath(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? fs::path(v) : fallback;
}

std::string MimePackage(std::string_view type, std::string_view comment, const std::vector<std::string>& globs) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "  <mime-type type=\"" + std::string(type) + "\">\n"
                    "    <comment>" + std::string(comment) + "</comment>\n";
  for (const std::string& g : globs) xml += "    <glob pattern=\"*" + g + "\"/>\n";
  xml += "  </mime-type>\n</mime-info>\n";
  return xml;
}

// Desktop-entry strings escape the backslash once more.
std::string EntryString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string DesktopEntry(std::string_view name, std::string_view type, const fs::path& program) {
  return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nComment=Open with Korvan\nExec=" +
         EntryString(DesktopExecValue(program)) + "\nTerminal=false\nNoDisplay=true\nMimeType=" + std::string(type) +
         ";\nCategories=Utility;\n";
}

// Sets type=desktop in the [Default Applications] group of mimeapps.list, keeping every other line.
Status SetDefaultApplication(const fs::path& file, std::string_view type, std::string_view desktop) {
  std::string text;
  if (fs::exists(file)) {
    if (Status s = ReadWholeFile(file, text, 1u << 20); !s) return s;
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string key = std::string(type) + "=";
  const std::string entry = key + std::string(desktop) + ";";
  bool inGroup = false, placed = false;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line.front() == '[') {
      if (inGroup && !placed) {
        out.push_back(entry);
        placed = true;
      }
      inGroup = line == "[Default Applications]";
    }
    if (inGroup && line.rfind(key, 0) == 0) {
      if (!placed) out.push_back(entry);
      placed = true;
      continue;
    }
    out.push_back(line);
  }
  if (!placed) {
    if (!inGroup) out.push_back("[Default Applications]");
    out.push_back(entry);
  }
  std::string joined;
  for (const std::string& l : out) joined += l + "\n";
  return WriteFileAtomic(file, joined);
}

}  // namespace

FileTypeTarget UserFileTypeTarget(const fs::path& executable) {
  const fs::path home = EnvPath("HOME", "/");
  return {EnvPath("XDG_DATA_HOME", home / ".local" / "share"), EnvPath("XDG_CONFIG_HOME", home / ".config"), executable};
}

std::string DesktopExecValue(const fs::path& program) {
  // Inside double quotes, ", `, $ and \ take a backslash; % is doubled everywhere.
  std::string quoted = "\"";
  for (char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\" %f";
}

FileTypeRegistration RegisterFileTypes(const FileTypeTarget& target, bool images, bool tfs, bool extra) {
  FileTypeRegistration r;
  struct Family {
    bool on;
    std::string_view type, desktop, name, comment;
    std::vector<std::string> globs;
  };
  std::vector<std::string> imageGlobs;
  if (images) imageGlobs = {".bin", ".s3"};
  if (extra) imageGlobs.emplace_back(kExtraImageExtension);
  const Family families[] = {
      {images || extra, kFirmwareMimeType, kFirmwareDesktopFile, "Korvan BIN", "Phone firmware image", imageGlobs},
      {tfs, kTfsMimeType, kTfsDesktopFile, "Korvan TFS", "Phone file-system image", {".tfs"}},
  };
  const fs::path mime = target.dataHome / "mime";
  const fs::path apps = target.dataHome / "applications";
  for (const Family& f : families) {
    if (!f.on) continue;
    std::error_code ec;
    fs::create_directories(mime / "packages", ec);
    fs::create_directories(apps, ec);
    fs::create_directories(target.configHome, ec);
    const fs::path package = mime / "packages" / (std::string(f.desktop.substr(0, f.desktop.find('.'))) + ".xml");
    const fs::path entry = apps / std::string(f.desktop);
    for (const auto& [path, text] : {std::pair{package, MimePackage(f.type, f.comment, f.globs)},
                                     std::pair{entry, DesktopEntry(f.name, f.type, target.executable)}}) {
      if (Status s = WriteFileAtomic(path, text); !s) {
        r.status = s;
        return r;
      }
      r.written.push_back(path);
    }
    if (Status s = SetDefaultApplication(target.configHome / "mimeapps.list", f.type, f.desktop); !s) {
      r.status = s;
      return r;
    }
    r.written.push_back(target.configHome / "mimeapps.list");
  }
  if (!r.written.empty()) r.mimeFolders.push_back(mime);
  return r;
}

}  // namespace korvan
