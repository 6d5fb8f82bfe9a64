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
#include <system_error>

#include "editors/export_names.h"
#include "editors/font_table.h"
#include "editors/picture_setup.h"
#include "editors/resource_kind.h"
#include "editors/ui/color_theme_page.h"
#include "editors/ui/font_page.h"
#include "editors/ui/image_page.h"
#include "editors/ui/melody_page.h"
#include "editors/ui/picture_page.h"
#include "editors/ui/resource_view.h"
#include "editors/ui/strings_page.h"
#include "firmware/ui/resource_node_item.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/prompter.h"
#include "platform/ui/busy_wait.h"

namespace korvan {

namespace {

namespace fs = std::filesystem;

std::string Num(std::int64_t v) { return std::to_string(v); }

// The sub-folder, "\" and the name; a name directly below the root keeps its leading "\".
std::string InFolder(const std::string& subFolder, const std::string& name, bool alwaysSlash) {
  if (subFolder.empty() && !alwaysSlash) return name;
  return subFolder + "\\" + name;
}

}  // namespace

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
  if (!running_) QDialog::reject();
}

void ThemeExportDialog::ThemeExportMenuClick() {
  if (ctx_.image == nullptr || ctx_.image() == nullptr || !ctx_.image()->binaryImageOpen()) return;
  PrepareWindow();
  exec();
  hide();
}

void ThemeExportDialog::PrepareWindow() {
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_);
  root->setText(0, QStringLiteral("BIN"));
  root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
  root->setCheckState(0, Qt::Unchecked);
  if (ctx_.pages.tree != nullptr)
    if (QTreeWidgetItem* from = ImageRoot(*ctx_.pages.tree)) {
      CopyResourceTree(ctx_, *ctx_.pages.tree, from, root);
    }
  root->setExpanded(true);
  status_->clear();
  author_->clear();
  description_->clear();
  bar_->setValue(0);
}

void ThemeExportDialog::BrowseThemeFolderClick() {
  if (!ctx_.seams.chooser) return;
  FileDialogRequest req;
  req.title = "Package folder";
  req.initialFolder = folder_->text().isEmpty() ? ctx_.programFolder : fs::path(folder_->text().toStdString());
  if (const auto chosen = ctx_.seams.chooser->ChooseFolder(req)) folder_->setText(QString::fromStdString(chosen->string()));
}

void ThemeExportDialog::Message(const std::string& text, unsigned flags) {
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
  if (image == nullptr || !image->binaryImageOpen()) return;
  package_ = fs::path(folderText.toStdString());
  std::error_code ec;
  fs::create_directories(package_, ec);
  if (!fs::is_directory(package_, ec)) {
    Message("The folder " + package_.string() + " cannot be made.", mb::IconError);
    return;
  }
  running_ = true;
  lines_.clear();
  failures_.clear();
  names_ = ThemeFileNames{};
  names_.Claim(std::string(kThemeIndexName));
  ticked_ = done_ = 0;
  bool stopped = false;
  {
    const ThemeBatchScope batch(ctx_.pages);
    BusyWait wait(close_);
    wait_ = &wait;
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (root) {
      WalkCheckedThemeNodes(root, true);
      bar_->setValue(0);
      WalkCheckedThemeNodes(root, false);
    }
    stopped = wait.Cancelled();
    wait_ = nullptr;
  }
  const TagLine header = ThemeHeaderLine(Utf8ToCp1251(ctx_.firmwareId ? ctx_.firmwareId() : image->firmwareId).text,
                                         Utf8ToCp1251(author_->text().toStdString()).text,
                                         Utf8ToCp1251(description_->text().toStdString()).text);
  const Status saved = WriteFileAtomic(package_ / std::string(kThemeIndexName), ThemeIndexText(header, lines_));
  bar_->setValue(0);
  lastLines_ = std::move(lines_);
  lines_.clear();
  running_ = false;
  if (!saved) {
    status_->setText(tr("The index was not written."));
    Message(saved.message, mb::IconError);
    return;
  }
  // A stopped run still gets a whole index: of the resources written before the stop.
  QString text = stopped ? tr("The export was stopped; %1 resources were exported.").arg(lastLines_.size())
                         : tr("%1 resources were exported.").arg(lastLines_.size());
  if (!failures_.empty()) {
    text += QLatin1Char(' ') + tr("%1 could not be written.").arg(failures_.size());
    std::string all;
    for (const std::string& f : failures_) all += "\n" + f;
    Message("Not everything could be written to the package:" + all, mb::IconWarning);
  }
  status_->setText(text);
}

void ThemeExportDialog::WalkCheckedThemeNodes(QTreeWidgetItem* node, bool countOnly) {
  if (node == nullptr) return;
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (node->checkState(0) == Qt::Checked) child->setCheckState(0, Qt::Checked);
    if (!countOnly && wait_ != nullptr && wait_->Cancelled()) return;
    if (child->checkState(0) == Qt::Checked) {
      if (countOnly) {
        ++ticked_;
      } else if (ctx_.pages.tree) {
        ExportThemeItem(ThemeSourceItem(child, *ctx_.pages.tree));
      }
    }
    WalkCheckedThemeNodes(child, countOnly);
  }
}

fs::path ThemeExportDialog::FileOf(const std::string& relative) const {
  return ThemePackageFile(package_, relative).value_or(fs::path());
}

bool ThemeExportDialog::MakeSubFolder(const std::string& subFolder, const std::string& relative) {
  // A name the package refuses (a link out of it) is not handed over: an empty name would make
  // the page ask for a file in the middle of the run.
  if (FileOf(relative).empty()) return false;
  if (subFolder.empty()) return true;
  const auto at = ThemePackageFile(package_, subFolder);
  std::error_code ec;
  return at && (fs::create_directories(*at, ec) || fs::is_directory(*at, ec));
}

bool ThemeExportDialog::Written(const std::string& relative) const {
  std::error_code ec;
  const fs::path file = FileOf(relative);
  return !file.empty() && fs::is_regular_file(file, ec);
}

void ThemeExportDialog::Add(std::string_view element, ThemeEntryFields fields) {
  lines_.push_back(ThemeEntryLine(element, fields));
}

void ThemeExportDialog::Failed(const std::string& path, const std::string& why) {
  failures_.push_back(Cp1251ToUtf8(path) + ": " + why);
}

void ThemeExportDialog::ExportThemeItem(QTreeWidgetItem* mainNode) {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const ThemePages& p = ctx_.pages;
  if (mainNode != nullptr && image != nullptr && p.view != nullptr) {
    SelectMainItem(p, mainNode);
    const std::vector<std::string> captions = ThemeCaptions(mainNode);
    const std::string path = ThemeNodePath(captions);
    const std::string parent = ThemeParentPath(captions);
    const std::string sub = ThemeSafeSubFolder(parent);
    const std::string last = captions.empty() ? std::string() : captions.back();
    status_->setText(ThemeText(path));
    ClearBatchFileNames(p);
    const ResourceKind kind = p.view->lastKind();
    // Each kind: the line's values, the file handed to the page's own export, the line added
    // once the file is there.
    auto finish = [&](std::string_view element, ThemeEntryFields fields, const std::string& relative) {
      ClearBatchFileNames(p);
      if (!Written(relative)) {
        Failed(path, "no file was written");
        return;
      }
      fields.attributes.emplace_back("filename", relative);
      Add(element, std::move(fields));
    };
    if (kind == ResourceKind::IconsTable && p.icons && p.icons->current().shown) {
      const CurrentIcon& icon = p.icons->current();
      if (!changedIcons_->isChecked() || DataInMovedBlock(*image, icon.dataOffset)) {
        ThemeEntryFields f;
        f.attributes = {{"path", parent},
                        {"index", Num(icon.item)},
                        {"left", Num(icon.newLeft)},
                        {"top", Num(icon.newTop)},
                        {"width", Num(icon.newWidth)},
                        {"height", Num(icon.newHeight)},
                        {"bpp", Num(icon.depth)},
                        {"size", Num(static_cast<std::int64_t>(icon.byteSize))},
                        {"title", icon.title}};
        const std::string relative = names_.Claim(ThemeIconFileName(sub, static_cast<int>(icon.item)));
        if (MakeSubFolder(sub, relative)) {
          p.icons->batchFileName = FileOf(relative);
          p.icons->PictureSaveClick();
        }
        finish("icon", std::move(f), relative);
      }
    } else if ((kind == ResourceKind::Img || kind == ResourceKind::ImgTable) && p.image && p.image->current().selected) {
      const CurrentImage& picture = p.image->current();
      const bool raw = rawPictures_->isChecked();
      const bool table = kind == ResourceKind::ImgTable;
      ThemeEntryFields f;
      f.attributes = {{"path", table ? parent : path},
                      {"width", Num(picture.width)},
                      {"height", Num(picture.height)},
                      {"bpp", Num(picture.bpp)},
                      {"size", Num(static_cast<std::int64_t>(picture.frameSize))},
                      {"title", picture.title}};
      const NodeRef node = p.view->lastNode();
      if (table) f.attributes.emplace_back("index", Num(node.item));
      const int frames = picture.frameCount;
      if (frames > 1) f.attributes.emplace_back("count", Num(frames));
      const std::string relative =
          names_.Claim(InFolder(sub, ThemeSafeTitle(picture.title) + (raw ? ".raw" : ".bmp"), true), frames);
      if (MakeSubFolder(sub, relative)) {
        auto exportAs = [&](const std::string& name) {
          if (FileOf(name).empty()) return;
          if (raw) {
            p.image->SaveFrameRaw(FileOf(name));
          } else {
            p.image->batchFileName = FileOf(name);
            p.image->ImageExportClick();
          }
        };
        if (frames > 1) {
          for (int k = 1; k <= frames; ++k) {
            p.image->controls().imageFrameEdit->setText(QString::number(k));
            p.image->ImageGotoFrameClick();
            exportAs(ThemeFrameFileName(relative, k));
          }
        } else {
          exportAs(relative);
        }
      }
      if (raw) f.attributes.emplace_back("type", "raw");
      ClearBatchFileNames(p);
      if (!Written(frames > 1 ? ThemeFrameFileName(relative, 1) : relative)) {
        Failed(path, "no file was written");
      } else {
        // The type follows the file name, as the pages read it.
        auto at = f.attributes.end();
        if (raw) --at;
        f.attributes.insert(at, {"filename", relative});
        Add("img", std::move(f));
      }
    } else if (kind == ResourceKind::Mmf && p.melodies && p.melodies->record().shown) {
      const MelodyRecord& melody = p.melodies->record();
      if (!changedMelodies_->isChecked() || DataInMovedBlock(*image, melody.data)) {
        const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
        const NodeRef node = p.view->lastNode();
        const std::string elementTitle =
            lines && node.line < lines->size() ? GetTagAttr((*lines)[node.line], "title") : std::string();
        ThemeEntryFields f;
        f.attributes = {{"path", parent.empty() ? elementTitle : parent + "\\" + elementTitle},
                        {"size", Num(static_cast<std::int64_t>(melody.size))},
                        {"title", melody.title}};
        const std::string relative = names_.Claim(InFolder(sub, ThemeSafeTitle(melody.title) + ".mmf", true));
        if (MakeSubFolder(sub, relative)) {
          p.melodies->batchFileName = FileOf(relative);
          p.melodies->MelodySaveClick();
        }
        finish("mmf", std::move(f), relative);
      }
    } else if ((kind == ResourceKind::Lang || kind == ResourceKind::LangList) && p.strings && p.strings->shown()) {
      ThemeEntryFields f;
      f.attributes = {{"path", path}};
      const std::string relative = names_.Claim(InFolder(sub, ThemeSafeTitle(last) + ".txt", false));
      if (MakeSubFolder(sub, relative)) {
        p.strings->batchFileName = FileOf(relative);
        p.strings->StringExportAllClick();
      }
      finish("lang", std::move(f), relative);
    } else if (kind == ResourceKind::FontTable && p.fonts && p.fonts->current().shown) {
      const CurrentFont& font = p.fonts->current();
      bool changed = false;
      for (std::size_t r : ListedRanges(font.font))
        if (const auto range = ReadGlyphRange(*image, font.font, r); range && RangeInMovedBlock(*image, font.font, *range))
          changed = true;
      if (!changedFonts_->isChecked() || changed) {
        const std::string relative = names_.Claim(InFolder(sub, ThemeSafeTitle(SafeFileName(last + ".bmp")), false));
        std::string charsets;
        if (MakeSubFolder(sub, relative)) {
          p.fonts->batchFileName = FileOf(relative);
          p.fonts->batchRanges.clear();
          p.fonts->FontExportAllClick();
          charsets = p.fonts->batchRanges;
        }
        ThemeEntryFields f;
        f.attributes = {{"path", path}, {"index", Num(font.font.number)}, {"charsets", charsets}};
        ClearBatchFileNames(p);
        if (charsets.empty()) {
          Failed(path, "no glyph strip was written");
        } else {
          f.attributes.emplace_back("filename", relative);
          Add("font", std::move(f));
        }
      }
    } else if (kind == ResourceKind::ColorThemes && p.colorThemes && p.colorThemes->shown()) {
      ThemeEntryFields f;
      f.attributes = {{"path", parent}, {"index", Num(p.colorThemes->theme())}, {"title", last}};
      const std::string relative = names_.Claim(InFolder(sub, ThemeSafeTitle(SafeFileName(last + ".rct")), false));
      if (MakeSubFolder(sub, relative)) {
        p.colorThemes->batchFileName = FileOf(relative);
        p.colorThemes->ColorThemeExportClick();
      }
      finish("colortheme", std::move(f), relative);
    }
  }
  ++done_;
  bar_->setValue(ThemePercent(done_, ticked_));
  // Between resources the bar paints and Escape or Close is seen; other input is dropped.
  if (wait_ != nullptr) wait_->Pump();
}

}  // namespace korvan
