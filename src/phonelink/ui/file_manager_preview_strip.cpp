/*
 * Runs the preview strip. It mirrors the option checkboxes into the settings and the actions'
 * options, and previews a picture from a PC file, a downloaded phone file or the clipboard. It
 * also adjusts brightness, copies and pastes, saves the shown picture to the PC or the phone, and
 * plays the focused melody. The preview state is previewShown_, previewPath_,
 * previewFromClipboard_, the movie pair previewMovie_/previewAnimated_, previewBitmap_ and
 * previewBrightness_. ShowPreviewFile resets it and either starts a movie or calls RenderPreview.
 * updatingControls_ is raised whenever code sets a control, so the control's handler ignores the
 * change. focus_, local_, phone_ and mode_ are dereferenced unchecked, so they must be bound
 * before any handler runs.
 */
#include "phonelink/ui/file_manager_preview_strip.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

#include "phonelink/file_manager_panes.h"
#include "phonelink/phone_file_replace.h"
#include "pictures/bmp_file.h"
#include "pictures/gif_file.h"
#include "pictures/picture_files.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"

namespace korvan {

namespace {

// True only for a file preview at 100% brightness, the one case where a file may be copied byte
// for byte instead of re-encoded.
bool Unchanged(bool fromClipboard, int brightness) { return !fromClipboard && brightness == 100; }

// The QImage points into the bitmap's buffer without copying it, so callers take copy() before the
// bitmap can change or go.
QImage ImageOf(Bitmap& bmp) {
  return QImage(bmp.rgb.data(), bmp.width, bmp.height, static_cast<qsizetype>(bmp.stride()), QImage::Format_RGB888);
}

}  // namespace

PreviewStripController::PreviewStripController(FileManagerParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), ui_(parts.ui) {
  // Wiring comes first, so ApplyOptions's guarded setChecked calls reach connected handlers that
  // return at once.
  Wire();
  ApplyOptions();
}

void PreviewStripController::ApplyOptions() {
  const Settings& all = *parts_.ctx.settings;
  const FileManagerSettings& s = all.fileManager;
  const PreviewControls& p = ui_.preview;
  // The guard keeps the toggled handlers from writing the same values back and calling
  // ApplyOptions again.
  updatingControls_ = true;
  p.convertMelodiesCheck->setChecked(s.autoMel);
  p.convertPicturesCheck->setChecked(s.autoAni);
  p.previewPhoneFilesCheck->setChecked(s.phonePreview);
  p.fitPreviewCheck->setChecked(s.autoZoomView);
  updatingControls_ = false;
  FileManagerActionOptions& o = parts_.actions.settings;
  o.autoMel = s.autoMel;
  o.autoAni = s.autoAni;
  // Reading the file system is switched off in PIMS mode, whatever the file-manager setting says.
  o.readFS = s.readFS && !all.connection.pimsMode;
  o.integralSpace = s.integralSpace;
  o.sortJava = s.sortJava;
  o.addHiddenMidlets = all.connection.addHiddenMidlets;
}

void PreviewStripController::Wire() {
  const PreviewControls& p = ui_.preview;
  FileManagerSettings& s = parts_.ctx.settings->fileManager;
  // Each handler holds a reference to its settings field. It writes the new state there, copies
  // all options into the actions, and re-renders only when asked to.
  auto option = [this](QCheckBox* box, bool& value, bool redraw) {
    connect(box, &QCheckBox::toggled, this, [this, &value, redraw](bool on) {
      if (updatingControls_) return;
      value = on;
      ApplyOptions();
      if (redraw && previewShown_) RenderPreview();
    });
  };
  option(p.convertMelodiesCheck, s.autoMel, false);
  option(p.convertPicturesCheck, s.autoAni, false);
  option(p.previewPhoneFilesCheck, s.phonePreview, false);
  // Only fitting redraws, because RenderPreview reads autoZoomView while the other options play no
  // part in it.
  option(p.fitPreviewCheck, s.autoZoomView, true);

  connect(ui_.playFileButton, &QPushButton::clicked, this, &PreviewStripController::PlaySelectedMelody);
  connect(p.copyPreviewButton, &QPushButton::clicked, this, &PreviewStripController::CopyPreviewClick);
  connect(p.pastePreviewButton, &QPushButton::clicked, this, &PreviewStripController::PastePreviewClick);
  connect(p.savePreviewToPcButton, &QPushButton::clicked, this, &PreviewStripController::SavePreviewToPc);
  connect(p.savePreviewToPhoneButton, &QPushButton::clicked, this, &PreviewStripController::SavePreviewToPhone);
  connect(p.previewBrightnessCombo, &QComboBox::currentTextChanged, this,
          &PreviewStripController::PreviewBrightnessChange);
  // Enter shows the brightness in force as "N%" and adds nothing to the list.
  p.previewBrightnessCombo->setInsertPolicy(QComboBox::NoInsert);
  connect(p.previewBrightnessCombo->lineEdit(), &QLineEdit::returnPressed, this,
          &PreviewStripController::PreviewBrightnessEnter);
}

const PaneRow* PreviewStripController::FocusedRow() const {
  // The result may be null when the pane has no row at its current index.
  if (focus_->PhonePaneFocused()) return phone_->Row(phone_->CurrentRow());
  return local_->Row(local_->CurrentRow());
}

void PreviewStripController::UpdatePlayButton() {
  const PaneRow* r = FocusedRow();
  const bool playable = r && r->kind == kRowFile && IsPlayableMelody(AsciiLowerCopy(r->ext.toStdString()));
  // The button also needs a player, and a playerAvailable callback that is set and returns true.
  ui_.playFileButton->setEnabled(playable && parts_.ctx.player && parts_.ctx.playerAvailable &&
                                 parts_.ctx.playerAvailable());
}

void PreviewStripController::PreviewPcFile(int row) {
  const PaneRow* r = local_->Row(row);
  if (!r) return;
  // Any row that is not a previewable picture file hides the preview.
  if (r->kind == kRowFile && IsPreviewPicture(AsciiLowerCopy(r->ext.toStdString())))
    ShowPreviewFile(local_->Folder() / local_->Entry(*r)->name, {}, false);
  else
    HidePreview();
}

void PreviewStripController::PreviewPhoneFile(int row, bool forced) {
  const PaneRow* at = phone_->Row(row);
  // The gate and the row are checked before the busy hold is taken.
  if (!parts_.gate.MayStart() || !at) return;
  FileMan& fm = parts_.fm();
  ProgramBusyHold hold(fm);
  // The row is copied before any phone step runs, and only the copy is used afterwards.
  const PaneRow r = *at;
  const std::string ext = AsciiLowerCopy(r.ext.toStdString());
  const bool picture = r.kind == kRowFile && IsPreviewPicture(ext);
  const bool phonePreview = parts_.ctx.settings->fileManager.phonePreview;
  if ((phonePreview || forced) && picture) {
    BusyWait::PumpOnce();
    // The temporary name keeps the extension, so ShowPreviewFile's gif test and the renderer see
    // the real type, as in "temp.gif".
    const std::filesystem::path temp = parts_.Work("temp." + ext);
    const std::string name = phone_->NameOf(r);
    const PhoneStep result = parts_.steps().DownloadPhoneFile(name, temp, true);
    // After a handled link loss, the method returns and leaves the strip as it was. Otherwise a
    // failed download hides the preview.
    if (result.linkLost && mode_->HandlePhoneLinkLost()) return;
    if (!result.ok()) {
      HidePreview();
      return;
    }
    ShowPreviewFile(temp, FromPhone(name), true);
  } else if (!picture && phonePreview && fm.state().PhoneMode) {
    HidePreview();
  }
}

void PreviewStripController::ShowPreviewFile(const std::filesystem::path& path, const QString& displayName,
                                             bool fromPhone) {
  const PreviewControls& p = ui_.preview;
  previewShown_ = true;
  FreeMovie();
  QString name;
  // An empty path is the clipboard case: the pasted bitmap is already in previewBitmap_.
  if (path.empty()) {
    previewPath_.clear();
    previewFromClipboard_ = true;
  } else {
    previewPath_ = path;
    name = displayName.isEmpty() ? Q(path.filename().string()) : displayName;
    // Only a phone file carries the current folder's profile into rendering; a PC file gets a
    // default profile.
    previewSource_ = {path, fromPhone ? parts_.actions.CurrentDirProfile() : PhoneDirProfile{}, fromPhone};
    previewFromClipboard_ = false;
    if (AsciiLowerCopy(path.extension().string()) == ".gif") {
      std::string data;
      // A gif of up to 16 MiB (16u << 20 bytes) is decoded to count its frames. Only one with more
      // than one frame becomes a movie, parented to the image label; a single-frame gif renders as
      // a still.
      if (ReadWholeFile(path, data, 16u << 20) &&
          DecodeGif({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, 2).picture.frames.size() > 1) {
        previewMovie_ = new QMovie(Q(path.string()), QByteArray(), p.previewImage);
        previewAnimated_ = previewMovie_->isValid();
      }
    }
  }
  // Each new preview starts at 100%. The combo is set under the guard, so PreviewBrightnessChange
  // does not render a second time.
  previewBrightness_ = 100;
  updatingControls_ = true;
  p.previewBrightnessCombo->setCurrentText("100%");
  updatingControls_ = false;
  p.previewNameEdit->setText(name);
  p.previewImage->show();
  // An animation cannot be renamed, saved or brightened, so those controls follow the still flag.
  const bool still = !previewAnimated_;
  p.previewNameEdit->setEnabled(still);
  p.savePreviewToPcButton->setEnabled(still);
  // Saving to the phone also needs phone mode.
  p.savePreviewToPhoneButton->setEnabled(still && parts_.fm().state().PhoneMode);
  p.previewBrightnessCombo->setEnabled(still);
  if (previewAnimated_) {
    previewMovie_->jumpToFrame(0);
    const QSize size = previewMovie_->currentImage().size().boundedTo(QSize(kPreviewWidth, kPreviewHeight));
    // The frame is centred inside a one-pixel border. For example, a frame 20 pixels narrower than
    // the box is placed 1 + 10 = 11 pixels from the left.
    p.previewImage->setGeometry(1 + (kPreviewWidth - size.width()) / 2, 1 + (kPreviewHeight - size.height()) / 2,
                                size.width(), size.height());
    p.previewImage->setMovie(previewMovie_);
    previewMovie_->start();
    return;
  }
  RenderPreview();
}

void PreviewStripController::RenderPreview() {
  // Nothing is drawn for an animation or a hidden strip.
  if (previewAnimated_ || !previewShown_) return;
  const bool fit = parts_.ctx.settings->fileManager.autoZoomView;
  // A file is rendered again from its source with the fit and brightness in force. A pasted bitmap
  // stays as pasted, and FinishPreview applies fit and brightness to a copy of it.
  if (!previewFromClipboard_ && !previewPath_.empty()) {
    Bitmap bmp;
    if (Status s = RenderPreviewPicture(previewSource_, fit, previewBrightness_, bmp); !s) {
      // A render failure empties both the bitmap and the label, so Copy then has nothing to copy.
      previewBitmap_ = Bitmap();
      ui_.preview.previewImage->clear();
      return;
    }
    previewBitmap_ = std::move(bmp);
  }
  QImage image = ImageOf(previewBitmap_);
  if (previewFromClipboard_) {
    Bitmap shown = previewBitmap_;
    FinishPreview(shown, fit, previewBrightness_);
    image = ImageOf(shown).copy();
  }
  // The label is clipped to the preview box and centred in it, as for the movie.
  const int w = std::min(image.width(), kPreviewWidth), h = std::min(image.height(), kPreviewHeight);
  ui_.preview.previewImage->setGeometry(1 + (kPreviewWidth - w) / 2, 1 + (kPreviewHeight - h) / 2, w, h);
  ui_.preview.previewImage->setPixmap(QPixmap::fromImage(image.copy()));
}

// The movie is detached from the label before it is deleted.
void PreviewStripController::FreeMovie() {
  if (previewMovie_) {
    ui_.preview.previewImage->setMovie(nullptr);
    delete previewMovie_;
    previewMovie_ = nullptr;
  }
  previewAnimated_ = false;
}

void PreviewStripController::HidePreview() {
  // Hiding an already hidden strip does nothing.
  if (!previewShown_) return;
  const PreviewControls& p = ui_.preview;
  previewShown_ = false;
  FreeMovie();
  p.previewNameEdit->clear();
  p.previewNameEdit->setEnabled(false);
  p.previewImage->hide();
  p.savePreviewToPcButton->setEnabled(false);
  p.savePreviewToPhoneButton->setEnabled(false);
  p.previewBrightnessCombo->setEnabled(false);
}

void PreviewStripController::PreviewBrightnessChange(const QString& text) {
  if (updatingControls_) return;
  // The current brightness is the fallback for text that does not parse, and an unchanged value
  // skips rendering.
  const int value = ParseBrightness(text.toStdString(), previewBrightness_);
  if (value == previewBrightness_) return;
  previewBrightness_ = value;
  RenderPreview();
}

void PreviewStripController::PreviewBrightnessEnter() {
  updatingControls_ = true;
  // Rewrites the field as the value in force, such as "85%", under the guard so no render follows.
  ui_.preview.previewBrightnessCombo->setCurrentText(QString::number(previewBrightness_) + QLatin1Char('%'));
  updatingControls_ = false;
}

Bitmap PreviewStripController::ShownPicture() const {
  Bitmap shown = previewBitmap_;
  // A file's bitmap already carries fit and brightness from rendering. A pasted one gets its
  // brightness here, without fitting, so copies and saves keep its own size.
  if (previewFromClipboard_) FinishPreview(shown, false, previewBrightness_);
  return shown;
}

void PreviewStripController::CopyPreviewClick() {
  // An empty bitmap, such as one left by a failed render, gives nothing to copy.
  if (!parts_.gate.MayStart() || !previewShown_ || previewBitmap_.empty()) return;
  Bitmap shown = ShownPicture();
  QApplication::clipboard()->setImage(ImageOf(shown).copy());
}

void PreviewStripController::PastePreviewClick() {
  if (!parts_.gate.MayStart()) return;
  // A clipboard without an image gives a null image, and the paste then does nothing.
  const QImage image = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) return;
  Bitmap bmp(image.width(), image.height());
  // Each scan line is copied into the bitmap's row, which starts at y × stride.
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(image.constScanLine(y), bmp.stride(), bmp.rgb.data() + static_cast<std::size_t>(y) * bmp.stride());
  // The pasted picture stands as it came; fitting and brightness are applied when it is shown.
  previewBitmap_ = std::move(bmp);
  // A first paste goes through ShowPreviewFile, which sets the clipboard flag and resets
  // brightness. A paste over a shown picture keeps the brightness in force.
  if (!previewShown_) {
    ShowPreviewFile({}, {}, false);
  } else {
    previewFromClipboard_ = true;
    RenderPreview();
  }
}

std::optional<QString> PreviewStripController::EnteredName() {
  // Surrounding spaces are trimmed. An empty name shows an error, puts focus on the field and
  // yields nothing.
  const QString entered = ui_.preview.previewNameEdit->text().trimmed();
  if (!entered.isEmpty()) return entered;
  parts_.Fail("Give the picture a name first.");
  ui_.preview.previewNameEdit->setFocus();
  return std::nullopt;
}

void PreviewStripController::SavePreviewToPc() {
  if (!parts_.gate.MayStart() || !previewShown_) return;
  const std::optional<QString> entered = EnteredName();
  if (!entered) return;
  // The extension is lowercased, so "Logo.BMP" is saved as "Logo.bmp".
  auto [stem, extension] = SplitExtension(entered->toStdString());
  const std::string ext = AsciiLowerCopy(extension);
  const std::string name = stem + "." + ext;
  // A name with an empty stem, like ".bmp", is refused together with any name IsPlainLocalName
  // rejects.
  if (!IsPlainLocalName(name) || stem.empty()) {
    parts_.Fail("\"" + *entered + "\" is not a plain file name.");
    return;
  }
  if (!IsPreviewPicture(ext)) {
    parts_.Warn("Pictures cannot be saved as \"." + Q(ext) + "\" files.");
    return;
  }
  const std::filesystem::path target = local_->Folder() / name;
  std::error_code ec;
  // Saving a file onto itself does nothing; if the comparison fails, the paths count as different.
  if (!previewPath_.empty() && std::filesystem::equivalent(target, previewPath_, ec)) return;  // onto itself
  if (std::filesystem::exists(target) &&
      parts_.ctx.prompter->MessageBox("\"" + target.string() + "\" already exists. Overwrite it?", "",
                                      mb::YesNo | mb::IconWarning) != id::Yes)
    return;
  const Bitmap shown = ShownPicture();
  Status s;
  // ani and bmp are encoded from the shown bitmap. Any other type is copied byte for byte, and
  // only from an unchanged file preview.
  if (ext == "ani") {
    s = SaveRaw16(shown, target);
  } else if (ext == "bmp") {
    s = WriteBmp24(target, shown);
  } else if (!Unchanged(previewFromClipboard_, previewBrightness_) || previewPath_.empty()) {
    parts_.Fail("A changed picture cannot be written as " + Q(ext == "jpeg" ? "jpg" : ext) + ".");
    return;
  } else {
    std::string bytes;
    s = ReadWholeFile(previewPath_, bytes);
    if (s) s = WriteFileAtomic(target, bytes);
  }
  if (!s) parts_.Fail(Q(s.message));
  // The PC pane is listed again even after a failed write.
  local_->ListLocalDir();
}

void PreviewStripController::SavePreviewToPhone() {
  FileMan& fm = parts_.fm();
  // Saving needs the gate's permission for a phone step, not just a free gate.
  if (!parts_.gate.MayStartOnPhone() || !previewShown_) return;
  ProgramBusyHold hold(fm);
  const std::optional<QString> entered = EnteredName();
  if (!entered) return;
  // The name is converted to Windows-1251 before splitting, and FmMakePhoneName gives the name
  // used on the phone.
  auto [stem, extension] = SplitExtension(ToPhone(*entered));
  const std::string ext = AsciiLowerCopy(extension);
  const std::string phoneName = FmMakePhoneName(stem + "." + ext);
  if (!IsPreviewPicture(ext)) {
    parts_.Warn("Pictures cannot be saved as \"." + Q(ext) + "\" files.");
    return;
  }
  // For the phone, unchanged also needs the same extension as the source. A .gif saved as .bmp is
  // encoded again, and saved as .png it is refused.
  const bool unchanged = Unchanged(previewFromClipboard_, previewBrightness_) &&
                         AsciiLowerCopy(previewPath_.extension().string()) == "." + ext;
  std::filesystem::path source = previewPath_;
  const Bitmap shown = ShownPicture();
  if ((ext == "ani" || ext == "bmp") && !unchanged) {
    source = parts_.Work("temp." + ext);
    const Status s = ext == "ani" ? SaveRaw16(shown, source) : WriteBmp24(source, shown);
    if (!s) {
      parts_.Fail(Q(s.message));
      return;
    }
  } else if (!unchanged) {
    parts_.Fail("A changed picture cannot be written as " + Q(ext == "jpeg" ? "jpg" : ext) + ".");
    return;
  }
  ActionResult lost;
  {
    // The scope disables the UI until its block ends. Any return inside the block also ends the
    // scope.
    ActionScope scope(parts_, false, local_->Folder());
    PhoneFileReplace q;
    q.source = source;
    q.folder = fm.state().CurrentDir;
    q.name = phoneName;
    q.workFolder = parts_.ctx.workFolder;
    q.keepFolder = local_->Folder();
    // The listing is refreshed first, so the exists check and the old size come from the phone's
    // current folder.
    if (!parts_.steps().ListPhoneDir("")) {
      lost.linkLost = parts_.actions.IsPhoneLinkLost();
      if (!lost.linkLost) parts_.Fail(Q(fm.ListingError()) + "; nothing was written.");
      // Without a lost link, a failed listing reports and ends here. A lost link falls through to
      // the handling after the scope.
      if (!lost.linkLost) return;
    } else {
      if (fm.FmFileExists(phoneName)) {
        if (parts_.ctx.prompter->MessageBox("\"" + Cp1251ToUtf8(phoneName) + "\" already exists on the phone. Overwrite it?",
                                            "", mb::YesNo | mb::IconWarning) != id::Yes)
          return;
        q.overwrite = true;
      }
      // A missing file counts as size 0, since any negative value is clamped.
      const std::int64_t oldSize = std::max<std::int64_t>(fm.FmFileSize(phoneName), 0);
      const PhoneFileReplaced sent = ReplacePhoneFile(parts_.steps(), q);
      // A note from the replace is shown even when the write succeeded.
      if (!sent.note.empty()) parts_.Fail(Q(sent.note));
      lost.linkLost = parts_.actions.IsPhoneLinkLost();
      if (!lost.linkLost && !sent.ok()) {
        parts_.Fail("\"" + FromPhone(phoneName) + "\" could not be written to the phone: " +
                    (sent.result.kind == PhoneOutcome::Exists ? QString("a file of that name came meanwhile")
                                                              : Q(sent.result.shown())));
        // After a failed write the current folder is listed again.
        lost.refreshNeeded = true;
      } else if (!lost.linkLost) {
        // The free-space figure moves by the new size minus the old one.
        parts_.actions.FreeSpaceChanged(oldSize, static_cast<std::int64_t>(sent.size));
      }
    }
  }
  // The link loss is handled after the scope has closed, so the UI is enabled again first.
  if (lost.linkLost) {
    mode_->HandlePhoneLinkLost();
    return;
  }
  // ShowPhoneDir gets the current folder when a refresh is needed, and an empty string otherwise.
  phone_->ShowPhoneDir(lost.refreshNeeded ? fm.state().CurrentDir : "");
}

void PreviewStripController::PlaybackStopped() {
  // Runs as the player's stop callback as well, resetting the button and freeing the buffer.
  ui_.playFileButton->setText("F4 Play");
  playing_.clear();
}

void PreviewStripController::PlaySelectedMelody() {
  MelodyPlayer* player = parts_.ctx.player;
  // The button's own enabled state, set by UpdatePlayButton, is a precondition.
  if (!parts_.gate.MayStart() || !ui_.playFileButton->isEnabled() || !player) return;
  FileMan& fm = parts_.fm();
  ProgramBusyHold hold(fm);
  // Pressing while something plays only stops it.
  if (player->IsPlaying()) {
    player->Stop();
    PlaybackStopped();
    return;
  }
  const bool phone = focus_->PhonePaneFocused();
  const PaneRow* at = FocusedRow();
  if (!at) return;
  const PaneRow r = *at;
  std::string ext = AsciiLowerCopy(r.ext.toStdString());
  if (r.kind != kRowFile || !IsPlayableMelody(ext)) return;
  std::string bytes;
  if (!phone) {
    // A PC melody is read directly, up to 16 MiB.
    if (Status s = ReadWholeFile(local_->Folder() / local_->Entry(r)->name, bytes, 16u << 20); !s) {
      parts_.Fail(Q(s.message));
      return;
    }
  } else {
    const PhoneDirProfile dir = parts_.actions.CurrentDirProfile();
    // Folders whose profile has a header download to "temp.mel"; others keep the file's extension.
    const std::filesystem::path temp = parts_.Work(dir.header > 0 ? "temp.mel" : "temp." + ext);
    PhoneStep result;
    {
      // The scope covers only the download, so the UI is enabled again before any message box.
      ActionScope scope(parts_, false, local_->Folder());
      result = parts_.steps().DownloadPhoneFile(phone_->NameOf(r), temp, true);
    }
    if (result.linkLost && mode_->HandlePhoneLinkLost()) return;
    if (!result.ok() || !ReadWholeFile(temp, bytes, 16u << 20)) {
      parts_.Fail("The melody could not be read from the phone: " + Q(result.shown()));
      return;
    }
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    if (dir.header > 0) {
      // The header is cut off, and at most the whole buffer, so a file shorter than the header
      // becomes empty. The rest plays as mmf.
      bytes.erase(0, std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(dir.header)));
      ext = "mmf";
    }
  }
  // mel plays as mmf and midi as mid, the extensions handed to the player.
  if (ext == "mel") ext = "mmf";
  if (ext == "midi") ext = "mid";
  // The player is given a view of playing_, so the buffer stays in the member until
  // PlaybackStopped clears it.
  playing_ = std::move(bytes);
  const bool started = player->PlayBuffer({reinterpret_cast<const std::uint8_t*>(playing_.data()), playing_.size()},
                                          "." + ext, [this] { PlaybackStopped(); });
  if (started) ui_.playFileButton->setText("F4 Stop");
  (phone ? ui_.phoneFileList : ui_.localFileList)->setFocus();
}

}  // namespace korvan
