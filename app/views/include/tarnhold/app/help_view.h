#pragma once
// The help window's content: the topics (or the search results) in a sidebar with a search field and a link
// to the web help, and the selected topic as a page. The selection and the search text live in the library,
// so they outlive the window and others may change them while it is open.

#include "tarnhold/app/help_library.h"
#include "tarnhold/app/help_topic_view.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace tarnhold::app {

class UrlOpener;

class HelpView : public QWidget {
  Q_OBJECT

 public:
  HelpView(HelpLibrary& library, UrlOpener& urlOpener, QWidget* parent = nullptr);

  // Whether the query, trimmed of tabs and space separators, is not empty.
  bool isSearching() const;
  // The topics listed: when searching, those matching the query, in topic order; otherwise all.
  std::vector<const HelpTopic*> results() const;
  // The topic whose slug is the selection, or null.
  const HelpTopic* selectedTopic() const;

  // The topic page on show, or null.
  HelpTopicView* topicView() const { return topicView_; }

 private:
  // After each change of the query: keep the selection when it is among the results (or when there are
  // none), else select the first result.
  void applyQueryRule();
  void scheduleRefresh();
  void refresh();
  void userSelected();

  HelpLibrary& library_;
  UrlOpener& urlOpener_;
  QSplitter* splitter_;
  QLineEdit* search_;
  QListWidget* list_;
  QPushButton* webHelp_;
  QStackedWidget* detail_;
  QWidget* noResults_;
  QLabel* noResultsTitle_;
  QWidget* topicHost_;
  QWidget* noTopic_;
  QPointer<HelpTopicView> topicView_;
  bool refreshPending_ = false;
};

}  // namespace tarnhold::app
