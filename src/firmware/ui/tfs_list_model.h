// The rows of the TFS browser's file list as a Qt table model: name, extension, size and
// description, an icon per row kind. Only a file row's name can be edited; the end of an edit
// asks the owner whether the new name is kept.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

#include "firmware/tfs_browser.h"

namespace korvan {

class TfsListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kNameColumn, kExtColumn, kSizeColumn, kDescColumn, kColumnCount };
  // The column widths of the list in pixels; the description column takes the room the others
  // leave instead of its own.
  static constexpr int kColumnWidths[kColumnCount] = {160, 40, 85, 160};

  explicit TfsListModel(QObject* parent = nullptr);

  void SetRows(std::vector<TfsRow> rows);
  const std::vector<TfsRow>& rows() const { return rows_; }
  const TfsRow* RowAt(int row) const;

  // The end of a caption edit: the row and the typed text (UTF-8); true keeps the text.
  std::function<bool(const TfsRow& row, const std::string& typed)> endEdit;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  std::vector<TfsRow> rows_;
};

}  // namespace korvan
