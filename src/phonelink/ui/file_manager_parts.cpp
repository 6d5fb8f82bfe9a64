/*
 * Converts text between Qt strings and the phone's Windows-1251, gives the parts their status and
 * message helpers, locks the UI while an action runs, and feeds the file manager's progress bar.
 * An ActionScope disables those listed widgets that are enabled now and remembers just those. Its
 * destructor re-enables exactly them, hides Abort, resets the bar, clears the abort request and
 * the action flag, and empties the status text. PaneProgress drives the same bar. When it pumps,
 * it turns Escape into the abort callback only while an action with a visible Abort button runs.
 */
#include "phonelink/ui/file_manager_parts.h"

#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <algorithm>

#include "core/ui/main_window.h"
#include "platform/cp1251.h"

namespace korvan {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
QString FromPhone(const std::string& cp1251) { return Q(Cp1251ToUtf8(cp1251)); }
// Only the converted text of the result is kept.
std::string ToPhone(const QString& text) { return Utf8ToCp1251(text.toStdString()).text; }

void FileManagerParts::SetStatus(const QString& text) const {
  // The text goes to status pane 0; without a main window nothing is shown.
  if (ctx.main) ctx.main->SetStatusText(0, text);
}
void FileManagerParts::Warn(const QString& text) const {
  (void)ctx.prompter->MessageBox(text.toStdString(), "", mb::Ok | mb::IconWarning);
}
void FileManagerParts::Fail(const QString& text) const {
  (void)ctx.prompter->MessageBox(text.toStdString(), "", mb::Ok | mb::IconError);
}

ActionScope::ActionScope(const FileManagerParts& parts, bool showAbort, const std::filesystem::path& pcFolder)
    : parts_(parts), wait_(showAbort ? parts.ui.abortTransferButton : nullptr) {
  // The action flag is raised before any widget is disabled, so the gate refuses new commands for
  // the whole scope.
  parts_.gate.inAction = true;
  parts_.actions.pcFolder = pcFolder;
  const FileManagerControls& w = parts_.ui;
  for (QWidget* x : std::initializer_list<QWidget*>{w.localPanel, w.phonePanel, w.preview.previewPanel,
                                                    w.copyFilesButton, w.renameFileButton, w.newLocalFolderButton,
                                                    w.deleteFilesButton, w.refreshPaneButton, w.playFileButton})
    if (x->isEnabled()) {
      // Widgets that were already disabled are not recorded, so they stay disabled when the scope
      // ends.
      x->setEnabled(false);
      disabled_.push_back(x);
    }
  // The menu bar and toolbar pointers are checked for null; the pane widgets above are not.
  if (MainWindow* m = parts_.ctx.main) {
    for (QWidget* x : std::initializer_list<QWidget*>{m->MainMenuBar(), m->MainToolbar()})
      if (x && x->isEnabled()) {
        x->setEnabled(false);
        disabled_.push_back(x);
      }
  }
  // wait_ was given the Abort button only when showAbort is true, and nullptr otherwise.
  if (showAbort) w.abortTransferButton->show();
}

ActionScope::~ActionScope() {
  for (QWidget* x : disabled_) x->setEnabled(true);
  parts_.ui.abortTransferButton->hide();
  parts_.ui.transferProgress->reset();
  // Clearing the request here lets the next action start without a stale abort.
  parts_.actions.abortRequested = false;
  parts_.gate.inAction = false;
  parts_.SetStatus({});
}

namespace {

class PaneProgress final : public ProgressSink {
 public:
  PaneProgress(const FileManagerParts& parts, std::function<void()> abort)
      : parts_(parts), bar_(parts.ui.transferProgress), abort_(std::move(abort)) {}
  void Show(long long position, long long maximum) override {
    // The maximum is raised to at least 1, so a maximum of 0 gives a 0..1 range instead of Qt's
    // 0..0 busy indicator.
    bar_->setRange(0, static_cast<int>(std::max(1LL, maximum)));
    bar_->setValue(static_cast<int>(position));
    bar_->show();
  }
  void Set(long long position) override {
    // A position of 0 or less empties the bar instead of setting a value.
    if (position <= 0) bar_->reset();
    else bar_->setValue(static_cast<int>(position));
  }
  void Hide() override { bar_->reset(); }
  // The callback runs at most once per request, because abortRequested must still be false.
  void Pump() override {
    // Escape during a transfer: as the Abort button.
    if (BusyWait::PumpOnce(20) && parts_.gate.inAction && parts_.ui.abortTransferButton->isVisible() &&
        !parts_.actions.abortRequested && abort_)
      abort_();
  }
  bool Cancelled() const override { return BusyWait::CancelRequested(); }

 private:
  const FileManagerParts& parts_;
  QProgressBar* bar_;
  std::function<void()> abort_;
};

}  // namespace

std::unique_ptr<ProgressSink> MakePaneProgress(const FileManagerParts& parts, std::function<void()> abort) {
  return std::make_unique<PaneProgress>(parts, std::move(abort));
}

}  // namespace korvan
