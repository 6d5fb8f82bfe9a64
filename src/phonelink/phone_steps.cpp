/*
 * Wraps each FileMan call in the same step: progress shown and hidden around transfers and
 * listings, bare names joined to CurrentDir, status cleared, and the lost-link flag read after the
 * call.
 */
#include "phonelink/phone_steps.h"

namespace korvan {

// A closingDown callback that returns true hides a lost link; an unset one never does.
bool PhoneSteps::IsPhoneLinkLost() const { return fm_.LinkLost() && !(closingDown && closingDown()); }

std::string PhoneSteps::PhonePathOf(const std::string& name) const {
  // Any "/" counts, so "sub/a.txt" is used as given rather than joined to CurrentDir.
  return name.find('/') != std::string::npos ? name : PhoneChildPath(fm_.state().CurrentDir, name);
}

PhoneStep PhoneSteps::Checked(PhoneResult result) const {
  PhoneStep step{std::move(result)};
  // The flag is read after the FileMan call, so it reflects that exchange.
  step.linkLost = IsPhoneLinkLost();
  return step;
}

void PhoneSteps::ShowProgress() const {
  // Without a progress sink, showing and hiding do nothing.
  if (ProgressSink* p = fm_.progress()) p->Show(0, 100);
}

void PhoneSteps::HideProgress() const {
  if (ProgressSink* p = fm_.progress()) p->Hide();
}

const PhoneListing* PhoneSteps::ListPhoneDir(const std::string& refresh) {
  ShowProgress();
  const PhoneListing* listing = fm_.FmListDirectory(refresh);
  HideProgress();
  return listing;
}

const PhoneListing* PhoneSteps::ListPhoneDir(const std::string& folder, bool fresh) {
  ShowProgress();
  const PhoneListing* listing = fm_.FmListFolder(folder, fresh);
  HideProgress();
  return listing;
}

PhoneStep PhoneSteps::EnterPhoneDir() {
  PhoneResult cd = fm_.FmChangeDirectory(fm_.state().CurrentDir);
  // Here the status is cleared only while the link is open; downloads, uploads and erases clear it
  // always.
  if (fm_.state().LinkOpen) fm_.ClearStatus();
  return Checked(std::move(cd));
}

PhoneStep PhoneSteps::DownloadPhoneFile(const std::string& phoneName, const std::filesystem::path& localPath,
                                        bool changeDir, bool checkedCopy) {
  ShowProgress();
  const std::string path = PhonePathOf(phoneName);
  PhoneResult read = checkedCopy ? fm_.FmReadFileToKeep(path, localPath, changeDir)
                                 : fm_.FmReadFile(path, localPath, changeDir);
  HideProgress();
  fm_.ClearStatus();
  return Checked(std::move(read));
}

PhoneStep PhoneSteps::UploadPhoneFile(const std::filesystem::path& localPath, const std::string& phoneName,
                                      bool changeDir) {
  ShowProgress();
  PhoneResult written = fm_.FmWriteFile(localPath, PhonePathOf(phoneName), changeDir);
  HideProgress();
  fm_.ClearStatus();
  return Checked(std::move(written));
}

PhoneStep PhoneSteps::ErasePhoneFile(const std::string& phoneName, bool changeDir) {
  // Erasing shows no progress.
  PhoneResult erased = fm_.FmDeleteFile(PhonePathOf(phoneName), changeDir);
  fm_.ClearStatus();
  return Checked(std::move(erased));
}

}  // namespace korvan
