// Helpers for building named controls in code (used only by the main window's builders).
#pragma once

#include <QBoxLayout>
#include <QFrame>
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

}  // namespace korvan::build
