/*
 * Builds and runs the two windows an open shows when no description knows the image.
 * UnknownFirmwareDialog lists candidate descriptions and records which button closed it.
 * FirmwareDefinitionDialog lays out fixed-geometry controls, converts between Windows-1251 values
 * and its controls in Fill and Values, and its buttons work on the image given through SetContext.
 * FirmwareDialogs::ResolveUnknown fills and shows the chooser, then either makes the chosen
 * description current or copies its file as a template. In the second case it fills the definition
 * dialog with defaults, shows it, makes the new description from its values and runs the finders.
 */
#include "firmware/ui/firmware_dialogs.h"

#include <QPalette>

#include "core/markup.h"
#include "core/ui/control_build.h"
#include "platform/cp1251.h"
#include "platform/ui/qt_text.h"

namespace korvan {

namespace {

// Every control below sits at absolute coordinates built on these sizes; the Locate and Suggest
// buttons take kEditHeight so that they line up with the edits beside them.
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 25;
constexpr int kEditHeight = 21;

// CustomizeWindowHint turns off Qt's default decorations, so these dialogs get only a title bar
// and a close button: no minimise, maximise or help button.
Qt::WindowFlags DialogFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

// Keeps only the text of the conversion, since the dialog's values are held in Windows-1251.
std::string ToCp1251(const QString& text) { return Utf8ToCp1251(text.toStdString()).text; }

// Edits show the window colour behind their text.
void WindowColoured(QLineEdit* edit) {
  QPalette p = edit->palette();
  // Base is the colour an edit paints behind its text; copying the Window colour into it makes the
  // edit blend with the dialog.
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  edit->setPalette(p);
}

// All edits share the height kEditHeight; only their position and width vary.
QLineEdit* PlacedEdit(QWidget* parent, const char* name, int x, int y, int width) {
  QLineEdit* edit = build::Edit(parent, name);
  edit->setGeometry(x, y, width, kEditHeight);
  WindowColoured(edit);
  return edit;
}

QPushButton* PlacedButton(QWidget* parent, const char* name, const char* text, int x, int y, int width = kButtonWidth,
                          int height = kButtonHeight) {
  QPushButton* button = build::Button(parent, name, text);
  button->setGeometry(x, y, width, height);
  return button;
}

void PlacedLabel(QWidget* parent, const char* text, int x, int y, int width = 94) {
  auto* label = new QLabel(build::T(text), parent);
  // The label is drawn 2 pixels above the y it is given, at a fixed height of 17; "File name:" at
  // 20 lands at 18, beside its edit at 16 with height 21.
  label->setGeometry(x, y - 2, width, 17);
}

QGroupBox* PlacedGroup(QWidget* parent, const char* name, const char* title, int x, int y, int w, int h) {
  auto* group = build::Make<QGroupBox>(parent, name, build::T(title));
  group->setGeometry(x, y, w, h);
  // The title sits on the frame's top line, so that the controls placed from the group's top
  // lie inside the frame.
  group->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 7px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));
  return group;
}

}  // namespace

// ---- the chooser ------------------------------------------------------------------------------

UnknownFirmwareDialog::UnknownFirmwareDialog(QWidget* owner) : QDialog(owner, DialogFlags()) {
  setObjectName(QStringLiteral("UnknownFirmwareDialog"));
  setWindowTitle(tr("Unknown firmware"));
  // The fixed size matches the absolute placement below: the list and hint end at x 265, leaving
  // an 8-pixel margin.
  setFixedSize(273, 259);
  ChooserHintLabel = build::Make<QLabel>(this, "ChooserHintLabel",
                                         tr("No description knows this firmware. Open it with a description of a "
                                            "similar firmware (Use), or make a new description with the selected "
                                            "one as its template (New description)."));
  ChooserHintLabel->setWordWrap(true);
  ChooserHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ChooserHintLabel->setGeometry(8, 8, 257, 97);
  ChooserList = build::Make<QListWidget>(this, "ChooserList");
  ChooserList->setGeometry(8, 112, 257, 113);
  UseSelectedButton = PlacedButton(this, "UseSelectedButton", "Use", 8, 232);
  CancelChooserButton = PlacedButton(this, "CancelChooserButton", "Cancel", 80, 232);
  NewDescriptionButton = PlacedButton(this, "NewDescriptionButton", "New description...", 152, 232, 113);
  // Use is the default button, so Enter opens with the selected description.
  UseSelectedButton->setDefault(true);
  UseSelectedButton->setAutoDefault(true);

  // Use and a double-click open with the selection, Cancel cancels, and New description asks for a
  // new one. Closing by the title bar never reaches Finish, so the flags stay as Fill left them.
  connect(UseSelectedButton, &QPushButton::clicked, this, [this] { Finish(false, false); });
  connect(ChooserList, &QListWidget::itemDoubleClicked, this, [this] { Finish(false, false); });
  connect(CancelChooserButton, &QPushButton::clicked, this, [this] { Finish(true, false); });
  connect(NewDescriptionButton, &QPushButton::clicked, this, [this] { Finish(false, true); });
  hide();
}

void UnknownFirmwareDialog::Finish(bool cancelled, bool makeNew) {
  // The flags are stored before reject or accept, because the caller reads them only after exec
  // returns.
  chooserCancelled = cancelled;
  chooserMakeNew = makeNew;
  if (cancelled) reject();
  else accept();
}

void UnknownFirmwareDialog::Fill(const std::vector<ChooserEntry>& entries, const QString& imageFileName) {
  ChooserList->clear();
  // For "C100v52.bin" the prefix is "C100v". An entry "c100v51" matches despite the case, and
  // since the loop goes on, the last matching entry wins.
  const QString prefix = imageFileName.left(5);
  int select = entries.empty() ? -1 : 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ChooserEntry& e = entries[i];
    auto* item = new QListWidgetItem(FromCp1251(e.id), ChooserList);
    item->setData(Qt::UserRole, (e.fileIndex << 16) | (e.lineIndex & 0xFFFF));
    // The entry's position in `entries`, which SelectedEntry reads back.
    item->setData(Qt::UserRole + 1, static_cast<int>(i));
    if (!prefix.isEmpty() && item->text().startsWith(prefix, Qt::CaseInsensitive)) select = static_cast<int>(i);
  }
  // With no entries the row is -1, which leaves the list with no current item.
  ChooserList->setCurrentRow(select);
  // Without a description to use, only a new one (without a template) or a cancel remain.
  UseSelectedButton->setEnabled(!entries.empty());
  // Reset on every fill, so an answer from an earlier showing is not carried over and a close by
  // the title bar reads as a cancel.
  chooserCancelled = true;
  chooserMakeNew = false;
  // The list takes the focus so that the arrow keys move the selection at once.
  ChooserList->setFocus();
}

int UnknownFirmwareDialog::SelectedEntry() const {
  const QListWidgetItem* item = ChooserList->currentItem();
  // -1 when there is no current item, as after a Fill with an empty list.
  return item ? item->data(Qt::UserRole + 1).toInt() : -1;
}

// ---- the definition dialog --------------------------------------------------------------------

FirmwareDefinitionDialog::FirmwareDefinitionDialog(QWidget* owner) : QDialog(owner, DialogFlags()) {
  setObjectName(QStringLiteral("FirmwareDefinitionDialog"));
  setWindowTitle(tr("New firmware description"));
  setFixedSize(529, 352);

  FileGroup = PlacedGroup(this, "FileGroup", "Firmware file", 8, 8, 289, 121);
  PlacedLabel(FileGroup, "File name:", 8, 20);
  PlacedLabel(FileGroup, "Size:", 8, 44);
  PlacedLabel(FileGroup, "Firmware id:", 8, 68);
  PlacedLabel(FileGroup, "Id offset:", 8, 92);
  DefinitionFileEdit = PlacedEdit(FileGroup, "DefinitionFileEdit", 104, 16, 177);
  DefinitionSizeEdit = PlacedEdit(FileGroup, "DefinitionSizeEdit", 104, 40, 177);
  DefinitionIdEdit = PlacedEdit(FileGroup, "DefinitionIdEdit", 104, 64, 177);
  DefinitionIdOfsEdit = PlacedEdit(FileGroup, "DefinitionIdOfsEdit", 104, 88, 105);
  // Shares the id-offset row with its edit, which is 105 wide so that the button fits at x 210.
  LocateIdButton = PlacedButton(FileGroup, "LocateIdButton", "Locate", 210, 88, 72, kEditHeight);

  FreeAreaGroup = PlacedGroup(this, "FreeAreaGroup", "Free area", 8, 136, 289, 73);
  PlacedLabel(FreeAreaGroup, "Start:", 8, 24);
  PlacedLabel(FreeAreaGroup, "End:", 8, 48);
  DefinitionFreeStartEdit = PlacedEdit(FreeAreaGroup, "DefinitionFreeStartEdit", 104, 19, 105);
  DefinitionFreeEndEdit = PlacedEdit(FreeAreaGroup, "DefinitionFreeEndEdit", 104, 43, 105);
  SuggestFreeStartButton = PlacedButton(FreeAreaGroup, "SuggestFreeStartButton", "Suggest", 210, 19, 72, kEditHeight);
  SuggestFreeEndButton = PlacedButton(FreeAreaGroup, "SuggestFreeEndButton", "Suggest", 210, 43, 72, kEditHeight);

  ScreenGroup = PlacedGroup(this, "ScreenGroup", "Phone screen", 304, 8, 217, 89);
  PlacedLabel(ScreenGroup, "Width:", 8, 21);
  PlacedLabel(ScreenGroup, "Height:", 8, 45);
  PlacedLabel(ScreenGroup, "Skin file:", 8, 69);
  DefinitionWidthEdit = PlacedEdit(ScreenGroup, "DefinitionWidthEdit", 104, 16, 105);
  DefinitionHeightEdit = PlacedEdit(ScreenGroup, "DefinitionHeightEdit", 104, 40, 105);
  DefinitionSkinEdit = PlacedEdit(ScreenGroup, "DefinitionSkinEdit", 104, 64, 105);

  FinderGroup = PlacedGroup(this, "FinderGroup", "Find in the image", 304, 104, 217, 209);
  // The finder boxes share x and width inside FinderGroup; only their y differs.
  auto check = [this](const char* name, const char* text, int y) {
    QCheckBox* box = build::Make<QCheckBox>(FinderGroup, name, build::T(text));
    box->setGeometry(8, y, 201, 19);
    return box;
  };
  FindIconTablesCheck = check("FindIconTablesCheck", "Icon tables", 15);
  FindPicturesCheck = check("FindPicturesCheck", "Pictures", 36);
  PortPicturesCheck = check("PortPicturesCheck", "Pictures of another firmware", 57);
  FindMelodiesCheck = check("FindMelodiesCheck", "Melodies", 81);
  FindFontsCheck = check("FindFontsCheck", "Fonts", 102);
  FindLangTablesCheck = check("FindLangTablesCheck", "Language tables", 123);
  FindLangListCheck = check("FindLangListCheck", "Operator names", 144);
  FindCaptionsCheck = check("FindCaptionsCheck", "Captions", 165);
  FindMenusCheck = check("FindMenusCheck", "Menus", 186);

  FamilyGroup = PlacedGroup(this, "FamilyGroup", "Firmware family", 8, 216, 289, 97);
  PlacedLabel(FamilyGroup, "Family:", 8, 18, 78);
  PlacedLabel(FamilyGroup, "Base address:", 8, 48);
  auto radio = [this](const char* name, const char* text, int x) {
    QRadioButton* r = build::Make<QRadioButton>(FamilyGroup, name, build::T(text));
    r->setGeometry(x, 16, 63, 19);
    return r;
  };
  FamilyNoneRadio = radio("FamilyNoneRadio", "None", 88);
  FamilyC100Radio = radio("FamilyC100Radio", "C100", 152);
  FamilyD500Radio = radio("FamilyD500Radio", "D500", 216);
  // This check comes before the toggled connections below, so it applies no preset.
  FamilyNoneRadio->setChecked(true);
  DefinitionBaseEdit = PlacedEdit(FamilyGroup, "DefinitionBaseEdit", 104, 44, 177);
  ClearTemplateCheck = build::Make<QCheckBox>(FamilyGroup, "ClearTemplateCheck",
                                              tr("Do not use the template's firmware"));
  ClearTemplateCheck->setGeometry(8, 72, 273, 19);

  DefinitionOkButton = PlacedButton(this, "DefinitionOkButton", "OK", 200, 320, 75);
  DefinitionCancelButton = PlacedButton(this, "DefinitionCancelButton", "Cancel", 280, 320, 75);
  DefinitionOkButton->setDefault(true);

  connect(LocateIdButton, &QPushButton::clicked, this, [this] { LocateIdButtonClick(); });
  connect(SuggestFreeStartButton, &QPushButton::clicked, this, [this] { SuggestFreeStartButtonClick(); });
  connect(SuggestFreeEndButton, &QPushButton::clicked, this, [this] { SuggestFreeEndButtonClick(); });
  const std::pair<QRadioButton*, FirmwareFamily> radios[] = {
      {FamilyNoneRadio, FirmwareFamily::None}, {FamilyC100Radio, FirmwareFamily::C100}, {FamilyD500Radio, FirmwareFamily::D500}};
  // The family is copied into the capture by name because, before C++20, a lambda cannot capture a
  // structured binding.
  for (const auto& [button, family] : radios)
    connect(button, &QRadioButton::toggled, this, [this, family = family](bool on) {
      // Switching families toggles the old radio off and the new one on; only the `on` call
      // applies the preset, so each choice applies it once.
      if (on) FamilyRadioClick(family);
    });
  connect(DefinitionOkButton, &QPushButton::clicked, this, [this] { DefinitionOkButtonClick(); });
  connect(DefinitionCancelButton, &QPushButton::clicked, this, [this] {
    // Set again here, although Fill already set it, so Cancel stays a cancel even if OK was
    // refused earlier.
    definitionCancelled = true;
    reject();
  });
  hide();
}

// Fill, Values and FamilyRadioClick all index by this order, so it must follow the finders array
// of NewDescriptionInput and the preset's indices.
std::array<QCheckBox*, kNewDescriptionFinders> FirmwareDefinitionDialog::FinderChecks() const {
  return {FindIconTablesCheck, FindPicturesCheck, PortPicturesCheck, FindMelodiesCheck, FindFontsCheck,
          FindLangTablesCheck, FindLangListCheck, FindCaptionsCheck, FindMenusCheck};
}

void FirmwareDefinitionDialog::Fill(const NewDescriptionInput& in) {
  DefinitionFileEdit->setText(FromCp1251(in.fileName));
  DefinitionSizeEdit->setText(FromCp1251(in.size));
  DefinitionIdEdit->setText(FromCp1251(in.id));
  DefinitionIdOfsEdit->setText(FromCp1251(in.idOffset));
  DefinitionFreeStartEdit->setText(FromCp1251(in.freeStart));
  DefinitionFreeEndEdit->setText(FromCp1251(in.freeEnd));
  DefinitionWidthEdit->setText(FromCp1251(in.screenWidth));
  DefinitionHeightEdit->setText(FromCp1251(in.screenHeight));
  DefinitionSkinEdit->setText(FromCp1251(in.skinFile));
  DefinitionBaseEdit->setText(FromCp1251(in.baseText));
  ClearTemplateCheck->setChecked(in.clearTemplate);
  const auto checks = FinderChecks();
  for (std::size_t i = 0; i < checks.size(); ++i) checks[i]->setChecked(in.finders[i]);
  // The template's family is shown as it is; its presets apply only to the user's choice.
  QRadioButton* radio = in.family == FirmwareFamily::C100   ? FamilyC100Radio
                        : in.family == FirmwareFamily::D500 ? FamilyD500Radio
                                                            : FamilyNoneRadio;
  // Without the blocking, the toggled signal would run FamilyRadioClick, and its preset would
  // overwrite the finder boxes set just above.
  for (QRadioButton* r : {FamilyNoneRadio, FamilyC100Radio, FamilyD500Radio}) r->blockSignals(true);
  radio->setChecked(true);
  for (QRadioButton* r : {FamilyNoneRadio, FamilyC100Radio, FamilyD500Radio}) r->blockSignals(false);
  // Only OK clears this, so a close by the title bar counts as a cancel.
  definitionCancelled = true;
}

NewDescriptionInput FirmwareDefinitionDialog::Values() const {
  NewDescriptionInput in;
  in.fileName = ToCp1251(DefinitionFileEdit->text());
  in.size = ToCp1251(DefinitionSizeEdit->text());
  in.id = ToCp1251(DefinitionIdEdit->text());
  in.idOffset = ToCp1251(DefinitionIdOfsEdit->text());
  in.freeStart = ToCp1251(DefinitionFreeStartEdit->text());
  in.freeEnd = ToCp1251(DefinitionFreeEndEdit->text());
  in.screenWidth = ToCp1251(DefinitionWidthEdit->text());
  in.screenHeight = ToCp1251(DefinitionHeightEdit->text());
  in.skinFile = ToCp1251(DefinitionSkinEdit->text());
  in.baseText = ToCp1251(DefinitionBaseEdit->text());
  // Neither C100 nor D500 checked reads as None.
  in.family = FamilyC100Radio->isChecked()   ? FirmwareFamily::C100
              : FamilyD500Radio->isChecked() ? FirmwareFamily::D500
                                             : FirmwareFamily::None;
  in.clearTemplate = ClearTemplateCheck->isChecked();
  const auto checks = FinderChecks();
  for (std::size_t i = 0; i < checks.size(); ++i) in.finders[i] = checks[i]->isChecked();
  return in;
}

void FirmwareDefinitionDialog::DefinitionOkButtonClick() {
  // A free area that ends before it starts is not taken: the dialog stays open to correct it.
  const std::string problem =
      FreeAreaProblem(ToCp1251(DefinitionFreeStartEdit->text()), ToCp1251(DefinitionFreeEndEdit->text()));
  if (!problem.empty()) {
    // The problem text is Windows-1251 and goes to the prompter as UTF-8. Without a prompter the
    // refusal is silent, but the dialog still stays open with the start edit focused.
    if (context_.prompter) context_.prompter->MessageBox(Cp1251ToUtf8(problem), "", mb::Ok | mb::IconWarning);
    DefinitionFreeStartEdit->setFocus();
    return;
  }
  definitionCancelled = false;
  accept();
}

void FirmwareDefinitionDialog::FamilyRadioClick(FirmwareFamily family) {
  // The preset holds an optional per finder. Only those with a value change their box; a finder
  // without one keeps the user's tick.
  const auto preset = FamilyFinderPreset(family);
  const auto checks = FinderChecks();
  for (std::size_t i = 0; i < checks.size(); ++i)
    if (preset[i]) checks[i]->setChecked(*preset[i]);
}

void FirmwareDefinitionDialog::SuggestFreeStartButtonClick() {
  // Does nothing until SetContext has supplied an image.
  if (context_.image == nullptr) return;
  // The suggestion is derived from where the image's used data ends.
  const std::string start = SuggestFreeStart(context_.image->usedEnd());
  DefinitionFreeStartEdit->setText(QString::fromStdString(start));
  // An end (the template's, say) now below the start gives way to the suggested one.
  if (!FreeAreaProblem(start, ToCp1251(DefinitionFreeEndEdit->text())).empty()) SuggestFreeEndButtonClick();
}

void FirmwareDefinitionDialog::SuggestFreeEndButtonClick() {
  if (context_.image == nullptr) return;
  // The end depends on the used end, the template's id and the id now typed in the dialog.
  DefinitionFreeEndEdit->setText(QString::fromStdString(
      SuggestFreeEnd(context_.image->usedEnd(), context_.templateId, ToCp1251(DefinitionIdEdit->text()))));
}

void FirmwareDefinitionDialog::LocateIdButtonClick() {
  const std::string id = ToCp1251(DefinitionIdEdit->text());
  // Needs both a typed id and an image; otherwise the button does nothing.
  if (id.empty() || context_.image == nullptr) return;
  const IdLocation where = LocateId(*context_.image, id, context_.progress);
  // A not-found id clears any stale offset. The edit's text goes to the prompter as UTF-8, like
  // the warning of DefinitionOkButtonClick.
  if (!where.offset) {
    DefinitionIdOfsEdit->clear();
    if (context_.prompter)
      context_.prompter->MessageBox("The id " + DefinitionIdEdit->text().toStdString() + " was not found in the image.",
                                    "", mb::Ok);
    return;
  }
  DefinitionIdOfsEdit->setText(QString::fromStdString(where.offsetText));
  // The screen size found with the id fills only empty edits, so typed or template values are
  // kept.
  if (DefinitionWidthEdit->text().isEmpty()) DefinitionWidthEdit->setText(QString::number(where.screenWidth));
  if (DefinitionHeightEdit->text().isEmpty()) DefinitionHeightEdit->setText(QString::number(where.screenHeight));
  // A located id refreshes both free-area suggestions, since the end suggestion depends on the id.
  SuggestFreeStartButtonClick();
  SuggestFreeEndButtonClick();
}

// ---- the open's use of them -------------------------------------------------------------------

FirmwareDialogs::FirmwareDialogs(QWidget* owner, const Seams& seams)
    : seams_(seams), chooser_(new UnknownFirmwareDialog(owner)), definition_(new FirmwareDefinitionDialog(owner)) {}

void FirmwareDialogs::Show(QDialog& dialog) {
  // A set runModal replaces the whole showing, centring included.
  if (runModal) {
    runModal(dialog);
    return;
  }
  // Centres the dialog on its owner. For an owner of 800×600 at (100, 100) the centre is (499,
  // 399), and a 273×259 dialog's centre is (136, 129), so it moves to (363, 270).
  if (QWidget* owner = dialog.parentWidget()) dialog.move(owner->geometry().center() - dialog.rect().center());
  dialog.exec();
}

std::optional<int> FirmwareDialogs::ResolveUnknown(DescriptionLibrary& library, FirmwareImage& image,
                                                   const std::vector<ChooserEntry>& entries,
                                                   std::optional<std::uint32_t> fileBase) {
  // The image's bare file name is passed to Fill for its prefix match.
  const std::string fileName = image.path.filename().string();
  chooser_->Fill(entries, QString::fromStdString(fileName));
  Show(*chooser_);
  const int selected = chooser_->SelectedEntry();
  // Guards against no selection, and against an index outside the list Fill was given.
  const bool haveEntry = selected >= 0 && static_cast<std::size_t>(selected) < entries.size();
  if (!chooser_->chooserMakeNew) {
    if (chooser_->chooserCancelled || !haveEntry) return std::nullopt;
    const ChooserEntry& e = entries[static_cast<std::size_t>(selected)];
    // The chosen file is made current, and its line index must lie within the current lines;
    // otherwise the open is refused like a cancel.
    if (!library.SelectDescription(e.fileIndex) || e.lineIndex < 0 ||
        static_cast<std::size_t>(e.lineIndex) >= library.currentLines.size())
      return std::nullopt;
    return e.lineIndex;
  }

  // The template: a copy of the chosen entry's file, its bin line by index.
  int templateBin = -1;
  // Cleared first, so a template left by an earlier open cannot linger when no entry is selected.
  library.templateLines.clear();
  library.templateFileIndex = -1;
  if (haveEntry) {
    const ChooserEntry& e = entries[static_cast<std::size_t>(selected)];
    if (e.fileIndex >= 0 && static_cast<std::size_t>(e.fileIndex) < library.files.size()) {
      // A copy of the chosen file's lines, so the template stays apart from the library's file.
      library.templateLines = library.files[static_cast<std::size_t>(e.fileIndex)].lines;
      if (e.lineIndex >= 0 && static_cast<std::size_t>(e.lineIndex) < library.templateLines.size()) templateBin = e.lineIndex;
    }
  }
  const std::string templateLine =
      templateBin >= 0 ? library.templateLines[static_cast<std::size_t>(templateBin)] : std::string();
  const std::string templateId = DecodeDataAttr(GetTagAttr(templateLine, "id"));
  // Kept on the image and passed in the dialog's context for the free-end suggestion.
  image.templateId = templateId;

  const Cp1251Conversion name = Utf8ToCp1251(fileName);
  // The defaults come from the file name in Windows-1251, the image's used end, the template lines
  // and its bin line, and the file's base address if one was found.
  definition_->Fill(DefinitionDefaults(name.text, image.usedEnd(), library.templateLines, templateBin, fileBase));
  // The context is set before the showing, because the dialog's buttons read it only while the
  // dialog is open.
  definition_->SetContext(DefinitionContext{&image, seams_.progress, seams_.prompter, templateId});
  Show(*definition_);
  if (definition_->definitionCancelled) return std::nullopt;

  const NewDescriptionInput input = definition_->Values();
  // Uses `programFolder`, which the owner must set on this object before an open.
  const NewDescriptionResult made = MakeNewDescription(library, image, input, templateLine, programFolder);
  // The finders run only when a hook is set, and only after the description has been made.
  if (runFinders) runFinders(input);
  // The finders may have inserted lines; the bin line itself stays first.
  return made.binLine;
}

}  // namespace korvan
