// The string list as a Qt model over the page's StringTableEditor: one row per string, the
// number users see (counted from 1, four hex digits as the status bar and the go-to box show it)
// and the text. Only the rows the view draws are converted, so a table of tens of thousands of
// strings shows at once.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <span>

namespace korvan {

class StringTableEditor;

class StringListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kNumberColumn = 0, kTextColumn = 1, kColumnCount = 2 };

  StringListModel(const StringTableEditor& editor, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The editor's rows are replaced inside `work` (a fill, a clear).
  void Refill(const std::function<void()>& work);
  // The texts of these rows changed.
  void RowsChanged(std::span<const std::uint32_t> rows);

 private:
  const StringTableEditor& editor_;
};

// A row's text as the page shows it (line feeds as "#10", as in the exchange files).
QString ShownStringText(std::string_view cp1251);

}  // namespace korvan
