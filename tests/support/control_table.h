// A table of named controls: each row gives a control's objectName, its exact class, the nearest
// named control it lies in and its state when built. ExpectControls checks every row under a root.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

namespace korvan::testing {

inline constexpr int kHidden = 1;
inline constexpr int kDisabled = 2;
inline constexpr int kChecked = 4;
inline constexpr int kPage = 8;  // a tab page: the tab control shows one page at a time

struct ControlRow {
  const char* name;
  const char* kind;    // exact class name
  const char* parent;  // nearest ancestor that the table names (as a row or as a parent)
  int state;
};

inline void ExpectControls(QWidget* root, std::span<const ControlRow> rows) {
  std::set<std::string> names;
  std::set<std::string> ancestors;
  for (const auto& row : rows) {
    ASSERT_TRUE(names.insert(row.name).second) << row.name << " is listed twice";
    ancestors.insert(row.name);
    ancestors.insert(row.parent);
  }
  auto namedParent = [&](QWidget* widget) -> QWidget* {
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
      if (ancestors.count(p->objectName().toStdString())) return p;
    return nullptr;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto found = root->findChildren<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_EQ(found.size(), 1);
    QWidget* widget = found.front();
    EXPECT_STREQ(widget->metaObject()->className(), row.kind);
    QWidget* parent = namedParent(widget);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->objectName().toStdString(), row.parent);
    if (!(row.state & kPage)) {
      EXPECT_EQ(widget->isHidden(), (row.state & kHidden) != 0);
    }
    EXPECT_EQ(widget->isEnabled(), (row.state & kDisabled) == 0);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
      EXPECT_EQ(button->isChecked(), (row.state & kChecked) != 0);
    else
      EXPECT_EQ(row.state & kChecked, 0);
  }
}

}  // namespace korvan::testing
