#pragma once
// What screen readers are told about widgets beyond Qt's defaults: headings, and decorative images that
// they skip. Set before the widget is first shown (Qt keeps a widget's accessible interface once made).

#include <QAccessible>

class QString;
class QWidget;

namespace tarnhold::app::accessible {

// A window's or section's title: read as a heading.
void markHeading(QWidget* widget);
// A decorative image (the application icon, a symbol beside a text that says the same): skipped.
void hide(QWidget* widget);
// A group of widgets read as one element in `role`, by the widget's accessible name: its children are not read
// on their own (a help note with its icon and text, a list row with its marker and item).
void makeSingleElement(QWidget* widget, QAccessible::Role role);
// What a screen reader reads as the widget's value after its name (e.g. "not found" on a file's path); an
// empty text reads as no value.
void setValue(QWidget* widget, const QString& value);

}  // namespace tarnhold::app::accessible
