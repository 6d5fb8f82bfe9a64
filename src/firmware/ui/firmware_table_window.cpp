/*
 * Builds a modal dialog that lists supported firmware. The constructor lays out an eleven-column
 * list above a status strip with a Close button. FillFirmwareTable turns description files into
 * rows through BuildFirmwareTable and writes the totals into the status label.
 * ShowFirmwareDescriptions fills the list and then runs the modal loop.
 */
#include "firmware/ui/firmware_table_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/ui/control_build.h"
#include "platform/cp1251.h"
#include "platform/ui/qt_text.h"

namespace korvan {

using namespace build;

namespace {

}  // namespace

FirmwareTableWindow::FirmwareTableWindow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FirmwareTableWindow"));
  setWindowTitle(tr("Supported firmware"));
  resize(722, 446);
  auto* layout = VBox(this, 0, 0);
  layout->addSpacing(7);
  list_ = ListView(this, "FirmwareTableList",
                   {tr("#"), tr("Model"), tr("Firmware"), tr("Author"), tr("Phone"), tr("Pictures"), tr("Melodies"),
                    tr("Fonts"), tr("Lang."), tr("Oper."), tr("Menus")});
  // Each width belongs to the header at the same index. The eleven widths, the eleven headers and
  // the loop bound of 11 must change together.
  const int widths[] = {29, 70, 90, 70, 40, 65, 65, 65, 65, 75, 65};
  for (int c = 0; c < 11; ++c) {
    list_->setColumnWidth(c, widths[c]);
    // Columns 4 and up hold only a "+" or nothing, so their headers are centred to match their
    // cells.
    if (c >= 4) list_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
  }
  layout->addWidget(list_, 1);
  auto* bottom = new QFrame(this);
  bottom->setFixedHeight(27);
  auto* strip = HBox(bottom, 0, 4);
  strip->setContentsMargins(8, 2, 4, 2);
  status_ = Make<QLabel>(bottom, "FirmwareTableStatusLabel", QString());
  close_ = Button(bottom, "CloseFirmwareTableButton", "Close");
  close_->setFixedWidth(72);
  strip->addWidget(status_, 1);
  strip->addWidget(close_);
  layout->addWidget(bottom);
  connect(close_, &QPushButton::clicked, this, [this] { CloseFirmwareTableClick(); });
  // The dialog stays hidden until ShowFirmwareDescriptions runs exec.
  hide();
}

void FirmwareTableWindow::FillFirmwareTable(const std::vector<DescriptionFile>& files) {
  const FirmwareTable table = BuildFirmwareTable(files);
  // Clearing first means that filling the list again replaces the rows instead of adding
  // duplicates.
  list_->clear();
  for (const FirmwareTableRow& row : table.rows) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::number(row.number));
    item->setText(1, FromCp1251(row.model));
    item->setText(2, FromCp1251(row.id));
    item->setText(3, FromCp1251(row.author));
    for (std::size_t m = 0; m < kMarkCount; ++m) {
      // The mark columns follow the four text columns, so mark 0 lands in column 4 (Phone), mark 1
      // in column 5 (Pictures), and so on.
      const int column = 4 + static_cast<int>(m);
      item->setText(column, row.marks[m] ? QStringLiteral("+") : QString());
      item->setTextAlignment(column, Qt::AlignCenter);
    }
  }
  // The firmware count is the number of rows built. Models and profiled counts come from the table
  // as BuildFirmwareTable computed them.
  status_->setText(tr("Models: %1, firmware versions: %2, with a phone profile: %3")
                       .arg(table.models)
                       .arg(table.rows.size())
                       .arg(table.profiled));
}

void FirmwareTableWindow::ShowFirmwareDescriptions(const std::vector<DescriptionFile>& files) {
  FillFirmwareTable(files);
  exec();
  // exec returns once the dialog has been closed, and hide leaves it hidden for the next call.
  hide();
}

}  // namespace korvan
