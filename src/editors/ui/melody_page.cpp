/*
 * Builds the melody page and runs its controller. The page shows an mmf resource's format, size,
 * title and volume, and lets the user play, save, replace, restore and retitle the melody and
 * change its volume. ShowMelody calls SetUpMelody on the description line, plus an mmftable line
 * when the node names one, and keeps the resulting MelodyRecord and tree node id. Every handler
 * then works on that record and returns early while record_.shown is false. Handlers that change
 * the image call freeSpaceChanged. Replace and restore also emit selectedResourceChanged, which
 * JoinView connects to the resource view so the page is shown again. Option flags are read anew at
 * each use.
 */
#include "editors/ui/melody_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include "core/ui/control_build.h"
#include "core/ui/main_window.h"
#include "editors/export_names.h"
#include "editors/melody_player.h"
#include "editors/picture_setup.h"
#include "editors/resource_kind.h"
#include "editors/tree_labels.h"
#include "editors/ui/editor_contexts.h"
#include "editors/ui/resource_view.h"
#include "firmware/description_library.h"
#include "firmware/image_session.h"
#include "firmware/ui/firmware_commands.h"
#include "platform/cp1251.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "platform/ui/qt_text.h"

namespace korvan {

using namespace build;

namespace {

// Only the converted text of the Utf8ToCp1251 result is kept; the rest of the result is dropped.
std::string ToAnsi(const QString& text) { return Utf8ToCp1251(text.toStdString()).text; }

}  // namespace

// Several controls start hidden, and ShowMelody, ShowTitle, SetPlayerAvailable and the stop-button
// helpers reveal them for each resource.
MelodyPageControls BuildMelodyPage() {
  MelodyPageControls c;
  QWidget* page = c.page = Page("MelodyPage");
  auto* layout = VBox(page, 8, 6);

  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  c.melodyTitleLabel = Make<QLabel>(page, "MelodyTitleLabel", QString());
  c.melodyTitleEdit = Edit(page, "MelodyTitleEdit");
  // The title edit and the Rename button stay hidden until ShowTitle finds a title string to edit.
  c.melodyTitleEdit->hide();
  c.melodyTitleApplyButton = Button(page, "MelodyTitleApplyButton", "Rename");
  c.melodyTitleApplyButton->hide();
  auto* titleRow = Row();
  titleRow->addWidget(c.melodyTitleLabel, 1);
  titleRow->addWidget(c.melodyTitleEdit, 1);
  titleRow->addWidget(c.melodyTitleApplyButton);
  grid->addWidget(Caption(page, "Title:"), 0, 0);
  grid->addLayout(titleRow, 0, 1);
  c.melodyFormatLabel = Make<QLabel>(page, "MelodyFormatLabel", QString());
  grid->addWidget(Caption(page, "Format:"), 1, 0);
  grid->addWidget(c.melodyFormatLabel, 1, 1);
  c.melodySizeLabel = Make<QLabel>(page, "MelodySizeLabel", QString());
  grid->addWidget(Caption(page, "Size:"), 2, 0);
  grid->addWidget(c.melodySizeLabel, 2, 1);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  auto* buttons = Row();
  c.melodyPlayButton = Button(page, "MelodyPlayButton", "Play");
  // Play stays hidden until SetPlayerAvailable or ShowMelody shows it; Stop stays hidden until
  // playback starts.
  c.melodyPlayButton->hide();
  c.melodyStopButton = Button(page, "MelodyStopButton", "Stop");
  c.melodyStopButton->hide();
  c.melodySaveButton = Button(page, "MelodySaveButton", "Save...");
  c.melodyReplaceButton = Button(page, "MelodyReplaceButton", "Replace...");
  c.melodyRestoreButton = Button(page, "MelodyRestoreButton", "Restore");
  c.melodyRestoreButton->hide();
  for (QPushButton* b : {c.melodyPlayButton, c.melodyStopButton, c.melodySaveButton, c.melodyReplaceButton,
                         c.melodyRestoreButton})
    buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  c.melodyTitleFromFileCheck = Make<QCheckBox>(page, "MelodyTitleFromFileCheck", T("Take the title from the file name"));
  c.melodyTitleFromFileCheck->hide();
  layout->addWidget(c.melodyTitleFromFileCheck);

  c.melodyVolumePanel = Panel(page, "MelodyVolumePanel");
  auto* volume = HBox(c.melodyVolumePanel);
  volume->addWidget(Caption(c.melodyVolumePanel, "Volume:"));
  c.melodyVolumeTrackbar = Make<QSlider>(c.melodyVolumePanel, "MelodyVolumeTrackbar", Qt::Horizontal);
  // The slider runs from 0 to 100, and ShowMelody sets its position from the setup's volume
  // position.
  c.melodyVolumeTrackbar->setRange(0, 100);
  c.melodyVolumeTrackbar->setPageStep(10);
  volume->addWidget(c.melodyVolumeTrackbar, 1);
  c.melodyVolumePanel->hide();
  layout->addWidget(c.melodyVolumePanel);
  layout->addStretch(1);
  return c;
}

// Copies the option fields the page uses; forceExtMmfPlayer becomes forceExternalPlayer, and
// mmfPlayer becomes externalPlayer.
MelodyPageFlags MelodyPageFlagsOf(const GlobalSettings& global) {
  MelodyPageFlags f;
  f.replaceInPlace = global.replaceInPlace;
  f.dontShowApplied = global.dontShowApplied;
  f.forceExternalPlayer = global.forceExtMmfPlayer;
  f.externalPlayer = global.mmfPlayer;
  return f;
}

MelodyPageContext MelodyPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                                      std::function<MelodyPageFlags()> flags, LibraryMelodyPlayer* player) {
  const ResourceViewContext view = ResourceViewContextOf(firmware, library, seams);
  MelodyPageContext ctx;
  ctx.image = view.image;
  ctx.lines = view.lines;
  ctx.strings = [&firmware] {
    ImageSession& s = firmware.Session();
    // The strings come from the session's main table, with a mode taken from a default-constructed
    // LanguageState.
    return LangStringContext{MainTableOf(s.anchors()), LanguageState{}.Mode(s.image())};
  };
  ctx.language = [&firmware] { return firmware.Session().anchors().currentLanguage; };
  ctx.seams = firmware.DialogSeams(seams);
  ctx.flags = std::move(flags);
  ctx.player = player;
  // The program folder is read once, when the context is built.
  ctx.programFolder = ProgramFolder();
  ctx.freeSpaceChanged = [&firmware] { firmware.ShowFreeSpace(); };
  ctx.setCaption = view.setCaption;
  return ctx;
}

MelodyPageController::MelodyPageController(MainWindow& window, MelodyPageContext context)
    : QObject(&window), window_(window), ctx_(std::move(context)), ui_(BuildMelodyPage()) {
  window.HostEditorPage(kMelodyPage, ui_.page);
  connect(ui_.melodyPlayButton, &QPushButton::clicked, this, [this] { MelodyPlayClick(); });
  connect(ui_.melodyStopButton, &QPushButton::clicked, this, [this] { MelodyStopClick(); });
  connect(ui_.melodySaveButton, &QPushButton::clicked, this, [this] { MelodySaveClick(); });
  connect(ui_.melodyReplaceButton, &QPushButton::clicked, this, [this] { MelodyReplaceClick(); });
  connect(ui_.melodyRestoreButton, &QPushButton::clicked, this, [this] { MelodyRestoreClick(); });
  connect(ui_.melodyTitleApplyButton, &QPushButton::clicked, this, [this] { MelodyTitleApplyClick(); });
  connect(ui_.melodyTitleEdit, &QLineEdit::returnPressed, this, [this] { MelodyTitleApplyClick(); });
  // Slider moves made while updating_ is held, such as ShowMelody setting the position, are not
  // written back into the image.
  connect(ui_.melodyVolumeTrackbar, &QSlider::valueChanged, this, [this](int position) {
    if (!updating_.active()) MelodyVolumeScroll(position);
  });
}

std::vector<ResourceKind> MelodyPageController::Kinds() const { return {ResourceKind::Mmf}; }

EditorPageHandler MelodyPageController::Handler() {
  EditorPageHandler h;
  h.page = kMelodyPage;
  h.show = [this](const NodeRef& node, const SelectedNode& selected) { return ShowMelody(node, selected); };
  h.deselect = [this] { Deselect(); };
  h.markSelected = [this](EditorSelection& s) { s.melody = record_.shown; };
  h.forget = [this] { Forget(); };
  return h;
}

void MelodyPageController::JoinView(ResourceViewController& view) {
  // After a replace or a restore, the resource view shows the selected resource again; a
  // double-click anywhere in the tree asks this page to play.
  connect(this, &MelodyPageController::selectedResourceChanged, &view, &ResourceViewController::ShowSelectedResource);
  connect(&view.tree(), &QTreeWidget::itemDoubleClicked, this, [this] { ResourceTreeDblClick(); });
}

FirmwareImage* MelodyPageController::Image() const { return ctx_.image ? ctx_.image() : nullptr; }
MelodyPageFlags MelodyPageController::Flags() const { return ctx_.flags ? ctx_.flags() : MelodyPageFlags{}; }
LangStringContext MelodyPageController::Strings() const { return ctx_.strings ? ctx_.strings() : LangStringContext{}; }

// Nothing is shown when there is no prompter or the text is empty; Ok is always added to the
// caller's flags.
void MelodyPageController::Box(const std::string& text, unsigned flags) {
  if (ctx_.seams.prompter && !text.empty()) ctx_.seams.prompter->MessageBox(text, "", mb::Ok | flags);
}

// The record is reset to its default and the node is cleared.
void MelodyPageController::Forget() {
  record_ = MelodyRecord{};
  node_ = kNoNode;
}

bool MelodyPageController::ShowMelody(const NodeRef& node, const SelectedNode& selected) {
  FirmwareImage* image = Image();
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  // shown and node_ are cleared first, so a failed setup leaves the page not shown.
  record_.shown = false;
  node_ = kNoNode;
  if (image == nullptr || lines == nullptr || node.line >= lines->size()) return false;
  const std::string& line = (*lines)[node.line];
  std::string table;
  // An item of 0 means no table. A table line is used only when its index is in range and the line
  // has the <mmftable tag.
  if (node.item != 0 && node.item < lines->size() && HasTag((*lines)[node.item], "<mmftable")) table = (*lines)[node.item];
  const MelodySetUp setUp = SetUpMelody(*image, line, table, selected.caption);
  if (!setUp.status) {
    Box(setUp.status.message, mb::IconError);
    return false;
  }
  record_ = setUp.record;
  node_ = selected.id;
  // The hold lasts to the end of the method, so setting the slider at the volume step does not
  // write a volume into the image.
  const auto hold = updating_.Hold();
  // A kind of "MMF" is labelled SMAF, "MID" is labelled MIDI, and any other kind is labelled
  // Unknown format.
  ui_.melodyFormatLabel->setText(record_.kind == "MMF"   ? T("SMAF")
                                 : record_.kind == "MID" ? T("MIDI")
                                                         : T("Unknown format"));
  ui_.melodySizeLabel->setText(QString::fromStdString(setUp.sizeText));
  ui_.melodyRestoreButton->setVisible(setUp.restoreVisible);
  ShowTitle(*image, setUp, FromCp1251(selected.caption));
  // The stop button follows the start and end notices of what this page played.
  ui_.melodyPlayButton->setVisible(available_);
  if (setUp.volumePosition) ui_.melodyVolumeTrackbar->setValue(*setUp.volumePosition);
  // Without a volume position the slider keeps its old value, but its panel is hidden.
  ui_.melodyVolumePanel->setVisible(setUp.volumePosition.has_value());
  window_.SetStatusText(1, QString::fromStdString(setUp.statusText));
  return true;
}

// A fixed-slot melody takes its title from the setup's fixed title. Otherwise the title comes from
// the language strings when a main table is present and titleIndex is at least 0. In every other
// case the read-only caption label shows the node's caption.
void MelodyPageController::ShowTitle(const FirmwareImage& image, const MelodySetUp& setUp, const QString& caption) {
  const LangStringContext strings = Strings();
  bool titled = false;
  QString title;
  if (record_.fixedSlot) {
    title = FromCp1251(PhoneTextToAnsi(strings.mode, setUp.fixedTitle, strings.main.forceUtf));
    titled = true;
  } else if (strings.main.present() && record_.titleIndex >= 0) {
    // The title strings of the language the phone shows now, whatever table the line names.
    record_.titleLanguage = ctx_.language ? ctx_.language() : record_.titleLanguage;
    title = FromCp1251(MelodyTitleString(image, strings, record_));
    titled = true;
  }
  ui_.melodyTitleEdit->setText(title);
  ui_.melodyTitleEdit->setVisible(titled);
  ui_.melodyTitleApplyButton->setVisible(titled);
  ui_.melodyTitleFromFileCheck->setVisible(titled);
  // The label and the edit replace each other; exactly one of them is visible.
  ui_.melodyTitleLabel->setVisible(!titled);
  ui_.melodyTitleLabel->setText(titled ? QString() : caption);
}

void MelodyPageController::SetPlayerAvailable(bool available) {
  available_ = available;
  ui_.melodyPlayButton->setVisible(available);
}

// Flags are fetched on each call, so a changed option applies to the next play.
PlayFileOptions MelodyPageController::PlayOptions() const {
  const MelodyPageFlags flags = Flags();
  PlayFileOptions o;
  o.available = available_;
  o.forceExternal = flags.forceExternalPlayer;
  o.externalPlayer = flags.externalPlayer;
  o.programFolder = ctx_.programFolder;
  return o;
}

// When the outcome is External or Failed, the stop button is hidden; other outcomes leave it to
// the start and end callbacks.
PlayFileOutcome MelodyPageController::PlayFile(const std::filesystem::path& path, const std::function<void()>& start,
                                               std::function<void()> end) {
  const PlayFileOutcome played = korvan::PlayFile(ctx_.player, path, PlayOptions(), start, std::move(end));
  if (played == PlayFileOutcome::External || played == PlayFileOutcome::Failed) HideMelodyStopButton();
  return played;
}

void MelodyPageController::MelodyPlayClick() {
  FirmwareImage* image = Image();
  if (!record_.shown || image == nullptr || !available_) return;
  // The end notice may come after the window has gone.
  QPointer<MelodyPageController> self(this);
  const PlayFileOutcome played = PlayShownMelody(
      *image, record_, ctx_.tempFolder.empty() ? ProcessTempFolder() : ctx_.tempFolder, ctx_.player, PlayOptions(),
      [self] {
        if (self) self->ShowMelodyStopButton();
      },
      [self] {
        if (self) self->HideMelodyStopButton();
      });
  if (played == PlayFileOutcome::External || played == PlayFileOutcome::Failed) HideMelodyStopButton();
}

void MelodyPageController::MelodyStopClick() {
  // The player is stopped only if one is set, but the stop button is hidden either way.
  if (ctx_.player) ctx_.player->StopMelody();
  HideMelodyStopButton();
}

void MelodyPageController::ShowMelodyStopButton() { ui_.melodyStopButton->show(); }
void MelodyPageController::HideMelodyStopButton() { ui_.melodyStopButton->hide(); }

void MelodyPageController::ResourceTreeDblClick() {
  // Plays only when a melody is shown and Play is visible, which means a player is available.
  if (record_.shown && !ui_.melodyPlayButton->isHidden()) MelodyPlayClick();
}

void MelodyPageController::MelodySaveClick() {
  FirmwareImage* image = Image();
  // Without a shown melody, an image or a chooser, the click does nothing.
  if (!record_.shown || image == nullptr) return;
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Save melody";
  req.kind = "melody";
  // The extension and filter follow record_.midi. A title that SafeFileName leaves unchanged, such
  // as Ring, is offered as Ring.mid or Ring.mmf.
  req.defaultExtension = record_.midi ? "mid" : "mmf";
  req.filter = record_.midi ? "MIDI files (*.mid);;All files (*)" : "SMAF files (*.mmf);;All files (*)";
  req.initialName = Cp1251ToUtf8(SafeFileName(record_.title)) + (record_.midi ? ".mid" : ".mmf");
  const std::optional<std::filesystem::path> target = ctx_.seams.chooser->SaveFile(req);
  if (!target) return;
  // A message appears only when saving fails.
  if (Status s = SaveMelody(*image, record_, *target); !s) Box(s.message, mb::IconError);
}

void MelodyPageController::MelodyReplaceClick() {
  FirmwareImage* image = Image();
  if (!record_.shown || image == nullptr) return;
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Replace melody";
  req.kind = "melody";
  req.filter = record_.midi ? "MIDI files (*.mid);;All files (*)" : "SMAF files (*.mmf);;All files (*)";
  const std::optional<std::filesystem::path> chosen = ctx_.seams.chooser->OpenFile(req);
  if (!chosen) return;
  const std::filesystem::path& file = *chosen;
  const MelodyPageFlags flags = Flags();
  const MelodyReplaceResult r =
      ReplaceMelodyFromFile(*image, record_, file, flags.replaceInPlace, ctx_.seams.prompter);
  const MelodyMessage message =
      MelodyReplaceMessage(r, Cp1251ToUtf8(record_.title), file.filename().string(), flags.dontShowApplied);
  // When the image is unchanged, only the result message is shown; there is no free-space refresh
  // and no redisplay.
  if (!r.changed()) {
    Box(message.text, message.flags);
    return;
  }
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  Box(message.text, message.flags);
  // The title is taken from the file only when the check and the edit are both visible and the
  // check is checked. The edit gets the file's stem, so /x/Bells.mmf gives Bells, and it is then
  // applied through the normal rename path.
  if (!ui_.melodyTitleFromFileCheck->isHidden() && !ui_.melodyTitleEdit->isHidden() &&
      ui_.melodyTitleFromFileCheck->isChecked()) {
    ui_.melodyTitleEdit->setText(QString::fromStdString(file.stem().string()));
    MelodyTitleApplyClick();
  }
  emit selectedResourceChanged();
}

void MelodyPageController::MelodyRestoreClick() {
  FirmwareImage* image = Image();
  // Restore runs only while the Restore button is visible.
  if (!record_.shown || image == nullptr || ui_.melodyRestoreButton->isHidden()) return;
  // Without a prompter, the restore proceeds without asking.
  if (ctx_.seams.prompter && ctx_.seams.prompter->MessageBox("Restore the original melody \"" +
                                                                  Cp1251ToUtf8(record_.title) + "\"?",
                                                              "", mb::YesNo | mb::IconQuestion) != id::Yes)
    return;
  if (!RestoreMelody(*image, record_)) return;
  const LangStringContext strings = Strings();
  // The title strings are restored as well, and the tree caption is updated from the restored
  // title when that title is not empty.
  RestoreMelodyTitleStrings(*image, strings, record_);
  if (node_ != kNoNode && ctx_.setCaption) {
    const std::string caption = MelodyTitleString(*image, strings, record_);
    if (!caption.empty()) ctx_.setCaption(node_, caption);
  }
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
  emit selectedResourceChanged();
}

void MelodyPageController::MelodyTitleApplyClick() {
  FirmwareImage* image = Image();
  if (!record_.shown || image == nullptr) return;
  const LangStringContext strings = Strings();
  // The edit's text is converted to cp1251 before ApplyMelodyTitle writes it.
  const MelodyTitleApplied applied = ApplyMelodyTitle(*image, strings, record_, ToAnsi(ui_.melodyTitleEdit->text()),
                                                      Flags().replaceInPlace, ctx_.seams.prompter);
  // When nothing was written, the edit reverts to the title currently stored in the image.
  if (!applied.written) {
    ui_.melodyTitleEdit->setText(FromCp1251(MelodyTitleString(*image, strings, record_)));
    return;
  }
  // When the write succeeded but returned no caption, the record, the tree and the free space are
  // left as they are.
  if (!applied.caption) return;
  record_.title = *applied.caption;
  if (node_ != kNoNode && ctx_.setCaption) ctx_.setCaption(node_, *applied.caption);
  if (ctx_.freeSpaceChanged) ctx_.freeSpaceChanged();
}

// Each slider position change is written straight into the image.
void MelodyPageController::MelodyVolumeScroll(int position) {
  FirmwareImage* image = Image();
  if (!record_.shown || image == nullptr) return;
  SetMelodyVolume(*image, record_, position);
}

}  // namespace korvan
