// The firmware side's wiring: the tree pane and its commands' hooks, the parts that follow the
// open image (captions, the patch side), the finders, the windows without a page (patch server,
// firmware table, options), the patch side's pages and the TFS browser.
#include "app/korvan/korvan_program.h"
#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "core/ui/options_dialog.h"
#include "editors/picture_setup.h"
#include "pictures/resample.h"
#include "editors/tree_labels.h"
#include "firmware/ui/firmware_table_window.h"
#include "firmware/ui/firmware_window.h"
#include "firmware/ui/patch_update_window.h"
#include "firmware/ui/software_version_command.h"
#include "platform/cp1251.h"
#include "platform/process_spawn.h"
#include "platform/program_folder.h"
#include "platform/ui/desktop_opener.h"

namespace korvan {

namespace {

// Page 5 for the description's old-style patches.
class OldStylePatchesPage final : public EditorPage {
 public:
  explicit OldStylePatchesPage(PatchPageController& page) : page_(page) {}
  std::vector<ResourceKind> Kinds() const override { return {ResourceKind::Patches}; }
  EditorPageHandler Handler() override {
    EditorPageHandler h;
    h.page = kPatchPage;
    h.show = [this](const NodeRef& node, const SelectedNode&) {
      return page_.ShowOldStylePatches(static_cast<int>(node.line));
    };
    h.deselect = [this] { page_.Deselect(); };
    h.markSelected = [this](EditorSelection& s) { s.oldPatches = s.oldPatches || page_.oldPatchesSelected(); };
    h.forget = [this] { page_.Forget(); };
    return h;
  }
  void JoinView(ResourceViewController& view) override {
    QObject::connect(&page_, &PatchPageController::selectedResourceChanged, &view,
                     &ResourceViewController::ShowSelectedResource);
  }

 private:
  PatchPageController& page_;
};

// Every node of the patch side: page 5 for roots, folders and packs, page 9 for a pack's options,
// the image page for a resource-map picture; so its show switches the page itself.
class PatchSidePage final : public EditorPage {
 public:
  using ResourceMap = std::function<bool(const NodeRef&, const SelectedNode&)>;
  PatchSidePage(PatchPageController& page, PackOptionsController& options, ResourceMap resourceMap)
      : page_(page), options_(options), resourceMap_(std::move(resourceMap)) {}
  std::vector<ResourceKind> Kinds() const override { return {}; }
  EditorPageHandler Handler() override {
    EditorPageHandler h;
    h.page = -1;
    h.show = [this](const NodeRef& node, const SelectedNode& selected) {
      if (node.target == NodeTarget::PackOptions) return options_.ShowPackOptions(static_cast<int>(node.pack));
      if (node.target == NodeTarget::ResourceMapLine) return resourceMap_(node, selected);
      return page_.ShowPatchSide(selected.id);
    };
    h.deselect = [this] {
      page_.Deselect();
      options_.Deselect();
    };
    h.markSelected = [this](EditorSelection& s) {
      s.packPage = page_.packPageSelected();
      s.packOptions = options_.selected();
    };
    h.forget = [this] {
      page_.Forget();
      options_.Forget();
    };
    return h;
  }

 private:
  PatchPageController& page_;
  PackOptionsController& options_;
  ResourceMap resourceMap_;
};

// A pack's resource-map line: an `img` line shows its picture on the image page.
bool ShowResourceMapPicture(MainWindow& main, ImagePageController& imagePage, const PatchLibrary& library,
                            const FirmwareImage* image, const NodeRef& node, const SelectedNode& selected) {
  if (image == nullptr || node.line >= library.resmapLines.size() ||
      ClassifyResourceLine(library.resmapLines[node.line]) != ResourceKind::Img)
    return false;
  PictureSetupInput in;
  in.image = image;
  in.lines = &library.resmapLines;
  in.line = node.line;
  in.caption = selected.caption;
  const PictureSetup setup = SetupImgPicture(in);
  if (!setup.ok()) return false;
  main.SetEditorPage(kImagePage);
  imagePage.ShowPicture(setup.picture);
  return true;
}

}  // namespace

void KorvanProgram::JoinFirmware(MainWindow& main) {
  // The tree pane and the firmware commands.
  firmware_.UsePendingList(patches_.Library().pending);
  firmware_.Attach(main, seams_, ProgramFolder());
  // Each built tree: captions in the current language, then the patch packs meant for the image.
  JoinTreeLabels(firmware_.Session().Events());
  JoinImageSession(patches_, firmware_.Session(), &firmware_.View(), seams_.progress);
  firmware_.Hooks().phoneMode = [this] { return phone_.PhoneMode(); };
  // The firmware menu's finders and the dialogs an unknown image opens with.
  discovery_ = std::make_unique<DiscoveryCommands>(main, firmware_, descriptions_.Library(), seams_, ProgramFolder());
  app_->ReplaceWindow(discovery_->Dialogs().Chooser());
  app_->ReplaceWindow(discovery_->Dialogs().Definition());
}

void KorvanProgram::MakeProgramWindows(MainWindow& main) {
  // The other windows, in the places of their shells.
  PatchUpdateContext patchServer;
  patchServer.store = &patches_;
  patchServer.openFirmwareId = [this] { return firmware_.OpenFirmwareId(); };
  patchServer.reloadForImage = [this] {
    ReloadPatchSide(patches_, firmware_.Session(), &firmware_.View(), seams_.prompter, seams_.progress);
  };
  patchServer.update = [this] { return settings_.Record().update; };
  patchServer.clientId = PatchServerClientId(ProgramFolder());
  patchServer.seams = seams_;
  patchWindow_ = new PatchUpdateWindow(&main, std::move(patchServer));
  app_->ReplaceWindow(patchWindow_);
  firmwareTable_ = new FirmwareTableWindow(&main);
  app_->ReplaceWindow(firmwareTable_);
  OptionsContext options;
  options.settings = &settings_.Record();
  options.chooser = firmware_.DialogSeams(seams_).chooser;
  options.prompter = seams_.prompter;
  options.selectPlayerLibrary = [this](const std::filesystem::path& library) { return player_.SelectPlayerLibrary(library); };
  options.fileTypes = UserFileTypeTarget();
  options.updateMimeDatabase = [](const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) (void)SpawnDetached("/usr/bin/update-mime-database", {folder.string()});
  };
  optionsDialog_ = new OptionsDialog(&main, std::move(options));
  app_->ReplaceWindow(optionsDialog_);

  // The commands of those windows and the other commands that have no page.
  help_.programFolder = ProgramFolder();
  help_.update = [this] { return settings_.Record().update; };
  help_.prompter = seams_.prompter;
  help_.owner = &main;
  help_.open = [](const QUrl& target, std::function<void(const Status&)> done) {
    DesktopOpener().Open(target, std::move(done));
  };
  CommandTable& commands = main.Commands();
  commands.Register(kTagPatchServer, [this] { patchWindow_->OpenPatchUpdateWindow(); });
  commands.Register(kTagToolbarPatchServer, [this] { patchWindow_->OpenPatchUpdateWindow(); });
  commands.Register(kTagFirmwareTable, [this] { firmwareTable_->ShowFirmwareDescriptions(descriptions_.Library().files); });
  commands.Register(kTagEditSoftwareVersion, [this] {
    if (seams_.prompter) EditSoftwareVersion(firmware_, *seams_.prompter);
  });
  commands.Register(kTagOptionsDialog, [this] { optionsDialog_->ShowOptionsDialog(); });
  commands.Register(kTagWhatsNew, [this] { OpenWhatsNew(help_); });
  commands.Register(kTagCheckForUpdates, [this] { CheckForUpdates(help_); });
}

void KorvanProgram::MakePatchPages(MainWindow& main) {
  // The patch page (old-style patches, pack lists, one pack) and a pack's options page.
  const PatchPageContext patchContext = PatchPageContextOf(firmware_, descriptions_.Library(), patches_, seams_,
                                                           [this] { return settings_.Record().global.developer; });
  patchPage_ = new PatchPageController(main, patchContext);
  packOptions_ = new PackOptionsController(main, patchContext);
  oldStylePatches_ = std::make_unique<OldStylePatchesPage>(*patchPage_);
  patchSide_ = std::make_unique<PatchSidePage>(
      *patchPage_, *packOptions_, [this](const NodeRef& node, const SelectedNode& selected) {
        return ShowResourceMapPicture(*app_->Main(), *imagePage_, patches_.Library(), firmware_.OpenBinaryImage(), node,
                                      selected);
      });
  // The TFS browser takes the resource view's place while a TFS image is open.
  tfsPanel_ = new TfsPanelController(main, *firmware_.View().Tree().resourceTree, TfsPanelContextOf());
}

TfsPanelContext KorvanProgram::TfsPanelContextOf() {
  TfsPanelContext ctx;
  ctx.firmware = &firmware_;
  ctx.library = &descriptions_.Library();
  ctx.seams = seams_;
  ctx.flags = [this] {
    const GlobalSettings& global = settings_.Record().global;
    return TfsPanelFlags{global.autoApply, global.dontShowApplied};
  };
  ctx.programFolder = ProgramFolder();
  ctx.melodyPlayerAvailable = [this] { return settings_.MelodyPlayerAvailable() || player_.LibraryLoaded(); };
  ctx.playFile = [this](const std::filesystem::path& file, std::function<void()> start, std::function<void()> end) {
    const GlobalSettings& global = settings_.Record().global;
    PlayFileOptions options;
    options.available = settings_.MelodyPlayerAvailable() || player_.LibraryLoaded();
    options.forceExternal = global.forceExtMmfPlayer;
    options.externalPlayer = global.mmfPlayer;
    options.programFolder = ProgramFolder();
    // Only the library tells when it has ended; otherwise there is nothing to stop.
    if (PlayFile(&player_.Library(), file, options, start, end) != PlayFileOutcome::Library && end) end();
  };
  ctx.stopMelody = [this] { player_.StopMelody(); };
  ctx.resize = [](Bitmap& bitmap, int width, int height) {
    return ResizeBitmap(width, height, ResampleFilter::Lanczos3, bitmap).ok;
  };
  return ctx;
}

}  // namespace korvan
