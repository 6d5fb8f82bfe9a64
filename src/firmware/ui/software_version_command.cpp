/*
 * Edits the software version of the open binary image: it finds the current version, asks for new
 * text through the prompter with any earlier version named in the prompt, applies the text and
 * refreshes the free-space display.
 */
#include "firmware/ui/software_version_command.h"

#include "firmware/software_version.h"
#include "firmware/ui/firmware_commands.h"
#include "platform/cp1251.h"
#include "platform/prompter.h"

namespace korvan {

void EditSoftwareVersion(FirmwareCommands& firmware, Prompter& prompter) {
  if (!firmware.BinaryImageOpen()) return;
  FirmwareImage& image = firmware.Session().image();
  const SoftwareVersion v = FindSoftwareVersion(image);
  if (!v.found) {
    prompter.MessageBox("The software version was not found in this firmware.", "", mb::Ok | mb::IconError);
    return;
  }
  std::string prompt = "Software version";
  // The earlier version appears in parentheses only when one is recorded.
  if (!v.earlier.empty()) prompt += " (" + Cp1251ToUtf8(v.earlier) + ")";
  prompt += ":";
  const auto entered = prompter.InputBox("Software version", prompt, Cp1251ToUtf8(v.current));
  // A cancelled or empty entry leaves the image untouched.
  if (!entered || entered->empty()) return;
  const SoftwareVersionResult r = ApplySoftwareVersion(image, v, Utf8ToCp1251(*entered).text);
  if (!r.status) prompter.MessageBox(r.status.message, "", mb::Ok | mb::IconError);
  // The free space is shown again even after a failed apply.
  firmware.ShowFreeSpace();
}

}  // namespace korvan
