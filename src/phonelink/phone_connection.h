// What the connection settings dialog shows and gives back, the rules that turn its texts into
// FileMan's connection values, and the description that holds the connected phone's profile.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "firmware/description_library.h"
#include "phonelink/file_man.h"

namespace korvan {

// The dialog's four built-in speeds; the first is the default.
inline constexpr std::array<int, 4> kConnectionSpeeds = {115200, 230400, 460800, 921600};
inline constexpr int kMinConnectionSpeed = 9600;
inline constexpr int kMaxConnectionSpeed = 921600;

// The dialog's values: the port (a device path, or "COM" and a number as older settings kept
// it), the speed as typed, and the four options.
struct ConnectionChoice {
  std::string port;
  std::string speed;
  bool readFs = true;
  bool blockingTransport = true;
  bool pimsMode = false;
  bool uafamPaths = false;
};

// The dialog is needed before a connect: it was asked for, or there is no port path and the
// port number lies outside 1..16.
bool ConnectionSettingsNeeded(const LinkSettings& link);

// The dialog's values from the connection values; `port` is the device path the connect would open (a speed
// of 0 shows as 115200).
ConnectionChoice ConnectionChoiceOf(const LinkSettings& link, std::string port, bool readFs);

// "" when `speed` is a serial speed the connection can use; otherwise what is wrong with it.
std::string ConnectionSpeedProblem(std::string_view speed);

// The dialog's values into the connection values: "COM" + n (any case) sets the port number and clears the
// path, any other text is the device path. With PIMS mode on, the folders are not read.
void TakeConnectionChoice(const ConnectionChoice& choice, LinkSettings& link, bool& readFs);

// The values a connect uses: port number 1..255, a speed below 9600 becomes 9600 and one above
// 921600 becomes 115200.
void ClampConnectionValues(LinkSettings& link);

// The port list: the ports present, then the current port when it is not among them.
std::vector<std::string> ConnectionPortList(std::vector<std::string> present, const std::string& current);

// The phone's file manager section in one description: the first data line containing
// "<filemanager" whose `model` contains `phoneModel` (case kept), and the first "</filemanager"
// line after it; their line indexes. None for an empty model. FileMan's profile reading keeps
// the same rule.
std::optional<std::pair<int, int>> FindFileManagerSection(const DescriptionLines& lines, std::string_view phoneModel);

// The first description, in library order, that has the phone's section; the current file is
// read in its working copy. -1 when none has.
int FileManagerProfileIndex(const DescriptionLibrary& library, std::string_view phoneModel);

// The lines of that description; null when none has. The current description is not switched:
// an open image keeps its lines.
const DescriptionLines* FileManagerProfileLines(const DescriptionLibrary& library, std::string_view phoneModel);

// For a connect (phone mode, no image open): that description becomes the current one, and its
// working copy's lines are the profile's; null when none has.
const DescriptionLines* SelectFileManagerProfile(DescriptionLibrary& library, std::string_view phoneModel);

}  // namespace korvan
