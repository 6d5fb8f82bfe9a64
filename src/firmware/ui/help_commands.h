// The Help menu's change list and program-update check.
#pragma once

#include <QUrl>
#include <chrono>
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
  // The most the update request may take, however steadily the server trickles.
  std::chrono::milliseconds timeLimit{30000};
};

// "whatsnew.txt" beside the program, in the desktop's viewer; nothing when it is missing.
void OpenWhatsNew(const HelpContext& context);
// Asks the update server for newer versions and offers each; a Yes opens its download address.
// Escape while it waits for the server stops it without a box.
void CheckForUpdates(const HelpContext& context);

}  // namespace korvan
