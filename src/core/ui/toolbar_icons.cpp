/*
 * Paints the toolbar pictures with antialiasing onto transparent 16 by 16 pixmaps, one drawing
 * function for each index in use. MakeToolbarImages builds the whole list in index order, so a
 * picture's position in the list matches its kToolbarImage constant.
 */
#include "core/ui/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace korvan {

namespace {

// The half-pixel coordinates put one-pixel outlines on pixel centres, so the antialiased edges
// stay sharp.
void DrawOpenFolder(QPainter& p) {
  // Back of the folder with its tab.
  QPainterPath back;
  back.moveTo(1.5, 3.5);
  back.lineTo(6.5, 3.5);
  back.lineTo(7.5, 5.0);
  back.lineTo(13.5, 5.0);
  back.lineTo(13.5, 13.5);
  back.lineTo(1.5, 13.5);
  back.closeSubpath();
  // This pen also outlines the front flap drawn next.
  p.setPen(QPen(QColor(0x8a, 0x64, 0x10), 1));
  p.setBrush(QColor(0xe8, 0xb8, 0x3a));
  p.drawPath(back);
  // Front flap tilted open.
  QPainterPath front;
  front.moveTo(3.5, 7.5);
  front.lineTo(15.0, 7.5);
  front.lineTo(12.5, 13.5);
  front.lineTo(1.5, 13.5);
  front.closeSubpath();
  p.setBrush(QColor(0xff, 0xd8, 0x60));
  p.drawPath(front);
}

// A floppy disk: a body with its top right corner cut off, then the shutter and the label drawn
// over it.
void DrawDisk(QPainter& p) {
  p.setPen(QPen(QColor(0x1c, 0x2f, 0x6b), 1));
  p.setBrush(QColor(0x35, 0x5c, 0xc4));
  QPainterPath body;
  body.moveTo(1.5, 1.5);
  body.lineTo(12.5, 1.5);
  body.lineTo(14.5, 3.5);
  body.lineTo(14.5, 14.5);
  body.lineTo(1.5, 14.5);
  body.closeSubpath();
  p.drawPath(body);
  // Shutter.
  p.setBrush(QColor(0xd0, 0xd4, 0xdc));
  p.drawRect(QRectF(4.5, 1.5, 7, 4));
  // The shutter's slot is filled with no outline.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1c, 0x2f, 0x6b));
  p.drawRect(QRectF(9, 2.5, 1.5, 2.5));
  // Label.
  p.setPen(QPen(QColor(0x1c, 0x2f, 0x6b), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3.5, 8.5, 9, 6));
  p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
  p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
  p.drawLine(QPointF(5, 12.5), QPointF(11, 12.5));
}

void DrawPhone(QPainter& p) {
  // A candy-bar handset with its aerial.
  p.setPen(QPen(QColor(0x20, 0x20, 0x28), 1));
  p.setBrush(QColor(0x40, 0x44, 0x50));
  p.drawRoundedRect(QRectF(4.5, 2.5, 8, 13), 1.5, 1.5);
  // The aerial is drawn with the body's pen, before the pen is switched off.
  p.drawLine(QPointF(11.5, 2.5), QPointF(11.5, 0.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x8c, 0xe0, 0x8c));
  p.drawRect(QRectF(6, 4, 5, 4));
  p.setBrush(QColor(0xd8, 0xd8, 0xe0));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) p.drawRect(QRectF(6 + col * 2, 9.5 + row * 2, 1, 1));
}

// A globe: a filled circle, an unfilled narrower ellipse as a meridian and a horizontal line as
// the equator, with the arrow drawn over the lower right.
void DrawGlobeDownload(QPainter& p) {
  p.setPen(QPen(QColor(0x10, 0x50, 0x70), 1));
  p.setBrush(QColor(0x5c, 0xb0, 0xe0));
  p.drawEllipse(QRectF(0.5, 0.5, 12, 12));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(4, 0.5, 5, 12));
  p.drawLine(QPointF(0.5, 6.5), QPointF(12.5, 6.5));
  // Arrow down into the corner: fetching from the server.
  QPainterPath arrow;
  arrow.moveTo(10.5, 7.5);
  arrow.lineTo(13.5, 7.5);
  arrow.lineTo(13.5, 11.5);
  arrow.lineTo(15.5, 11.5);
  arrow.lineTo(12.0, 15.5);
  arrow.lineTo(8.5, 11.5);
  arrow.lineTo(10.5, 11.5);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(0x1a, 0x60, 0x1a), 1));
  p.setBrush(QColor(0x40, 0xc0, 0x40));
  p.drawPath(arrow);
}

}  // namespace

QPixmap DrawToolbarImage(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Indexes without a drawing, 2 to 4 among them, give a fully transparent pixmap.
  switch (index) {
    case kToolbarImageOpen: DrawOpenFolder(painter); break;
    case kToolbarImageSave: DrawDisk(painter); break;
    case kToolbarImagePhone: DrawPhone(painter); break;
    case kToolbarImagePatchServer: DrawGlobeDownload(painter); break;
    default: break;
  }
  // Painting is finished before the pixmap is handed out.
  painter.end();
  return pixmap;
}

QList<QPixmap> MakeToolbarImages() {
  QList<QPixmap> images;
  for (int i = 0; i < kToolbarImageCount; ++i) images.append(DrawToolbarImage(i));
  return images;
}

}  // namespace korvan
