#include "core/settings_service.h"

#include <utility>

namespace korvan {

SettingsFileService::SettingsFileService(SecretStore secrets) : secrets_(std::move(secrets)) {}

void SettingsFileService::SetDefaults() {
  SetSettingsDefaults(settings_);
  Recent().SetItems({});
  loadStatus_ = Status::Ok();
}

void SettingsFileService::LoadSettings(const std::filesystem::path& iniFile) {
  // A key the file lacks keeps the window where it was created.
  if (window_ != nullptr) settings_.global.window = window_->NormalGeometry();
  loadStatus_ = korvan::LoadSettings(iniFile, settings_, secrets_);
  if (!loadStatus_) return;
  if (window_ != nullptr) window_->ApplyGeometry(settings_.global.window, settings_.global.maximized);
}

void SettingsFileService::ApplyUpdateAddressRule() { korvan::ApplyUpdateAddressRule(settings_.update); }

Status SettingsFileService::SaveSettings(const std::filesystem::path& iniFile) {
  if (window_ != nullptr) {
    settings_.global.maximized = window_->IsMaximized();
    // Maximized, the file keeps the geometry it had.
    if (!settings_.global.maximized) settings_.global.window = window_->NormalGeometry();
  }
  Status result = Status::Ok();
  if (!loadStatus_) {
    // Writing now would replace a file we never read, and whatever it holds with it.
    result = Status::Fail("The settings were not saved, so that the file is kept as it was.\n" + loadStatus_.message);
  } else {
    result = korvan::SaveSettings(iniFile, settings_, secrets_);
  }
  // The recent files are released with the save, written or not.
  Recent().SetItems({});
  return result;
}

PreviewSwitches SettingsFileService::Preview() const {
  PreviewSwitches s;
  s.autoMel = settings_.fileManager.autoMel;
  s.autoAni = settings_.fileManager.autoAni;
  s.phonePreview = settings_.fileManager.phonePreview;
  s.autoZoomView = settings_.fileManager.autoZoomView;
  return s;
}

}  // namespace korvan
