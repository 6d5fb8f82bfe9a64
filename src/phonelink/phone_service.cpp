/*
 * Copies the connection fields between the settings record and FileMan's LinkSettings one by one.
 * Only the speed changes on the way in: a value of 0 or less becomes 115200. Every value is stored
 * back as it is.
 */
#include "phonelink/phone_service.h"

namespace korvan {

LinkSettings LinkSettingsOf(const FileManConnectionSettings& s) {
  LinkSettings state;
  state.PortNumber = s.portNumber;
  state.PortName = s.portName;
  state.BaudRate = s.baudRate > 0 ? s.baudRate : 115200;
  state.PimsMode = s.pimsMode;
  state.BlockingTransport = s.blockingTransport;
  state.AddHiddenMidlets = s.addHiddenMidlets;
  state.UafamPaths = s.uafamPaths;
  state.AskSettings = s.askSettings;
  return state;
}

void StoreConnectionSettings(const LinkSettings& state, FileManConnectionSettings& s) {
  s.portNumber = state.PortNumber;
  s.portName = state.PortName;
  s.baudRate = state.BaudRate;
  s.pimsMode = state.PimsMode;
  s.blockingTransport = state.BlockingTransport;
  s.addHiddenMidlets = state.AddHiddenMidlets;
  s.uafamPaths = state.UafamPaths;
  s.askSettings = state.AskSettings;
}

}  // namespace korvan
