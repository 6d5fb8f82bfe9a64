// Which column captions a header shows cut short, measured the way the header paints them.
#pragma once

#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeWidget>

namespace korvan::testing {

// The captions of `header` whose text does not fit the part of their section that is on screen:
// the label room the style gives a section, less the margins the header keeps beside the text.
inline QStringList ClippedCaptions(const QHeaderView& header) {
  QStringList clipped;
  const QStyle* style = header.style();
  const int viewport = header.orientation() == Qt::Horizontal ? header.viewport()->width() : header.viewport()->height();
  for (int i = 0; i < header.count(); ++i) {
    if (header.isSectionHidden(i)) continue;
    const QString text = header.model()->headerData(i, header.orientation()).toString();
    if (text.isEmpty()) continue;
    const int start = header.sectionViewportPosition(i);
    const int shown = qMax(0, qMin(header.sectionSize(i), viewport - qMax(0, start)) - qMax(0, -start));
    QStyleOptionHeader opt;
    opt.initFrom(&header);
    opt.rect = QRect(0, 0, shown, header.height());
    opt.section = i;
    opt.text = text;
    int margin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    if (header.isSortIndicatorShown() && header.sortIndicatorSection() == i)
      margin += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header);
    const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &opt, &header);
    if (header.fontMetrics().horizontalAdvance(text) > label.width() - margin) clipped << text;
  }
  return clipped;
}

// The texts of the top-level rows of `list` that do not fit the on-screen part of their column,
// with the margins an item view keeps on both sides of a text.
inline QStringList ClippedRowTexts(const QTreeWidget& list) {
  QStringList clipped;
  const QHeaderView& header = *list.header();
  const int viewport = list.viewport()->width();
  const int margins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
  for (int c = 0; c < list.columnCount(); ++c) {
    if (header.isSectionHidden(c)) continue;
    const int start = header.sectionViewportPosition(c);
    const int shown = qMax(0, qMin(header.sectionSize(c), viewport - qMax(0, start)) - qMax(0, -start));
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
      const QString text = list.topLevelItem(r)->text(c);
      if (!text.isEmpty() && list.fontMetrics().horizontalAdvance(text) + margins > shown) clipped << text;
    }
  }
  return clipped;
}

}  // namespace korvan::testing
