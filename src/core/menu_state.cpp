#include "core/menu_state.h"

namespace korvan {

const std::vector<int>& AllMenuTags() {
  static const std::vector<int> tags = {
      10, 11, 12, 13, 14, 19, 15, 16, 17, 18,                               // file
      20, 21, 22, 128, 23, 36, 24, 32, 25, 26, 27, 28, 29, 30, 31, 37, 33,  // firmware
      34, 35,                                                               //
      40, 41, 42, 43, 49, 44, 45, 46, 47, 48,                               // phone
      50, 51,                                                               // options
      70, 71, 76, 72, 75,                                                   // help
  };
  return tags;
}

MenuState UpdateMenuState(const MenuFlags& flags) {
  const bool tfsOpen = flags.tfsImage;
  const bool binaryOpen = flags.imageOpen && !flags.tfsImage;
  const bool sRecordOpen = binaryOpen && flags.sRecordImage;

  MenuState state;
  for (int tag : AllMenuTags()) {
    bool enabled = true;
    switch (tag) {
      case 12: case 13: case 15:
        enabled = binaryOpen || tfsOpen;
        break;
      case 14: case 36: case 37:
        enabled = binaryOpen;
        break;
      case 19:
        enabled = sRecordOpen;
        break;
      case 43: case 44: case 46: case 47: case 49:
        enabled = flags.phoneMode;
        break;
      default:
        if (tag >= 21 && tag <= 33) enabled = binaryOpen;
        break;
    }
    state.enabledByTag[tag] = enabled;
  }
  return state;
}

}  // namespace korvan
