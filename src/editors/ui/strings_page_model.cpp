/*
 * Presents the rows of a StringTableEditor to a Qt view as a two-column table of a row number and
 * the row's text. Nothing is cached: each data call reads the editor again and converts only that
 * row from code page 1251. Refill wraps a wholesale change of the editor's rows in a model reset,
 * and RowsChanged sends one dataChanged notice covering a set of edited rows.
 */
#include "editors/ui/strings_page_model.h"

#include <algorithm>

#include "editors/string_table.h"
#include "platform/cp1251.h"

namespace korvan {

QString ShownStringText(std::string_view cp1251) {
  return QString::fromStdString(Cp1251ToUtf8(EscapeLineFeeds(cp1251)));
}

StringListModel::StringListModel(const StringTableEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), editor_(editor) {}

int StringListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Qt counts rows as int, so an editor with more than INT32_MAX rows is shown only up to that
  // count.
  return static_cast<int>(std::min<std::size_t>(editor_.RowCount(), INT32_MAX));
}

int StringListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant StringListModel::data(const QModelIndex& index, int role) const {
  // A row at or past the editor's current count yields an empty value, not a read past its end.
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= editor_.RowCount()) return {};
  if (role == Qt::DisplayRole) {
    // The number is the row index plus one in upper-case hex, padded to at least four digits:
    // index 9 shows "000A", and index 70000 shows "11171", a fifth digit rather than being cut.
    if (index.column() == kNumberColumn) return QStringLiteral("%1").arg(index.row() + 1, 4, 16, QLatin1Char('0')).toUpper();
    if (index.column() == kTextColumn) return ShownStringText(editor_.RowText(static_cast<std::size_t>(index.row())));
  }
  if (role == Qt::TextAlignmentRole && index.column() == kNumberColumn) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant StringListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kNumberColumn) return tr("No.");
  if (section == kTextColumn) return tr("String");
  return {};
}

void StringListModel::Refill(const std::function<void()>& work) {
  beginResetModel();
  // The editor is changed only between the begin and end of the reset, so an attached view does
  // not read rows while they are half replaced.
  work();
  endResetModel();
}

void StringListModel::RowsChanged(std::span<const std::uint32_t> rows) {
  // One notice over the span of the changed rows: an import may change thousands.
  std::uint32_t first = UINT32_MAX, last = 0;
  for (std::uint32_t row : rows) {
    // Rows at or past the editor's count are left out of the span.
    if (row >= editor_.RowCount()) continue;
    first = std::min(first, row);
    last = std::max(last, row);
  }
  // With no rows left, first stays at UINT32_MAX and last at 0, so no notice is sent. For rows {5,
  // 2, 9} one notice covers rows 2 through 9 of the text column, and the unchanged rows between
  // them are repainted too.
  if (first > last) return;
  emit dataChanged(index(static_cast<int>(first), kTextColumn), index(static_cast<int>(last), kTextColumn),
                   {Qt::DisplayRole});
}

}  // namespace korvan
