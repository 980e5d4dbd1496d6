/*
 * Shows a searchable list of help topics beside the page of the selected topic, and keeps these
 * widgets in step with a HelpLibrary that holds the query and the selection. User actions such as
 * typing or picking a row only write to the library. The library's queryChanged and
 * selectionChanged signals then schedule a refresh, which rebuilds the widgets from the library's
 * state. A query change first moves the selection onto a matching topic when the old one is no
 * longer listed. Refreshes are merged into one per event-loop turn, and they write to the search
 * field and the list under signal blockers, so they never feed back into the library.
 */
#include "tarnhold/app/help_view.h"

#include "tarnhold/app/help_topic_view.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/url_opener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnhold::app {

namespace {

// The item data role that holds each list row's topic slug. Rows are matched to topics by slug,
// never by title.
constexpr int kSlugRole = Qt::UserRole;

// A centred symbol, title and description, for a detail with nothing to show.
QWidget* placeholder(const char* objectName, const std::string& symbol, QLabel** titleOut, const QString& title,
                     const QString& description) {
  auto* box = new QWidget;
  box->setObjectName(objectName);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(8);
  layout->addStretch(1);
  QLabel* icon = look::symbolLabel(symbol, 44, look::secondary());
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  layout->addSpacing(4);
  auto* titleLabel = new QLabel(box);
  titleLabel->setObjectName("placeholderTitle");
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setText(title);
  titleLabel->setAlignment(Qt::AlignHCenter);
  titleLabel->setWordWrap(true);
  QFont f = look::font(look::TextStyle::title2);
  f.setBold(true);
  titleLabel->setFont(f);
  look::setHeader(titleLabel);
  layout->addWidget(titleLabel);
  auto* descriptionLabel = new QLabel(box);
  descriptionLabel->setObjectName("placeholderDescription");
  descriptionLabel->setTextFormat(Qt::PlainText);
  descriptionLabel->setText(description);
  descriptionLabel->setAlignment(Qt::AlignHCenter);
  descriptionLabel->setWordWrap(true);
  look::setTone(descriptionLabel, look::secondary());
  layout->addWidget(descriptionLabel);
  layout->addStretch(1);
  // Only the no-results page asks for its title label, because refresh rewrites that title with
  // each query; the no-topic page passes null.
  if (titleOut != nullptr) *titleOut = titleLabel;
  return box;
}

// Only tabs and Unicode space separators count as blank, so " \t" is blank while "a" or a newline
// is not. Empty text is blank, which makes an empty query mean not searching.
bool isBlank(const QString& text) {
  for (QChar c : text) {
    if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space) return false;
  }
  return true;
}

// For the query "gear" this gives No Results for “gear”. The label is plain text, so any markup in
// the query shows literally.
QString noResultsTitle(const std::string& query) {
  return QStringLiteral("No Results for “") + QString::fromStdString(query) + QStringLiteral("”");
}

}  // namespace

HelpView::HelpView(HelpLibrary& library, UrlOpener& urlOpener, QWidget* parent)
    : QWidget(parent), library_(library), urlOpener_(urlOpener) {
  setObjectName("helpView");
  setMinimumSize(600, 420);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  // Neither pane can be dragged down to zero width.
  splitter_->setChildrenCollapsible(false);
  layout->addWidget(splitter_);

  // Sidebar: search field, the list, the web help link at the bottom.
  auto* sidebar = new QWidget(splitter_);
  sidebar->setObjectName("sidebar");
  sidebar->setMinimumWidth(200);
  sidebar->setMaximumWidth(320);
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(8, 8, 8, 0);
  side->setSpacing(6);
  search_ = new QLineEdit(sidebar);
  search_->setObjectName("search");
  search_->setPlaceholderText(QStringLiteral("Search Help"));
  search_->setClearButtonEnabled(true);
  search_->setAccessibleName(QStringLiteral("Search Help"));
  side->addWidget(search_);
  list_ = new QListWidget(sidebar);
  list_->setObjectName("topics");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setUniformItemSizes(true);
  list_->setStyleSheet(QStringLiteral("QListWidget::item { padding: 3px 2px; }"));
  side->addWidget(list_, 1);
  webHelp_ = new QPushButton(look::symbol("globe", look::link()), QStringLiteral("Help on the Web"), sidebar);
  webHelp_->setObjectName("webHelp");
  webHelp_->setFlat(true);
  webHelp_->setCursor(Qt::PointingHandCursor);
  webHelp_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  webHelp_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 16px; border: none; }"));
  look::setTone(webHelp_, look::link());
  side->addWidget(webHelp_);

  // Detail: no results for the query, the topic, or no topic.
  detail_ = new QStackedWidget(splitter_);
  detail_->setObjectName("detail");
  // The title starts empty; refresh fills it with the query before this page is shown.
  noResults_ = placeholder("noResults", "magnifyingglass", &noResultsTitle_, QString(),
                           QStringLiteral("Check the spelling or try a new search."));
  topicHost_ = new QWidget;
  topicHost_->setObjectName("topicHost");
  auto* host = new QVBoxLayout(topicHost_);
  host->setContentsMargins(0, 0, 0, 0);
  noTopic_ = placeholder("noTopic", "book", nullptr, QStringLiteral("No Topic Selected"),
                         QStringLiteral("Choose a topic from the list."));
  detail_->addWidget(noResults_);
  detail_->addWidget(topicHost_);
  detail_->addWidget(noTopic_);

  splitter_->addWidget(sidebar);
  splitter_->addWidget(detail_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({240, 520});

  // Any change of the text, typed or set by an assistive tool; the refresh sets it under a signal blocker.
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { library_.setQuery(text.toStdString()); });
  // A row picked by the user becomes the library's selection. Refresh blocks this list's signals,
  // so its own selection changes never come back here.
  connect(list_, &QListWidget::itemSelectionChanged, this, &HelpView::userSelected);
  connect(webHelp_, &QPushButton::clicked, this, [this] { urlOpener_.open(HelpLibrary::webHelpURL()); });
  // The query rule runs before the refresh is scheduled, so the refresh sees the adjusted
  // selection. The setSelection inside it may also schedule a refresh, and refreshPending_ merges
  // the two.
  connect(&library_, &HelpLibrary::queryChanged, this, [this] {
    applyQueryRule();
    scheduleRefresh();
  });
  connect(&library_, &HelpLibrary::selectionChanged, this, &HelpView::scheduleRefresh);

  // Runs at once, so the view shows the library's state from its first paint.
  refresh();
}

bool HelpView::isSearching() const {
  return !isBlank(QString::fromStdString(library_.query()));
}

// When not searching, this returns every topic in library order. When searching, it keeps the
// topics whose document matches the query exactly as stored, untrimmed.
std::vector<const HelpTopic*> HelpView::results() const {
  std::vector<const HelpTopic*> out;
  const bool searching = isSearching();
  for (const HelpTopic& topic : library_.topics()) {
    if (!searching || topic.document.matches(library_.query())) out.push_back(&topic);
  }
  return out;
}

// Null when nothing is selected; otherwise whatever the library returns for the selected slug.
const HelpTopic* HelpView::selectedTopic() const {
  return library_.selection() ? library_.topic(*library_.selection()) : nullptr;
}

// When the query matches nothing, the selection is left alone and the no-results page shows. A
// selection that is still among the results is kept. Otherwise the first result is selected: with
// selection "b" and results [a, c], "a" becomes selected, and with no selection the first result
// is chosen too.
void HelpView::applyQueryRule() {
  const std::vector<const HelpTopic*> found = results();
  if (found.empty()) return;
  const std::optional<std::string>& selection = library_.selection();
  for (const HelpTopic* topic : found) {
    if (selection && topic->slug == *selection) return;
  }
  library_.setSelection(found.front()->slug);
}

// Any number of calls in one event-loop turn lead to a single refresh. The timer is tied to this
// view, so it does not fire after the view is destroyed.
void HelpView::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

// The list allows at most one selected row. An emptied selection clears the library's selection
// instead of keeping the old one.
void HelpView::userSelected() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) {
    library_.setSelection(std::nullopt);
  } else {
    library_.setSelection(selected.front()->data(kSlugRole).toString().toStdString());
  }
}

void HelpView::refresh() {
  const std::vector<const HelpTopic*> found = results();

  const QString query = QString::fromStdString(library_.query());
  // The text is written only when it differs, because setText would reset the cursor while the
  // user types. The blocker keeps this write from reaching setQuery.
  if (search_->text() != query) {
    const QSignalBlocker block(search_);
    search_->setText(query);
  }

  // The list: rebuilt only when the listed topics differ.
  const QSignalBlocker blockList(list_);
  // The list is rebuilt only when the slugs differ in count or order. For example, three rows
  // whose slugs match the three results in order are left as they are, and so is the list's scroll
  // position.
  bool same = list_->count() == static_cast<int>(found.size());
  for (int i = 0; same && i < list_->count(); ++i) {
    same = list_->item(i)->data(kSlugRole).toString().toStdString() == found[static_cast<std::size_t>(i)]->slug;
  }
  if (!same) {
    list_->clear();
    for (const HelpTopic* topic : found) {
      // The title as written: the list does not interpret inline markup.
      auto* item = new QListWidgetItem(QString::fromStdString(topic->document.title), list_);
      item->setData(kSlugRole, QString::fromStdString(topic->slug));
    }
  }
  // A selected slug that the filter hides leaves no row selected. The library keeps the selection,
  // so the detail still shows that topic.
  QListWidgetItem* current = nullptr;
  if (library_.selection()) {
    for (int i = 0; i < list_->count(); ++i) {
      if (list_->item(i)->data(kSlugRole).toString().toStdString() == *library_.selection()) current = list_->item(i);
    }
  }
  if (current != nullptr) {
    list_->setCurrentItem(current);
    current->setSelected(true);
  } else {
    list_->clearSelection();
  }

  // The detail.
  const HelpTopic* topic = selectedTopic();
  // No results takes precedence over a selected topic, so a search that finds nothing hides the
  // topic page.
  if (isSearching() && found.empty()) {
    noResultsTitle_->setText(noResultsTitle(library_.query()));
    detail_->setCurrentWidget(noResults_);
  } else if (topic != nullptr) {
    // Another topic is a fresh page, scrolled to the top.
    if (topicView_ == nullptr || topicView_->topic().slug != topic->slug) {
      if (topicView_ != nullptr) {
        // It is hidden at once and deleted on a later event-loop turn.
        topicView_->hide();
        topicView_->deleteLater();
      }
      topicView_ = new HelpTopicView(*topic, topicHost_);
      connect(topicView_, &HelpTopicView::linkActivated, this,
              [this](const QString& address) { urlOpener_.open(address.toStdString()); });
      topicHost_->layout()->addWidget(topicView_);
    }
    detail_->setCurrentWidget(topicHost_);
  } else {
    detail_->setCurrentWidget(noTopic_);
  }
}

}  // namespace tarnhold::app
