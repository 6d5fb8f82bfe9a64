// The program's "Korvan.ini": the settings record with its first-show defaults, read once at the
// first show and written once when the close is accepted. The main window's geometry lives in the
// window; the service reads it from there and puts it back. The record owns the recent files.
#pragma once

#include <filesystem>
#include <string>

#include "core/app_services.h"
#include "core/recent_files.h"
#include "core/secret_store.h"
#include "core/settings.h"
#include "platform/status.h"

namespace korvan {

// The main window's side of the geometry keys.
class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  // The normal (not maximized) geometry as it stands; a key missing from the file keeps it.
  virtual WindowGeometry NormalGeometry() const = 0;
  virtual bool IsMaximized() const = 0;
  // Puts the window where the file says, brought onto a visible screen, then maximizes it when
  // `maximize` is set.
  virtual void ApplyGeometry(const WindowGeometry& geometry, bool maximize) = 0;
};

class SettingsFileService final : public SettingsService {
 public:
  // The proxy password is sealed with `secrets`' key.
  explicit SettingsFileService(SecretStore secrets = SecretStore());

  // The window whose geometry is loaded and saved; none leaves the record's geometry alone.
  void SetWindow(SettingsWindow* window) { window_ = window; }
  // The program's one recent-files list (the record's; the main window's menu shows it). Loading
  // fills it, saving writes it and then empties it.
  RecentFiles& Recent() { return settings_.recentFiles; }

  // Every owner reads its values from here and writes its changes back.
  Settings& Record() { return settings_; }
  const Settings& Record() const { return settings_; }
  const SecretStore& Secrets() const { return secrets_; }
  // The result of the last load: a file that exists but cannot be read leaves the defaults, and
  // the save then leaves that file alone and says so.
  const Status& LoadStatus() const { return loadStatus_; }

  void SetDefaults() override;
  void LoadSettings(const std::filesystem::path& iniFile) override;
  void ApplyUpdateAddressRule() override;
  Status SaveSettings(const std::filesystem::path& iniFile) override;
  bool SoundOff() const override { return settings_.global.soundOff; }
  std::string EmulatorLibrarySetting() const override { return settings_.global.ma3dll.string(); }
  bool MelodyPlayerAvailable() const override { return settings_.global.melodyPlayerAvailable; }
  PreviewSwitches Preview() const override;

 private:
  SecretStore secrets_;
  Settings settings_;
  SettingsWindow* window_ = nullptr;
  Status loadStatus_ = Status::Ok();
};

}  // namespace korvan
