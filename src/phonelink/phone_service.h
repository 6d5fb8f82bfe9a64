// The phone link as the program's frame sees it: the one FileMan of the run, its connection
// settings copied from and back into the settings record.
#pragma once

#include "core/app_services.h"
#include "core/settings.h"
#include "platform/dispatcher.h"
#include "phonelink/file_man.h"

namespace korvan {

// The settings' connection values into FileMan's and back. A port number of 0 stands for 1 and
// a speed of 0 for 115200, as the settings file keeps them.
LinkSettings LinkSettingsOf(const FileManConnectionSettings& settings);
void StoreConnectionSettings(const LinkSettings& link, FileManConnectionSettings& settings);

class FileManPhoneService final : public PhoneService {
 public:
  explicit FileManPhoneService(Dispatcher& dispatcher) : fileMan_(dispatcher) {}

  bool PhoneMode() const override { return fileMan_.state().PhoneMode; }
  void CloseFileManager() override { fileMan_.FmDisconnect(); }
  void ReleaseThreadedPort() override { fileMan_.ReleaseThreadedPort(); }
  bool PhoneBusy() const override { return fileMan_.IsBusy(); }

  FileMan& fileMan() { return fileMan_; }

 private:
  FileMan fileMan_;
};

}  // namespace korvan
