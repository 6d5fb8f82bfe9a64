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
  // Theme packages export and import the open image's resources kind by kind, without the
  // pages; the image and icon pages' check boxes are read at each run.
  ThemeDialogContext themes;
  themes.pages = {&main, &tree, resources_};
  themes.image = OpenBinaryImageOf(firmware_);
  themes.lines = [this] { return &descriptions_.Library().currentLines; };
  themes.patchLines = [this] { return &patches_.Library().resmapLines; };
  themes.firmwareId = [this] { return firmware_.OpenFirmwareId(); };
  themes.seams = firmware_.DialogSeams(seams_);
  themes.tree = std::make_shared<ShownResourceTree>(firmware_);
  themes.anchors = [this] { return &firmware_.Session().anchors(); };
  themes.choices = [this] {
    return ThemeImportChoices{imagePage_->stretchChecked(), picturePage_->stretchChecked(),
                              picturePage_->titleFromFileChecked()};
  };
  themes.replaceInPlace = [this] { return settings_.Record().global.replaceInPlace; };
  themes.freeSpaceChanged = [this] { firmware_.ShowFreeSpace(); };
  themePackages_ = new ThemePackageCommands(main, std::move(themes));
  app_->ReplaceWindow(&themePackages_->Export());
  app_->ReplaceWindow(&themePackages_->Import());
}

}  // namespace korvan
