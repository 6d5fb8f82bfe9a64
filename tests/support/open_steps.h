// An image opened through the session's own steps in the order the open workflow runs them, for
// tests that need an open image and no window, box or chooser.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "firmware/image_session.h"

namespace korvan::testing {

// Opens `path` in `session`. Nobody is asked anything: an image no description names is not
// opened. Returns what stopped the open, or "" when the image is open.
inline std::string OpenBySessionSteps(ImageSession& session, const std::filesystem::path& path) {
  session.ResetToClosed();
  ImageLoad loaded = LoadFirmwareImage(path, session.openTfsRequested());
  if (!loaded.ok()) return loaded.message;
  const bool tfs = loaded.image.tfsImageOpen();
  session.Adopt(std::move(loaded));
  if (tfs) {
    std::vector<std::string> warnings;
    if (const Status s = session.OpenTfs(warnings); !s) {
      session.ResetToClosed();
      return s.message;
    }
  } else {
    const int line = session.Identify();
    if (line < 0) {
      session.ResetToClosed();
      return "no description matches " + path.filename().string();
    }
    session.BuildTree(line, false);
  }
  session.FinishOpen(false);
  return {};
}

}  // namespace korvan::testing
