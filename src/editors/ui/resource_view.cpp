/*
 * Turns the current item of the resource tree into the editor page that shows it. The constructor
 * wires the tree's current-item signal, a caption-edit delegate, the model's reset, the image
 * page's selection signal and the window's page clicks to this controller. ShowSelectedResource
 * clears the image page's selection and every handler's through deselect, decodes the node into
 * lastNode_, then picks a page: patch-side nodes go to patchSide_, Img and ImgTable lines to
 * ShowImgPicture, None hides the pages, and other kinds go to the handler registered in pages_.
 * Renaming takes two steps: AllowRenaming marks the new current item editable and remembers its
 * caption, and RenameTreeItem runs after the delegate has written the edited text.
 */
#include "editors/ui/resource_view.h"

#include <QStyledItemDelegate>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/ui/main_window.h"
#include "editors/picture_setup.h"
#include "editors/ui/image_page.h"
#include "firmware/description_library.h"
#include "firmware/ui/resource_node_item.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// The captions from below the root to the item, joined by "\".
QString CaptionPath(QTreeWidgetItem* item) {
  // The loop stops at the top-level item, whose caption is left out. For C under B under top-level
  // A it prepends C, then B, and stops at A, giving "B\C"; a top-level item gives an empty string.
  QStringList parts;
  for (QTreeWidgetItem* at = item; at != nullptr && at->parent() != nullptr; at = at->parent())
    parts.prepend(at->text(0));
  return parts.join(QLatin1Char('\\'));
}

// The tree's item delegate, telling when an edited caption has reached the item.
class CaptionEditDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Left empty, the delegate only writes the text.
  std::function<void()> edited;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The base writes the editor's text into the item first, so the callback reads the new caption
    // from the item.
    QStyledItemDelegate::setModelData(editor, model, index);
    if (edited) edited();
  }
};

}  // namespace

QStringList ListSystemFonts() { return QFontDatabase::families(); }

ResourceViewController::ResourceViewController(MainWindow& window, QTreeWidget& tree, ResourceViewContext context,
                                               ImagePageController& imagePage)
    : QObject(&window), window_(window), tree_(tree), ctx_(std::move(context)), imagePage_(imagePage) {
  // AllowRenaming runs before the page is shown, so captionBeforeEdit_ already holds the new
  // item's caption when an edit begins.
  connect(&tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    AllowRenaming(item);
    ShowSelectedResource();
  });
  // When a caption edit (a click on the selected item) has written its text into the item, the
  // description takes the new caption.
  auto* delegate = new CaptionEditDelegate(this);
  delegate->edited = [this] { RenameTreeItem(); };
  // The delegate is a child of this controller, so Qt deletes it with the controller;
  // setItemDelegate does not take ownership.
  tree_.setItemDelegate(delegate);
  // Every close and every open empties the tree first: what the pages showed belonged to the
  // image that went, so nothing of it may reach the next one.
  connect(tree_.model(), &QAbstractItemModel::modelReset, this, [this] {
    // The image page forgets first; then each handler's forget runs, the patch side's last.
    imagePage_.ForgetPicture();
    ForEachHandler([](const EditorPageHandler& h) {
      if (h.forget) h.forget();
    });
  });
  // Key presses on the tree reach eventFilter, which passes them to ResourceTreeKeyDown.
  tree_.installEventFilter(this);
  // The image page can ask for the selected resource to be shown again after it changes it.
  connect(&imagePage_, &ImagePageController::selectedResourceChanged, this, [this] { ShowSelectedResource(); });
  connect(&window_, &MainWindow::editorPagesClicked, this, [this] { SelectEditorPage(); });
}

// A linear search keeps one handler per kind; a new kind is appended, and that order is the order
// ForEachHandler visits.
void ResourceViewController::AddEditorPage(ResourceKind kind, EditorPageHandler handler) {
  for (auto& [k, h] : pages_) {
    if (k == kind) {
      h = std::move(handler);
      return;
    }
  }
  pages_.emplace_back(kind, std::move(handler));
}

void ResourceViewController::AddPage(EditorPage& page) {
  const EditorPageHandler handler = page.Handler();
  const std::vector<ResourceKind> kinds = page.Kinds();
  // A page with no kinds becomes the patch-side page; a later such page replaces it.
  if (kinds.empty()) SetPatchSidePage(handler);
  // Each kind gets its own copy of the handler, so ForEachHandler calls that page's callbacks once
  // per kind.
  for (ResourceKind kind : kinds) AddEditorPage(kind, handler);
  // The page joins only after its handler is registered.
  page.JoinView(*this);
}

void ResourceViewController::SetPatchSidePage(EditorPageHandler handler) { patchSide_ = std::move(handler); }

const EditorPageHandler* ResourceViewController::HandlerOf(ResourceKind kind) const {
  for (const auto& [k, h] : pages_)
    if (k == kind) return &h;
  return nullptr;
}

void ResourceViewController::ShowHandledPage(const EditorPageHandler* handler, const SelectedNode& selected) {
  imagePage_.StopAnimation();
  // The pages hide when there is no handler, the handler has no show, or show finds nothing; show
  // receives lastNode_, which ShowSelectedResource set before calling here.
  if (handler == nullptr || !handler->show || !handler->show(lastNode_, selected)) {
    HidePages();
    return;
  }
  ShowPage(handler->page);
}

void ResourceViewController::Warn(const std::string& text, unsigned icon) {
  // With no prompter the warning is dropped.
  if (ctx_.seams.prompter) ctx_.seams.prompter->MessageBox(text, "", mb::Ok | icon);
}

void ResourceViewController::HidePages() {
  window_.EditorPages()->hide();
  // Part 1 spoke of the picture that was shown; with no page it would name the wrong resource.
  window_.SetStatusText(1, QString());
  tree_.setFocus();
}

void ResourceViewController::ShowPage(int page) {
  window_.SetEditorPage(page);
  window_.EditorPages()->show();
  tree_.setFocus();
}

void ResourceViewController::ShowSelectedResource() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  // In that case nothing on screen changes; the pages keep what they last showed.
  if (image == nullptr || !image->binaryImageOpen() || lines == nullptr) return;  // TFS listings come later
  window_.ShowMainArea(MainArea::EditorPages);
  CurrentImage& picture = imagePage_.current();
  // The image page's selection is cleared before dispatch, so a selection that does not show a
  // picture leaves it false for SelectEditorPage.
  picture.selected = false;
  picture.swap = false;
  picture.areafrom = 0;
  picture.hasIndexes = false;
  ForEachHandler([](const EditorPageHandler& h) {
    if (h.deselect) h.deselect();
  });

  QTreeWidgetItem* item = tree_.currentItem();
  const std::optional<SelectedNode> selected = SelectedOf(item);
  if (!selected) {
    imagePage_.StopAnimation();
    HidePages();
    return;
  }
  // lastNode_ keeps the decoded node for ShowHandledPage, which passes it on to show.
  lastNode_ = DecodeNode(selected->data);
  window_.SetStatusText(0, CaptionPath(item));

  // Patch-side nodes skip the description-line lookup; with no patch-side page set, the pages
  // hide.
  if (lastNode_.patchSide()) {
    ShowHandledPage(patchSide_ ? &*patchSide_ : nullptr, *selected);
    return;
  }
  // An index past the end of the description's lines hides the pages.
  if (lastNode_.line >= lines->size()) {
    imagePage_.StopAnimation();
    HidePages();
    return;
  }
  const std::string& line = (*lines)[lastNode_.line];
  const ResourceKind kind = ClassifyResourceLine(line);
  switch (kind) {
    // A plain picture does not stop the running animation here; a table entry does.
    case ResourceKind::Img:
      ShowImgPicture(lastNode_, selected->caption, false);
      return;
    case ResourceKind::ImgTable:
      imagePage_.StopAnimation();
      ShowImgPicture(lastNode_, selected->caption, true);
      return;
    case ResourceKind::None:
      imagePage_.StopAnimation();
      HidePages();
      return;
    default:
      // A kind with no registered handler gets null here, and ShowHandledPage hides the pages.
      ShowHandledPage(HandlerOf(kind), *selected);
      return;
  }
}

std::optional<SelectedNode> ResourceViewController::SelectedOf(const QTreeWidgetItem* item) const {
  const ResourceTreeModel* tree = ctx_.tree ? ctx_.tree() : nullptr;
  const ResourceNodeId id = NodeIdOf(item);
  const ResourceNode* node = tree != nullptr ? tree->Node(id) : nullptr;
  // No tree model, or an id the model does not hold, gives nullopt.
  if (node == nullptr) return std::nullopt;
  return SelectedNode{id, node->caption, node->data};
}

void ResourceViewController::ShowImgPicture(const NodeRef& node, const std::string& caption, bool table) {
  FirmwareImage* image = ctx_.image();
  PictureSetupInput in;
  in.image = image;
  in.lines = ctx_.lines();
  in.line = node.line;
  in.item = node.item;
  in.caption = caption;
  ImagePageGlobals& globals = imagePage_.globals();
  // A pending frame is taken once, and only for a plain picture. With reselectFrame 3, the input
  // gets 3 and the global drops to -1, so the next selection passes -1; a table entry always
  // passes -1.
  in.reselectFrame = table ? -1 : globals.reselectFrame;
  if (!table) globals.reselectFrame = -1;
  const PictureSetup setup = table ? SetupImgTableEntry(in) : SetupImgPicture(in);
  // The page index is set before the error check; NoItem hides the pages without a message, and
  // the other errors deselect, warn and hide.
  window_.SetEditorPage(kImagePage);
  switch (setup.error) {
    case PictureSetupError::None: break;
    case PictureSetupError::NoItem:
      HidePages();
      return;
    case PictureSetupError::OutsideImage:
    case PictureSetupError::NoTable:
    case PictureSetupError::NoLine:
      imagePage_.Deselect();
      Warn(PictureSetupErrorText(setup.error), mb::IconError);
      HidePages();
      return;
  }
  // The picture is filled and its page shown before any patch notice, so the warning appears over
  // the visible picture.
  imagePage_.ShowPicture(setup.picture);
  ShowPage(kImagePage);
  if (setup.patch.kind == PatchNoticeKind::Mismatch) {
    // The patch and picture titles are held in Windows-1251 and converted to UTF-8 for the
    // message.
    Warn("The patch \"" + Cp1251ToUtf8(setup.patch.patchTitle) + "\" " + Cp1251ToUtf8(setup.picture.title) +
             " is not applied to this image: the picture may not show as described.",
         mb::IconWarning);
  } else if (setup.patch.kind == PatchNoticeKind::NeedsPatch) {
    Warn("The patch \"" + Cp1251ToUtf8(setup.patch.patchTitle) + "\" " + Cp1251ToUtf8(setup.picture.title) +
             " is needed for this picture.",
         mb::IconWarning);
  }
}

void ResourceViewController::SelectEditorPage() {
  FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  // Clicks made while the image page is updating its controls, or with no open binary image, do
  // not switch pages.
  if (imagePage_.updatingControls() || image == nullptr || !image->binaryImageOpen()) return;
  EditorSelection s;
  s.image = imagePage_.current().selected;
  ForEachHandler([&s](const EditorPageHandler& h) {
    if (h.markSelected) h.markSelected(s);
  });
  // The window picks the page from the flags gathered from the image page and from every handler's
  // markSelected.
  window_.SetEditorPage(EditorPageFromSelection(s));
}

bool ResourceViewController::ResourceTreeKeyDown(int key) {
  const CurrentImage& p = imagePage_.current();
  const bool frames = p.selected && p.frameCount > 1;
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    bool consumed = false;
    ForEachHandler([&](const EditorPageHandler& h) {
      // Handlers are asked in registration order, and the first one that consumes the key stops
      // the rest from being asked.
      if (!consumed && h.key) consumed = h.key(key);
    });
    if (consumed) return true;
    // When the image page shows a picture with more than one frame, Left and Right are consumed
    // even at either end. With frameCount 3 and currentFrame 2, Right steps nowhere but still
    // returns true, so the tree does not move.
    if (!frames) return false;
    if (key == Qt::Key_Left && p.currentFrame > 0) imagePage_.ImagePrevFrameClick();
    if (key == Qt::Key_Right && p.currentFrame < p.frameCount - 1) imagePage_.ImageNextFrameClick();
    return true;
  }
  return false;
}

std::optional<std::uint32_t> ResourceViewController::RenamableLine(const QTreeWidgetItem* item) const {
  const FirmwareImage* image = ctx_.image ? ctx_.image() : nullptr;
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  const std::optional<SelectedNode> node = SelectedOf(item);
  // Patch-side nodes, lines past the end of the description and nodes missing from the model are
  // never renamable.
  if (!image || !image->binaryImageOpen() || !lines || !node || node->data.patchSide ||
      node->data.lineIndex >= lines->size())
    return std::nullopt;
  if (!IsRenamableLine((*lines)[node->data.lineIndex])) return std::nullopt;
  return node->data.lineIndex;
}

void ResourceViewController::AllowRenaming(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const bool renamable = RenamableLine(item).has_value();
  const Qt::ItemFlags flags = item->flags();
  // The editable flag is set or cleared on every change of the current item; captionBeforeEdit_
  // changes only for renamable items.
  item->setFlags(renamable ? flags | Qt::ItemIsEditable : flags & ~Qt::ItemIsEditable);
  if (renamable) captionBeforeEdit_ = item->text(0);
}

void ResourceViewController::RenameTreeItem() {
  QTreeWidgetItem* item = tree_.currentItem();
  const auto line = RenamableLine(item);
  // An edit that leaves the caption unchanged never reaches the description.
  if (!line || !ctx_.renameTreeItem || item->text(0) == captionBeforeEdit_) return;
  const RenameResult r = ctx_.renameTreeItem(static_cast<int>(*line), item->text(0).toStdString());
  if (!r.accepted) {
    // The description keeps its caption, so the tree does too.
    QSignalBlocker quiet(&tree_);
    // The old caption is written back while the tree's signals are blocked, so this write emits no
    // change signals from the tree.
    item->setText(0, captionBeforeEdit_);
    if (!r.message.empty()) Warn(r.message, mb::IconWarning);
    return;
  }
  // The accepted caption becomes the new base, so editing it to the same text again does nothing.
  captionBeforeEdit_ = item->text(0);
  // The description took it, so Windows-1251 holds it.
  if (ctx_.setCaption) ctx_.setCaption(NodeIdOf(item), Utf8ToCp1251(item->text(0).toStdString()).text);
}

bool ResourceViewController::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the tree are examined; keys the tree handler consumes stop here, and all
  // other events go on to the base filter.
  if (event->type() == QEvent::KeyPress && watched == &tree_) {
    if (ResourceTreeKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvan
