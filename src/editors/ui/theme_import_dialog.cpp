/*
 * Runs the theme package import window. The menu command picks an index file, rebuilds the
 * firmware tree from the main tree, then fills the package tree and its automatic links before
 * showing the window modally. The user corrects links, and Apply walks the ticked entries twice:
 * first to count them, then to apply them with a progress bar and a busy wait that can stop
 * between entries. entries_ and links_ hold only while a package is loaded. wait_, resources_ and
 * batch_ point at locals of ThemeApplyClick and are reset before it returns.
 */
#include "editors/ui/theme_import_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <system_error>

#include "editors/theme_resources.h"
#include "platform/cp1251.h"
#include "platform/prompter.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

namespace {

namespace fs = std::filesystem;

// Only column 0 is changed. Bold marks a package entry that has no link.
void SetBold(QTreeWidgetItem* item, bool bold) {
  QFont font = item->font(0);
  font.setBold(bold);
  item->setFont(0, font);
}

}  // namespace

ThemeImportDialog::ThemeImportDialog(QWidget* owner, ThemeDialogContext context) : QDialog(owner), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("ThemeImportDialog"));
  setWindowTitle(tr("Import theme package"));
  resize(541, 350);
  auto* layout = new QVBoxLayout(this);
  auto* header = new QGroupBox(tr("Package"), this);
  auto* grid = new QGridLayout(header);
  author_ = new QLabel(header);
  description_ = new QLabel(header);
  firmwareId_ = new QLabel(header);
  description_->setWordWrap(true);
  grid->addWidget(new QLabel(tr("Author:"), header), 0, 0);
  grid->addWidget(author_, 0, 1);
  grid->addWidget(new QLabel(tr("Firmware:"), header), 0, 2);
  grid->addWidget(firmwareId_, 0, 3);
  grid->addWidget(new QLabel(tr("Description:"), header), 1, 0);
  grid->addWidget(description_, 1, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  layout->addWidget(header);

  auto* trees = new QGridLayout;
  package_ = new QTreeWidget(this);
  package_->setObjectName(QStringLiteral("ThemePackageTree"));
  package_->setHeaderLabel(tr("In the package"));
  firmware_ = new QTreeWidget(this);
  firmware_->setObjectName(QStringLiteral("ThemeFirmwareTree"));
  firmware_->setHeaderLabel(tr("In this firmware"));
  // The package tree spans both rows of column 0, while column 1 holds the firmware tree above the
  // Link/Unlink row.
  trees->addWidget(package_, 0, 0, 2, 1);
  trees->addWidget(firmware_, 0, 1);
  auto* linkRow = new QHBoxLayout;
  link_ = new QPushButton(tr("Link"), this);
  unlink_ = new QPushButton(tr("Unlink"), this);
  linkRow->addStretch(1);
  linkRow->addWidget(link_);
  linkRow->addWidget(unlink_);
  trees->addLayout(linkRow, 1, 1);
  layout->addLayout(trees, 1);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("ThemeImportStatus"));
  layout->addWidget(status_);
  auto* bottom = new QHBoxLayout;
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  apply_ = new QPushButton(tr("Apply"), this);
  close_ = new QPushButton(tr("Close"), this);
  // With auto-default off on the other buttons, Enter in the window always presses Apply.
  apply_->setDefault(true);
  link_->setAutoDefault(false);
  unlink_->setAutoDefault(false);
  close_->setAutoDefault(false);
  bottom->addWidget(bar_, 1);
  bottom->addWidget(apply_);
  bottom->addWidget(close_);
  layout->addLayout(bottom);

  connect(package_, &QTreeWidget::currentItemChanged, this, [this] { ThemeEntrySelect(); });
  connect(link_, &QPushButton::clicked, this, [this] { ThemeLinkClick(); });
  connect(unlink_, &QPushButton::clicked, this, [this] { ThemeUnlinkClick(); });
  connect(apply_, &QPushButton::clicked, this, [this] { ThemeApplyClick(); });
  // Close goes through reject, so it does nothing while an apply runs.
  connect(close_, &QPushButton::clicked, this, &ThemeImportDialog::reject);
}

void ThemeImportDialog::ThemeImportMenuClick() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  // Nothing happens without an open binary image or a file chooser.
  if (image == nullptr || !image->binaryImageOpen() || !ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Import theme package";
  req.filter = "Theme packages (*.rmi *.rmt)";
  req.kind = kThemePackageKind;
  const auto chosen = ctx_.seams.chooser->OpenFile(req);
  if (!chosen) return;
  // The firmware tree must exist before the index is read, because LoadThemeIndex matches the
  // package's paths against its items.
  PrepareFirmwareTree();
  if (std::string why; !LoadThemeIndex(*chosen, &why)) {
    if (ctx_.seams.prompter)
      ctx_.seams.prompter->MessageBox("The theme package cannot be read: " + why, "", mb::Ok | mb::IconError);
    // On a failed read, the index is dropped and the window is not shown.
    ReleaseIndex();
    return;
  }
  exec();
  hide();
  // After the modal loop, only entries_ and links_ are cleared; the package tree keeps its items
  // until the next load.
  ReleaseIndex();
}

void ThemeImportDialog::PrepareFirmwareTree() {
  firmware_->clear();
  auto* root = new QTreeWidgetItem(firmware_);
  const std::string id = ctx_.firmwareId ? ctx_.firmwareId() : std::string();
  // With no firmwareId callback the caption becomes "BIN ()".
  root->setText(0, QStringLiteral("BIN (") + QString::fromStdString(id) + QLatin1Char(')'));
  // The resource tree is copied only when it has nodes.
  if (ctx_.tree && !ctx_.tree->Nodes().empty()) CopyResourceTree(ctx_, *ctx_.tree, ctx_.tree->Nodes().root(), root);
  // The firmware side is only picked from, never ticked.
  std::vector<QTreeWidgetItem*> walk{root};
  // An explicit stack visits every node. Clearing the check-state data and the checkable flags
  // leaves no checkbox anywhere on this side.
  while (!walk.empty()) {
    QTreeWidgetItem* at = walk.back();
    walk.pop_back();
    at->setData(0, Qt::CheckStateRole, QVariant());
    at->setFlags(at->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate));
    for (int i = 0; i < at->childCount(); ++i) walk.push_back(at->child(i));
  }
  root->setExpanded(true);
}

void ThemeImportDialog::ReleaseIndex() {
  entries_.clear();
  links_.clear();
}

void ThemeImportDialog::reject() {
  // BusyWait pumps events during a run, so Escape or Close could otherwise close the window
  // mid-apply.
  if (!running_) QDialog::reject();
}

bool ThemeImportDialog::LoadThemeIndex(const fs::path& file, std::string* error) {
  // Any earlier links and entries are dropped first. A failed read still rebuilds both trees'
  // contents from an empty ThemeIndex and returns false.
  ReleaseIndex();
  ThemeIndex index;
  std::optional<ThemeIndex> read = ReadThemeIndex(file, error);
  if (read) {
    index = std::move(*read);
    // Package files are later resolved relative to the index's own folder.
    folder_ = file.parent_path();
  } else {
    folder_.clear();
  }
  author_->setText(ThemeText(index.author));
  description_->setText(ThemeText(index.description));
  firmwareId_->setText(ThemeText(index.firmware));

  // The firmware tree as plain captions, each node knowing its item and its resource.
  ThemeFirmwareTree tree;
  // firmwareItems[i] is the item of tree.nodes[i], so a link index from BuildThemePackageTree maps
  // straight to a firmware item.
  std::vector<QTreeWidgetItem*> firmwareItems;
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  // Depth-first: each child gets the next id and is recorded in its parent's children. Captions
  // are converted to CP1251 to compare with the package's text.
  std::function<void(QTreeWidgetItem*, std::size_t)> add = [&](QTreeWidgetItem* item, std::size_t id) {
    for (int i = 0; i < item->childCount(); ++i) {
      QTreeWidgetItem* child = item->child(i);
      tree.nodes.push_back({Utf8ToCp1251(child->text(0).toStdString()).text, {}});
      const std::size_t childId = tree.nodes.size() - 1;
      tree.nodes[id].children.push_back(childId);
      firmwareItems.push_back(child);
      std::string title;
      std::uint32_t high = 0;
      if (const ResourceNode* node = ctx_.tree ? ctx_.tree->Nodes().Node(ThemeSourceNode(child, *ctx_.tree)) : nullptr;
          node && !node->data.patchSide) {
        high = node->data.high;
        if (node->data.lineIndex > 0 && lines && node->data.lineIndex < lines->size())
          title = GetTagAttr((*lines)[node->data.lineIndex], "title");
      }
      // lineTitles and highs stay parallel to nodes.
      tree.lineTitles.push_back(title);
      tree.highs.push_back(high);
      add(child, childId);
    }
  };
  // Node 0 is the root. Its entry is pushed before any child, so children start at id 1.
  tree.nodes.push_back({});
  tree.lineTitles.emplace_back();
  tree.highs.push_back(0);
  // This may push null when the firmware tree has no top item; add is then not run.
  firmwareItems.push_back(firmware_->topLevelItem(0));
  if (firmware_->topLevelItem(0)) add(firmware_->topLevelItem(0), 0);

  const ThemePackageTree built = BuildThemePackageTree(index, tree);
  package_->clear();
  // items is indexed like built.nodes. Children are created when their parent is popped, so every
  // id on the stack already has its item.
  std::vector<QTreeWidgetItem*> items(built.nodes.size(), nullptr);
  items[0] = new QTreeWidgetItem(package_);
  items[0]->setText(0, index.firmware.empty() ? QStringLiteral("BIN")
                                              : QStringLiteral("BIN (") + ThemeText(index.firmware) + QLatin1Char(')'));
  std::vector<std::size_t> order{0};
  while (!order.empty()) {
    const std::size_t id = order.back();
    order.pop_back();
    // Every package node is user-checkable with automatic tristate, and starts unchecked.
    items[id]->setFlags(items[id]->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    items[id]->setCheckState(0, Qt::Unchecked);
    for (std::size_t child : built.nodes[id].children) {
      items[child] = new QTreeWidgetItem(items[id]);
      items[child]->setText(0, ThemeText(built.nodes[child].caption));
      order.push_back(child);
    }
  }
  QTreeWidgetItem* firstUnlinked = nullptr;
  for (const ThemeLinkedEntry& e : built.entries) {
    // Each entry keeps its raw index line for ReadThemeEntry at apply time.
    Entry entry{index.lines[e.line], items[e.node]};
    // A suggested link is taken only when its index lies inside firmwareItems.
    if (e.link && *e.link < firmwareItems.size()) links_.insert(entry.item, firmwareItems[*e.link]);
    // Unlinked entries are bolded and scrolled to. The first of them becomes current, which
    // through currentItemChanged selects nothing on the firmware side.
    if (!links_.contains(entry.item)) {
      SetBold(entry.item, true);
      package_->scrollToItem(entry.item);
      if (!firstUnlinked) firstUnlinked = entry.item;
    }
    entries_.push_back(std::move(entry));
  }
  items[0]->setExpanded(true);
  if (firstUnlinked) package_->setCurrentItem(firstUnlinked);
  package_->setFocus();
  status_->clear();
  bar_->setValue(0);
  // Reports whether the index was read, not whether any entry was linked.
  return read.has_value();
}

void ThemeImportDialog::ThemeEntrySelect() {
  // Mirrors the current entry's link on the firmware side; a folder node or unlinked entry clears
  // that selection.
  QTreeWidgetItem* link = LinkOf(package_->currentItem());
  if (link) {
    firmware_->setCurrentItem(link);
    firmware_->scrollToItem(link);
  } else {
    firmware_->setCurrentItem(nullptr);
    firmware_->clearSelection();
  }
}

void ThemeImportDialog::SetLink(QTreeWidgetItem* entry, QTreeWidgetItem* node) {
  if (node) {
    links_.insert(entry, node);
  } else {
    links_.remove(entry);
  }
  // The bold state always follows the link: a null node means unlinked.
  SetBold(entry, node == nullptr);
}

void ThemeImportDialog::ThemeLinkClick() {
  QTreeWidgetItem* entry = package_->currentItem();
  QTreeWidgetItem* node = firmware_->currentItem();
  const bool isEntry = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.item == entry; });
  // Only entries (not the package tree's folder nodes) can be linked, and never to the firmware
  // root, which has no parent.
  if (!isEntry || node == nullptr || node->parent() == nullptr) return;
  SetLink(entry, node);
}

void ThemeImportDialog::ThemeUnlinkClick() {
  QTreeWidgetItem* entry = package_->currentItem();
  const bool isEntry = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.item == entry; });
  if (!isEntry) return;
  SetLink(entry, nullptr);
  firmware_->setCurrentItem(nullptr);
  firmware_->clearSelection();
}

void ThemeImportDialog::ThemeApplyClick() {
  // Guards re-entry, since the busy wait pumps events while a run goes.
  if (running_) return;
  running_ = true;
  skipped_.clear();
  ticked_ = done_ = 0;
  bar_->setValue(0);
  bool stopped = false;
  // When no resource context is available, resources_ stays null, every target becomes kNoNode,
  // and each ticked entry is skipped as unlinked.
  std::optional<ThemeResourceContext> resources = ThemeResourcesOf(ctx_);
  {
    ThemeBatchScope batch(ctx_.pages);
    BusyWait wait(close_);
    wait_ = &wait;
    resources_ = resources ? &*resources : nullptr;
    batch_ = &batch;
    // The first pass only counts ticked entries into ticked_, so the second can show a percentage.
    ApplyTheme(true);
    ApplyTheme(false);
    bar_->setValue(0);
    // Cancellation is read before the BusyWait is destroyed.
    stopped = wait.Cancelled();
    wait_ = nullptr;
    resources_ = nullptr;
    batch_ = nullptr;
  }
  running_ = false;
  // Each entry is applied whole; a stop comes between two of them.
  QString text = tr("%1 entries were applied.").arg(done_ - static_cast<int>(skipped_.size()));
  if (stopped) text = tr("The import was stopped.") + QLatin1Char(' ') + text;
  if (!skipped_.empty()) {
    text += QLatin1Char(' ') + tr("%1 were skipped.").arg(skipped_.size());
    std::string all;
    // Each skip gets its own line in the warning box.
    for (const std::string& s : skipped_) all += "\n" + s;
    if (ctx_.seams.prompter)
      ctx_.seams.prompter->MessageBox("These entries were not applied:" + all, "", mb::Ok | mb::IconWarning);
  }
  status_->setText(text);
}

void ThemeImportDialog::Skip(const ThemeEntryValues& e, const std::string& why) {
  // With path "A", a numbered entry titled "B" and reason "x", this gives "A\B: x". The parts are
  // converted from CP1251 to UTF-8.
  skipped_.push_back(Cp1251ToUtf8(e.path) + (e.numbered() && !e.title.empty() ? "\\" + Cp1251ToUtf8(e.title) : "") +
                     ": " + why);
}

void ThemeImportDialog::ApplyTheme(bool countOnly) {
  for (const Entry& entry : entries_) {
    // Entries go in index order. Unticked entries take part in neither pass, and the status shows
    // each entry's path in both passes.
    if (!ThemeItemTicked(entry.item)) continue;
    const ThemeEntryValues e = ReadThemeEntry(entry.line);
    status_->setText(ThemeText(e.path));
    if (countOnly) {
      ++ticked_;
      continue;
    }
    // Cancellation is checked only in the applying pass and before an entry, so a stopped run
    // leaves done_ below ticked_.
    if (wait_ != nullptr && wait_->Cancelled()) return;
    QTreeWidgetItem* link = LinkOf(entry.item);
    const ResourceNodeId target = link && resources_ ? ThemeSourceNode(link, resources_->tree) : kNoNode;
    if (target != kNoNode) {
      ApplyEntry(e, target);
    } else {
      Skip(e, "no resource of the image is linked to it");
    }
    ++done_;
    bar_->setValue(ThemePercent(done_, ticked_));
    // Pumping here lets Escape or Close request the stop that is seen before the next entry.
    if (wait_ != nullptr) wait_->Pump();
  }
}

void ThemeImportDialog::ApplyEntry(const ThemeEntryValues& e, ResourceNodeId target) {
  ThemeResourceContext& r = *resources_;
  const ResourceNode* node = r.tree.Nodes().Node(target);
  // A target no longer in the tree returns without a skip, so it is counted as applied.
  if (node == nullptr) return;
  // The batch is marked as worked before any check of the entry's file.
  if (batch_) batch_->Worked();
  const std::optional<fs::path> file = ThemePackageFile(folder_, e.filename);
  // Unknown kinds pass this check even without a file; they are skipped below.
  if (!file && e.kind != ThemeEntryKind::Unknown) {
    Skip(e, "its file name leaves the package folder");
    return;
  }
  // The kinds are handed only a file that is there: a missing one would be taken as a blank
  // picture, and a pipe or folder would be no better. A picture of several frames has a file
  // per frame instead.
  std::error_code ec;
  // For example, a picture with count 3 is framed and skips the single-file check, as do fonts.
  const bool framed = e.kind == ThemeEntryKind::Img && e.count >= 2;
  if (e.kind != ThemeEntryKind::Unknown && e.kind != ThemeEntryKind::Font && !framed && !fs::is_regular_file(*file, ec)) {
    Skip(e, "its file is missing or is no regular file");
    return;
  }
  if (e.kind == ThemeEntryKind::Unknown) {
    Skip(e, "the package names a kind this program does not import");
    return;
  }
  ThemeImportItem item(e);
  item.folder = folder_;
  item.file = *file;
  item.id = target;
  item.data = node->data;
  item.kind = ThemeNodeKind(r.lines, node->data);
  // The callback holds e by reference, so it is valid only during this call.
  item.skip = [this, &e](const std::string& why) { Skip(e, why); };
  // The linked resource's kind applies the entry, when it is of that kind.
  if (!ImportThemeResource(item, r)) Skip(e, "the linked resource is of another kind");
}

}  // namespace korvan
