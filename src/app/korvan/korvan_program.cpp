#include "app/korvan/korvan_program.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMetaObject>
#include <QTimer>
#include <QTreeWidgetItem>

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "core/ui/options_dialog.h"
#include "editors/melody_editor.h"
#include "editors/picture_setup.h"
#include "pictures/resample.h"
#include "editors/tree_labels.h"
#include "editors/ui/editor_contexts.h"
#include "editors/ui/extra_desktop_editor.h"
#include "editors/ui/theme_export_dialog.h"
#include "editors/ui/theme_import_dialog.h"
#include "editors/ui/theme_package_commands.h"
#include "firmware/ui/firmware_table_window.h"
#include "firmware/ui/firmware_window.h"
#include "core/menu_state.h"
#include "core/ui/app_title.h"
#include "core/ui/main_window.h"
#include "firmware/ui/patch_update_window.h"
#include "firmware/ui/software_version_command.h"
#include "phonelink/phone_file_replace.h"
#include "phonelink/ui/connection_settings.h"
#include "platform/cp1251.h"
#include "platform/process_spawn.h"
#include "platform/ui/busy_wait.h"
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

EditorPageHandler OldStylePatchesHandler(PatchPageController& page) {
  EditorPageHandler h;
  h.page = kPatchPage;
  h.show = [&page](const NodeRef& node, QTreeWidgetItem&) {
    return page.ShowOldStylePatches(static_cast<int>(node.line));
  };
  h.deselect = [&page] { page.Deselect(); };
  h.markSelected = [&page](EditorSelection& s) { s.oldPatches = s.oldPatches || page.oldPatchesSelected(); };
  h.forget = [&page] { page.Forget(); };
  return h;
}

// A pack's resource-map line: an `img` line shows its picture on the image page.
bool ShowResourceMapPicture(MainWindow& main, ImagePageController& imagePage, const PatchLibrary& library,
                            const FirmwareImage* image, const NodeRef& node, const QTreeWidgetItem& item) {
  if (image == nullptr || node.line >= library.resmapLines.size() ||
      ClassifyResourceLine(library.resmapLines[node.line]) != ResourceKind::Img)
    return false;
  PictureSetupInput in;
  in.image = image;
  in.lines = &library.resmapLines;
  in.line = node.line;
  in.caption = Utf8ToCp1251(item.text(0).toStdString()).text;
  const PictureSetup setup = SetupImgPicture(in);
  if (!setup.ok()) return false;
  main.SetEditorPage(kImagePage);
  imagePage.updatingControls = true;
  imagePage.ShowPicture(setup.picture);
  imagePage.updatingControls = false;
  return true;
}

// The patch side shows page 5, 9 or 0 by the node, so its show switches the page itself.
EditorPageHandler PatchSideHandler(PatchPageController& page, PackOptionsController& options,
                                   std::function<bool(const NodeRef&, QTreeWidgetItem&)> resourceMap) {
  EditorPageHandler h;
  h.page = -1;
  h.show = [&page, &options, resourceMap](const NodeRef& node, QTreeWidgetItem& item) {
    if (node.target == NodeTarget::PackOptions) return options.ShowPackOptions(static_cast<int>(node.pack));
    if (node.target == NodeTarget::ResourceMapLine) return resourceMap(node, item);
    return page.ShowPatchSide(item);
  };
  h.deselect = [&page, &options] {
    page.Deselect();
    options.Deselect();
  };
  h.markSelected = [&page, &options](EditorSelection& s) {
    s.packPage = page.packPageSelected();
    s.packOptions = options.selected();
  };
  h.forget = [&page, &options] {
    page.Forget();
    options.Forget();
  };
  return h;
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

  MainWindow& main = *app_->Main();
  descriptions_.SetPrompter(seams_.prompter);
  // The tree pane and the firmware commands.
  firmware_.UsePendingList(patches_.Library().pending);
  firmware_.Attach(main, seams_, ProgramFolder());
  // Captions in the current language, then the patch packs meant for the image beside its tree.
  firmware_.Hooks().labelTree = LabelTreeAtOpen;
  firmware_.Hooks().loadPatchLibrary = [this,
                                        load = PatchLibraryOpenHook(patches_, firmware_.Session(), &firmware_.View(),
                                                                    seams_.prompter, seams_.progress)](bool reload) {
    load(reload);
    // The packs in force show unfolded.
    if (QTreeWidgetItem* root = firmware_.View().ItemForNode(patches_.Library().patchesRoot)) root->setExpanded(true);
  };
  firmware_.Hooks().afterClose = [this] { patches_.ForgetTreeRoots(); };
  // The firmware menu's finders and the dialogs an unknown image opens with.
  discovery_ = std::make_unique<DiscoveryCommands>(main, firmware_, descriptions_.Library(), seams_, ProgramFolder());
  app_->ReplaceWindow(discovery_->Dialogs().Chooser());
  app_->ReplaceWindow(discovery_->Dialogs().Definition());
  // The pages, one line each. The flags are read at each use: a change in the options dialog
  // applies to the next click.
  imagePage_ = new ImagePageController(
      main, ImagePageContextOf(firmware_, seams_, [this] { return ImagePageFlagsOf(settings_.Record().global); }));
  // The resource view turns the tree's selection into the pages.
  resources_ = new ResourceViewController(main, *firmware_.View().Tree().resourceTree,
                                          ResourceViewContextOf(firmware_, descriptions_.Library(), seams_), *imagePage_);
  menuPage_ = new MenuPageController(main, MenuPageContextOf(firmware_, descriptions_.Library(), seams_));
  resources_->AddEditorPage(ResourceKind::Menus, MenuPageHandler(*menuPage_));

  // The other windows, in the places of their shells.
  PatchUpdateContext patchServer;
  patchServer.store = &patches_;
  patchServer.openFirmwareId = [this] {
    return firmware_.BinaryImageOpen() ? firmware_.Session().image().firmwareId : std::string();
  };
  patchServer.reloadForImage = [this] {
    if (firmware_.Hooks().loadPatchLibrary) firmware_.Hooks().loadPatchLibrary(false);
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
  options.chooser = seams_.chooser;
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
  help_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  QObject::connect(&main, &MainWindow::commandTriggered, patchWindow_, [this](int tag) {
    switch (tag) {
      case kTagPatchServer:
      case kTagToolbarPatchServer: patchWindow_->OpenPatchUpdateWindow(); break;
      case kTagFirmwareTable: firmwareTable_->ShowFirmwareDescriptions(descriptions_.Library().files); break;
      case kTagEditSoftwareVersion:
        if (seams_.prompter) EditSoftwareVersion(firmware_, *seams_.prompter);
        break;
      case kTagOptionsDialog: optionsDialog_->ShowOptionsDialog(); break;
      case kTagWhatsNew: OpenWhatsNew(help_); break;
      case kTagCheckForUpdates: CheckForUpdates(help_); break;
      default: break;
    }
  });
  // The patch page (old-style patches, pack lists, one pack) and a pack's options page.
  const PatchPageContext patchContext = PatchPageContextOf(firmware_, descriptions_.Library(), patches_, seams_,
                                                           [this] { return settings_.Record().global.developer; });
  patchPage_ = new PatchPageController(main, patchContext);
  packOptions_ = new PackOptionsController(main, patchContext);
  QObject::connect(patchPage_, &PatchPageController::selectedResourceChanged, resources_,
                   &ResourceViewController::ShowSelectedResource);
  resources_->AddEditorPage(ResourceKind::Patches, OldStylePatchesHandler(*patchPage_));
  resources_->SetPatchSidePage(
      PatchSideHandler(*patchPage_, *packOptions_, [this](const NodeRef& node, QTreeWidgetItem& item) {
        const FirmwareImage* image = firmware_.BinaryImageOpen() ? &firmware_.Session().image() : nullptr;
        return ShowResourceMapPicture(*app_->Main(), *imagePage_, patches_.Library(), image, node, item);
      }));
  melodyPage_ = new MelodyPageController(
      main, MelodyPageContextOf(firmware_, descriptions_.Library(), seams_,
                                [this] { return MelodyPageFlagsOf(settings_.Record().global); }, &player_.Library()));
  melodyPage_->Register(*resources_, *firmware_.View().Tree().resourceTree);
  app_->pageHooks.setMelodyPlayButtonVisible = [this](bool visible) { melodyPage_->SetPlayerAvailable(visible); };
  keyBindPage_ = new KeyBindPageController(main, ResourceViewContextOf(firmware_, descriptions_.Library(), seams_));
  keyBindPage_->Register(*resources_);
  colorThemePage_ = new ColorThemePageController(
      main, ColorThemePageContextOf(firmware_, descriptions_.Library(), seams_,
                                    [this] { return ImagePageFlagsOf(settings_.Record().global); }, main));
  colorThemePage_->Register(*resources_);
  // The TFS browser takes the resource view's place while a TFS image is open.
  tfsPanel_ = new TfsPanelController(main, *firmware_.View().Tree().resourceTree, TfsPanelContextOf());
  // The strings page for `lang` and `langlist` nodes; the language menu reads titles with its flags.
  stringsPage_ = new StringsPageController(main, StringsPageContextOf(firmware_, descriptions_.Library(), seams_, [this] {
    return settings_.Record().global.replaceInPlace;
  }));
  resources_->AddEditorPage(ResourceKind::Lang, stringsPage_->Handler());
  resources_->AddEditorPage(ResourceKind::LangList, stringsPage_->Handler());
  languageMenu_ = new LanguageMenuController(
      main, *firmware_.View().Tree().resourceTree,
      LanguageMenuContextOf(firmware_, descriptions_.Library(), [this] { return stringsPage_->languageState(); },
                            [this] { resources_->ShowSelectedResource(); }));
  JoinLanguageMenu(firmware_, *languageMenu_);
  // The icon table and font pages register for their kinds.
  const auto pageFlags = [this] { return ImagePageFlagsOf(settings_.Record().global); };
  picturePage_ = new PicturePageController(main, ResourcePageContextOf(firmware_, descriptions_.Library(), seams_, pageFlags));
  RegisterPicturePage(*resources_, *picturePage_);
  fontPage_ = new FontPageController(main, ResourcePageContextOf(firmware_, descriptions_.Library(), seams_, pageFlags));
  RegisterFontPage(*resources_, *fontPage_);
  // Theme packages drive those pages' own export and import, in their shells' places.
  ThemeDialogContext themes{{&main, firmware_.View().Tree().resourceTree, resources_, imagePage_, picturePage_,
                             melodyPage_, stringsPage_, fontPage_, colorThemePage_},
                            [this]() -> FirmwareImage* {
                              return firmware_.BinaryImageOpen() ? &firmware_.Session().image() : nullptr;
                            },
                            [this] { return &descriptions_.Library().currentLines; },
                            [this] { return &patches_.Library().resmapLines; },
                            [this] { return firmware_.BinaryImageOpen() ? firmware_.Session().image().firmwareId : std::string(); },
                            ProgramFolder(), seams_};
  themePackages_ = new ThemePackageCommands(main, std::move(themes));
  app_->ReplaceWindow(&themePackages_->Export());
  app_->ReplaceWindow(&themePackages_->Import());
  // The phone link: connecting from the phone menu, the lost-link handling.
  connectionDialog_ = NewConnectionSettingsDialog(&main);
  screenshotWindow_ = NewScreenshotWindow(&main);
  phoneInfoDialog_ = NewPhoneInfoDialog(&main);
  for (QWidget* w : std::initializer_list<QWidget*>{connectionDialog_, screenshotWindow_, phoneInfoDialog_})
    app_->ReplaceWindow(w);
  firmware_.Hooks().phoneMode = [this] { return phone_.PhoneMode(); };
  PhoneConnectionContext phone{&phone_.fileMan(), &descriptions_.Library(), &settings_.Record(), seams_,
                               [this] { firmware_.View().UpdateMenuState(); },
                               [this] { return app_->Controller().ClosingDown(); }};
  phoneConnection_ = new PhoneConnectionController(main, *connectionDialog_, std::move(phone));
  screenshots_ = new ScreenshotController(main, *screenshotWindow_, *phoneConnection_, descriptions_.Library(), seams_);
  phoneInfo_ = new PhoneInfoController(main, *phoneInfoDialog_, *phoneConnection_, seams_);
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
  // The idle-screen editor, in its shell's place, sends its layout through the file manager's link.
  ExtraDesktopContext idle;
  idle.library = &descriptions_.Library();
  idle.openImage = [this]() -> const FirmwareImage* {
    return firmware_.BinaryImageOpen() ? &firmware_.Session().image() : nullptr;
  };
  idle.anchors = [this] { return &firmware_.Session().anchors(); };
  idle.settings = &settings_.Record().extraDesktop;
  idle.chooser = seams_.chooser;
  idle.prompter = seams_.prompter;
  idle.programFolder = ProcessTempFolder();
  idle.upload = [this](const std::filesystem::path& local, const std::string& folder, const std::string& name) {
    return UploadIdleLayout(local, folder, name);
  };
  idle.clearStatus = [&main] { main.SetStatusText(0, QString()); };
  extraDesktop_ = new ExtraDesktopEditor(&main, std::move(idle));
  app_->ReplaceWindow(extraDesktop_);
  fm.extraDesktopWindow = extraDesktop_;
  fm.runExtraDesktopEditor = [this](const std::string& layout, bool uploadEnabled) {
    if (!extraDesktop_->LoadExtraDesktopLayout()) return;
    extraDesktop_->SetUploadEnabled(uploadEnabled);
    if (!layout.empty()) extraDesktop_->LoadIdleLayoutBytes(layout);
    if (firmware_.BinaryImageOpen()) extraDesktop_->LoadPhoneFont(std::nullopt);
    const std::filesystem::path fontBin = settings_.Record().extraDesktop.fontBin;
    if (!extraDesktop_->phoneFontLoaded() && !fontBin.empty()) extraDesktop_->LoadPhoneFont(fontBin);
    extraDesktop_->ShowModal();
  };
  fm.connection = phoneConnection_;
  fm.workFolder = ProcessTempFolder();
  // Phone mode joins the connect path, the phone menu and the toolbar itself.
  fileManager_ = new FileManagerController(std::move(fm));
}

Status KorvanProgram::UploadIdleLayout(const std::filesystem::path& local, const std::string& folder,
                                      const std::string& name) {
  FileMan& fm = phone_.fileMan();
  if (!phone_.PhoneMode() || fm.IsBusy()) return Status::Fail("No phone is connected.");
  // The phone's layout is replaced only once the new one is whole on the phone; else the old
  // one goes back, or stays on the PC beside the file manager's folder.
  std::filesystem::path keep = settings_.Record().fileManager.compPath;
  std::error_code ec;
  if (keep.empty() || !std::filesystem::is_directory(keep, ec)) keep = ProgramFolder();
  const PhoneFileReplaced sent = ReplacePhoneFile(fm, {local, folder, name, true, ProcessTempFolder(), keep});
  (void)fm.FmListDirectory("");
  if (sent.ok()) return Status::Ok();
  return Status::Fail(Cp1251ToUtf8(sent.result) + (sent.note.empty() ? std::string() : "\n" + sent.note));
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
    ResizeBitmap(width, height, ResampleFilter::Lanczos3, bitmap);
  };
  return ctx;
}

KorvanProgram::~KorvanProgram() { app_.reset(); }

}  // namespace korvan
