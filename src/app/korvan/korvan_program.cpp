#include "app/korvan/korvan_program.h"

#include <QApplication>
#include <QMetaObject>

#include "editors/tree_labels.h"
#include "editors/ui/editor_contexts.h"
#include "firmware/ui/firmware_window.h"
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
      player_([](std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); }) {
  AppServices services;
  services.settings = &settings_;
  services.descriptions = &descriptions_;
  services.firmware = &firmware_;
  services.patches = &patches_;
  services.player = &player_;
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
  // The icon table and font pages register for their kinds.
  const auto pageFlags = [this] { return ImagePageFlagsOf(settings_.Record().global); };
  picturePage_ = new PicturePageController(main, ResourcePageContextOf(firmware_, descriptions_.Library(), seams_, pageFlags));
  RegisterPicturePage(*resources_, *picturePage_);
  fontPage_ = new FontPageController(main, ResourcePageContextOf(firmware_, descriptions_.Library(), seams_, pageFlags));
  RegisterFontPage(*resources_, *fontPage_);
}

KorvanProgram::~KorvanProgram() { app_.reset(); }

}  // namespace korvan
