// Layout checks at the font sizes of a 96 and a 120 dpi desktop, in one offscreen process.
//
// The toolkit turns a 120 dpi setting either into a device pixel ratio of 1.25 (its default: every
// size in the program's own units stays as at 96 dpi) or, with that scaling off, into text that is
// 1.25 times as large while pixel sizes stay. The second is the one where text can stop fitting,
// and it is what a larger application font gives: fonts given in points grow, fonts given in
// pixels (the main window's) do not.
#pragma once

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>
#include <string>

namespace korvan::testing {

inline constexpr int kLayoutDpis[] = {96, 120};

// The application font as a desktop of `dpi` gives it, for as long as this lives.
class ScopedFontDpi {
 public:
  explicit ScopedFontDpi(int dpi) : saved_(QApplication::font()) {
    if (dpi == 96) return;
    QFont f = saved_;
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * dpi / 96.0);
    else f.setPixelSize(f.pixelSize() * dpi / 96);
    QApplication::setFont(f);
  }
  ~ScopedFontDpi() { QApplication::setFont(saved_); }
  ScopedFontDpi(const ScopedFontDpi&) = delete;
  ScopedFontDpi& operator=(const ScopedFontDpi&) = delete;

 private:
  QFont saved_;
};

// Why `label` does not show all of its text, or empty when it does: a one-line label is as wide
// and as high as its text, a word-wrapped one as high as its text at its width.
inline std::string LabelCut(const QLabel& label) {
  const QString text = label.text();
  if (text.isEmpty()) return {};
  const QFontMetrics m = label.fontMetrics();
  const QRect room = label.contentsRect();
  std::string why;
  if (label.wordWrap()) {
    if (label.heightForWidth(label.width()) > label.height())
      why = "needs " + std::to_string(label.heightForWidth(label.width())) + " px of height, has " +
            std::to_string(label.height());
  } else if (m.horizontalAdvance(text) > room.width()) {
    why = "needs " + std::to_string(m.horizontalAdvance(text)) + " px, has " + std::to_string(room.width());
  } else if (m.height() > room.height()) {
    why = "needs " + std::to_string(m.height()) + " px of height, has " + std::to_string(room.height());
  }
  return why.empty() ? why : "\"" + text.toStdString() + "\" " + why;
}

// The part of `w` that its window shows: its rectangle in the window, cut by every parent's.
inline QRect VisibleInWindow(const QWidget& w) {
  QRect r(w.mapTo(w.window(), QPoint(0, 0)), w.size());
  for (const QWidget* p = w.parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
    r &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
  return r & w.window()->rect();
}

}  // namespace korvan::testing
