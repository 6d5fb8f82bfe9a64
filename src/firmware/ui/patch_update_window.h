// The patch server window: the packs of one firmware in the library beside the server's list,
// newer and missing packs checked, and downloads into that firmware's folder below "Patches",
// after which the library is read again.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "core/settings.h"
#include "firmware/http_client.h"
#include "firmware/patch_server.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvan {

class PatchLibraryStore;

struct PatchUpdateContext {
  PatchLibraryStore* store = nullptr;
  std::function<std::string()> openFirmwareId;  // the open binary image's id; empty: none open
  std::function<void()> reloadForImage;         // the open image's packs read again, its tree rebuilt
  std::function<UpdateSettings()> update;       // server address and proxy, read at each request
  std::uint32_t clientId = 0;
  Seams seams;
};

class PatchUpdateWindow : public QDialog {
  Q_OBJECT
 public:
  PatchUpdateWindow(QWidget* owner, PatchUpdateContext context);

  // The menu item and toolbar button: fills the window and shows it modally.
  void OpenPatchUpdateWindow();
  // What the command does before the window shows (tests show it without a modal loop).
  void PrepareWindow();

  void RefreshPatchWindow();
  void FetchServerPatchList();
  void DownloadCheckedClick();
  void DownloadAllClick();
  void CheckAllServerClick();
  void UncheckAllServerClick();
  void ClosePatchWindowClick();
  void PatchColumnClick(int column);

  QComboBox* firmwareCombo() const { return combo_; }
  QTreeWidget* serverList() const { return list_; }
  QLabel* statusLabel() const { return status_; }
  QProgressBar* progressBar() const { return bar_; }
  QPushButton* refreshButton() const { return refresh_; }
  QPushButton* downloadCheckedButton() const { return downloadChecked_; }
  QPushButton* downloadAllButton() const { return downloadAll_; }
  QPushButton* closeButton() const { return close_; }
  bool busy() const { return busy_; }

  // Every way out of the window (Escape, Close, the close box) stops what runs.
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillFirmwareCombo();
  void ListLocalPatches();
  void ShowRows();
  void Download(bool checkedOnly);
  bool DownloadPatch(const ServerPatchEntry& entry, const std::string& firmware);
  using PlaceOutput = decltype(HttpGetRequest::placeOutput);
  HttpGetResult Get(const std::string& url, const std::filesystem::path& output, const std::string& extension,
                    const PlaceOutput& place = {});
  void Cancel();
  void SetBusy(bool busy);
  void Reload();

  PatchUpdateContext ctx_;
  QLabel* firmwareLabel_ = nullptr;
  QComboBox* combo_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* downloadChecked_ = nullptr;
  QPushButton* downloadAll_ = nullptr;
  QPushButton* checkAll_ = nullptr;
  QPushButton* uncheckAll_ = nullptr;
  QPushButton* close_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* bar_ = nullptr;

  std::string firmware_;                 // the combo's text when the rows were last built
  std::vector<PatchServerRow> rows_;
  std::vector<std::string> serverLines_;  // the last list reply
  bool busy_ = false;
  bool cancel_ = false;
};

}  // namespace korvan
