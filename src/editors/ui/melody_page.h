// Page 1 of the editor pages: one firmware melody. It shows its title, format and size, plays and
// stops it, saves it, replaces it from a file, restores it, renames its title and sets its volume
// byte. The work is done by the melody editor's domain routines; the page gathers its controls,
// calls them and shows what came back.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/seams.h"
#include "core/settings.h"
#include "editors/language_table.h"
#include "editors/melody_editor.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "editors/resource_kind.h"
#include "editors/ui/control_updates.h"
#include "editors/ui/resource_view.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidget;
class QWidget;

namespace korvan {

class DescriptionLibrary;
class FirmwareCommands;
class LibraryMelodyPlayer;
class MainWindow;
class ResourceViewController;

struct MelodyPageControls {
  QWidget* page = nullptr;  // "MelodyPage"
  QLabel* melodyTitleLabel = nullptr;
  QLabel* melodyFormatLabel = nullptr;
  QLabel* melodySizeLabel = nullptr;
  QLineEdit* melodyTitleEdit = nullptr;
  QPushButton* melodyTitleApplyButton = nullptr;
  QPushButton* melodySaveButton = nullptr;
  QPushButton* melodyReplaceButton = nullptr;
  QPushButton* melodyPlayButton = nullptr;
  QPushButton* melodyRestoreButton = nullptr;
  QCheckBox* melodyTitleFromFileCheck = nullptr;
  QPushButton* melodyStopButton = nullptr;
  QFrame* melodyVolumePanel = nullptr;
  QSlider* melodyVolumeTrackbar = nullptr;
};

// A new page "MelodyPage" (no parent yet) with its controls.
MelodyPageControls BuildMelodyPage();

// The settings the page follows, read at each use.
struct MelodyPageFlags {
  bool replaceInPlace = false;
  bool dontShowApplied = false;
  bool forceExternalPlayer = false;      // ForceExtMMFPlayer
  std::filesystem::path externalPlayer;  // MMFPlayer
};
MelodyPageFlags MelodyPageFlagsOf(const GlobalSettings& global);

struct MelodyPageContext {
  std::function<FirmwareImage*()> image;           // the open image, or null
  std::function<const DescriptionLines*()> lines;  // the current description's lines
  // The main language table, the text conversion and the current language.
  std::function<LangStringContext()> strings;
  std::function<int()> language;
  Seams seams;
  std::function<MelodyPageFlags()> flags;
  LibraryMelodyPlayer* player = nullptr;  // null: only the external player plays
  std::filesystem::path programFolder;    // the external player's working folder
  std::filesystem::path tempFolder;       // where "temp.mmf" / "temp.mid" are written to play
  std::function<void()> freeSpaceChanged;
  // A node's new caption (Windows-1251) into the tree, which the tree widget follows.
  std::function<void(ResourceNodeId id, std::string caption)> setCaption;
};

// Over the firmware commands' open image and the description library; both must outlive the page.
MelodyPageContext MelodyPageContextOf(FirmwareCommands& firmware, DescriptionLibrary& library, const Seams& seams,
                                      std::function<MelodyPageFlags()> flags, LibraryMelodyPlayer* player);

class MelodyPageController : public QObject, public EditorPage {
  Q_OBJECT
 public:
  // Builds the page and puts it in the window's page 1.
  MelodyPageController(MainWindow& window, MelodyPageContext context);

  // EditorPage: `mmf` nodes; a double click in the view's tree plays the shown melody, and a change the page made shows the resource again.
  std::vector<ResourceKind> Kinds() const override;
  EditorPageHandler Handler() override;
  void JoinView(ResourceViewController& view) override;

  // The set-up for an `mmf` node; false (an error box shown when the data is unreachable) when
  // the pages are to hide.
  bool ShowMelody(const NodeRef& node, const SelectedNode& selected);
  void Deselect() { record_.shown = false; }
  // The image went: nothing of it is kept; a playing melody stops.
  void Forget();

  // MelodyPlayerAvailable: an external player is set or a sound library is bound.
  void SetPlayerAvailable(bool available);
  bool playerAvailable() const { return available_; }

  void MelodyPlayClick();
  void MelodyStopClick();
  void MelodySaveClick();
  void MelodyReplaceClick();
  void MelodyRestoreClick();
  void MelodyTitleApplyClick();
  void MelodyVolumeScroll(int position);
  void ResourceTreeDblClick();
  void ShowMelodyStopButton();
  void HideMelodyStopButton();
  // Plays a file through the library, else the external player; `start` runs when the library
  // plays, `end` when it has ended.
  PlayFileOutcome PlayFile(const std::filesystem::path& path, const std::function<void()>& start,
                           std::function<void()> end);

  const MelodyRecord& record() const { return record_; }
  const MelodyPageControls& controls() const { return ui_; }

 signals:
  // The page changed the image under the selected resource: the resource view shows it again.
  void selectedResourceChanged();

 private:
  // Change handlers ignore what the program itself writes into the controls while it holds this.
  ControlUpdates updating_;
  FirmwareImage* Image() const;
  MelodyPageFlags Flags() const;
  LangStringContext Strings() const;
  void Box(const std::string& text, unsigned flags);
  void ShowTitle(const FirmwareImage& image, const MelodySetUp& setUp, const QString& caption);
  PlayFileOptions PlayOptions() const;

  MainWindow& window_;
  MelodyPageContext ctx_;
  MelodyPageControls ui_;
  MelodyRecord record_;
  ResourceNodeId node_ = kNoNode;  // the shown melody's tree node
  bool available_ = false;
};

}  // namespace korvan
