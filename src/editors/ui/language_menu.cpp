#include "editors/ui/language_menu.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTreeWidget>

#include "core/ui/main_window.h"
#include "firmware/description_library.h"
#include "firmware/ui/firmware_commands.h"
#include "firmware/ui/firmware_window.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// A caption as a menu item shows it: "&" is a letter, not a mnemonic.
QString MenuCaption(const std::string& cp1251) {
  return QString::fromStdString(Cp1251ToUtf8(cp1251)).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

LanguageMenuContext LanguageMenuContextOf(FirmwareCommands& firmware, DescriptionLibrary& library,
                                          std::function<LanguageState()> state,
                                          std::function<void()> showSelectedResource) {
  LanguageMenuContext ctx;
  ctx.session = [&firmware]() -> ImageSession* {
    return firmware.attached() && firmware.BinaryImageOpen() ? &firmware.Session() : nullptr;
  };
  ctx.lines = [&library] { return &library.currentLines; };
  ctx.state = std::move(state);
  ctx.itemFor = [&firmware](ResourceNodeId id) -> QTreeWidgetItem* {
    return firmware.attached() ? firmware.View().ItemForNode(id) : nullptr;
  };
  ctx.showSelectedResource = std::move(showSelectedResource);
  return ctx;
}

LanguageMenuController::LanguageMenuController(MainWindow& window, QTreeWidget& tree, LanguageMenuContext context)
    : QObject(&window), menu_(window.LanguageMenu()), ctx_(std::move(context)) {
  group_ = new QActionGroup(this);
  group_->setExclusive(true);
  // An emptied tree belongs to no image: its languages go with it.
  connect(tree.model(), &QAbstractItemModel::modelReset, this, [this] { Hide(); });
}

void LanguageMenuController::ClearItems() {
  // A click on an item rebuilds the menu while that item is still delivering its signal, so the
  // old items are deleted once control is back in the event loop.
  for (QAction* action : menu_->actions()) {
    menu_->removeAction(action);
    group_->removeAction(action);
    action->deleteLater();
  }
}

void LanguageMenuController::Hide() {
  if (menu_.isNull()) return;
  ClearItems();
  menu_->menuAction()->setVisible(false);
}

void LanguageMenuController::ShowMenu(const LanguageMenu& built) {
  if (!built.changed || menu_.isNull()) return;
  QMenu* menu = menu_.data();
  ClearItems();
  if (!built.visible) {
    menu->menuAction()->setVisible(false);
    return;
  }
  for (const LanguageMenuItem& item : built.items) {
    auto* action = new QAction(MenuCaption(item.caption), menu);
    menu->addAction(action);
    action->setCheckable(true);
    action->setChecked(item.checked);
    action->setData(item.tag);
    action->setActionGroup(group_);
    const int tag = item.tag;
    connect(action, &QAction::triggered, this, [this, tag] { SelectLanguage(tag); });
  }
  menu->menuAction()->setVisible(true);
}

void LanguageMenuController::BuildLanguageMenu(bool show) {
  ImageSession* session = ctx_.session ? ctx_.session() : nullptr;
  if (session == nullptr) {
    if (!show) Hide();
    return;
  }
  ShowMenu(korvan::BuildLanguageMenu(session->tree(), session->anchors(), show));
}

void LanguageMenuController::SelectLanguage(int tag) {
  ImageSession* session = ctx_.session ? ctx_.session() : nullptr;
  const DescriptionLines* lines = ctx_.lines ? ctx_.lines() : nullptr;
  if (session == nullptr || lines == nullptr) return;
  const LanguageState state = ctx_.state ? ctx_.state() : LanguageState{};
  const LanguageChange change = korvan::SelectLanguage(*session, *lines, state, tag);
  ShowMenu(change.menu);
  for (ResourceNodeId id : change.relabelled) {
    const ResourceNode* node = session->tree().Node(id);
    QTreeWidgetItem* item = ctx_.itemFor ? ctx_.itemFor(id) : nullptr;
    if (node != nullptr && item != nullptr) item->setText(0, QString::fromStdString(Cp1251ToUtf8(node->caption)));
  }
  if (ctx_.showSelectedResource) ctx_.showSelectedResource();
}

void JoinLanguageMenu(FirmwareCommands& firmware, LanguageMenuController& menu) {
  std::function<void()> before = std::move(firmware.Hooks().afterTreeBuilt);
  firmware.Hooks().afterTreeBuilt = [before = std::move(before), &menu] {
    if (before) before();
    menu.BuildLanguageMenu(true);
  };
}

}  // namespace korvan
