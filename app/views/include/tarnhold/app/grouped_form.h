#pragma once
// A form in the grouped style: sections stacked top to bottom, each an optional header text over a rounded
// box whose rows are divided by thin lines. Sections cannot be collapsed and have no footer.

#include <QFrame>
#include <QWidget>

#include <initializer_list>
#include <string>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace tarnhold::app {

class FormSection : public QWidget {
  Q_OBJECT
 public:
  // Without a header text the box stands alone (a row of its own before the first section).
  explicit FormSection(const std::string& header, QWidget* parent = nullptr);

  // Adds a row below the last one; the section takes the widget.
  void addRow(QWidget* row);
  // A row of widgets side by side, vertically centred, default spacing; a null entry is a flexible spacer.
  QWidget* addRow(std::initializer_list<QWidget*> widgets);
  // The header, or null.
  QLabel* header() const { return header_; }

 private:
  QLabel* header_ = nullptr;
  QFrame* box_;
  QVBoxLayout* rows_;
  int rowCount_ = 0;
};

// The sections of a form, with the standard padding on all four edges; scrolls when taller than its place.
class GroupedForm : public QWidget {
  Q_OBJECT
 public:
  explicit GroupedForm(QWidget* parent = nullptr);
  FormSection* addSection(const std::string& header);
  // Adds a section made elsewhere.
  void addSection(FormSection* section);
  // Replaces the standard padding (a form beside a list lines up with the list instead).
  void setPadding(const QMargins& padding);

 private:
  QVBoxLayout* sections_;
};

}  // namespace tarnhold::app
