// Phone mode: the switch between image editing and the file manager, connecting through the
// program's one connect path, the lost-link handling, and the idle-screen command, which
// fetches the layout from the phone when one is connected.
#pragma once

#include <QObject>
#include <string>

#include "phonelink/ui/file_manager_parts.h"

namespace korvan {

class PhoneModeController final : public QObject, public PhoneModeCommands {
  Q_OBJECT
 public:
  PhoneModeController(FileManagerParts& parts, QObject* parent);
  // The pane the idle-screen command shows again; bound once every part is made.
  void Join(PhonePane& phone) { phone_ = &phone; }

  // Phone menu and toolbar.
  void TogglePhoneMode();
  void FileManagerMenuClick() { TogglePhoneMode(); }
  void CloseFileManagerClick();
  // The phone menu's connection settings: phone mode again, with the dialog shown first.
  void ConnectionSettingsMenuClick();
  void OpenExtraDesktopEditor() override;

  void OpenFileManager();
  void CloseFileManager();
  bool PhoneMode() const { return parts_.fm().state().PhoneMode; }
  // The lost-link check after a phone step: closes, says so and connects again.
  bool HandlePhoneLinkLost() override;

  // The idle-screen layout fetched from the phone, and whether it may be uploaded again.
  const std::string& IdleLayoutBytes() const { return idleLayout_; }
  bool IdleUploadEnabled() const { return idleUploadEnabled_; }

 private:
  FileManagerParts& parts_;
  PhonePane* phone_ = nullptr;
  std::string idleLayout_;
  bool idleUploadEnabled_ = false;
};

}  // namespace korvan
