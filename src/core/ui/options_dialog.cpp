/*
 * Builds and runs the options dialog, which edits the Settings object reached through
 * ctx_.settings. The widgets in ui_ are made on demand: showing the dialog, switching pages,
 * loading and storing all call EnsureBuilt first, and Build creates five pages whose stack order
 * matches the rows of the page list. ShowOptionsDialog copies the settings into the widgets with
 * LoadOptionsDialog and runs the dialog modally; done writes them back with StoreOptionsDialog
 * however the dialog is closed. The browse buttons store a chosen path into the settings at once,
 * and each optional hook in the context is called only when it is set.
 */
#include "core/ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "core/markup.h"
#include "core/ui/about_dialog.h"
#include "core/ui/control_build.h"
#include "core/ui/dialog_placement.h"
#include "platform/cp1251.h"
#include "platform/file_chooser.h"
#include "platform/prompter.h"
#include "platform/serial_device.h"

namespace korvan {

using namespace build;

namespace {

QString PathText(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
std::filesystem::path TextPath(const QLineEdit* e) { return std::filesystem::path(e->text().toStdString()); }
// The settings keep text in CP1251; FromText and ToText convert between that and the UTF-8 text Qt
// widgets take.
QString FromText(const std::string& cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }
std::string ToText(const QString& text) { return Utf8ToCp1251(text.toStdString()).text; }

// Pages are appended in creation order, so the order of NewPage calls in Build fixes which page
// list row shows which page.
QWidget* NewPage(QStackedWidget* stack, const char* name) {
  auto* page = new QWidget(stack);
  page->setObjectName(QString::fromLatin1(name));
  stack->addWidget(page);
  return page;
}

}  // namespace

// Reads the digits after the first COM in text and skips any other characters: COM12 gives 12,
// COM1x2 also gives 12, and a text with no COM or no digits gives 0.
int PortNumberOfText(const std::string& text) {
  const std::size_t at = text.find("COM");
  if (at == std::string::npos) return 0;
  std::string digits;
  for (char c : text.substr(at + 3))
    if (c >= '0' && c <= '9') digits += c;
  // More than six digits is refused so std::stoi never gets a number too large for int and throws.
  if (digits.empty() || digits.size() > 6) return 0;
  return std::stoi(digits);
}

// Only the title and placement are set here; the widgets in ui_ come later, through EnsureBuilt.
OptionsDialog::OptionsDialog(QWidget* owner, OptionsContext context) : QDialog(owner), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(tr("Options"));
  // Its place is taken from the main window when it opens, not from the screen.
  SetDialogOffset(this, QPoint(192, 114));
  hide();
}

void OptionsDialog::setVisible(bool visible) {
  if (visible) EnsureBuilt();
  QDialog::setVisible(visible);
}

void OptionsDialog::Build() {
  auto* outer = VBox(this, 8, 6);
  auto* body = Row();
  // The five row texts must stay in the order the pages are created below, because ShowOptionsPage
  // uses the row as the stack index.
  ui_.pageList = Make<QListWidget>(this, "OptionsPageList");
  ui_.pageList->addItems({tr("Editing"), tr("Melodies and sounds"), tr("Phone connection"), tr("Server and proxy"),
                          tr("File types")});
  ui_.pageList->setFixedWidth(150);
  ui_.pages = Make<QStackedWidget>(this, "OptionsPages");
  body->addWidget(ui_.pageList);
  body->addWidget(ui_.pages, 1);
  outer->addLayout(body, 1);

  // 0: editing.
  QWidget* editing = NewPage(ui_.pages, "OptionsEditingPage");
  auto* e = VBox(editing, 4);
  ui_.autoApply = Make<QCheckBox>(editing, "AutoApplyCheck", tr("Apply an imported resource at once"));
  ui_.replaceInPlace = Make<QCheckBox>(editing, "ReplaceInPlaceCheck", tr("Write in place when the new data fits"));
  ui_.dontShowApplied = Make<QCheckBox>(editing, "DontShowAppliedCheck", tr("Do not say when a resource was applied"));
  for (QWidget* w : {static_cast<QWidget*>(ui_.autoApply), static_cast<QWidget*>(ui_.replaceInPlace),
                     static_cast<QWidget*>(ui_.dontShowApplied)})
    e->addWidget(w);
  e->addStretch(1);

  // 1: melodies and sounds.
  QWidget* sounds = NewPage(ui_.pages, "OptionsSoundPage");
  auto* s = VBox(sounds, 4);
  ui_.externalPlayer = Make<QRadioButton>(sounds, "ExternalPlayerRadio", tr("Play melodies with an external player:"));
  ui_.playerPath = Edit(sounds, "MelodyPlayerEdit");
  ui_.browsePlayer = Button(sounds, "BrowseMelodyPlayerButton", "Browse...");
  ui_.emulatorLibrary = Make<QRadioButton>(sounds, "EmulatorLibraryRadio", tr("Play melodies with the sound library:"));
  ui_.libraryPath = Edit(sounds, "EmulatorLibraryEdit");
  ui_.browseLibrary = Button(sounds, "BrowseEmulatorDllButton", "Browse...");
  ui_.soundOff = Make<QCheckBox>(sounds, "SoundOffCheck", tr("No interface sounds"));
  s->addWidget(ui_.externalPlayer);
  auto* r1 = Row();
  r1->addWidget(ui_.playerPath, 1);
  r1->addWidget(ui_.browsePlayer);
  s->addLayout(r1);
  s->addWidget(ui_.emulatorLibrary);
  auto* r2 = Row();
  r2->addWidget(ui_.libraryPath, 1);
  r2->addWidget(ui_.browseLibrary);
  s->addLayout(r2);
  s->addWidget(ui_.soundOff);
  s->addStretch(1);

  // 2: phone connection.
  QWidget* phone = NewPage(ui_.pages, "OptionsPhonePage");
  auto* p = VBox(phone, 4);
  auto* form = new QFormLayout;
  ui_.port = Combo(phone, "OptionsPortCombo", true);
  ui_.speed = Combo(phone, "OptionsSpeedCombo", true);
  // StoreOptionsDialog reads the combo's current text, not the index of a listed rate.
  for (int baud : SupportedBaudRates()) ui_.speed->addItem(QString::number(baud));
  form->addRow(tr("Port:"), ui_.port);
  form->addRow(tr("Speed:"), ui_.speed);
  p->addLayout(form);
  ui_.newFmMode = Make<QCheckBox>(phone, "OptionsNewFmModeCheck", tr("Blocking transfers (new file manager mode)"));
  ui_.pims = Make<QCheckBox>(phone, "OptionsPimsCheck", tr("PIMS phone"));
  ui_.readFs = Make<QCheckBox>(phone, "OptionsReadFsCheck", tr("Read the phone's file system on connecting"));
  ui_.sortJava = Make<QCheckBox>(phone, "OptionsSortJavaCheck", tr("Sort Java suites"));
  ui_.addHiddenMidlets = Make<QCheckBox>(phone, "OptionsHiddenMidletsCheck", tr("Add hidden MIDlets"));
  ui_.integralSpace = Make<QCheckBox>(phone, "OptionsIntegralSpaceCheck", tr("Count free space in whole blocks"));
  ui_.uafam = Make<QCheckBox>(phone, "OptionsUafamCheck", tr("UAFAM folder names"));
  for (QCheckBox* c : {ui_.newFmMode, ui_.pims, ui_.readFs, ui_.sortJava, ui_.addHiddenMidlets, ui_.integralSpace, ui_.uafam})
    p->addWidget(c);
  p->addStretch(1);

  // 3: server and proxy.
  QWidget* server = NewPage(ui_.pages, "OptionsServerPage");
  auto* v = VBox(server, 4);
  auto* f3 = new QFormLayout;
  ui_.url = Edit(server, "OptionsUrlEdit");
  f3->addRow(tr("Patch server:"), ui_.url);
  v->addLayout(f3);
  ui_.useProxy = Make<QCheckBox>(server, "OptionsUseProxyCheck", tr("Use a proxy"));
  v->addWidget(ui_.useProxy);
  auto* f4 = new QFormLayout;
  ui_.proxyServer = Edit(server, "OptionsProxyServerEdit");
  ui_.proxyPort = Edit(server, "OptionsProxyPortEdit", 70);
  ui_.proxyUser = Edit(server, "OptionsProxyUserEdit");
  ui_.proxyPass = Edit(server, "OptionsProxyPassEdit");
  ui_.proxyPass->setEchoMode(QLineEdit::Password);
  f4->addRow(tr("Server:"), ui_.proxyServer);
  f4->addRow(tr("Port:"), ui_.proxyPort);
  f4->addRow(tr("User:"), ui_.proxyUser);
  f4->addRow(tr("Password:"), ui_.proxyPass);
  v->addLayout(f4);
  v->addStretch(1);

  // 4: file types.
  QWidget* types = NewPage(ui_.pages, "OptionsFileTypesPage");
  auto* t = VBox(types, 4);
  ui_.registerAll = Button(types, "RegisterAllTypesButton", "Open all firmware and TFS files with Korvan");
  ui_.registerFirmware = Button(types, "RegisterFirmwareTypesButton", "Open firmware images with Korvan");
  ui_.registerTfs = Button(types, "RegisterTfsTypeButton", "Open TFS images with Korvan");
  for (QPushButton* b : {ui_.registerAll, ui_.registerFirmware, ui_.registerTfs}) t->addWidget(b);
  t->addStretch(1);

  // done takes this button as the sign that Build has run, so Build must keep setting it.
  ui_.ok = Button(this, "OptionsOkButton", "OK");
  ui_.ok->setDefault(true);
  auto* bottom = Row();
  bottom->addStretch(1);
  bottom->addWidget(ui_.ok);
  outer->addLayout(bottom);

  connect(ui_.pageList, &QListWidget::currentRowChanged, this, [this] { ShowOptionsPage(); });
  connect(ui_.ok, &QPushButton::clicked, this, [this] { OptionsOkClick(); });
  connect(ui_.browsePlayer, &QPushButton::clicked, this, [this] { BrowseMelodyPlayerClick(); });
  connect(ui_.browseLibrary, &QPushButton::clicked, this, [this] { BrowseEmulatorDllClick(); });
  connect(ui_.registerAll, &QPushButton::clicked, this, [this] { RegisterAllTypesClick(); });
  connect(ui_.registerFirmware, &QPushButton::clicked, this, [this] { RegisterFirmwareTypesClick(); });
  connect(ui_.registerTfs, &QPushButton::clicked, this, [this] { RegisterTfsTypeClick(); });
  resize(560, 340);
}

void OptionsDialog::ShowOptionsPage() {
  EnsureBuilt();
  const int row = ui_.pageList->currentRow();
  // With no row selected (row -1) the page stack is hidden rather than left on a stale page.
  ui_.pages->setVisible(row >= 0);
  if (row >= 0) ui_.pages->setCurrentIndex(row);
}

void OptionsDialog::LoadOptionsDialog() {
  EnsureBuilt();
  Settings& s = *ctx_.settings;
  GlobalSettings& g = s.global;
  ui_.autoApply->setChecked(g.autoApply);
  ui_.replaceInPlace->setChecked(g.replaceInPlace);
  ui_.dontShowApplied->setChecked(g.dontShowApplied);
  ui_.externalPlayer->setChecked(g.forceExtMmfPlayer);
  ui_.emulatorLibrary->setChecked(!g.forceExtMmfPlayer);
  ui_.playerPath->setText(PathText(g.mmfPlayer));
  ui_.libraryPath->setText(PathText(g.ma3dll));
  ui_.soundOff->setChecked(g.soundOff);

  FileManConnectionSettings& c = s.connection;
  // Ports are listed once per dialog; listing them again on each load would add duplicate items to
  // the combo.
  if (!portsListed_) {
    // A listPorts hook in the context takes the place of ListSerialPorts.
    const std::vector<std::string> ports = ctx_.listPorts ? ctx_.listPorts() : ListSerialPorts();
    for (const std::string& port : ports) ui_.port->addItem(QString::fromStdString(port));
    portsListed_ = true;
  }
  // With no port chosen yet, a port this system has rather than a number that may name none.
  const bool noPortStored = c.portName.empty() && c.portNumber == 0;
  // These defaults are written back into the settings, so a load alone turns a zero port number
  // into 1 and a zero speed into 115200.
  if (c.portNumber == 0) c.portNumber = 1;
  if (c.baudRate == 0) c.baudRate = 115200;
  if (noPortStored && ui_.port->count() > 0)
    ui_.port->setEditText(ui_.port->itemText(0));
  else
    ui_.port->setEditText(c.portName.empty() ? QStringLiteral("COM%1").arg(c.portNumber) : QString::fromStdString(c.portName));
  ui_.speed->setEditText(QString::number(c.baudRate));
  ui_.newFmMode->setChecked(c.blockingTransport);
  ui_.pims->setChecked(c.pimsMode);
  ui_.addHiddenMidlets->setChecked(c.addHiddenMidlets);
  ui_.uafam->setChecked(c.uafamPaths);
  ui_.readFs->setChecked(s.fileManager.readFS);
  ui_.sortJava->setChecked(s.fileManager.sortJava);
  ui_.integralSpace->setChecked(s.fileManager.integralSpace);

  UpdateSettings& u = s.update;
  ui_.url->setText(FromText(u.url));
  ui_.useProxy->setChecked(u.useProxy);
  ui_.proxyServer->setText(FromText(u.proxyServer));
  // A stored proxy port of 0 means none is set and shows as an empty field.
  ui_.proxyPort->setText(u.proxyPort > 0 ? QString::number(u.proxyPort) : QString());
  ui_.proxyUser->setText(FromText(u.proxyUser));
  ui_.proxyPass->setText(FromText(u.proxyPass));
}

void OptionsDialog::StoreOptionsDialog() {
  EnsureBuilt();
  Settings& s = *ctx_.settings;
  GlobalSettings& g = s.global;
  g.autoApply = ui_.autoApply->isChecked();
  g.replaceInPlace = ui_.replaceInPlace->isChecked();
  g.dontShowApplied = ui_.dontShowApplied->isChecked();
  // Only the external-player radio is read; both radios share a parent, so checking one unchecks
  // the other.
  g.forceExtMmfPlayer = ui_.externalPlayer->isChecked();
  g.soundOff = ui_.soundOff->isChecked();
  const std::filesystem::path player = TextPath(ui_.playerPath);
  const std::filesystem::path library = TextPath(ui_.libraryPath);
  // Availability is worked out again only when a path differs from the stored one; a browsed path
  // was stored already, so it counts as unchanged here.
  if (player != g.mmfPlayer || library != g.ma3dll) {
    // A typed path counts as much as a browsed one.
    g.mmfPlayer = player;
    g.ma3dll = library;
    std::error_code ec;
    // Example: an existing player file makes the player available; an empty or missing one falls
    // back to whether selectPlayerLibrary accepts the library, and with no such hook it stays
    // unavailable.
    bool available = !player.empty() && std::filesystem::is_regular_file(player, ec);
    if (!available && ctx_.selectPlayerLibrary) available = ctx_.selectPlayerLibrary(library);
    g.melodyPlayerAvailable = available;
    if (ctx_.melodyPlayerChanged) ctx_.melodyPlayerChanged();
  }

  FileManConnectionSettings& c = s.connection;
  const std::string port = ui_.port->currentText().toStdString();
  // COM7 stores number 7 and an empty name; a text not starting with COM keeps the whole text as
  // the name, with a number of 0 unless COM appears further on.
  c.portNumber = PortNumberOfText(port);
  c.portName = port.rfind("COM", 0) == 0 ? std::string() : port;
  c.baudRate = static_cast<int>(LeadingDecimal(ToText(ui_.speed->currentText()), 100000000));
  c.blockingTransport = ui_.newFmMode->isChecked();
  c.pimsMode = ui_.pims->isChecked();
  c.addHiddenMidlets = ui_.addHiddenMidlets->isChecked();
  c.uafamPaths = ui_.uafam->isChecked();
  s.fileManager.readFS = ui_.readFs->isChecked();
  s.fileManager.sortJava = ui_.sortJava->isChecked();
  s.fileManager.integralSpace = ui_.integralSpace->isChecked();

  UpdateSettings& u = s.update;
  u.url = ToText(ui_.url->text());
  u.useProxy = ui_.useProxy->isChecked();
  u.proxyServer = ToText(ui_.proxyServer->text());
  const auto proxyPort = LeadingDecimal(ToText(ui_.proxyPort->text()), 100000);
  // A port outside 1 to 65535 is stored as 0, which LoadOptionsDialog shows as an empty field.
  u.proxyPort = proxyPort >= 1 && proxyPort <= 65535 ? static_cast<int>(proxyPort) : 0;
  u.proxyUser = ToText(ui_.proxyUser->text());
  const std::string pass = ToText(ui_.proxyPass->text());
  // Comparing first means the sealed copy survives when the password field was left as loaded.
  if (pass != u.proxyPass) {
    u.proxyPass = pass;
    u.sealedProxyPass.clear();  // a new password replaces one that could not be opened here
  }
}

void OptionsDialog::ShowOptionsDialog() {
  LoadOptionsDialog();
  // Each opening starts on the first page; ShowOptionsPage is called as well because setCurrentRow
  // emits no change when row 0 is already current.
  ui_.pageList->setCurrentRow(0);
  ShowOptionsPage();
  exec();
  hide();
}

void OptionsDialog::done(int result) {
  // Every way out (OK, the close box, Escape) keeps what was changed; a dialog never built has
  // nothing to keep.
  if (ui_.ok != nullptr) StoreOptionsDialog();
  // Storing before QDialog::done means the settings are up to date by the time exec returns to
  // ShowOptionsDialog.
  QDialog::done(result);
}

void OptionsDialog::BrowseMelodyPlayerClick() {
  if (!ctx_.chooser) return;
  FileDialogRequest r;
  r.title = "Melody player";
  r.filter = "Programs (*);;All files (*)";
  // The chooser opens in the folder of whatever path is typed in the field, even one not yet
  // stored.
  r.initialFolder = TextPath(ui_.playerPath).parent_path();
  r.kind = "player";
  const auto chosen = ctx_.chooser->OpenFile(r);
  if (!chosen || chosen->empty()) return;
  GlobalSettings& g = ctx_.settings->global;
  g.mmfPlayer = *chosen;
  std::error_code ec;
  // A chosen file that exists marks the player available; one that does not leaves the old
  // availability as it was.
  if (std::filesystem::is_regular_file(*chosen, ec)) g.melodyPlayerAvailable = true;
  if (ctx_.melodyPlayerChanged) ctx_.melodyPlayerChanged();
  // Setting the field after the settings makes it equal the stored path, so StoreOptionsDialog
  // later sees no change for it.
  ui_.playerPath->setText(PathText(*chosen));
}

void OptionsDialog::BrowseEmulatorDllClick() {
  if (!ctx_.chooser) return;
  FileDialogRequest r;
  r.title = "Sound library (ma3smwemu_gsm.so, M5_EmuSmw5.so)";
  r.filter = "ma3smwemu_gsm.so, M5_EmuSmw5.so (ma3smwemu_gsm.so M5_EmuSmw5.so);;Shared libraries (*.so)";
  r.initialFolder = TextPath(ui_.libraryPath).parent_path();
  r.kind = "library";
  const auto chosen = ctx_.chooser->OpenFile(r);
  if (!chosen || chosen->empty()) return;
  GlobalSettings& g = ctx_.settings->global;
  g.ma3dll = *chosen;
  // With no player path the flag is cleared first, so it ends true only if selectPlayerLibrary
  // accepts the library; with a player path an accepted library can only raise it.
  if (g.mmfPlayer.empty()) g.melodyPlayerAvailable = false;
  if (ctx_.selectPlayerLibrary && ctx_.selectPlayerLibrary(*chosen)) g.melodyPlayerAvailable = true;
  if (ctx_.melodyPlayerChanged) ctx_.melodyPlayerChanged();
  ui_.libraryPath->setText(PathText(*chosen));
}

void OptionsDialog::RegisterFileTypes(bool images, bool tfs, bool extra) {
  // A copy of the context's target, so the icons added here do not stay in ctx_.fileTypes.
  FileTypeTarget target = ctx_.fileTypes;
  target.icons = {FileTypeIconPng(false, kFileTypeIconPixels), FileTypeIconPng(true, kFileTypeIconPixels)};
  const FileTypeRegistration r = korvan::RegisterFileTypes(target, images, tfs, extra);
  // The MIME folders are handed on only after a successful registration and only when the hook is
  // set.
  if (r.status && ctx_.updateMimeDatabase) ctx_.updateMimeDatabase(r.mimeFolders);
  // Without a prompter the result is not reported.
  if (!ctx_.prompter) return;
  if (r.status)
    ctx_.prompter->MessageBox("The file types are registered: the desktop opens them with Korvan.", "", mb::Ok | mb::IconInformation);
  else
    ctx_.prompter->MessageBox("The file types could not be registered: " + r.status.message, "", mb::Ok | mb::IconError);
}

}  // namespace korvan
