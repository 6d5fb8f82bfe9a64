// The melody, key binding and colour theme pages' controls as their controllers build them,
// hosted in the main window's pages 1, 4 and 7.
#include <gtest/gtest.h>

#include "core/ui/main_window.h"
#include "editors/ui/color_theme_page.h"
#include "editors/ui/keybind_page.h"
#include "editors/ui/melody_page.h"
#include "support/control_table.h"

namespace korvan {
namespace {

using testing::ControlRow;
using testing::kHidden;
using testing::kPage;

// Each row gives a control's object name, its class name, its parent's object name and its flags,
// where kPage marks the page inside EditorPages, kHidden marks a control that is built hidden and
// 0 marks neither; the volume slider's parent is the volume panel, not the page.
const ControlRow kMelodyPageControls[] = {
    {"MelodyPage", "QWidget", "EditorPages", kPage},
    {"MelodyTitleLabel", "QLabel", "MelodyPage", 0},
    {"MelodyFormatLabel", "QLabel", "MelodyPage", 0},
    {"MelodySizeLabel", "QLabel", "MelodyPage", 0},
    {"MelodyTitleEdit", "QLineEdit", "MelodyPage", kHidden},
    {"MelodyTitleApplyButton", "QPushButton", "MelodyPage", kHidden},
    {"MelodySaveButton", "QPushButton", "MelodyPage", 0},
    {"MelodyReplaceButton", "QPushButton", "MelodyPage", 0},
    {"MelodyPlayButton", "QPushButton", "MelodyPage", kHidden},
    {"MelodyRestoreButton", "QPushButton", "MelodyPage", kHidden},
    {"MelodyTitleFromFileCheck", "QCheckBox", "MelodyPage", kHidden},
    {"MelodyStopButton", "QPushButton", "MelodyPage", kHidden},
    {"MelodyVolumePanel", "QFrame", "MelodyPage", kHidden},
    {"MelodyVolumeTrackbar", "QSlider", "MelodyVolumePanel", 0},
};

// The key binding page has only four controls: the page, the key list, the value combo and the
// apply button.
const ControlRow kKeyBindPageControls[] = {
    {"KeyBindPage", "QWidget", "EditorPages", kPage},
    {"KeyList", "QTreeWidget", "KeyBindPage", 0},
    {"KeyValueCombo", "QComboBox", "KeyBindPage", 0},
    {"KeyApplyButton", "QPushButton", "KeyBindPage", 0},
};

// The preview boxes are the program's own class, so their class names carry the namespace; the
// swatch, RGB, raw and write controls live inside the value group.
const ControlRow kColorThemePageControls[] = {
    {"ColorThemePage", "QWidget", "EditorPages", kPage},
    {"ColorThemeList", "QTreeWidget", "ColorThemePage", 0},
    {"ColorThemeValueGroup", "QGroupBox", "ColorThemePage", 0},
    {"ColorThemeRgbEdit", "QLineEdit", "ColorThemeValueGroup", 0},
    {"ColorThemeRawEdit", "QLineEdit", "ColorThemeValueGroup", 0},
    {"ColorThemeSwatchPanel", "QFrame", "ColorThemeValueGroup", kHidden},
    {"ColorThemeWriteButton", "QPushButton", "ColorThemeValueGroup", 0},
    {"ColorThemeExportButton", "QPushButton", "ColorThemePage", 0},
    {"ColorThemeImportButton", "QPushButton", "ColorThemePage", 0},
    {"ColorThemeHintGroup", "QGroupBox", "ColorThemePage", 0},
    {"ColorThemePreviewBox1", "korvan::ColorThemePreviewBox", "ColorThemePage", 0},
    {"ColorThemePreviewBox2", "korvan::ColorThemePreviewBox", "ColorThemePage", 0},
    {"ColorThemePickButton", "QPushButton", "ColorThemeValueGroup", 0},
};

TEST(SettingPagesControls, EveryControlHasItsKindParentAndState) {
  // One window hosts all three controllers, so each controller's page must be found at its own
  // index.
  MainWindow window;
  MelodyPageController melody(window, {});
  KeyBindPageController keys(window, {});
  ColorThemePageController themes(window, {});
  // Each controller's page must be the very widget the window holds at that page's index.
  EXPECT_EQ(window.EditorPage(kMelodyPage), melody.controls().page);
  EXPECT_EQ(window.EditorPage(kKeyBindPage), keys.controls().page);
  EXPECT_EQ(window.EditorPage(kColorThemePage), themes.controls().page);
  {
    // The trace names the table whose check failed, because all three tables are checked in one
    // test.
    SCOPED_TRACE("melody");
    testing::ExpectControls(&window, kMelodyPageControls);
  }
  {
    SCOPED_TRACE("keys");
    testing::ExpectControls(&window, kKeyBindPageControls);
  }
  {
    SCOPED_TRACE("themes");
    testing::ExpectControls(&window, kColorThemePageControls);
  }
}

}  // namespace
}  // namespace korvan
