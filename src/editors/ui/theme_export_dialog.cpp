/*
 * A modal dialog that exports the checked resources of the open image into a theme package folder.
 * ThemeExportMenuClick rebuilds the checkable tree copy and runs the dialog. ExportTheme checks
 * the folder and starts a ThemePackageWriter, then walks the checked items twice: first counting
 * them for the progress bar, then exporting each one through ExportThemeItem. Last it completes
 * the package with an index headed by the firmware id, author and description, and reports the
 * outcome. While a run goes, running_ blocks a second start and closing, and wait_, resources_ and
 * batch_ point at locals that exist only inside that run's block.
 */
#include "editors/ui/theme_export_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>
#include <system_error>

#include "editors/resource_kind.h"
#include "editors/theme_resources.h"
#include "platform/cp1251.h"
#include "platform/prompter.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

namespace fs = std::filesystem;

ThemeExportDialog::ThemeExportDialog(QWidget* owner, ThemeDialogContext context) : QDialog(owner), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("ThemeExportDialog"));
  setWindowTitle(tr("Export theme package"));
  resize(541, 375);
  auto* layout = new QHBoxLayout(this);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("ThemeExportTree"));
  tree_->setHeaderLabel(tr("Resources to export"));
  layout->addWidget(tree_, 1);

  auto* side = new QVBoxLayout;
  layout->addLayout(side, 1);
  auto* form = new QFormLayout;
  author_ = new QLineEdit(this);
  description_ = new QLineEdit(this);
  form->addRow(tr("Author:"), author_);
  form->addRow(tr("Description:"), description_);
  auto* folderRow = new QHBoxLayout;
  folder_ = new QLineEdit(this);
  folder_->setObjectName(QStringLiteral("ThemeFolderEdit"));
  browse_ = new QPushButton(tr("..."), this);
  browse_->setFixedWidth(32);
  folderRow->addWidget(folder_);
  folderRow->addWidget(browse_);
  form->addRow(tr("Package folder:"), folderRow);
  side->addLayout(form);

  auto* options = new QGroupBox(tr("Options"), this);
  auto* optionLayout = new QVBoxLayout(options);
  changedIcons_ = new QCheckBox(tr("Only changed icons"), options);
  changedMelodies_ = new QCheckBox(tr("Only changed melodies"), options);
  changedFonts_ = new QCheckBox(tr("Only changed fonts"), options);
  rawPictures_ = new QCheckBox(tr("Pictures as raw frames"), options);
  // All four options start checked when the dialog is built. PrepareWindow does not touch them, so
  // choices made in one opening carry over to the next.
  for (QCheckBox* c : {changedIcons_, changedMelodies_, changedFonts_, rawPictures_}) {
    c->setChecked(true);
    optionLayout->addWidget(c);
  }
  side->addWidget(options);
  side->addStretch(1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("ThemeExportStatus"));
  status_->setWordWrap(true);
  side->addWidget(status_);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  side->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  export_ = new QPushButton(tr("Export"), this);
  close_ = new QPushButton(tr("Close"), this);
  export_->setDefault(true);
  // Only Export is the default button, so Enter in a field starts the export rather than the
  // browse or Close button.
  browse_->setAutoDefault(false);
  close_->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(export_);
  buttons->addWidget(close_);
  side->addLayout(buttons);

  connect(export_, &QPushButton::clicked, this, [this] { ExportTheme(); });
  connect(browse_, &QPushButton::clicked, this, [this] { BrowseThemeFolderClick(); });
  connect(close_, &QPushButton::clicked, this, &ThemeExportDialog::reject);
}

void ThemeExportDialog::reject() {
  // While a run goes, Close and Escape, which both come here, do nothing. A run is stopped instead
  // through the BusyWait that watches Close.
  if (!running_) QDialog::reject();
}

void ThemeExportDialog::ThemeExportMenuClick() {
  // Without an open binary image the menu command does nothing at all.
  if (ctx_.image == nullptr || ctx_.image() == nullptr || !ctx_.image()->binaryImageOpen()) return;
  PrepareWindow();
  exec();
  hide();
}

void ThemeExportDialog::PrepareWindow() {
  // The copy is rebuilt at each opening, so checks from the last one do not carry over and the
  // copy follows the current tree.
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_);
  root->setText(0, QStringLiteral("BIN"));
  root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
  root->setCheckState(0, Qt::Unchecked);
  // The "BIN" item stands for the tree's root and has no source id. With an empty tree or no tree
  // it is the only item.
  if (ctx_.tree && !ctx_.tree->Nodes().empty()) CopyResourceTree(ctx_, *ctx_.tree, ctx_.tree->Nodes().root(), root);
  root->setExpanded(true);
  status_->clear();
  // Author and description are cleared at each opening; the folder text is kept.
  author_->clear();
  description_->clear();
  bar_->setValue(0);
}

void ThemeExportDialog::BrowseThemeFolderClick() {
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Package folder";
  req.kind = kThemePackageKind;
  // A cancelled choice leaves the folder text as it was.
  if (const auto chosen = ctx_.seams.chooser->ChooseFolder(req)) folder_->setText(QString::fromStdString(chosen->string()));
}

void ThemeExportDialog::Message(const std::string& text, unsigned flags) {
  // Without a prompter, messages are dropped.
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", mb::Ok | flags);
}

void ThemeExportDialog::ExportTheme() {
  if (running_) return;
  const QString folderText = folder_->text().trimmed();
  if (folderText.isEmpty()) {
    Message("Choose the folder the package is written to.", mb::IconWarning);
    folder_->setFocus();
    return;
  }
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  std::optional<ThemeResourceContext> resources = ThemeResourcesOf(ctx_);
  // An image closed while the dialog was open ends the click without a message.
  if (image == nullptr || !image->binaryImageOpen() || !resources) return;
  const fs::path folder(folderText.toStdString());
  std::error_code ec;
  // The error-code overload does not throw; the directory test below decides, and a folder that
  // already exists passes it.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    Message("The folder " + folder.string() + " cannot be made.", mb::IconError);
    return;
  }
  // A folder typed in counts as chosen: the next package dialog starts there.
  if (ctx_.seams.chooser) ctx_.seams.chooser->NoteFolder(kThemePackageKind, folder);
  // Each run starts with a fresh writer for the chosen folder.
  package_ = ThemePackageWriter(folder);
  if (Status s = package_.Begin(); !s) {
    status_->setText(tr("The package was not written."));
    Message(s.message + " The folder is as it was.", mb::IconError);
    return;
  }
  // The counters are reset so a second run's bar starts from nothing.
  running_ = true;
  ticked_ = done_ = 0;
  bool stopped = false;
  {
    // The batch scope and busy wait live only in this block, so the main tree is collapsed and
    // reselected before the index is written.
    ThemeBatchScope batch(ctx_.pages);
    BusyWait wait(close_);
    // The pointers are set to this block's locals and cleared again below before those locals go
    // out of scope.
    wait_ = &wait;
    resources_ = &*resources;
    batch_ = &batch;
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (root) {
      // The counting pass also pushes checked states down to children (see the walk), so the
      // export pass meets the same states it counted.
      WalkCheckedThemeNodes(root, true);
      bar_->setValue(0);
      WalkCheckedThemeNodes(root, false);
    }
    // Cancellation is read before the busy wait is destroyed.
    stopped = wait.Cancelled();
    wait_ = nullptr;
    resources_ = nullptr;
    batch_ = nullptr;
  }
  // An explicitly supplied firmware id takes precedence over the image's own; all three header
  // fields are converted from UTF-8 to code page 1251.
  const TagLine header = ThemeHeaderLine(Utf8ToCp1251(ctx_.firmwareId ? ctx_.firmwareId() : image->firmwareId).text,
                                         Utf8ToCp1251(author_->text().toStdString()).text,
                                         Utf8ToCp1251(description_->text().toStdString()).text);
  // Over an earlier package only a whole run takes its place; into a folder without one, a
  // stopped run or one with failures still leaves a whole index of what it wrote.
  const bool whole = !stopped && lastFailures().empty();
  const ThemePackageOutcome outcome = package_.Complete(ThemeIndexText(header, package_.lines()), whole);
  // An empty bar beside the completion text would read as "nothing done": a run that went
  // through stays full, a stopped one shows how far it got, and only a package not written
  // shows none.
  bar_->setValue(!outcome.placed ? 0 : stopped ? ThemePercent(done_, ticked_) : 100);
  // The written lines are kept only when the package was placed.
  lastLines_ = outcome.placed ? std::move(package_.lines()) : std::vector<TagLine>();
  package_.lines().clear();
  // running_ is cleared before any message box, so Close works again as soon as the run's report
  // is up.
  running_ = false;
  std::string failures;
  for (const std::string& f : lastFailures()) failures += "\n" + f;
  if (!outcome.placed) {
    // A stopped run that left no package and gave no reason is reported in the status line only,
    // without a box.
    if (stopped && outcome.why.empty()) {
      status_->setText(tr("The export was stopped.") + QLatin1Char(' ') + QString::fromStdString(outcome.onDisk));
      return;
    }
    status_->setText(tr("The package was not written."));
    std::string text = outcome.why;
    if (!failures.empty())
      text += (text.empty() ? "" : "\n\n") + std::string("Not everything could be written to the package:") + failures;
    Message(text + "\n\n" + outcome.onDisk, mb::IconError);
    return;
  }
  QString text = stopped ? tr("The export was stopped; %1 resources were exported.").arg(lastLines_.size())
                         : tr("%1 resources were exported.").arg(lastLines_.size());
  if (!lastFailures().empty()) {
    text += QLatin1Char(' ') + tr("%1 could not be written.").arg(lastFailures().size());
    Message("Not everything could be written to the package:" + failures +
                (outcome.onDisk.empty() ? std::string() : "\n\n" + outcome.onDisk),
            mb::IconWarning);
  } else if (!outcome.onDisk.empty()) {
    Message(outcome.onDisk, mb::IconWarning);
  }
  status_->setText(text);
}

void ThemeExportDialog::WalkCheckedThemeNodes(QTreeWidgetItem* node, bool countOnly) {
  if (node == nullptr) return;
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    // A checked parent checks each child as the walk reaches it, so a checked group exports
    // everything below it. A partially checked parent passes nothing down.
    if (node->checkState(0) == Qt::Checked) child->setCheckState(0, Qt::Checked);
    // Cancellation is only looked at in the export pass; returning here leaves the remaining items
    // unexported.
    if (!countOnly && wait_ != nullptr && wait_->Cancelled()) return;
    if (child->checkState(0) == Qt::Checked) {
      if (countOnly) {
        ++ticked_;
      } else if (ctx_.tree) {
        // An item whose node has gone gives kNoNode. ExportThemeItem then exports nothing but
        // still counts it.
        ExportThemeItem(ThemeSourceNode(child, *ctx_.tree));
      }
    }
    WalkCheckedThemeNodes(child, countOnly);
  }
}

void ThemeExportDialog::ExportThemeItem(ResourceNodeId id) {
  // A missing node is passed over but still counted below, so the bar of a whole run still reaches
  // 100.
  const ResourceNode* node = resources_ ? resources_->tree.Nodes().Node(id) : nullptr;
  if (node != nullptr) {
    ThemeResourceContext& r = *resources_;
    ThemeExportItem item = ThemeExportItemOf(package_, r, id);
    item.options = {changedIcons_->isChecked(), changedMelodies_->isChecked(), changedFonts_->isChecked(),
                    rawPictures_->isChecked()};
    status_->setText(ThemeText(item.path));
    // Marking the scope makes its destructor unfold the main tree's top when the tree is visible.
    if (batch_) batch_->Worked();
    // The resource's kind writes its file and the entry; a kind packages do not hold is passed over.
    ExportThemeResource(item, r);
  }
  ++done_;
  // With 40 ticked items, the tenth one done sets the bar to 25.
  bar_->setValue(ThemePercent(done_, ticked_));
  // Between resources the bar paints and Escape or Close is seen; other input is dropped.
  if (wait_ != nullptr) wait_->Pump();
}

}  // namespace korvan
