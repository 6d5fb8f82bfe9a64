// The Help menu's table of supported firmware: one row per described firmware of a supported
// family, with the kinds of resources each description covers.
#pragma once

#include <QDialog>

#include "firmware/firmware_table.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace korvan {

class FirmwareTableWindow : public QDialog {
  Q_OBJECT
 public:
  explicit FirmwareTableWindow(QWidget* owner);

  // Fills the list from the description files and shows the window modally.
  void ShowFirmwareDescriptions(const std::vector<DescriptionFile>& files);
  // The filling alone (tests show the window without a modal loop).
  void FillFirmwareTable(const std::vector<DescriptionFile>& files);
  void CloseFirmwareTableClick() { close(); }

  QTreeWidget* list() const { return list_; }
  QLabel* statusLabel() const { return status_; }

 private:
  QTreeWidget* list_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace korvan
