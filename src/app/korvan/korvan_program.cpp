#include "app/korvan/korvan_program.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>

#include "editors/tree_labels.h"
#include "editors/ui/editor_contexts.h"
#include "firmware/ui/firmware_window.h"
#include "core/menu_state.h"
#include "core/ui/app_title.h"
#include "core/ui/main_window.h"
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
      phoneDispatcher_([](std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); }),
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
  // Phone mode and the file manager.
  FileManagerContext fm;
  fm.main = &main;
  fm.fm = &phone_.fileMan();
  fm.settings = &settings_.Record();
  fm.library = &descriptions_.Library();
  fm.firmware = &firmware_;
  fm.prompter = seams_.prompter;
  fm.player = &player_.Player();
  fm.playerAvailable = [this] { return settings_.MelodyPlayerAvailable() || player_.LibraryLoaded(); };
  fm.closingDown = [this] { return app_->Controller().ClosingDown(); };
  fm.updateMenuState = [this, &main] {
    MenuFlags flags;
    flags.imageOpen = firmware_.BinaryImageOpen() || firmware_.TfsImageOpen();
    flags.tfsImage = firmware_.TfsImageOpen();
    flags.sRecordImage = firmware_.SRecordImageOpen();
    flags.phoneMode = phone_.PhoneMode();
    main.ApplyMenuState(UpdateMenuState(flags));
  };
  fm.suiteOrderWindow = qobject_cast<QDialog*>(app_->Window("SuiteOrderDialog"));
  fm.extraDesktopWindow = qobject_cast<QDialog*>(app_->Window("ExtraDesktopEditor"));
  fm.workFolder = ProcessTempFolder();
  fm.programTitle = InitialAppTitle();
  fileManager_ = new FileManagerController(std::move(fm));
  QObject::connect(&main, &MainWindow::commandTriggered, fileManager_, [this](int tag) {
    switch (tag) {
      case kTagPhoneMode: fileManager_->FileManagerMenuClick(); break;
      case kTagToolbarPhoneMode: fileManager_->TogglePhoneMode(); break;
      case kTagClosePhoneLink: fileManager_->CloseFileManagerClick(); break;
      case kTagReorderJavaSuites: fileManager_->ReorderJavaSuites(); break;
      case kTagDropDownDriveList: fileManager_->DropDownDriveList(); break;
      case kTagExtraDesktopEditor: fileManager_->OpenExtraDesktopEditor(); break;
      default: break;
    }
  });
}

KorvanProgram::~KorvanProgram() { app_.reset(); }

}  // namespace korvan
