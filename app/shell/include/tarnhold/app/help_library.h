#pragma once
// The help topics shipped with the program, and the two values the help window shares with the rest of the
// program: the selected topic and the search text. Read once, on construction; main thread only.

#include "tarnhold/help_document.h"

#include <QObject>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::app {

struct HelpTopic {
  std::string slug;  // from the file name: "01-getting-started.md" gives "getting-started"
  HelpDocument document;
  friend bool operator==(const HelpTopic&, const HelpTopic&) = default;
};

class HelpLibrary : public QObject {
  Q_OBJECT

 public:
  // Reads every regular "*.md" file directly in `folder` (":/Help" in the program, a plain folder in tests),
  // in the order of the file names' scalar values. A file that cannot be read, is too large or is not UTF-8
  // is logged on the "help" logger and left out. Never fails.
  explicit HelpLibrary(const std::string& folder, QObject* parent = nullptr);

  const std::vector<HelpTopic>& topics() const { return topics_; }
  // The topic shown in the help window; absent when none is.
  const std::optional<std::string>& selection() const { return selection_; }
  // The help window's search text.
  const std::string& query() const { return query_; }

  // Each announces its change only when the value differs.
  void setSelection(std::optional<std::string> slug);
  void setQuery(std::string query);

  // Shows the topic with this slug with the search cleared (the query first, then the selection); does
  // nothing when no topic has it.
  void select(std::string_view slug);

  // The topic with this slug, or null.
  const HelpTopic* topic(std::string_view slug) const;

  // The slug of a help document's path or file name: the name without its last extension, less a leading
  // run of number characters and the hyphen after it.
  static std::string slugFor(std::string_view path);
  // The web help: the product site's "help/" page.
  static const std::string& webHelpURL();

  // Larger documents are not read: the help window would not be the place for them.
  static constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

 signals:
  void selectionChanged();
  void queryChanged();

 private:
  std::vector<HelpTopic> topics_;
  std::optional<std::string> selection_;
  std::string query_;
};

}  // namespace tarnhold::app
