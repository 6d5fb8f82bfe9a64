#include "firmware/ui/help_commands.h"


#include "firmware/http_client.h"
#include "firmware/update_check.h"
#include "platform/prompter.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

void OpenWhatsNew(const HelpContext& context) {
  const std::filesystem::path file = context.programFolder / "whatsnew.txt";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || !context.openUrl) return;
  context.openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void CheckForUpdates(const HelpContext& context) {
  Prompter* p = context.prompter;
  if (!p) return;
  if (p->MessageBox("Look for a newer version of the program on the update server?", "", mb::YesNo | mb::IconQuestion) != id::Yes)
    return;
  const UpdateSettings update = context.update ? context.update() : UpdateSettings{};
  HttpGetRequest request;
  request.url = update.url;
  request.extraHeader = UpdateRequestText();
  request.proxy = ProxyOf(update);
  request.requestTimeout = context.timeLimit;
  HttpGetResult got;
  bool cancelled = false;
  if (!update.url.empty()) {
    // Escape stops the request; a server that trickles is given up at the time limit.
    BusyWait wait;
    request.io.pump = [&wait] { wait.Pump(5); };
    request.io.cancelled = [&wait] { return wait.Cancelled(); };
    got = HttpGet(request);
    cancelled = wait.Cancelled();
  }
  if (cancelled) return;
  if (!got.ok()) {
    std::string why = update.url.empty() ? "No update server address is set in the options." : got.error;
    p->MessageBox("The update server could not be asked: " + why, "", mb::Ok | mb::IconError);
    return;
  }
  bool offered = false;
  for (const UpdateOffer& offer : ParseUpdateOffers(got.bodyLines)) {
    if (!IsNewerOffer(offer)) continue;
    offered = true;
    const auto address = CheckedDownloadAddress(offer.filename);
    std::string text = std::string(offer.all ? "A newer version of the program is available." : "A newer program file is available.") +
                       "\nYour version: " + std::string(kProgramVersion) + " (" + std::string(kProgramBuildDate) + ")" +
                       "\nNew version: " + offer.version + " (" + offer.date + ")" + "\nSize: " + offer.filesize + " MB";
    if (!address) {
      p->MessageBox(text + "\nThe server gave no web address to download it from.", "", mb::Ok | mb::IconWarning);
      continue;
    }
    text += "\nAddress: " + *address + (offer.all ? "\nDownload it now?" : "\nDownload this file?");
    if (p->MessageBox(text, "", mb::YesNo | mb::IconQuestion) != id::Yes) continue;
    if (context.openUrl) context.openUrl(QUrl(QString::fromStdString(*address), QUrl::StrictMode));
    if (offer.all) break;
  }
  if (!offered) p->MessageBox("You have the newest version of the program.", "", mb::Ok | mb::IconInformation);
}

}  // namespace korvan
