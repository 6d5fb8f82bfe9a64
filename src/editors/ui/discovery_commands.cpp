/*
 * Wires the firmware menu's finder commands and the new-description finders to the finder
 * routines. Each tag in the table is registered on the window to call RunMenuFinder. RunMenuFinder
 * checks that the firmware is attached, that a binary image is open and that nothing is busy, then
 * calls Run under a busy guard. Run builds a fresh DiscoveryContext from the firmware session,
 * runs the finder under a BusyWait, clears status slot 1 and shows the report's message. The
 * constructor also installs the unknown-firmware hook, which the destructor removes.
 */
#include "editors/ui/discovery_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <utility>

#include "core/menu_state.h"
#include "core/ui/main_window.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

namespace {

// The firmware menu's finder commands.
constexpr std::pair<int, DiscoveryFinder> kFinderCommands[] = {
    {kTagDiscoverIconTables, DiscoveryFinder::IconTables},
    {kTagDiscoverPictureTable, DiscoveryFinder::PictureTable},
    {kTagScanPictureHeaders, DiscoveryFinder::ScanPictureHeaders},
    {kTagPortPictures, DiscoveryFinder::PortPictures},
    {kTagDiscoverMelodyTable, DiscoveryFinder::MelodyTable},
    {kTagDiscoverFontTable, DiscoveryFinder::FontTable},
    {kTagDiscoverLangTables, DiscoveryFinder::LangTables},
    {kTagDiscoverLangList, DiscoveryFinder::LangList},
    {kTagDiscoverCaptions, DiscoveryFinder::Captions},
    {kTagDiscoverMenus, DiscoveryFinder::Menus},
};

}  // namespace

DiscoveryCommands::DiscoveryCommands(MainWindow& window, FirmwareCommands& firmware, DescriptionLibrary& library,
                                     const Seams& seams, std::filesystem::path programFolder)
    : firmware_(firmware), library_(library), seams_(seams), dialogs_(&window, seams) {
  dialogs_.programFolder = std::move(programFolder);
  dialogs_.runFinders = [this](const NewDescriptionInput& input) { RunNewDescriptionFinders(input); };
  // The hook captures this, so it is valid only until the destructor clears it; the answer comes
  // from the dialogs, given the library, the image, the chooser entries and the file's base
  // address when there is one.
  firmware_.Hooks().unknownFirmware = [this](FirmwareImage& image, const std::vector<ChooserEntry>& entries,
                                             std::optional<std::uint32_t> fileBase) {
    return dialogs_.ResolveUnknown(library_, image, entries, fileBase);
  };
  // The init-capture copies the enum into each lambda, so every command keeps its own finder after
  // the loop ends.
  for (const auto& [tag, finder] : kFinderCommands)
    commands_.Register(window, tag, [this, finder = finder] { RunMenuFinder(finder); });
}

DiscoveryCommands::~DiscoveryCommands() {
  // Cleared only while attached, since Hooks() belongs to the attached firmware; left set, the
  // hook would call into a destroyed object.
  if (firmware_.attached()) firmware_.Hooks().unknownFirmware = nullptr;
}

DiscoveryContext DiscoveryCommands::Context() {
  DiscoveryContext ctx;
  ctx.image = &firmware_.Session().image();
  ctx.library = &library_;
  ctx.progress = seams_.progress;
  ctx.prompter = seams_.prompter;
  // The file dialog starts where the last firmware file was chosen, the open image's folder at first.
  ctx.chooser = firmware_.DialogSeams(seams_).chooser;
  ctx.anchors = &firmware_.Session().anchors();
  ctx.copyText = [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); };
  // Status text goes to slot 1 and the progress pump runs, so the text can be drawn while the
  // finder is still working.
  ctx.status = [this](const std::string& text) {
    firmware_.View().SetStatusText(1, text);
    if (seams_.progress) seams_.progress->Pump();
  };
  return ctx;
}

DiscoveryReport DiscoveryCommands::Run(DiscoveryFinder finder, const FinderCall& call) {
  // A finder with no routine gives an empty report: no sound, no status and no box.
  if (FinderRoutineOf(finder) == nullptr) return {};
  if (seams_.sounds) seams_.sounds->Play(UiSound::Search);
  DiscoveryReport report;
  {
    // Escape stops the finder's scans for the rest of its run, not only the one under way.
    BusyWait wait;
    report = RunFinder(finder, Context(), call);
  }
  // Clears the slot the context's status callback wrote into during the run.
  firmware_.View().SetStatusText(1, "");
  // A box only when the report carries a message and a prompter exists; the report picks the icon.
  if (!report.message.empty() && seams_.prompter) seams_.prompter->MessageBox(report.message, "", mb::Ok | report.icon);
  return report;
}

bool DiscoveryCommands::RunMenuFinder(DiscoveryFinder finder) {
  if (!firmware_.attached() || FinderRoutineOf(finder) == nullptr) return false;
  // A busy program refuses silently, with no box.
  if (seams_.busy && seams_.busy->IsBusy()) return false;
  const FirmwareImage& image = firmware_.Session().image();
  if (!image.binaryImageOpen()) {
    // The porting command needs no explanation: it asks for a file only when an image is open.
    if (finder != DiscoveryFinder::PortPictures && seams_.prompter)
      seams_.prompter->MessageBox(image.tfsImageOpen()
                                      ? "Resources are looked for in firmware images only, not in a TFS image."
                                      : "Open a firmware image first: resources are looked for in the open image.",
                                  "", mb::Ok | mb::IconInformation);
    return false;
  }
  bool wrote = false;
  {
    // Optional, so the guard exists only when a busy seam is given; the inner block ends it before
    // ReloadFirmware runs.
    std::optional<BusyGuard> guard;
    if (seams_.busy) guard.emplace(*seams_.busy);
    wrote = Run(finder, FinderCall{}).wrote;
  }
  if (wrote) firmware_.ReloadFirmware();
  return wrote;
}

void DiscoveryCommands::RunNewDescriptionFinders(const NewDescriptionInput& input) {
  const FirmwareImage& image = firmware_.Session().image();
  FinderCall call;
  // Every ticked finder gets the template's id as matchId and runs quiet; reports are dropped and
  // no reload follows here.
  call.matchId = image.templateId;
  call.quiet = true;
  for (FinderKind kind : NewDescriptionFinders(input)) Run(FinderForTick(kind, image), call);
}

}  // namespace korvan
