#pragma once
// The title pattern of one saved window: a draft committed when editing ends (the commit field's rules), a
// red outline while the draft is not a valid regular expression, and "Suggest", which fills in and stores a
// pattern made from the saved title. An empty field means no pattern.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QPushButton;

namespace tarnhold::app {

class CommitTextField;

class PatternField : public QWidget {
  Q_OBJECT
 public:
  using OnCommit = std::function<void(const std::optional<std::string>& pattern)>;

  static constexpr const char* kValidHelp =
      "A window whose title matches this regular expression takes this saved "
      "window's place";
  static constexpr const char* kInvalidHelp = "Not a valid regular expression, so it's ignored when matching";
  static constexpr const char* kSuggestHelp =
      "Fill in a pattern that keeps the part after the last separator and matches anything before it";

  PatternField(const std::string& title, const std::optional<std::string>& pattern, OnCommit onCommit,
               QWidget* parent = nullptr);
  ~PatternField() override;

  // The owner's stored title and pattern at each refresh; a different pattern replaces the draft.
  void setStored(const std::string& title, const std::optional<std::string>& pattern);
  std::string draft() const;
  bool isInvalid() const { return invalid_; }
  // Commits the draft when it differs from the stored pattern (before the rows it belongs to shift).
  void commitPending();

  CommitTextField* field() const { return field_; }
  QPushButton* suggestButton() const { return suggest_; }

 private:
  void commit(const std::string& draft);
  void draftChanged();
  void suggestPattern();

  std::string title_;
  OnCommit onCommit_;
  CommitTextField* field_;
  QWidget* outline_;
  QPushButton* suggest_;
  bool invalid_ = false;
};

}  // namespace tarnhold::app
