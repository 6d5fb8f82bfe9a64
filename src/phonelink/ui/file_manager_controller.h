// Phone mode: the switch between image editing and the two-pane file manager, the connection
// and its loss, both listings, navigation, sorting, keys, the actions under the panes, the
// preview strip, the Java suite order and the idle-screen command. Runs on the window thread;
// every phone step goes through FileMan and the file manager's domain actions.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_services.h"
#include "core/bitmap.h"
#include "core/settings.h"
#include "firmware/description_library.h"
#include "phonelink/file_man.h"
#include "phonelink/file_manager_actions.h"
#include "phonelink/file_manager_preview.h"
#include "phonelink/ui/file_manager_panel.h"
#include "platform/prompter.h"
#include "platform/sound_sink.h"

class QDialog;
class QMovie;

namespace korvan {

class MainWindow;
class SuiteOrderDialog;

struct FileManagerContext {
  MainWindow* main = nullptr;
  FileMan* fm = nullptr;
  Settings* settings = nullptr;           // FileManager, connection and idle-screen values
  DescriptionLibrary* library = nullptr;  // where the phone's profile is looked up
  FirmwareService* firmware = nullptr;    // the image is closed before phone mode
  Prompter* prompter = nullptr;
  MelodyPlayer* player = nullptr;
  std::function<bool()> playerAvailable;
  std::function<bool()> closingDown;
  std::function<void()> updateMenuState;
  // The connection settings dialog before a connect; false when cancelled. Unset: a failed
  // connect ends phone mode with the error FileMan showed.
  std::function<bool()> askConnectionSettings;
  QDialog* suiteOrderWindow = nullptr;
  QDialog* extraDesktopWindow = nullptr;
  // The idle-screen editor's whole showing, given the layout fetched from the phone (empty: none)
  // and whether it may be sent back. Unset: the window above is shown as it is.
  std::function<void(const std::string& layout, bool uploadEnabled)> runExtraDesktopEditor;
  // Shows a window modally; tests replace it so nothing blocks.
  std::function<void(QDialog&)> runModal;
  std::filesystem::path workFolder;  // the process's private temporary folder
};

class FileManagerController final : public QObject {
  Q_OBJECT
 public:
  explicit FileManagerController(FileManagerContext context);
  ~FileManagerController() override;

  // Phone menu and toolbar.
  void TogglePhoneMode();
  void FileManagerMenuClick() { TogglePhoneMode(); }
  void CloseFileManagerClick();
  // The phone menu's connection settings: phone mode again, with the dialog shown first.
  void ConnectionSettingsMenuClick();
  void ReorderJavaSuites();
  void OpenExtraDesktopEditor();
  void DropDownDriveList();

  void OpenFileManager();
  void CloseFileManager();
  bool PhoneMode() const { return ctx_.fm->state.PhoneMode; }

  // Panes.
  void ListLocalDir();
  void ShowPhoneDir(const std::string& refresh);
  void OpenLocalItem(int row);
  void OpenPhoneItem(int row);
  void LocalFileListDblClick(int row);
  void PhoneFileListDblClick(int row);
  void LocalFileListColumnClick(int column);
  void PhoneFileListColumnClick(int column);
  void DriveComboSelChange(int index);
  // Returns true when the key was handled.
  bool PaneKey(bool phonePane, int key, Qt::KeyboardModifiers modifiers);
  void FocusPane(bool phonePane);
  bool PhonePaneFocused() const { return phoneFocused_; }

  // Buttons.
  void CopySelectedFiles();
  void DeleteSelectedFiles();
  void RenameSelectedFile();
  void NewLocalFolderClick();
  void RefreshFilePane();
  void AbortTransferClick();

  // Preview strip.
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

  // The lost-link check after a phone step: closes, says so and connects again.
  bool HandlePhoneLinkLost();

  const FileManagerControls& Controls() const { return c_; }
  FileManagerActions& Actions() { return *actions_; }
  const std::filesystem::path& LocalFolder() const { return localFolder_; }
  void SetLocalFolder(std::filesystem::path folder) { localFolder_ = std::move(folder); }
  bool PreviewShown() const { return previewShown_; }
  const Bitmap& PreviewBitmap() const { return previewBitmap_; }
  // The idle-screen layout fetched from the phone, and whether it may be uploaded again.
  const std::string& IdleLayoutBytes() const { return idleLayout_; }
  bool IdleUploadEnabled() const { return idleUploadEnabled_; }
  SuiteOrderDialog* SuiteOrder() const { return suiteOrder_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct LocalEntry {
    std::string name;  // UTF-8, with extension
    bool folder = false;
    std::uint64_t size = 0;
    std::filesystem::file_time_type time{};
  };
  // Holds the phone busy and the panes disabled for one action; the abort button stays.
  class ActionScope;
  void Wire();
  void InstallHooks();
  void ApplyOptions();
  void SetStatus(const QString& text);
  void Warn(const QString& text);
  void Fail(const QString& text);
  std::vector<int> SelectedRows(bool phonePane) const;
  int CurrentRow(bool phonePane) const;
  void SelectRow(bool phonePane, int row);
  void Deselect(bool phonePane, const std::vector<int>& rows);
  void FillDriveCombo();
  std::string PhoneFolderOfRow(const PaneRow& row) const;
  bool BusyOtherThanListing() const;
  std::filesystem::path Work(const std::string& name) const { return ctx_.workFolder / name; }
  void AfterAction(const ActionResult& r, bool phonePane);
  void PlaybackStopped();

  FileManagerContext ctx_;
  FileManagerControls c_;
  std::unique_ptr<FileManagerActions> actions_;
  std::unique_ptr<ProgressSink> progress_;
  SuiteOrderDialog* suiteOrder_ = nullptr;

  std::filesystem::path localFolder_;
  std::string shownPhoneDir_ = "/";  // the phone folder the pane shows
  std::vector<LocalEntry> localListing_;
  PhoneListing phoneListing_;  // by value: a reconnect may free FileMan's
  int localSortColumn_ = 0;
  int phoneSortColumn_ = 0;
  bool phoneFocused_ = false;
  bool inAction_ = false;
  bool updatingControls_ = false;
  std::filesystem::path homeFolder_, desktopFolder_, documentsFolder_;

  bool previewShown_ = false;
  bool previewFromClipboard_ = false;
  bool previewAnimated_ = false;
  std::filesystem::path previewPath_;
  PreviewSource previewSource_;
  int previewBrightness_ = 100;
  Bitmap previewBitmap_;
  QMovie* previewMovie_ = nullptr;
  std::string playing_;  // the melody bytes while they play

  std::string idleLayout_;
  bool idleUploadEnabled_ = false;
};

}  // namespace korvan
