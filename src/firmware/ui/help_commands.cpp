#include "firmware/ui/help_commands.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/control_build.h"
#include "firmware/http_client.h"
#include "firmware/ui/change_list_window.h"
#include "firmware/update_check.h"
#include "platform/prompter.h"
#include "platform/ui/busy_wait.h"
#include "platform/ui/qt_text.h"

namespace korvan {
namespace {

// On screen while the update check waits for the server: what it is doing, that it is still at
// it, and how to stop it.
class UpdateWaitWindow : public QDialog {
 public:
  UpdateWaitWindow(QWidget* owner, const std::string& host, std::chrono::milliseconds limit) : QDialog(owner) {
    using namespace build;
    setObjectName(QStringLiteral("UpdateWaitWindow"));
    setWindowTitle(T("Check for updates"));
    auto* layout = VBox(this, 10, 8);
    auto* status = Make<QLabel>(this, "UpdateWaitStatusLabel",
                                tr("Asking the update server %1 for a newer version…").arg(FromUtf8(host)));
    layout->addWidget(status);
    auto* bar = Make<QProgressBar>(this, "UpdateWaitProgressBar");
    bar->setRange(0, 0);  // no size is known: the bar only shows that the wait goes on
    bar->setTextVisible(false);
    layout->addWidget(bar);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    auto* hint = Make<QLabel>(this, "UpdateWaitHintLabel",
                              tr("It gives up after %1 seconds. Press Escape or Cancel to stop it.").arg(seconds));
    layout->addWidget(hint);
    auto* bottom = Row();
    bottom->addStretch(1);
    cancel_ = Button(this, "UpdateWaitCancelButton", "Cancel");
    bottom->addWidget(cancel_);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    setMinimumWidth(380);
  }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  // The window's own close button stops the wait as Cancel does; the window stays till it ends.
  void closeEvent(QCloseEvent* event) override {
    if (BusyWait* wait = BusyWait::Current()) wait->RequestCancel();
    event->ignore();
  }

 private:
  QPushButton* cancel_ = nullptr;
};

}  // namespace

void OpenWhatsNew(const HelpContext& context) {
  const std::filesystem::path file = context.programFolder / "whatsnew.txt";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  QPointer<QWidget> owner = context.owner;
  Prompter* prompter = context.prompter;
  if (!context.open) {
    ShowChangeListWindow(owner, prompter, file, "No desktop viewer is set up.");
    return;
  }
  context.open(QUrl::fromLocalFile(QString::fromStdString(file.string())), [owner, prompter, file](const Status& s) {
    if (!s) ShowChangeListWindow(owner, prompter, file, s.message);
  });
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
    // Cancel or Escape stops the request; a server that trickles is given up at the time limit.
    const UrlParts server = SplitUrl(update.url);
    UpdateWaitWindow window(context.owner, server.host.empty() ? update.url : server.host, context.timeLimit);
    window.show();
    BusyWait wait(window.cancelButton());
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
    // What the desktop is handed must be a whole web address as it stands, not one the strict
    // reading empties.
    const QUrl url = address ? QUrl(QString::fromStdString(*address), QUrl::StrictMode) : QUrl();
    std::string text = std::string(offer.all ? "A newer version of the program is available." : "A newer program file is available.") +
                       "\nYour version: " + std::string(kProgramVersion) + " (" + std::string(kProgramBuildDate) + ")" +
                       "\nNew version: " + offer.version + " (" + offer.date + ")" + "\nSize: " + offer.filesize + " MB";
    if (!url.isValid() || url.host().isEmpty()) {
      p->MessageBox(text + "\nThe server gave no web address to download it from.", "", mb::Ok | mb::IconWarning);
      continue;
    }
    text += "\nAddress: " + *address + (offer.all ? "\nDownload it now?" : "\nDownload this file?");
    if (p->MessageBox(text, "", mb::YesNo | mb::IconQuestion) != id::Yes) continue;
    // The address stays in the box when the desktop cannot open it, so it can be copied.
    auto notOpened = [p, shown = *address](const std::string& why) {
      p->MessageBox("The address could not be opened: " + why + "\nAddress: " + shown, "", mb::Ok | mb::IconError);
    };
    if (!context.open) notOpened("no desktop browser is set up.");
    else context.open(url, [notOpened](const Status& s) {
      if (!s) notOpened(s.message);
    });
    if (offer.all) break;
  }
  if (!offered) p->MessageBox("You have the newest version of the program.", "", mb::Ok | mb::IconInformation);
}

}  // namespace korvan
