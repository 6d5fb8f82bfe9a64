// The Help menu's change list and program-update check.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>

#include "core/settings.h"
#include "platform/status.h"

namespace korvan {

class Prompter;

struct HelpContext {
  std::filesystem::path programFolder;
  std::function<UpdateSettings()> update;  // the update server's address and the proxy
  Prompter* prompter = nullptr;
  QPointer<QWidget> owner;                 // the window the update wait and the change list stand over
  // The desktop's viewer or browser. `done`, when given, runs once with its result: at once or
  // later, from the event loop.
  std::function<void(const QUrl& target, std::function<void(const Status&)> done)> open;
  // The most the update request may take, however steadily the server trickles.
  std::chrono::milliseconds timeLimit{30000};
};

// "whatsnew.txt" beside the program, in the desktop's viewer; nothing when it is missing. When
// the desktop cannot show it, it is shown in a window of the program's own.
void OpenWhatsNew(const HelpContext& context);
// Asks the update server for newer versions and offers each; a Yes opens its download address.
// While it waits for the server a window says so; its Cancel button or Escape stops the wait
// without a box.
void CheckForUpdates(const HelpContext& context);

}  // namespace korvan
