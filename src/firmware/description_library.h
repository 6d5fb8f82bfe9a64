// The description library: every ".rxt" file below the program folder, held in memory for the
// whole run, with one of them current. Readers of the description (the tree, the editors, the
// phone link) work on `currentLines` by line index; changes go back to the file record when the
// file is stored or released, and to disk only through SaveDescriptions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/description_lines.h"

namespace korvan {

class Prompter;

struct DescriptionFile {
  std::filesystem::path path;  // full path; the file is written back here
  DescriptionLines lines;      // Windows-1251 bytes, one entry per line
  bool modified = false;       // changed since loaded or saved
  bool inUse = false;          // this file is the current one
};

// Adds the full path of every regular file below `folder` whose extension (from the last "." of
// the name on, compared case-sensitively) is "." + `ext`; `ext` "*" takes every file. Each
// folder's entries are visited sorted by name ignoring case, and a subfolder is searched where
// it stands in that order, so its files come before the entries that follow it. Symbolic links
// to folders are not followed. Folders that cannot be listed are skipped and, when
// `unlistedFolders` is given, added to it.
void FindFilesRecursive(const std::filesystem::path& folder, std::vector<std::filesystem::path>& list,
                        std::string_view ext, std::vector<std::filesystem::path>* unlistedFolders = nullptr);

// The lines whose tree caption can be edited: an `img`, `mmf`, `group` or `keybind` element.
bool IsRenamableLine(std::string_view line);

struct DescriptionLoadReport {
  std::size_t loaded = 0;
  std::vector<std::filesystem::path> skipped;  // files or folders that could not be read
  std::string message;                         // UTF-8; empty when nothing was skipped
  bool ok() const { return skipped.empty(); }
};

struct SaveDescriptionsResult {
  bool nothingToSave = false;  // the warning box was shown
  bool declined = false;       // the user answered No
  std::vector<std::filesystem::path> saved;
  std::vector<std::filesystem::path> failed;  // still modified; named in one error box
};

struct RenameResult {
  bool accepted = false;
  std::string message;  // UTF-8, for the user when a refusal needs explaining; empty otherwise
};

class DescriptionLibrary {
 public:
  std::vector<DescriptionFile> files;  // in discovery order
  int currentIndex = -1;               // index into `files`, -1 for none
  DescriptionLines currentLines;       // working copy of the current file's lines
  DescriptionLines templateLines;      // a second copy of some file's lines
  int templateFileIndex = -1;          // the file `templateLines` holds for discovery, -1 none

  // The working copy has unsaved changes. Only the library writes the flag: an edit of
  // `currentLines` says so through MarkModified, and a save or a switch of file clears it.
  bool DescriptionModified() const { return modified_; }
  void MarkModified() { modified_ = true; }

  // The open image's `bin` line in `currentLines` and its `</bin>` line; 0 while none is open.
  int binLine() const { return binLine_; }
  int binEndLine() const { return binEndLine_; }
  // The open's tree build found the image's element at these lines; ForgetOpenBin when it goes.
  void SetOpenBin(int bin, int binEnd) {
    binLine_ = bin;
    binEndLine_ = binEnd;
  }
  void ForgetOpenBin() { SetOpenBin(0, 0); }

  // Replaces the library with every ".rxt" below `programFolder`. A file that cannot be read
  // is left out of the library and named in the report; the rest load.
  DescriptionLoadReport Load(const std::filesystem::path& programFolder);

  // Makes file `index` current (-1: none). The current file's working changes are stored back
  // into its record first, so switching files never loses them. An index outside `files` makes
  // no file current and returns false.
  bool SelectDescription(int index);

  // Stores the working copy back into the current file and makes no file current.
  void ReleaseCurrentDescription();

  // Copies `currentLines` and `DescriptionModified` into file `index` (-1: the current one)
  // without changing which file is current. False when there is no such file.
  bool StoreDescription(int index = -1);

  // The menu command: stores the working copy, asks, and writes every modified file atomically
  // with CR LF line ends. Unmodified files are never rewritten. A file that cannot be written
  // stays modified and is named in one error box.
  SaveDescriptionsResult SaveDescriptions(Prompter& prompter);

  // The end of a caption edit in the resource tree (called only while a binary image is open):
  // sets the `title` of an `img`, `mmf`, `group` or `keybind` line to `captionUtf8`. Other lines
  // are refused without a message; a caption that Windows-1251 cannot hold, or one that would
  // break the line, is refused with one.
  RenameResult RenameTreeItem(int lineIndex, std::string_view captionUtf8);

 private:
  bool modified_ = false;
  int binLine_ = 0;
  int binEndLine_ = 0;
};

}  // namespace korvan
