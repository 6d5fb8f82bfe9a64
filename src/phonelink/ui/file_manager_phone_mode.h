// Phone mode: the switch between image editing and the file manager, connecting through the
// program's one connect path with the panes made ready before and filled after, the lost-link
// handling, and the idle-screen command, which fetches the layout from the phone when one is
// connected.
#pragma once

#include <QObject>
#include <string>

#include "phonelink/ui/file_manager_parts.h"

namespace korvan {

class PhoneModeController final : public QObject {
  Q_OBJECT
 public:
  PhoneModeController(FileManagerParts& parts, QObject* parent);

  // Phone menu and toolbar.
  void TogglePhoneMode();
  void FileManagerMenuClick() { TogglePhoneMode(); }
  void CloseFileManagerClick();
  // The phone menu's connection settings: phone mode again, with the dialog shown first.
  void ConnectionSettingsMenuClick();
  void OpenExtraDesktopEditor();

  void OpenFileManager();
  void CloseFileManager();
  bool PhoneMode() const { return parts_.fm().state.PhoneMode; }
  // The lost-link check after a phone step: closes, says so and connects again.
  bool HandlePhoneLinkLost();

  // The idle-screen layout fetched from the phone, and whether it may be uploaded again.
  const std::string& IdleLayoutBytes() const { return idleLayout_; }
  bool IdleUploadEnabled() const { return idleUploadEnabled_; }

 private:
  // The connect path's hooks.
  void PreparePanes();
  void FillPanes();
  void ClosePanes();

  FileManagerParts& parts_;
  const FileManagerControls& ui_;
  std::string idleLayout_;
  bool idleUploadEnabled_ = false;
};

}  // namespace korvan
