// The file manager's phone steps, one function each: the transfer progress shown before the
// step and hidden after it, a bare name (one without "/") completed with the current folder,
// the FileMan call, the status text cleared, and the lost-link check. The file manager's
// actions, its phone mode and its preview strip reach the phone's files through these.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "phonelink/file_man.h"

namespace korvan {

// A step's result, and whether the link was lost in it: the action ends at once, and the
// window closes the link, says so and connects again.
struct PhoneStep : PhoneResult {
  bool linkLost = false;
};

class PhoneSteps {
 public:
  explicit PhoneSteps(FileMan& fm) : fm_(fm) {}

  // While the main window closes a lost link is not reported: nothing reconnects then.
  std::function<bool()> closingDown;

  FileMan& fm() const { return fm_; }
  // The link was lost in the last exchange (and the program is not closing).
  bool IsPhoneLinkLost() const;
  // `name` in the current folder unless it names its folder.
  std::string PhonePathOf(const std::string& name) const;

  // The listing of CurrentDir: a `refresh` equal to CurrentDir reads it anew, an empty one may
  // take the cached listing. Null as FmListDirectory gives it.
  const PhoneListing* ListPhoneDir(const std::string& refresh);
  // The listing of `folder`, CurrentDir left as it is; `fresh` reads it anew.
  const PhoneListing* ListPhoneDir(const std::string& folder, bool fresh);
  // Makes CurrentDir the phone's current folder.
  PhoneStep EnterPhoneDir();
  // `checkedCopy`: the copy stands for a file about to be erased (FmReadFileToKeep).
  PhoneStep DownloadPhoneFile(const std::string& phoneName, const std::filesystem::path& localPath, bool changeDir,
                              bool checkedCopy = false);
  PhoneStep UploadPhoneFile(const std::filesystem::path& localPath, const std::string& phoneName, bool changeDir);
  PhoneStep ErasePhoneFile(const std::string& phoneName, bool changeDir);

 private:
  PhoneStep Checked(PhoneResult result) const;
  void ShowProgress() const;
  void HideProgress() const;

  FileMan& fm_;
};

}  // namespace korvan
