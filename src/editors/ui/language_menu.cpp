#include "editors/ui/language_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "core/ui/main_window.h"
#include "firmware/description_library.h"
#include "firmware/ui/firmware_commands.h"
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
  ctx.showSelectedResource = std::move(showSelectedResource);
  return ctx;
}

LanguageMenuController::LanguageMenuController(MainWindow& window, LanguageMenuContext context)
    : QObject(&window), menu_(window.LanguageMenu()), ctx_(std::move(context)) {
  group_ = new QActionGroup(this);
  group_->setExclusive(true);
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
  // The captions change through the session, and the tree follows.
  ShowMenu(korvan::SelectLanguage(*session, *lines, state, tag).menu);
  if (ctx_.showSelectedResource) ctx_.showSelectedResource();
}

void JoinLanguageMenu(FirmwareCommands& firmware, LanguageMenuController& menu) {
  ImageSessionEvents& events = firmware.Session().Events();
  // The session may outlive the menu (the window goes first).
  events.opened.Join([menu = QPointer<LanguageMenuController>(&menu)] {
    if (menu) menu->BuildLanguageMenu(true);
  });
  // A closed image's languages go with it.
  events.closed.Join([menu = QPointer<LanguageMenuController>(&menu)] {
    if (menu) menu->BuildLanguageMenu(false);
  });
}

}  // namespace korvan
