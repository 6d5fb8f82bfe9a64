#include "app/korvan/korvan_program.h"

#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>

#include "core/ui/main_window.h"
#include "platform/program_folder.h"
#include "platform/ui/busy_wait.h"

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
                       // Sleeps until a posted call (or the timer) wakes the loop; no spinning.
                       [](int waitMs) { BusyWait::SleepOnce(waitMs); }),
      phone_(phoneDispatcher_) {
  AppServices services;
  services.settings = &settings_;
  services.descriptions = &descriptions_;
  services.firmware = &firmware_;
  services.patches = &patches_;
  services.player = &player_;
  services.phone = &phone_;
  app_ = std::make_unique<KorvanApp>(std::move(args), services);
  app_->Create();
  app_->AttachSettings(settings_);
  app_->SetAboutFamilyPrefixes(DiscoveryGatePrefixes());
  seams_ = Merged(app_->OwnSeams(), seams);
  // A close while the phone is talking waits for it: the program's own busy state, the one
  // the close consults.
  phone_.fileMan().SetBusyState(&app_->Busy());
  descriptions_.SetPrompter(seams_.prompter);
  // Nothing of the rest shows before an image is open or the phone is connected; building it
  // would hold the window's first map up by as long again as the rest of the start.
  app_->DeferParts([this] { BuildParts(); });
}

void KorvanProgram::BuildParts() {
  if (partsBuilt_) return;
  partsBuilt_ = true;
  MainWindow& main = *app_->Main();
  JoinFirmware(main);
  MakeProgramWindows(main);
  MakeEditorPages(main);
  MakePatchPages(main);
  MakePhoneLink(main);
  // Every page offers its kinds and its handler the same way.
  for (EditorPage* page : EditorPages()) resources_->AddPage(*page);
  // Every part has registered its commands by now: a command without its one handler is a
  // wiring fault, loud in a debug build.
  if (const CommandCheck check = main.CheckCommands(); !check.ok()) {
    std::fprintf(stderr, "korvan: %s\n", check.Text().c_str());
#ifndef NDEBUG
    std::abort();
#endif
  }
}

const std::vector<QWidget*>& KorvanProgram::Windows() { return Built().app_->Windows(); }

QWidget* KorvanProgram::Window(std::string_view name) { return Built().app_->Window(name); }

std::vector<EditorPage*> KorvanProgram::EditorPages() const {
  return {imagePage_,    menuPage_,       oldStylePatches_.get(), patchSide_.get(), melodyPage_,
          keyBindPage_, colorThemePage_, stringsPage_,           picturePage_,     fontPage_};
}

KorvanProgram::~KorvanProgram() { app_.reset(); }

}  // namespace korvan
