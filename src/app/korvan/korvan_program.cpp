#include "app/korvan/korvan_program.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>

#include "editors/tree_labels.h"
#include "editors/ui/editor_contexts.h"
#include "firmware/ui/firmware_window.h"
#include "phonelink/ui/connection_settings.h"
#include "platform/program_folder.h"

namespace korvan {

namespace {

// Each seam the caller gave replaces the application's own.
Seams Merged(Seams own, const Seams& given) {
  if (given.prompter) own.prompter = given.prompter;
  if (given.chooser) own.chooser = given.chooser;
  if (given.progress) own.progress = given.progress;
  if (given.sounds) own.sounds = given.sounds;
  if (given.busy) own.busy = given.busy;
  return own;
}

}  // namespace

KorvanProgram::KorvanProgram(std::vector<std::string> args, Seams seams)
    : firmware_(descriptions_.Library(), &settings_),
      patches_(ProgramFolder()),
      player_([](std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); }),
      phoneDispatcher_([](std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); },
                       [](int waitMs) {
                         // Sleeps until a posted call (or the timer) wakes the loop; no spinning.
                         QTimer wake;
                         wake.setSingleShot(true);
                         wake.start(waitMs);
                         QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
                       }),
      phone_(phoneDispatcher_) {
  AppServices services;
  services.settings = &settings_;
  services.descriptions = &descriptions_;
  services.firmware = &firmware_;
  services.patches = &patches_;
  services.player = &player_;
  services.phone = &phone_;
  app_ = std::make_unique<KorvanApp>(std::move(args), services);
  // The phone link's windows in place of their shells.
  app_->windowFactories["ConnectionSettingsDialog"] = [this](QWidget* owner) {
    return connectionDialog_ = NewConnectionSettingsDialog(owner);
  };
  app_->windowFactories["ScreenshotWindow"] = [this](QWidget* owner) {
    return screenshotWindow_ = NewScreenshotWindow(owner);
  };
  app_->windowFactories["PhoneInfoDialog"] = [this](QWidget* owner) { return phoneInfoDialog_ = NewPhoneInfoDialog(owner); };
  app_->Create();
  app_->AttachSettings(settings_);
  app_->SetAboutFamilyPrefixes(DiscoveryGatePrefixes());
  seams_ = Merged(app_->OwnSeams(), seams);

  MainWindow& main = *app_->Main();
  descriptions_.SetPrompter(seams_.prompter);
  // The tree pane and the firmware commands.
  firmware_.UsePendingList(patches_.Library().pending);
  firmware_.Attach(main, seams_, ProgramFolder());
  // Captions in the current language, then the patch packs meant for the image beside its tree.
  firmware_.Hooks().labelTree = LabelTreeAtOpen;
  firmware_.Hooks().loadPatchLibrary =
      PatchLibraryOpenHook(patches_, firmware_.Session(), &firmware_.View(), seams_.prompter, seams_.progress);
  firmware_.Hooks().afterClose = [this] { patches_.ForgetTreeRoots(); };
  // The pages, one line each. The flags are read at each use: a change in the options dialog
  // applies to the next click.
  imagePage_ = new ImagePageController(
      main, ImagePageContextOf(firmware_, seams_, [this] { return ImagePageFlagsOf(settings_.Record().global); }));
  // The resource view turns the tree's selection into the pages.
  resources_ = new ResourceViewController(main, *firmware_.View().Tree().resourceTree,
                                          ResourceViewContextOf(firmware_, descriptions_.Library(), seams_), *imagePage_);
  // The phone link: connecting from the phone menu, the lost-link handling.
  firmware_.Hooks().phoneMode = [this] { return phone_.PhoneMode(); };
  PhoneConnectionContext phone{&phone_.fileMan(), &descriptions_.Library(), &settings_.Record(), seams_,
                               [this] { firmware_.View().UpdateMenuState(); },
                               [this] { return app_->Controller().ClosingDown(); }};
  phoneConnection_ = new PhoneConnectionController(main, *connectionDialog_, std::move(phone));
  screenshots_ = new ScreenshotController(main, *screenshotWindow_, *phoneConnection_, descriptions_.Library(), seams_);
  phoneInfo_ = new PhoneInfoController(main, *phoneInfoDialog_, *phoneConnection_, seams_);
}

KorvanProgram::~KorvanProgram() { app_.reset(); }

}  // namespace korvan
