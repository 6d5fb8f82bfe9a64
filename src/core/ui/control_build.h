// Helpers for building named controls in code: the main window's frame and every page and pane
// controller build their controls with them.
#pragma once

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>
#include <utility>

namespace korvan::build {

// Creates a T with the given constructor arguments and `parent` last, named `name`.
template <class T, class... Args>
T* Make(QWidget* parent, const char* name, Args&&... args) {
  auto* widget = new T(std::forward<Args>(args)..., parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

inline QFrame* Panel(QWidget* parent, const char* name, QFrame::Shape shape = QFrame::NoFrame) {
  auto* panel = Make<QFrame>(parent, name);
  panel->setFrameShape(shape);
  return panel;
}

inline QVBoxLayout* VBox(QWidget* owner, int margin = 0, int spacing = 4) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  return layout;
}

inline QHBoxLayout* HBox(QWidget* owner, int margin = 0, int spacing = 4) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  return layout;
}

inline QHBoxLayout* Row() {
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  return layout;
}

inline QString T(const char* text) { return QObject::tr(text); }

inline QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  return Make<QPushButton>(parent, name, T(text));
}

inline QLineEdit* Edit(QWidget* parent, const char* name, int width = 0) {
  auto* edit = Make<QLineEdit>(parent, name);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

inline QComboBox* Combo(QWidget* parent, const char* name, bool editable) {
  auto* combo = Make<QComboBox>(parent, name);
  combo->setEditable(editable);
  return combo;
}

// A report-style list: columns, whole-row selection, no tree lines.
inline QTreeWidget* ListView(QWidget* parent, const char* name, const QStringList& columns) {
  auto* list = Make<QTreeWidget>(parent, name);
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  list->setUniformRowHeights(true);
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  return list;
}

// A caption label beside a control; its text is the page's own.
inline QLabel* Caption(QWidget* parent, const char* text) { return new QLabel(T(text), parent); }

// A framed panel holding one centred picture.
inline QFrame* PicturePanel(QWidget* parent, const char* name, int minW, int minH) {
  auto* panel = Panel(parent, name, QFrame::StyledPanel);
  panel->setMinimumSize(minW, minH);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return panel;
}

// An empty page named `name`, for a page stack.
inline QWidget* Page(const char* name) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  return page;
}

}  // namespace korvan::build
