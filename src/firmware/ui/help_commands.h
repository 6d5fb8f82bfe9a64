// The Help menu's change list and program-update check.
#pragma once

#include <QUrl>
#include <filesystem>
#include <functional>

#include "core/settings.h"

namespace korvan {

class Prompter;

struct HelpContext {
  std::filesystem::path programFolder;
  std::function<UpdateSettings()> update;  // the update server's address and the proxy
  Prompter* prompter = nullptr;
  std::function<bool(const QUrl&)> openUrl;  // the desktop's viewer or browser
};

// "whatsnew.txt" beside the program, in the desktop's viewer; nothing when it is missing.
void OpenWhatsNew(const HelpContext& context);
// Asks the update server for newer versions and offers each; a Yes opens its download address.
void CheckForUpdates(const HelpContext& context);

}  // namespace korvan
