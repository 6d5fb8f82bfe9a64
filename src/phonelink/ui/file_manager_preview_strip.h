// The preview strip between the panes: the picture of the file selected in either pane (phone
// files fetched first), its brightness, the clipboard, saving it to the PC folder or the phone,
// the play button and playback, and the four option boxes of the file manager.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

#include "core/bitmap.h"
#include "phonelink/file_manager_preview.h"
#include "phonelink/ui/file_manager_parts.h"

class QMovie;

namespace korvan {

class PreviewStripController final : public QObject, public PanePreview {
  Q_OBJECT
 public:
  PreviewStripController(FileManagerParts& parts, QObject* parent);
  // What it uses of the other parts; bound once every part is made.
  void Join(const PaneFocus& focus, PcPane& local, PhonePane& phone, PhoneModeCommands& mode) {
    focus_ = &focus;
    local_ = &local;
    phone_ = &phone;
    mode_ = &mode;
  }

  // The settings into the option boxes and the actions' options.
  void ApplyOptions();

  void PreviewPcFile(int row) override;
  void PreviewPhoneFile(int row, bool forced) override;
  void ShowPreviewFile(const std::filesystem::path& path, const QString& displayName, bool fromPhone);
  void HidePreview();
  void RenderPreview();
  void PreviewBrightnessChange(const QString& text);
  void PreviewBrightnessEnter();
  void CopyPreviewClick();
  void PastePreviewClick();
  void SavePreviewToPc();
  void SavePreviewToPhone();
  void PlaySelectedMelody() override;
  void UpdatePlayButton() override;

  bool PreviewShown() const { return previewShown_; }
  const Bitmap& PreviewBitmap() const { return previewBitmap_; }

 private:
  void Wire();
  void PlaybackStopped();
  // An animated view left from before goes.
  void FreeMovie();
  // The name in the name box, or nothing (the user has been told) when it is empty.
  std::optional<QString> EnteredName();
  // The picture as it is shown, for saving.
  Bitmap ShownPicture() const;
  // The focused pane's current row; null when there is none.
  const PaneRow* FocusedRow() const;

  FileManagerParts& parts_;
  const FileManagerControls& ui_;
  const PaneFocus* focus_ = nullptr;
  PcPane* local_ = nullptr;
  PhonePane* phone_ = nullptr;
  PhoneModeCommands* mode_ = nullptr;
  bool updatingControls_ = false;
  bool previewShown_ = false;
  bool previewFromClipboard_ = false;
  bool previewAnimated_ = false;
  std::filesystem::path previewPath_;
  PreviewSource previewSource_;
  int previewBrightness_ = 100;
  Bitmap previewBitmap_;
  QMovie* previewMovie_ = nullptr;
  std::string playing_;  // the melody bytes while they play
};

}  // namespace korvan
