// Puts a PC file onto the phone under a name in a given folder, and never leaves the phone
// without a file it had: the folder is entered and checked, the old file is read to the PC and
// the copy checked against what the phone sent (else nothing is erased), then the old file is
// erased, the new one written and its size checked against the phone's listing; when that fails
// the old copy goes back, or stays on the PC where the caller says, and the result says where.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "phonelink/phone_steps.h"

namespace korvan {

struct PhoneFileReplace {
  std::filesystem::path source;      // the bytes that go to the phone
  std::string folder;                // the phone folder as CurrentDir names it ("/Sounds")
  std::string name;                  // the phone name in it (Windows-1251)
  bool overwrite = false;            // the user agreed to replace a file of that name
  std::filesystem::path workFolder;  // the old file's copy lives here while the new one goes
  std::filesystem::path keepFolder;  // and stays here when it cannot go back
};

struct PhoneFileReplaced {
  // "OK", or why not: the phone's line, "TIMEOUT", "DISCONNECT", "EXISTS" (a file of that name
  // is there and `overwrite` was not given), or "ERROR: ..." (UTF-8 after the colon).
  PhoneResult result;
  bool existed = false;
  std::uint64_t size = 0;            // bytes sent
  bool phoneChanged = false;         // the folder's files changed (read it again)
  std::filesystem::path keptCopy;    // the old file on the PC, when it could not go back
  std::string note;                  // what became of the old file, for the user (UTF-8)
  bool ok() const { return result.ok(); }
};

PhoneFileReplaced ReplacePhoneFile(PhoneSteps& steps, const PhoneFileReplace& request);

// Writes `file` as `name` in `folder`, which must be the phone's current folder, and checks that
// the phone lists all of it: "OK", or why not (a part it left under the name is erased).
PhoneStep WritePhoneFileChecked(PhoneSteps& steps, const std::filesystem::path& file, const std::string& folder,
                                const std::string& name);

// A PC path for `name` in `folder` that no file takes yet ("a (1).txt" after "a.txt").
std::filesystem::path UnusedPcPath(const std::filesystem::path& folder, const std::string& name);

}  // namespace korvan
