// What tests set on a FileMan that only a session sets otherwise: the phone's model, the wait a
// command is in, the busy depth and the profile's root. Everything else a test sets
// goes through FileMan's own setters.
#pragma once

#include <string>
#include <utility>

#include "phonelink/file_man.h"

namespace korvan {

struct FileManTestSeam {
  static void SetPhoneModel(FileMan& fm, std::string model) { fm.state_.PhoneModel = std::move(model); }
  static void SetReceiveState(FileMan& fm, int state) { fm.state_.ReceiveState = state; }
  static void SetPhoneBusy(FileMan& fm, int depth) { fm.state_.PhoneBusy = depth; }
  static void SetProfileRoot(FileMan& fm, std::string root) { fm.state_.ProfileRoot = std::move(root); }
};

// The link settings of `fm` with `change` made to them.
template <class Change>
void ChangeLinkSettings(FileMan& fm, Change change) {
  LinkSettings link = fm.state();
  change(link);
  fm.SetLinkSettings(link);
}

}  // namespace korvan
