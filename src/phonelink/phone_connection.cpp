/*
 * Turns LinkSettings into the connection dialog's values and back, checks a typed speed, and finds
 * which description holds the phone's file manager section. ConnectionChoiceOf fills the dialog,
 * ConnectionSpeedProblem vets its speed text, TakeConnectionChoice writes the choice back, and
 * ClampConnectionValues bounds the values before a connect. The three profile lookups all rest on
 * FindFileManagerSection, tried on each description in library order, with the current one read
 * from its working copy.
 */
#include "phonelink/phone_connection.h"

#include <algorithm>

#include "platform/cp1251.h"
#include "platform/serial_device.h"

namespace korvan {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a "COM" + digits name; -1 for anything else.
long long ComNumber(std::string_view port) {
  // The prefix ignores case and at least one digit must follow: "com3" gives 3, "COM" or "COM3a"
  // give -1.
  if (port.size() < 4 || AsciiLowerCopy(port.substr(0, 3)) != "com" || !AllDigits(port.substr(3))) return -1;
  // More than three digits never reach stoll: "COM1000" gives 1000000, which ClampConnectionValues
  // brings down to 255.
  if (port.size() > 6) return 1000000;  // far outside 1..255; clamped at connect
  return std::stoll(std::string(port.substr(3)));
}

}  // namespace

bool ConnectionSettingsNeeded(const LinkSettings& state) {
  if (state.AskSettings) return true;
  // With no device path, port number 0 or 20 asks for the dialog, though a connect would clamp 20
  // into range.
  return state.PortName.empty() && (state.PortNumber < 1 || state.PortNumber > 16);
}

ConnectionChoice ConnectionChoiceOf(const LinkSettings& state, std::string port, bool readFs) {
  ConnectionChoice c;
  c.port = std::move(port);
  c.speed = std::to_string(state.BaudRate == 0 ? 115200 : state.BaudRate);
  c.readFs = readFs;
  c.blockingTransport = state.BlockingTransport;
  c.pimsMode = state.PimsMode;
  c.uafamPaths = state.UafamPaths;
  return c;
}

std::string ConnectionSpeedProblem(std::string_view speed) {
  const std::string_view text = speed;
  const std::string range = "Choose a serial speed from " + std::to_string(kMinConnectionSpeed) + " to " +
                            std::to_string(kMaxConnectionSpeed) + " baud, such as 115200.";
  // Seven digits fit an int, so stoi here cannot overflow; AllDigits also rejects the empty text.
  if (!AllDigits(text) || text.size() > 7) return "The speed \"" + std::string(text) + "\" is not a number. " + range;
  const int baud = std::stoi(std::string(text));
  if (baud < kMinConnectionSpeed || baud > kMaxConnectionSpeed || !IsSupportedBaudRate(baud))
    return "The serial port cannot run at " + std::string(text) + " baud. " + range;
  return {};
}

void TakeConnectionChoice(const ConnectionChoice& choice, LinkSettings& state, bool& readFs) {
  const long long number = ComNumber(choice.port);
  // A COM name clears the path so the number is what a connect uses; any other text sets only the
  // path and leaves the old number.
  if (number >= 0) {
    state.PortNumber = static_cast<int>(number);
    state.PortName.clear();
  } else {
    state.PortName = choice.port;
  }
  const std::string_view speed = choice.speed;
  // Up to nine digits are read; anything else stores 0, which the dialog shows as 115200 and
  // ClampConnectionValues raises to 9600.
  state.BaudRate = AllDigits(speed) && speed.size() <= 9 ? std::stoi(std::string(speed)) : 0;
  readFs = choice.readFs;
  state.PimsMode = choice.pimsMode;
  state.BlockingTransport = choice.blockingTransport;
  state.UafamPaths = choice.uafamPaths;
  // PIMS mode overrides the dialog's folder-reading choice after it has been copied.
  if (state.PimsMode) readFs = false;
}

void ClampConnectionValues(LinkSettings& state) {
  state.PortNumber = std::clamp(state.PortNumber, 1, 255);
  if (state.BaudRate < kMinConnectionSpeed) state.BaudRate = kMinConnectionSpeed;
  // A speed above the maximum falls back to 115200, not to the maximum: 1000000 becomes 115200.
  if (state.BaudRate > kMaxConnectionSpeed) state.BaudRate = 115200;
}

std::vector<std::string> ConnectionPortList(std::vector<std::string> present, const std::string& current) {
  // The current port is appended last only when it is non-empty and not already present.
  if (!current.empty() && std::find(present.begin(), present.end(), current) == present.end())
    present.push_back(current);
  return present;
}

std::optional<std::pair<int, int>> FindFileManagerSection(const DescriptionLines& lines, std::string_view phoneModel) {
  if (phoneModel.empty()) return std::nullopt;
  int start = -1;
  // Lines that are not data lines are skipped. Once a start is found, later opening tags are
  // ignored, and a section with no closing line gives no result.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!IsDataLine(line)) continue;
    if (start < 0) {
      if (HasTag(line, "<filemanager") && FmTagAttribute(line, "model").find(phoneModel) != std::string::npos)
        start = static_cast<int>(i);
    } else if (HasTag(line, "</filemanager")) {
      return std::pair{start, static_cast<int>(i)};
    }
  }
  return std::nullopt;
}

int FileManagerProfileIndex(const DescriptionLibrary& library, std::string_view phoneModel) {
  for (std::size_t f = 0; f < library.files.size(); ++f) {
    // The current file's working copy is searched instead of its stored lines.
    const bool current = static_cast<int>(f) == library.currentIndex;
    if (FindFileManagerSection(current ? library.currentLines : library.files[f].lines, phoneModel))
      return static_cast<int>(f);
  }
  return -1;
}

const DescriptionLines* FileManagerProfileLines(const DescriptionLibrary& library, std::string_view phoneModel) {
  const int f = FileManagerProfileIndex(library, phoneModel);
  if (f < 0) return nullptr;
  return f == library.currentIndex ? &library.currentLines : &library.files[static_cast<std::size_t>(f)].lines;
}

const DescriptionLines* SelectFileManagerProfile(DescriptionLibrary& library, std::string_view phoneModel) {
  const int f = FileManagerProfileIndex(library, phoneModel);
  if (f < 0) return nullptr;
  // Only when another file holds the section does the current description change; the returned
  // lines are always the current working copy.
  if (f != library.currentIndex) (void)library.SelectDescription(f);
  return &library.currentLines;
}

}  // namespace korvan
