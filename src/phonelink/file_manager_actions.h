// The file manager's actions over its phone steps: copying both ways with the conversions the
// phone folder's profile asks for, deleting, renaming, new PC folders, TFS packs unpacked onto
// the phone, the Java suite order, and the phone's free space. Plain C++: the Qt panel gathers
// the selection, calls one of these and shows what came back. Every action holds the phone busy
// for its whole run and ends at once when the link is lost; the caller then reconnects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "phonelink/file_man.h"
#include "phonelink/file_manager_conversions.h"
#include "phonelink/phone_file_replace.h"
#include "phonelink/phone_names.h"
#include "phonelink/phone_steps.h"
#include "platform/prompter.h"

namespace korvan {

struct FileManagerActionOptions {
  bool autoMel = true;          // melody headers on and off
  bool autoAni = true;          // pictures to raw and EMS files and back
  bool readFS = false;          // keep the phone's free space
  bool integralSpace = false;   // count folder entries too, prefer the profile's full size
  bool addHiddenMidlets = true; // keep index entries the listing confirms
  bool sortJava = true;
};

struct FileManagerSpace {
  std::uint64_t fsSize = 0;
  std::uint64_t clusterSize = 0;
  std::int64_t freeBytes = 0;
};

// A PC file of the selection: its name with extension (UTF-8) and size.
struct LocalFileItem {
  std::string name;
  std::uint64_t size = 0;
};

struct ActionResult {
  std::vector<std::size_t> done;  // indexes of the items handled successfully (their rows deselect)
  bool linkLost = false;          // the link was lost: the caller closes and reconnects
  bool refreshNeeded = false;     // the phone folder must be read anew
  bool aborted = false;
  std::string lastLocalName;      // phone to PC: the last PC file written
  // The action ends here for a lost link.
  ActionResult& Lost() {
    linkLost = true;
    return *this;
  }
};

class FileManagerActions {
 public:
  // Temporary files go into `workFolder` (the process's private folder).
  FileManagerActions(FileMan& fm, Prompter& prompter, std::filesystem::path workFolder);

  FileManagerActionOptions settings;
  FileManagerSpace space;
  bool abortRequested = false;  // read between files; the file in transfer completes
  // The phone steps every action goes through (the program's closing is set on them).
  PhoneSteps steps;
  // Where a phone file's copy is kept when it could not be put back (the PC pane's folder).
  std::filesystem::path pcFolder;

  bool IsPhoneLinkLost() const { return steps.IsPhoneLinkLost(); }
  // The profile's size and cluster from its `filemanager` line.
  void ReadProfileSpace();
  void ComputeFreeSpace();
  // A phone file of `oldSize` bytes became `newSize` bytes (0: absent): the free space follows.
  void FreeSpaceChanged(std::int64_t oldSize, std::int64_t newSize);
  // The `dir` line of CurrentDir in the profile (a folder change with full paths forgets it);
  // CurrentDirLine when the profile does not name the folder.
  std::string CurrentDirLineOf() const;
  PhoneDirProfile CurrentDirProfile() const { return ReadDirProfile(CurrentDirLineOf()); }

  // Phone names are Windows-1251 names in CurrentDir.
  ActionResult CopyToPc(const std::vector<std::string>& phoneNames, const std::filesystem::path& localFolder);
  ActionResult CopyToPhone(const std::vector<LocalFileItem>& files, const std::filesystem::path& localFolder);
  // The ".tfs" beside a ".cfg" (or the file itself), when the row is a pack.
  static bool IsTfsPack(const std::filesystem::path& file);
  ActionResult UploadTfsPack(const std::filesystem::path& packPath);
  ActionResult DeletePhoneFiles(const std::vector<std::string>& phoneNames);
  ActionResult DeleteLocalFiles(const std::filesystem::path& localFolder, const std::vector<std::string>& names);
  // `entered` is what the user typed (UTF-8). A write-back that fails keeps the file in
  // `localFolder`.
  ActionResult RenamePhoneFile(const std::string& oldName, const std::string& entered,
                               const std::filesystem::path& localFolder);
  Status RenameLocal(const std::filesystem::path& localFolder, const std::string& oldName, const std::string& newName);
  Status NewLocalFolder(const std::filesystem::path& localFolder, const std::string& name);
  // Rebuilds the current folder's suite index from every descriptor, letting `order` reorder
  // and drop entries first.
  ActionResult ReorderJavaSuites(const SuiteOrderCallback& order);

 private:
  int Ask(const std::string& text, unsigned flags);
  void Error(const std::string& text);
  // The overwrite questions of one copy.
  struct Overwrite {
    bool askedForAll = false;
    bool yesToAll = false;
  };
  // Abort, or a close of the program: the action stops after the file in transfer.
  bool StopRequested() const;
  // Makes CurrentDir the phone's folder at the start of an action; false ends the action (the
  // user has been told why, or the link is lost).
  bool EnterCurrentFolder(ActionResult& r);
  // The listing of CurrentDir, without which no overwrite can be judged; false as above.
  bool ListCurrentFolder(ActionResult& r);
  // True when the link was lost on the way.
  bool UpdateSuites(std::string_view adds, std::string_view removes, const SuiteOrderCallback& order,
                    const std::filesystem::path& keepFolder);
  // An upload that replaces the phone's file of that name only once the new one is whole; its
  // note goes to the user.
  PhoneFileReplaced Send(const std::filesystem::path& source, const std::string& phoneName, bool replace,
                         const std::filesystem::path& keepFolder);
  bool ConfirmOverwrite(Overwrite& o, const std::string& what, bool several);
  bool SpaceCounts() const { return settings.readFS && fm_.state().DirFlash.empty(); }
  // Builds the file that goes to the phone (conversion, header); false skips the file.
  struct Outgoing {
    std::filesystem::path source;
    std::string phoneName;
    std::string ext;  // lower case, without the dot
  };
  bool PrepareUpload(const LocalFileItem& file, const std::filesystem::path& localFolder,
                     const PhoneDirProfile& dir, Outgoing& out, bool& stop);
  std::filesystem::path Work(const char* name) const { return workFolder_ / name; }

  FileMan& fm_;
  Prompter& prompter_;
  std::filesystem::path workFolder_;
};

}  // namespace korvan
