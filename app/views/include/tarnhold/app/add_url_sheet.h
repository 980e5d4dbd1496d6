#pragma once
// The small window-modal dialog that asks for one web address to open with a group. It knows nothing of
// groups: it hands the parsed address to its callback and closes. "Add" (also Return) is usable only while
// the trimmed text parses as an absolute address with a scheme; "Cancel" and Escape close it.

#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tarnhold::app {

class AddURLSheet : public QDialog {
  Q_OBJECT
 public:
  using OnAdd = std::function<void(const QUrl& url)>;

  static constexpr int kWidth = 420;

  explicit AddURLSheet(OnAdd onAdd, QWidget* parent = nullptr);

  // The address `text` stands for: blanks (space separators and tabs, not line breaks) trimmed at both ends,
  // then kept only when it is valid as every opened address must be (WebAddress::isValid: a scheme, any
  // scheme, and no white space or control character) and Qt reads it strictly.
  static std::optional<QUrl> parse(const QString& text);
  // The text stored for an address.
  static std::string storedText(const QUrl& url);

  QLineEdit* field() const { return field_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void add();
  void updateAddButton();

  OnAdd onAdd_;
  QLineEdit* field_;
  QPushButton* cancel_;
  QPushButton* add_;
};

}  // namespace tarnhold::app
