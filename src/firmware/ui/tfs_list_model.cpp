/*
 * Table model behind a TFS file list. SetRows replaces all rows in one reset, data serves the
 * name, extension, size and description text with an icon for each kind, and only a file's name
 * cell can be edited. A rename goes to the owner's endEdit callback, which decides whether it
 * happens; the model updates its row only after that and only if the row is still the same one.
 */
#include "firmware/ui/tfs_list_model.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace korvan {

namespace {

// Parent and folder rows get their own icons; files and any other kind fall through to the file
// icon.
QIcon KindIcon(TfsRowKind kind) {
  QStyle* style = QApplication::style();
  switch (kind) {
    case TfsRowKind::Parent: return style->standardIcon(QStyle::SP_FileDialogToParent);
    case TfsRowKind::Folder: return style->standardIcon(QStyle::SP_DirIcon);
    case TfsRowKind::File: break;
  }
  return style->standardIcon(QStyle::SP_FileIcon);
}

}  // namespace

TfsListModel::TfsListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TfsListModel::SetRows(std::vector<TfsRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

const TfsRow* TfsListModel::RowAt(int row) const {
  // Indices out of range give null, which data and flags turn into an empty value and no flags.
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  return &rows_[static_cast<std::size_t>(row)];
}

int TfsListModel::rowCount(const QModelIndex& parent) const {
  // The model is a flat table: a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TfsListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TfsListModel::data(const QModelIndex& index, int role) const {
  const TfsRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
  if (row == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      switch (index.column()) {
        case kNameColumn: return FromUtf8(row->caption);
        case kExtColumn: return FromUtf8(row->ext);
        case kSizeColumn: return FromUtf8(row->sizeText);
        case kDescColumn: return FromUtf8(row->desc);
        default: return {};
      }
    case Qt::DecorationRole:
      return index.column() == kNameColumn ? QVariant(KindIcon(row->kind)) : QVariant();
    case Qt::TextAlignmentRole:
      // Sizes are right-aligned so their digits line up.
      return index.column() == kSizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
      return {};
  }
}

QVariant TfsListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kNameColumn: return tr("Name");
    case kExtColumn: return tr("Ext");
    case kSizeColumn: return tr("Size");
    case kDescColumn: return tr("Description");
    default: return {};
  }
}

Qt::ItemFlags TfsListModel::flags(const QModelIndex& index) const {
  const TfsRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
  if (row == nullptr) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only a file row's name cell is editable; parent and folder rows cannot be renamed here.
  if (index.column() == kNameColumn && row->kind == TfsRowKind::File) f |= Qt::ItemIsEditable;
  return f;
}

bool TfsListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != kNameColumn) return false;
  const TfsRow* row = RowAt(index.row());
  if (row == nullptr) return false;
  const std::string typed = value.toString().toStdString();
  // A copy: the owner may change the image and the list while it decides.
  const TfsRow before = *row;
  // With no callback, or a refusal, the edit fails and the row keeps its name.
  if (!endEdit || !endEdit(before, typed)) return false;
  // Unless the owner refilled the list meanwhile, the row takes the new name.
  if (static_cast<std::size_t>(index.row()) < rows_.size() && rows_[static_cast<std::size_t>(index.row())].path == before.path) {
    TfsRow& kept = rows_[static_cast<std::size_t>(index.row())];
    kept.caption = typed;
    // The path is rebuilt from the old parent folder. If the parent is "/docs", the path becomes
    // "/docs/" followed by name(); at the root the slash is not doubled.
    kept.path = TfsParentFolder(before.path);
    if (kept.path != "/") kept.path += "/";
    kept.path += kept.name();
    // Only the name cell is reported as changed.
    emit dataChanged(index, index);
  }
  return true;
}

}  // namespace korvan
