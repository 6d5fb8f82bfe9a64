// Settings that keep every interface sound off, for tests that show the main window.
#pragma once

#include "core/app_services.h"

namespace korvan::testing {

class QuietSettings : public SettingsService {
 public:
  bool SoundOff() const override { return true; }
};

}  // namespace korvan::testing
