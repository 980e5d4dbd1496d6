#pragma once
// Small helpers for window tests: find controls by object name, read what screen readers get, and let
// queued refreshes run.

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QTextDocument>
#include <QWidget>

#include <string>

namespace tarnhold::app::testing {

// The child of `root` with the object name; fails the test when there is none.
template <class T = QWidget>
T* child(QWidget* root, const char* name) {
  T* found = root == nullptr ? nullptr : root->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(found, nullptr) << "no " << name;
  return found;
}

// Runs the views' queued refreshes and the layout passes they set off (a layout change travels up one
// parent per pass).
inline void processEvents() {
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

// The text a tooltip shows: rich text as rendered, plain text as it is.
inline std::string shownToolTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip.toStdString();
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText().toStdString();
}

struct AccessibleFacts {
  QAccessible::Role role = QAccessible::NoRole;
  std::string name;
  bool hidden = false;
  int children = 0;
};

inline AccessibleFacts accessibleFacts(QWidget* widget) {
  AccessibleFacts facts;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (face == nullptr) return facts;
  facts.role = face->role();
  facts.name = face->text(QAccessible::Name).toStdString();
  facts.hidden = face->state().invisible;
  facts.children = face->childCount();
  return facts;
}

}  // namespace tarnhold::app::testing
