// The editors' wiring: the image page and the resource view over the tree, the other editor
// pages from their contexts, the language menu and the theme package windows.
#include "app/korvan/korvan_program.h"
#include "core/ui/main_window.h"
#include "editors/ui/editor_contexts.h"
#include "editors/ui/theme_export_dialog.h"
#include "editors/ui/theme_import_dialog.h"
#include "editors/ui/theme_package_commands.h"
#include "firmware/ui/firmware_window.h"

namespace korvan {

void KorvanProgram::MakeEditorPages(MainWindow& main) {
  QTreeWidget& tree = *firmware_.View().Tree().resourceTree;
  // The flags are read at each use: a change in the options dialog applies to the next click.
  const auto pageFlags = [this] { return ImagePageFlagsOf(settings_.Record().global); };
  imagePage_ = new ImagePageController(main, ImagePageContextOf(firmware_, seams_, pageFlags));
  // The resource view turns the tree's selection into the pages.
  resources_ = new ResourceViewController(main, tree, ResourceViewContextOf(firmware_, descriptions_.Library(), seams_),
                                          *imagePage_);
  menuPage_ = new MenuPageController(main, MenuPageContextOf(firmware_, descriptions_.Library(), seams_));
  melodyPage_ = new MelodyPageController(
      main, MelodyPageContextOf(firmware_, descriptions_.Library(), seams_,
                                [this] { return MelodyPageFlagsOf(settings_.Record().global); }, &player_.Library()));
  app_->pageHooks.setMelodyPlayButtonVisible = [this](bool visible) { melodyPage_->SetPlayerAvailable(visible); };
  keyBindPage_ = new KeyBindPageController(main, ResourceViewContextOf(firmware_, descriptions_.Library(), seams_));
  colorThemePage_ = new ColorThemePageController(
      main, ColorThemePageContextOf(firmware_, descriptions_.Library(), seams_, pageFlags, main));
  // The strings page for `lang` and `langlist` nodes; the language menu reads titles with its flags.
  stringsPage_ = new StringsPageController(main, StringsPageContextOf(firmware_, descriptions_.Library(), seams_, [this] {
    return settings_.Record().global.replaceInPlace;
  }));
  languageMenu_ = new LanguageMenuController(
      main,
      LanguageMenuContextOf(firmware_, descriptions_.Library(), [this] { return stringsPage_->languageState(); },
                            [this] { resources_->ShowSelectedResource(); }));
  JoinLanguageMenu(firmware_, *languageMenu_);
  picturePage_ = new PicturePageController(main, ResourcePageContextOf(firmware_, descriptions_.Library(), seams_, pageFlags));
  fontPage_ = new FontPageController(main, ResourcePageContextOf(firmware_, descriptions_.Library(), seams_, pageFlags));
  // Theme packages drive the pages' own export and import through their handlers, in their
  // shells' places.
  ThemeDialogContext themes{{&main, &tree, resources_},
                            OpenBinaryImageOf(firmware_),
                            [this] { return &descriptions_.Library().currentLines; },
                            [this] { return &patches_.Library().resmapLines; },
                            [this] { return firmware_.OpenFirmwareId(); },
                            firmware_.DialogSeams(seams_)};
  themePackages_ = new ThemePackageCommands(main, std::move(themes));
  app_->ReplaceWindow(&themePackages_->Export());
  app_->ReplaceWindow(&themePackages_->Import());
}

}  // namespace korvan
