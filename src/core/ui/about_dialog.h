// The about box: picture, version, texts, links, and the phone models the loaded descriptions
// support. Built once hidden; ShowAbout fills it and shows it modally.
#pragma once

#include <string>

#include <QDialog>
#include <QPixmap>
#include <QStringList>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace korvan {

class SoundSink;

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kContactAddress = "support@korvanta.example.org";

  explicit AboutDialog(QWidget* parent = nullptr);

  // The longer text, asked for at the program's first show; the box lays it out when it is first
  // shown (laying it out earlier would hold the main window's first map up).
  void FillAboutText();
  // Sizes the picture control to the picture.
  void SetPicture(const QPixmap& picture);
  // The program's own picture (MakeAboutPicture), drawn when the box is first shown: drawing it
  // needs a font of its own, which the start-up has no other use for.
  void WantPicture();
  // Everything ShowAbout does before the modal loop: the model list (sorted by the caller),
  // the version caption, OK as the default button.
  void Prepare(const QStringList& models);
  // Prepare, the about sound, the modal dialog, then the sound stops.
  void ShowAbout(const QStringList& models, SoundSink* sounds);

  QLabel* aboutPicture = nullptr;   // "AboutPicture"
  QLabel* productLabel = nullptr;   // "ProductLabel"
  QLabel* versionLabel = nullptr;   // "VersionLabel"
  QLabel* textLabels[4] = {};       // "AboutTextLabel1".."4"; 3 and 4 wrap
  QPlainTextEdit* aboutText = nullptr;  // "AboutText"
  QFrame* separators[4] = {};       // "AboutSeparator1".."4"
  QLabel* linkLabels[3] = {};       // "AboutLink1".."3"
  QLabel* mailLabel = nullptr;      // "AboutMailLabel"
  QLabel* modelCaption = nullptr;   // "ModelCaption"
  QListWidget* modelList = nullptr; // "ModelList"
  QPushButton* okButton = nullptr;  // "AboutOkButton"

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowAboutText();
  void AboutMailClick();
  void AboutLinkClick(int index);
  bool aboutTextWanted_ = false;
  bool pictureWanted_ = false;
};

// A small picture drawn for the about box.
QPixmap MakeAboutPicture();

// The icon of the program's firmware files, or with `tfs` of its TFS files: the about picture at
// icon size, the TFS one with a folder on it. PNG bytes.
std::string FileTypeIconPng(bool tfs, int pixels);

}  // namespace korvan
