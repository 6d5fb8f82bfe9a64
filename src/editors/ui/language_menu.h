// The main window's language menu (kTagLanguageMenu): one radio item per language of the open image's
// main language table, the current one checked. A click makes that language current, captions
// of icons and melodies follow in the tree, and the selected resource is shown again. The menu
// is built when an open has ended and hidden when the image is closed.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>

#include "editors/tree_labels.h"
#include "firmware/description_lines.h"
#include "firmware/image_session.h"

class QActionGroup;

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class MainWindow;

struct LanguageMenuContext {
  std::function<ImageSession*()> session;                  // with an open binary image, or null
  std::function<const DescriptionLines*()> lines;          // the current description's lines
  std::function<LanguageState()> state;                    // the string page's conversion flags
  std::function<void()> showSelectedResource;              // the resource view shows it again
};

// Over the firmware commands' session and view and the library's current description.
LanguageMenuContext LanguageMenuContextOf(FirmwareCommands& firmware, DescriptionLibrary& library,
                                          std::function<LanguageState()> state,
                                          std::function<void()> showSelectedResource);

class LanguageMenuController : public QObject {
  Q_OBJECT
 public:
  // Joins the window's language menu.
  LanguageMenuController(MainWindow& window, LanguageMenuContext context);

  // Builds the menu anew from the languages node (shown) or hides it; without a languages node
  // the menu stays as it is.
  void BuildLanguageMenu(bool show);
  // A click on the item tagged `tag`.
  void SelectLanguage(int tag);

 private:
  void ShowMenu(const LanguageMenu& menu);
  void ClearItems();
  void Hide();

  // The window's menu; a close may come while the window is being destroyed.
  QPointer<QMenu> menu_;
  LanguageMenuContext ctx_;
  QActionGroup* group_ = nullptr;
};

// The menu joins the session's observers: built when an open has ended, emptied and hidden
// when the image is closed. After FirmwareCommands::Attach.
void JoinLanguageMenu(FirmwareCommands& firmware, LanguageMenuController& menu);

}  // namespace korvan
