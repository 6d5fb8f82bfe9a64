// The one rule for whether a file manager command may start: no action of the file manager
// holds the panes, and the phone is idle, or only listing a folder where the command leaves the
// phone alone (a listing merely reads, and the PC pane and the drive box do not need it).
#pragma once

#include "phonelink/file_man.h"

namespace korvan {

class ActionGate {
 public:
  enum class During { Nothing, Listing };

  explicit ActionGate(const FileMan& fm) : fm_(fm) {}

  bool MayStart(During allowed = During::Nothing) const {
    if (inAction) return false;
    return !fm_.IsBusy() || (allowed == During::Listing && fm_.state().ReceiveState == kListing);
  }
  // The same, for commands that act on the connected phone.
  bool MayStartOnPhone(During allowed = During::Nothing) const { return fm_.state().PhoneMode && MayStart(allowed); }

  // Set while an action runs (ActionScope): its own pumps must not start another.
  bool inAction = false;

 private:
  const FileMan& fm_;
};

}  // namespace korvan
