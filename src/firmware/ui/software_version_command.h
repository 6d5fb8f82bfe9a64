// The image menu's software-version command: asks for the new text with the earlier one named,
// writes it (or puts the earlier one back) and shows the free space.
#pragma once

namespace korvan {

class FirmwareCommands;
class Prompter;

void EditSoftwareVersion(FirmwareCommands& firmware, Prompter& prompter);

}  // namespace korvan
