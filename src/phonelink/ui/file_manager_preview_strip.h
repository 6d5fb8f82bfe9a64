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

class PreviewStripController final : public QObject {
  Q_OBJECT
 public:
  PreviewStripController(FileManagerParts& parts, QObject* parent);

  // The settings into the option boxes and the actions' options.
  void ApplyOptions();

  void PreviewPcFile(int row);
  void PreviewPhoneFile(int row, bool forced);
  void ShowPreviewFile(const std::filesystem::path& path, const QString& displayName, bool fromPhone);
  void HidePreview();
  void RenderPreview();
  void PreviewBrightnessChange(const QString& text);
  void PreviewBrightnessEnter();
  void CopyPreviewClick();
  void PastePreviewClick();
  void SavePreviewToPc();
  void SavePreviewToPhone();
  void PlaySelectedMelody();
  void UpdatePlayButton();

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

  FileManagerParts& parts_;
  const FileManagerControls& ui_;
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
