// The two windows an open shows for an image that no description matches: the firmware chooser
// (open with a known description, make a new one from it, or cancel) and the definition dialog
// that collects the new description's values. Built hidden once; the open fills, shows and reads
// them through FirmwareDialogs.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/seams.h"
#include "firmware/description_library.h"
#include "firmware/firmware_image.h"
#include "firmware/identification.h"
#include "firmware/new_description.h"

namespace korvan {

class UnknownFirmwareDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UnknownFirmwareDialog(QWidget* owner);

  // Lists the entries (text: the id; data: file index << 16 | line index) and selects the last
  // whose text begins with the first five characters of `imageFileName`, ignoring case (the
  // first when none does).
  void Fill(const std::vector<ChooserEntry>& entries, const QString& imageFileName);
  // The selected entry's index in the list given to Fill; -1 for none.
  int SelectedEntry() const;

  QLabel* ChooserHintLabel;
  QListWidget* ChooserList;
  QPushButton* UseSelectedButton;
  QPushButton* CancelChooserButton;
  QPushButton* NewDescriptionButton;

  // Cancel until a button says otherwise (closing the window is a cancel).
  bool chooserCancelled = true;
  bool chooserMakeNew = false;

 private:
  void Finish(bool cancelled, bool makeNew);
};

// What the definition dialog's buttons need of the open image.
struct DefinitionContext {
  const FirmwareImage* image = nullptr;
  ProgressSink* progress = nullptr;
  Prompter* prompter = nullptr;
  std::string templateId;
};

class FirmwareDefinitionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FirmwareDefinitionDialog(QWidget* owner);

  // The controls from the values (the family radio set without its presets).
  void Fill(const NewDescriptionInput& input);
  // The values as the controls hold them (Windows-1251).
  NewDescriptionInput Values() const;
  void SetContext(DefinitionContext context) { context_ = std::move(context); }

  // The handlers of the buttons and of a family radio that becomes checked. OK refuses, with a
  // warning, a free area whose start lies beyond its end.
  void LocateIdButtonClick();
  void SuggestFreeStartButtonClick();
  void SuggestFreeEndButtonClick();
  void DefinitionOkButtonClick();
  void FamilyRadioClick(FirmwareFamily family);

  QGroupBox* FileGroup;
  QLineEdit* DefinitionFileEdit;
  QLineEdit* DefinitionSizeEdit;
  QLineEdit* DefinitionIdEdit;
  QLineEdit* DefinitionIdOfsEdit;
  QPushButton* LocateIdButton;
  QGroupBox* FreeAreaGroup;
  QLineEdit* DefinitionFreeStartEdit;
  QLineEdit* DefinitionFreeEndEdit;
  QPushButton* SuggestFreeStartButton;
  QPushButton* SuggestFreeEndButton;
  QGroupBox* ScreenGroup;
  QLineEdit* DefinitionWidthEdit;
  QLineEdit* DefinitionHeightEdit;
  QLineEdit* DefinitionSkinEdit;
  QGroupBox* FinderGroup;
  QCheckBox* FindIconTablesCheck;
  QCheckBox* FindPicturesCheck;
  QCheckBox* PortPicturesCheck;
  QCheckBox* FindMelodiesCheck;
  QCheckBox* FindFontsCheck;
  QCheckBox* FindLangTablesCheck;
  QCheckBox* FindLangListCheck;
  QCheckBox* FindCaptionsCheck;
  QCheckBox* FindMenusCheck;
  QGroupBox* FamilyGroup;
  QRadioButton* FamilyNoneRadio;
  QRadioButton* FamilyC100Radio;
  QRadioButton* FamilyD500Radio;
  QLineEdit* DefinitionBaseEdit;
  QCheckBox* ClearTemplateCheck;
  QPushButton* DefinitionOkButton;
  QPushButton* DefinitionCancelButton;

  bool definitionCancelled = true;

  // The nine finder boxes in FinderKind order.
  std::array<QCheckBox*, kNewDescriptionFinders> FinderChecks() const;

 private:
  DefinitionContext context_;
};

// Runs the two windows for an open. `runModal` shows a window until it closes (exec() unless a
// test replaces it). `runFinders` runs the ticked finders of a new description.
class FirmwareDialogs {
 public:
  FirmwareDialogs(QWidget* owner, const Seams& seams);

  UnknownFirmwareDialog* Chooser() const { return chooser_; }
  FirmwareDefinitionDialog* Definition() const { return definition_; }

  std::function<void(QDialog& dialog)> runModal;
  std::function<void(const NewDescriptionInput& input)> runFinders;
  std::filesystem::path programFolder;

  // The open's answer for an unknown image: the `bin` line to open with (its file made current),
  // or nullopt when the user cancelled.
  std::optional<int> ResolveUnknown(DescriptionLibrary& library, FirmwareImage& image,
                                    const std::vector<ChooserEntry>& entries, std::optional<std::uint32_t> fileBase);

 private:
  void Show(QDialog& dialog);

  Seams seams_;
  UnknownFirmwareDialog* chooser_;
  FirmwareDefinitionDialog* definition_;
};

}  // namespace korvan
