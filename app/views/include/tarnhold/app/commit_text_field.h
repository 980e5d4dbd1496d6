#pragma once
// A one-line field for a name stored elsewhere (a display setup's name, a group's name). The user edits a
// draft; the owner hears of it only when editing ends, so it saves once per edit and not once per letter:
// - Return commits the draft, changed or not;
// - leaving the field for another control of the same window, or the field going away (a tab change, the
//   window closing) commits the draft when it differs from the stored value;
// - focus moving to another window or a popup, and minimising, are not the end of an edit;
// - a text set other than by typing (an assistive tool setting the field's value, a button that fills it in) is
//   a whole edit: it is committed at once when it differs from the stored value.
// Owners compare a committed text with what they store and save nothing when it is equal.
// A stored name of more than look::kMostShownChars characters (a peer's may take megabytes) is edited in its
// shortened form, its start and its end; left unchanged, the field commits the stored name, never the shortened one.

#include <QLineEdit>

#include <functional>
#include <string>

namespace tarnhold::app {

class CommitTextField : public QLineEdit {
  Q_OBJECT
 public:
  using OnCommit = std::function<void(const std::string& text)>;

  // The draft starts as `value`; `placeholder` is shown verbatim while the field is empty.
  CommitTextField(const std::string& placeholder, const std::string& value, OnCommit onCommit,
                  QWidget* parent = nullptr);

  // The owner's stored text at each refresh. A different one replaces the draft (typing not committed yet is
  // dropped); the same one leaves the draft alone.
  void setValue(const std::string& value);
  const std::string& value() const { return value_; }
  // The text being edited, exactly as typed; the stored value while the field shows it unchanged.
  std::string draft() const;
  // A name wider than the field then shows whole in the field's tooltip (a field whose tooltip says what the
  // field is for leaves this off).
  void setWholeTextToolTip(bool on);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void commit();
  void commitIfChanged();
  // A text wider than the field shows whole in the tooltip.
  void updateToolTip();

  std::string value_;
  // The value as the field shows it, shortened when it is too long.
  QString shownValue_;
  OnCommit onCommit_;
  bool wholeTextToolTip_ = false;
  // Set by a typed change until its textChanged arrives (QLineEdit sends textEdited first).
  bool typing_ = false;
};

}  // namespace tarnhold::app
