/*
 * Registers the program's file types for one user. It takes paths from the environment, checks
 * that the target executable can run, and then, for each enabled family, atomically writes an
 * optional icon, a shared-mime-info package and a desktop entry before editing mimeapps.list. The
 * first failing write stops the work, and the result carries that status plus every path written
 * so far.
 */
#include "core/file_types.h"

#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/program_folder.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

// Only an absolute value is taken; an unset, empty or relative variable gives the fallback.
fs::path EnvPath(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? fs::path(v) : fallback;
}

std::string MimePackage(std::string_view type, std::string_view comment, std::string_view icon,
                        const std::vector<std::string>& globs) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "  <mime-type type=\"" + std::string(type) + "\">\n"
                    "    <comment>" + std::string(comment) + "</comment>\n";
  if (!icon.empty()) xml += "    <icon name=\"" + std::string(icon) + "\"/>\n";
  // Each glob gets a leading "*", so ".tfs" becomes the pattern "*.tfs"; an empty icon leaves out
  // the icon element.
  for (const std::string& g : globs) xml += "    <glob pattern=\"*" + g + "\"/>\n";
  xml += "  </mime-type>\n</mime-info>\n";
  return xml;
}

// Desktop-entry strings escape the backslash once more.
std::string EntryString(std::string_view text) {
  std::string out;
  for (char c : text) {
    // ExecArgument has already doubled a backslash, and this doubles it again, so one backslash in
    // a path ends up as four in the file.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string DesktopEntry(std::string_view name, std::string_view type, std::string_view icon, const FileTypeTarget& t) {
  // Only the Exec value goes through EntryString; name, type and icon go in unchanged.
  return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nComment=Open with Korvan\nExec=" +
         EntryString(DesktopExecValue(t.executable, t.programHome)) + (icon.empty() ? "" : "\nIcon=" + std::string(icon)) +
         "\nTerminal=false\nNoDisplay=true\nMimeType=" + std::string(type) + ";\nCategories=Utility;\n";
}

// One argument of an Exec command in double quotes: ", `, $ and \ take a backslash; % is doubled.
std::string ExecArgument(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // Doubling keeps the launcher from reading a "%" in a path as a field code: "a%b" becomes
    // "a%%b" in quotes.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

Status CheckProgramFile(const fs::path& program) {
  std::error_code ec;
  if (program.empty()) return Status::Fail("the program's own file is not known");
  // The error code is swallowed, so a path that cannot be examined counts as absent.
  if (!fs::is_regular_file(program, ec))
    return Status::Fail("the program file " + QuotedPath(program) + " does not exist");
  if (::access(program.c_str(), X_OK) != 0)
    return Status::Fail("the program file " + QuotedPath(program) + " cannot be run");
  return Status::Ok();
}

// Sets type=desktop in the [Default Applications] group of mimeapps.list, keeping every other line.
Status SetDefaultApplication(const fs::path& file, std::string_view type, std::string_view desktop) {
  std::string text;
  if (fs::exists(file)) {
    // A missing file starts from empty text; an existing one is read with a 1 MiB cap, and a read
    // failure is returned unchanged.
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
    // On reaching another header while still inside an unplaced [Default Applications] group, the
    // entry is added before that header, at the end of the group.
    if (!line.empty() && line.front() == '[') {
      if (inGroup && !placed) {
        out.push_back(entry);
        placed = true;
      }
      inGroup = line == "[Default Applications]";
    }
    // The first "type=" line in the group is replaced by the entry; later ones in any such group
    // are dropped once the entry is placed.
    if (inGroup && line.rfind(key, 0) == 0) {
      if (!placed) out.push_back(entry);
      placed = true;
      continue;
    }
    out.push_back(line);
  }
  // An empty file ends up as the group header followed by the single entry line.
  if (!placed) {
    if (!inGroup) out.push_back("[Default Applications]");
    out.push_back(entry);
  }
  std::string joined;
  // Every line, including the last, ends in "\n".
  for (const std::string& l : out) joined += l + "\n";
  return WriteFileAtomic(file, joined);
}

}  // namespace

fs::path FileTypeIconPath(const fs::path& dataHome, std::string_view name) {
  return dataHome / "icons" / "hicolor" / kFileTypeIconSize / "apps" / (std::string(name) + ".png");
}

FileTypeTarget UserFileTypeTarget() {
  // Without an absolute HOME the fallbacks become "/.local/share" and "/.config".
  const fs::path home = EnvPath("HOME", "/");
  FileTypeTarget t;
  t.dataHome = EnvPath("XDG_DATA_HOME", home / ".local" / "share");
  t.configHome = EnvPath("XDG_CONFIG_HOME", home / ".config");
  t.executable = ExecutablePath();
  // The desktop starts the program without this environment, so the command carries it.
  if (const char* h = std::getenv("KORVAN_HOME"); h != nullptr && *h != '\0') t.programHome = ProgramFolder();
  return t;
}

std::string DesktopExecValue(const fs::path& program, const fs::path& programHome) {
  std::string command;
  if (!programHome.empty()) command = "env " + ExecArgument("KORVAN_HOME=" + programHome.string()) + " ";
  // env takes every leading word with "=" for one more assignment and would run the document in
  // the program's place; GLib looks the first word up as a file before it undoes "%%" and would
  // not start it at all. Such a path goes to a fixed shell line as data: the line runs its $0.
  const std::string path = program.string();
  // For "/opt/a=b/k" the value becomes /bin/sh -c "exec \"\$0\" \"\$@\"" "/opt/a=b/k" %f, so the
  // path reaches the shell as $0.
  if (path.find_first_of("=%") != std::string::npos) command += "/bin/sh -c " + ExecArgument(R"(exec "$0" "$@")") + " ";
  return command + ExecArgument(path) + " %f";
}

FileTypeRegistration RegisterFileTypes(const FileTypeTarget& target, bool images, bool tfs, bool extra) {
  FileTypeRegistration r;
  // Entries that start nothing would only take the files away from the program that opened them.
  r.status = CheckProgramFile(target.executable);
  // When the check fails, nothing is written and both lists stay empty.
  if (!r.status) return r;
  struct Family {
    bool on;
    std::string_view type, desktop, name, comment;
    std::vector<std::string> globs;
    const std::string& icon;
  };
  std::vector<std::string> imageGlobs;
  if (images) imageGlobs = {".bin", ".s3"};
  if (extra) imageGlobs.emplace_back(kExtraImageExtension);
  // The firmware family is on for images or extra, so extra alone registers only
  // kExtraImageExtension.
  const Family families[] = {
      {images || extra, kFirmwareMimeType, kFirmwareDesktopFile, "Korvan BIN", "Phone firmware image", imageGlobs,
       target.icons.firmware},
      {tfs, kTfsMimeType, kTfsDesktopFile, "Korvan TFS", "Phone file-system image", {".tfs"}, target.icons.tfs},
  };
  const fs::path mime = target.dataHome / "mime";
  const fs::path apps = target.dataHome / "applications";
  for (const Family& f : families) {
    if (!f.on) continue;
    std::error_code ec;
    // Directory errors are ignored here; a missing folder shows up as a failed write below.
    fs::create_directories(mime / "packages", ec);
    fs::create_directories(apps, ec);
    fs::create_directories(target.configHome, ec);
    // The stem is the desktop file name up to its first dot, so "korvan-tfs.desktop" gives
    // "korvan-tfs", which names the package, the icon and its file.
    const std::string stem(f.desktop.substr(0, f.desktop.find('.')));
    const std::string iconName = f.icon.empty() ? std::string() : stem;
    const fs::path package = mime / "packages" / (stem + ".xml");
    const fs::path entry = apps / std::string(f.desktop);
    std::vector<std::pair<fs::path, std::string>> files;
    if (!f.icon.empty()) {
      const fs::path icon = FileTypeIconPath(target.dataHome, stem);
      fs::create_directories(icon.parent_path(), ec);
      files.emplace_back(icon, f.icon);
    }
    files.emplace_back(package, MimePackage(f.type, f.comment, iconName, f.globs));
    files.emplace_back(entry, DesktopEntry(f.name, f.type, iconName, target));
    for (const auto& [path, text] : files) {
      // A failed write returns at once; files written before it stay in place and are listed in
      // written.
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
    // mimeapps.list is rewritten once per enabled family, so it can appear twice in written.
    r.written.push_back(target.configHome / "mimeapps.list");
  }
  // With every flag off, the status is Ok and both lists are empty.
  if (!r.written.empty()) r.mimeFolders.push_back(mime);
  return r;
}

}  // namespace korvan
