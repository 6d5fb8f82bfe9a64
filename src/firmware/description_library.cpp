/*
 * Loads the ".rxt" description files found under a folder tree into memory, keeps one of them as
 * the current description under edit, and writes changed ones back. FindFilesRecursive lists files
 * in a fixed, case-folded order, visiting each subfolder at its sorted place among the files. Load
 * reads them and reports those it could not read. The current description lives in currentLines
 * and modified_: it is copied from its file on select and copied back by StoreDescription, so
 * SaveDescriptions first stores it and then, after the user agrees, writes every file marked
 * modified.
 */
#include "firmware/description_library.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/markup.h"
#include "platform/prompter.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {


// File names on disk are UTF-8; folding them in the code page also orders Cyrillic names
// without regard to case. Names that do not convert fold their ASCII letters only.
std::string SortKey(const std::string& name) {
  Cp1251Conversion c = Utf8ToCp1251(name);
  if (c.ok()) return Cp1251Lower(c.text);
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
  return key;
}

// "*" matches every name, even one without a dot. Otherwise only the text after the last dot
// counts, and case matters: "a.b.rxt" matches "rxt", but "a.RXT" does not.
bool HasExtension(const std::string& name, std::string_view ext) {
  if (ext == "*") return true;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view actual = std::string_view(name).substr(dot + 1);
  return actual == ext;
}

struct Entry {
  std::string name;
  std::string key;
  bool folder = false;
  bool file = false;
};

std::string PathText(const fs::path& p) { return p.string(); }

}  // namespace

// Within one folder, entries are sorted by folded key, then by raw name, so two names that fold
// alike still keep a fixed order. A folder that cannot be opened, or whose listing fails partway,
// is added to unlistedFolders; entries read before such a failure are still used.
void FindFilesRecursive(const fs::path& folder, std::vector<fs::path>& list, std::string_view ext,
                        std::vector<fs::path>* unlistedFolders) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (unlistedFolders) unlistedFolders->push_back(folder);
    return;
  }
  std::vector<Entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    Entry e;
    e.name = it->path().filename().string();
    std::error_code sec;
    fs::file_status own = it->symlink_status(sec);
    // An entry whose own status cannot be read is dropped without being reported.
    if (sec) continue;
    if (fs::is_directory(own)) {
      e.folder = true;
    } else if (fs::is_symlink(own)) {
      // A link to a file is taken; a link to a folder is never followed.
      fs::file_status target = it->status(sec);
      if (sec || !fs::is_regular_file(target)) continue;
      e.file = true;
    } else if (fs::is_regular_file(own)) {
      e.file = true;
    } else {
      continue;  // devices, pipes and sockets are no descriptions
    }
    e.key = SortKey(e.name);
    entries.push_back(std::move(e));
  }
  // A listing cut short by an error still sorts and walks what it read, so the folder is reported
  // as unlisted even though some of its files may appear in the list.
  if (ec && unlistedFolders) unlistedFolders->push_back(folder);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.name < b.name;
  });
  for (const Entry& e : entries) {
    if (e.folder) {
      FindFilesRecursive(folder / e.name, list, ext, unlistedFolders);
    } else if (HasExtension(e.name, ext)) {
      list.push_back(folder / e.name);
    }
  }
}

// Clears the current description and the template before rescanning, so indexes from an earlier
// load cannot point into the new list. Files that fail to read are left out of files, and
// report.loaded counts only those that were read.
DescriptionLoadReport DescriptionLibrary::Load(const fs::path& programFolder) {
  files.clear();
  currentIndex = -1;
  currentLines.clear();
  modified_ = false;
  ForgetOpenBin();
  templateLines.clear();
  templateFileIndex = -1;

  DescriptionLoadReport report;
  std::vector<fs::path> paths;
  std::vector<fs::path> unlisted;
  FindFilesRecursive(programFolder, paths, "rxt", &unlisted);

  std::vector<std::string> reasons;
  for (const fs::path& folder : unlisted) {
    report.skipped.push_back(folder);
    reasons.push_back("The folder " + PathText(folder) + " cannot be listed");
  }
  for (fs::path& path : paths) {
    std::string bytes;
    if (Status s = ReadWholeFile(path, bytes, kTextFileLimit); !s) {
      report.skipped.push_back(path);
      reasons.push_back(s.message);
      continue;
    }
    DescriptionFile file;
    file.path = std::move(path);
    file.lines = SplitDescriptionText(bytes);
    files.push_back(std::move(file));
  }
  report.loaded = files.size();
  if (!reasons.empty()) {
    report.message = "Some descriptions could not be read and were left out:";
    for (const auto& r : reasons) report.message += "\n" + r;
  }
  return report;
}

// Copies the pending edits into the outgoing file before switching. An index of -1 deselects and
// returns true; any other out-of-range index also deselects but returns false.
bool DescriptionLibrary::SelectDescription(int index) {
  if (currentIndex >= 0 && currentIndex < static_cast<int>(files.size())) {
    StoreDescription(-1);
    files[static_cast<std::size_t>(currentIndex)].inUse = false;
  }
  bool valid = index >= 0 && index < static_cast<int>(files.size());
  if (!valid) {
    currentIndex = -1;
    currentLines.clear();
    modified_ = false;
    return index == -1;
  }
  DescriptionFile& file = files[static_cast<std::size_t>(index)];
  // A copy, so edits stay in currentLines until StoreDescription or ReleaseCurrentDescription puts
  // them back.
  currentLines = file.lines;
  modified_ = file.modified;
  file.inUse = true;
  currentIndex = index;
  return true;
}

void DescriptionLibrary::ReleaseCurrentDescription() {
  if (currentIndex >= 0 && currentIndex < static_cast<int>(files.size())) {
    DescriptionFile& file = files[static_cast<std::size_t>(currentIndex)];
    file.modified = modified_;
    // Moves rather than copies the lines, since currentLines is cleared right after.
    file.lines = std::move(currentLines);
    file.inUse = false;
  }
  currentIndex = -1;
  currentLines.clear();
  modified_ = false;
}

// Writes currentLines and modified_ into whichever file the index names, even one that is not the
// current description. Returns false, changing nothing, when there is no valid index.
bool DescriptionLibrary::StoreDescription(int index) {
  if (index == -1) index = currentIndex;
  if (index < 0 || index >= static_cast<int>(files.size())) return false;
  DescriptionFile& file = files[static_cast<std::size_t>(index)];
  file.lines = currentLines;
  file.modified = modified_;
  return true;
}

// A file that fails to write keeps its modified flag, so the next save offers it again.
SaveDescriptionsResult DescriptionLibrary::SaveDescriptions(Prompter& prompter) {
  SaveDescriptionsResult result;
  StoreDescription(-1);

  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].modified) changed.push_back(i);
  if (changed.empty()) {
    prompter.MessageBox("There are no changed descriptions to save.", "", mb::Ok | mb::IconWarning);
    result.nothingToSave = true;
    return result;
  }

  std::string question = "Save the changed descriptions?\n";
  for (std::size_t i : changed) question += "\n" + PathText(files[i].path);
  if (prompter.MessageBox(question, "", mb::YesNo | mb::IconWarning) != id::Yes) {
    result.declined = true;
    return result;
  }

  std::string failures;
  for (std::size_t i : changed) {
    DescriptionFile& file = files[i];
    Status s = WriteFileAtomic(file.path, JoinDescriptionLines(file.lines));
    if (!s) {
      result.failed.push_back(file.path);
      failures += "\n" + s.message;
      continue;
    }
    file.modified = false;
    // Keeps the editor's flag in step, or the next StoreDescription would mark the saved file as
    // changed again.
    if (static_cast<int>(i) == currentIndex) modified_ = false;
    result.saved.push_back(file.path);
  }
  if (!result.failed.empty()) {
    prompter.MessageBox("These descriptions could not be saved and keep their changes:" + failures, "",
                        mb::Ok | mb::IconError);
  }
  return result;
}

bool IsRenamableLine(std::string_view line) {
  return HasTag(line, "<img ") || HasTag(line, "<mmf ") || HasTag(line, "<group ") || HasTag(line, "<keybind ");
}

// Returns accepted false with an empty message when the line index is out of range or the line has
// no renamable tag; a refused title sets the message instead.
RenameResult DescriptionLibrary::RenameTreeItem(int lineIndex, std::string_view captionUtf8) {
  RenameResult result;
  if (lineIndex < 0 || lineIndex >= static_cast<int>(currentLines.size())) return result;
  std::string& line = currentLines[static_cast<std::size_t>(lineIndex)];
  if (!IsRenamableLine(line)) return result;

  // A line end inside the title would split the element over two lines when the file is saved.
  if (captionUtf8.find_first_of("\r\n") != std::string_view::npos) {
    result.message = "A name cannot contain a line break.";
    return result;
  }
  Cp1251Conversion title = Utf8ToCp1251(captionUtf8);
  if (!title.ok()) {
    result.message =
        "The name contains characters that cannot be stored in a description (Windows-1251 "
        "holds Latin and Cyrillic letters only); the name was not changed.";
    return result;
  }
  // The stored title is the Windows-1251 text, not the UTF-8 caption.
  SetTagAttr(line, "title", title.text);
  MarkModified();
  result.accepted = true;
  return result;
}

}  // namespace korvan
