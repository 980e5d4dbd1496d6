/*
 * Lists saved window layouts as nested disclosure rows (display setups, their apps, each app's
 * windows) beneath a map of one setup, and turns the row controls into edits of the layout file
 * held by AppState. refresh matches rows to state_.layoutFile(): setups are matched by id, apps by
 * bundle id and windows by position. Rows are reused where they match, made where new, deleted
 * when gone, and their widgets moved into file order. Each edit copies the file, changes the copy
 * and saves it only when something changed. AppState's changed signal schedules a merged refresh,
 * and deletions first commit any text still being typed in fields.
 */
#include "tarnhold/app/layouts_view.h"

#include "tarnhold/app/arrangement_map_view.h"
#include "tarnhold/app/commit_text_field.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/pattern_field.h"
#include "tarnhold/app/url_opener.h"
#include "tarnhold/display_configuration.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarnhold::app {

// The widgets of one saved window. widget is their parent, so deleting it removes the whole row.
struct LayoutsView::WindowRow {
  QWidget* widget = nullptr;
  look::MiddleElidedLabel* title = nullptr;
  QLabel* size = nullptr;
  QToolButton* remove = nullptr;
  PatternField* pattern = nullptr;
};

// One app's row within a setup. Its window rows sit in the group's content layout in the order of
// the app's windows.
struct LayoutsView::AppRow {
  std::string bundleID;
  look::DisclosureGroup* group = nullptr;
  QToolButton* map = nullptr;
  look::MiddleElidedLabel* text = nullptr;
  QCheckBox* autoRestore = nullptr;
  QToolButton* remove = nullptr;
  std::vector<std::unique_ptr<WindowRow>> windows;
};

// One display setup's row, matched by id. Its app rows are kept sorted by bundle id.
struct LayoutsView::SetupRow {
  std::string id;
  look::DisclosureGroup* group = nullptr;
  QToolButton* map = nullptr;
  CommitTextField* name = nullptr;
  QLabel* count = nullptr;
  QLabel* badge = nullptr;
  QToolButton* remove = nullptr;
  std::vector<std::unique_ptr<AppRow>> apps;
};

namespace {

// Adds an "s" for any count but 1: "1 display", "0 windows", "3 windows".
std::string counted(std::size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Whole points, the fraction dropped.
std::string whole(double v) {
  // A value that is not finite gives "0". The clamp keeps the cast to long long in range, and
  // trunc rounds toward zero, so 799.9 gives "799" and -3.7 gives "-3".
  if (!std::isfinite(v)) return "0";
  return std::to_string(static_cast<long long>(std::trunc(std::clamp(v, -1e15, 1e15))));
}

// Tab focus only, so a mouse click does not move focus to the button. The accessible name is given
// here or later by the row's update.
QToolButton* iconButton(const char* symbol, const std::string& help, const std::string& accessible, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setIcon(look::symbol(symbol));
  b->setProperty(look::kSymbolProperty, QString::fromUtf8(symbol));
  b->setToolTip(look::richEscaped(help));
  b->setAccessibleName(QString::fromStdString(accessible));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

void setHighlighted(QToolButton* mapButton, bool on) {
  // Returns early when the stored state already equals on, so refreshes do not redraw the icon.
  // The first call always sets it, because the property is not yet set.
  if (mapButton->property("highlighted").isValid() && mapButton->property("highlighted").toBool() == on) return;
  mapButton->setProperty("highlighted", on);
  mapButton->setIcon(look::symbol("map", on ? look::accent() : look::secondary()));
}

}  // namespace

LayoutsView::LayoutsView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  auto* outer = new QVBoxLayout(this);

  emptyText_ = look::plainLabel(
      "No layouts yet. Arrange an app's windows, then choose Remember for it in the Tarnhold menu.", this);
  emptyText_->setObjectName("emptyLayouts");
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  emptyText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  look::setTone(emptyText_, look::secondary());
  // Both this label and content_ sit in the outer layout; refresh shows exactly one of them.
  outer->addWidget(emptyText_, 1);

  content_ = new QWidget(this);
  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  map_ = new ArrangementMapView(content_);
  map_->setObjectName("arrangementMap");
  contentLayout->addWidget(map_);
  auto* scroll = new QScrollArea(content_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::StyledPanel);
  auto* listHolder = new QWidget(scroll);
  list_ = new QVBoxLayout(listHolder);
  // Setup groups are inserted at positions 0 to n-1, ahead of this stretch, so the stretch stays
  // last and keeps the rows at the top.
  list_->addStretch(1);
  scroll->setWidget(listHolder);
  contentLayout->addWidget(scroll, 1);
  outer->addWidget(content_, 1);

  auto* bottom = new QHBoxLayout();
  auto* reveal = new QPushButton(look::actionText("Show Layouts File in File Manager"), this);
  reveal->setObjectName("showLayoutsFile");
  reveal->setAutoDefault(false);
  // Its alert (when no file manager takes the file) waits for the user: run it after the click.
  connect(reveal, &QPushButton::clicked, this,
          [this] { QTimer::singleShot(0, &state_, [state = &state_] { state->revealLayoutsFile(); }); });
  bottom->addWidget(reveal);
  bottom->addStretch(1);
  outer->addLayout(bottom);

  connect(&state_, &AppState::changed, this, &LayoutsView::scheduleRefresh);
  // Runs at once, so the first paint already shows the file's content.
  refresh();
}

LayoutsView::~LayoutsView() {
  // Hidden while still whole: a draft typed in a field is committed now, not from the base class's destructor
  // when this view is already gone.
  hide();
}

// Calls in the same event-loop turn merge into one refresh; the timer is tied to this view.
void LayoutsView::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

// A nullopt bundle id stands for the setup's own row, so a setup and one of its apps are never
// selected together.
bool LayoutsView::isSelected(const std::string& configID, const std::optional<std::string>& bundleID) const {
  return selectedConfigID_ == configID && selectedApp_ == bundleID;
}

// The ids are stored unchecked. When they name nothing in the file, refresh falls back to another
// setup for the map. Refresh runs at once, so the highlight and the map follow the click
// immediately.
void LayoutsView::select(std::optional<std::string> configID, std::optional<std::string> bundleID) {
  selectedConfigID_ = std::move(configID);
  selectedApp_ = std::move(bundleID);
  refresh();
}

void LayoutsView::refresh() {
  const LayoutFile& file = state_.layoutFile();
  const bool empty = file.configurations.empty();
  emptyText_->setVisible(empty);
  content_->setVisible(!empty);
  // The id of the setup of the displays now attached. It places the "current" badge and is the
  // map's second choice.
  const std::string currentID = DisplayConfiguration::makeID(state_.displays());

  // Setup rows by id, in file order; rows of setups that are gone go with their widgets.
  std::vector<std::unique_ptr<SetupRow>> next;
  for (const DisplayConfiguration& setup : file.configurations) {
    auto found = std::find_if(setups_.begin(), setups_.end(),
                              [&](const std::unique_ptr<SetupRow>& r) { return r && r->id == setup.id; });
    // A reused row is moved out of setups_, leaving a null entry, hence the null checks in this
    // search and in the loop below. When two setups share an id, the second finds no row left and
    // gets a new one.
    std::unique_ptr<SetupRow> row = found != setups_.end() ? std::move(*found) : makeSetupRow(setup.id);
    updateSetupRow(*row, setup, currentID);
    next.push_back(std::move(row));
  }
  for (std::unique_ptr<SetupRow>& gone : setups_) {
    // Deleting the group deletes its header, its app groups and their window rows. The SetupRow
    // itself goes when setups_ is replaced.
    if (gone) delete gone->group;
  }
  setups_ = std::move(next);
  for (std::size_t i = 0; i < setups_.size(); ++i) {
    // Only misplaced groups are moved. A new group is not yet in the layout (indexOf gives -1), so
    // it is inserted at its place.
    if (list_->indexOf(setups_[i]->group) != static_cast<int>(i)) {
      list_->removeWidget(setups_[i]->group);
      list_->insertWidget(static_cast<int>(i), setups_[i]->group);
    }
  }

  // The map: the chosen setup, else the one of exactly these displays, else the first.
  const DisplayConfiguration* shown = nullptr;
  for (const DisplayConfiguration& c : file.configurations) {
    if (selectedConfigID_ && c.id == *selectedConfigID_) {
      shown = &c;
      break;
    }
  }
  if (shown == nullptr) {
    for (const DisplayConfiguration& c : file.configurations) {
      if (c.id == currentID) {
        shown = &c;
        break;
      }
    }
  }
  if (shown == nullptr && !file.configurations.empty()) shown = &file.configurations.front();
  if (shown != nullptr) {
    std::vector<WindowSlot> windows;
    // Windows are drawn only when the selected app exists in the shown setup, which may be a
    // fallback setup. Otherwise the map shows the setup alone.
    if (selectedApp_) {
      auto app = shown->apps.find(*selectedApp_);
      if (app != shown->apps.end()) windows = app->second.windows;
    }
    map_->show(*shown, std::move(windows));
  }
}

// The lambdas capture the setup's id rather than the row or setup, so a click acts on whatever
// setup has that id when it happens; edit ignores an id that is gone.
std::unique_ptr<LayoutsView::SetupRow> LayoutsView::makeSetupRow(const std::string& configID) {
  auto row = std::make_unique<SetupRow>();
  row->id = configID;
  row->group = new look::DisclosureGroup();
  row->group->setObjectName(QString::fromStdString("setup:" + configID));
  QWidget* header = row->group->header();
  auto* h = static_cast<QHBoxLayout*>(header->layout());
  // Screen readers get each row's own subject at each refresh.
  row->map = iconButton("map", "Show this display setup on the map", "", header);
  row->map->setObjectName("setupMap");
  connect(row->map, &QToolButton::clicked, this, [this, configID] { select(configID, std::nullopt); });
  // A committed name goes to rename, which saves only a changed name.
  row->name = new CommitTextField(
      "Name", "", [this, configID](const std::string& text) { rename(configID, text); }, header);
  row->name->setObjectName("setupName");
  row->name->setAccessibleName(QStringLiteral("Display setup name"));
  row->name->setWholeTextToolTip(true);
  row->count = new QLabel(header);
  row->count->setTextFormat(Qt::PlainText);
  look::setTone(row->count, look::secondary());
  row->badge = look::plainLabel("current", header);
  row->badge->setObjectName("currentBadge");
  row->badge->setFont(look::font(look::TextStyle::caption));
  row->badge->setContentsMargins(6, 0, 6, 0);
  // A background of the text colour at 12 % opacity. HexArgb keeps the alpha in the style sheet.
  row->badge->setStyleSheet(QString("QLabel { background: %1; border-radius: 7px; }")
                                .arg(look::withOpacity(look::primary(), 0.12).name(QColor::HexArgb)));
  row->remove = look::deleteButton("Delete this display setup", "", header);
  row->remove->setObjectName("deleteSetup");
  connect(row->remove, &QToolButton::clicked, this, [this, configID] { deleteConfiguration(configID); });
  h->addWidget(row->map);
  h->addWidget(row->name, 1);
  h->addWidget(row->count);
  h->addWidget(row->badge);
  h->addWidget(row->remove);
  return row;
}

void LayoutsView::updateSetupRow(SetupRow& row, const DisplayConfiguration& setup, const std::string& currentID) {
  row.name->setValue(setup.name);
  const QString count = QString::fromStdString(counted(setup.displays.size(), "display"));
  row.count->setText(count);
  const QString name = look::quoted(setup.name);
  // With an empty name and two displays, the group reads "Display setup, 2 displays" and the map
  // button reads "Show display setup with 2 displays on the map".
  row.group->setSubject((name.isEmpty() ? QStringLiteral("Display setup") : name) + ", " + count);
  // The same buttons stand on every row: each is named after its setup.
  const QString subject = "display setup " + (name.isEmpty() ? "with " + count : name);
  row.map->setAccessibleName("Show " + subject + " on the map");
  row.remove->setAccessibleName("Delete " + subject);
  // At most the setup whose id matches the attached displays shows the badge.
  row.badge->setVisible(setup.id == currentID);
  setHighlighted(row.map, isSelected(setup.id, std::nullopt));

  // Applications by bundle identifier in code-point order, not by the names shown.
  std::vector<std::string> ids;
  for (const auto& [id, layout] : setup.apps) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  std::vector<std::unique_ptr<AppRow>> next;
  for (const std::string& id : ids) {
    auto found = std::find_if(row.apps.begin(), row.apps.end(),
                              [&](const std::unique_ptr<AppRow>& r) { return r && r->bundleID == id; });
    std::unique_ptr<AppRow> app = found != row.apps.end() ? std::move(*found) : makeAppRow(setup.id, id);
    // The id came from setup.apps, so find always succeeds here.
    updateAppRow(*app, setup.id, id, setup.apps.find(id)->second);
    next.push_back(std::move(app));
  }
  // Same as for setups: moved rows leave nulls, and only the groups of apps that are gone are
  // deleted.
  for (std::unique_ptr<AppRow>& gone : row.apps) {
    if (gone) delete gone->group;
  }
  row.apps = std::move(next);
  QVBoxLayout* content = row.group->contentLayout();
  for (std::size_t i = 0; i < row.apps.size(); ++i) {
    if (content->indexOf(row.apps[i]->group) != static_cast<int>(i)) {
      content->removeWidget(row.apps[i]->group);
      content->insertWidget(static_cast<int>(i), row.apps[i]->group);
    }
  }
}

std::unique_ptr<LayoutsView::AppRow> LayoutsView::makeAppRow(const std::string& configID, const std::string& bundleID) {
  auto row = std::make_unique<AppRow>();
  row->bundleID = bundleID;
  row->group = new look::DisclosureGroup();
  row->group->setObjectName(QString::fromStdString("app:" + bundleID));
  QWidget* header = row->group->header();
  auto* h = static_cast<QHBoxLayout*>(header->layout());
  row->map = iconButton("map", "Show this app's windows on the map", "", header);
  row->map->setObjectName("appMap");
  // Captures both ids, so the app is selected together with its setup and the map switches to that
  // setup.
  connect(row->map, &QToolButton::clicked, this, [this, configID, bundleID] { select(configID, bundleID); });
  // Shortened to the room it has, the whole text in its tooltip: a long name never widens the tab.
  row->text = new look::MiddleElidedLabel(header);
  row->text->setObjectName("appText");
  row->autoRestore = new QCheckBox(look::actionText("Auto-restore here"), header);
  row->autoRestore->setObjectName("autoRestore");
  row->autoRestore->setFont(look::font(look::TextStyle::caption));
  // Whatever switched it (a click, a key, an assistive tool); the refresh sets it under a signal blocker.
  connect(row->autoRestore, &QCheckBox::toggled, this,
          [this, configID, bundleID](bool on) { setAutoRestore(configID, bundleID, on); });
  row->remove = look::deleteButton("Delete this app's layout", "", header);
  row->remove->setObjectName("deleteApp");
  connect(row->remove, &QToolButton::clicked, this, [this, configID, bundleID] { deleteApp(configID, bundleID); });
  h->addWidget(row->map);
  h->addWidget(row->text, 1);
  h->addWidget(row->autoRestore);
  h->addWidget(row->remove);
  return row;
}

void LayoutsView::updateAppRow(AppRow& row, const std::string& configID, const std::string& bundleID,
                               const AppLayout& layout) {
  const bool selected = isSelected(configID, bundleID);
  setHighlighted(row.map, selected);
  const QString name = look::quoted(layout.appName);
  row.map->setAccessibleName("Show " + name + " windows on the map");
  row.remove->setAccessibleName("Delete " + name + " layout");
  row.autoRestore->setAccessibleName("Auto-restore " + name + " here");
  const QString text = name + " · " + QString::fromStdString(counted(layout.windows.size(), "window"));
  row.text->setFullText(text);
  row.group->setSubject(text);
  QFont f = row.text->font();
  // The selected app's text is drawn bolder, alongside its highlighted map button.
  f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
  row.text->setFont(f);
  {
    // Setting the box from the file must not call setAutoRestore and save again.
    const QSignalBlocker block(row.autoRestore);
    row.autoRestore->setChecked(layout.autoRestore);
  }
  // Window rows by position.
  QVBoxLayout* content = row.group->contentLayout();
  // Window rows are matched by position, not by title. Extra rows at the end are deleted, and the
  // rows kept are rewritten in place. With three rows and two windows, only the last row goes.
  while (row.windows.size() > layout.windows.size()) {
    delete row.windows.back()->widget;
    row.windows.pop_back();
  }
  for (std::size_t i = 0; i < layout.windows.size(); ++i) {
    if (i == row.windows.size()) {
      // The new row captures position i, so its buttons always edit window i of the app.
      row.windows.push_back(makeWindowRow(configID, bundleID, i));
      content->addWidget(row.windows.back()->widget);
    }
    updateWindowRow(*row.windows[i], layout.windows[i]);
  }
}

std::unique_ptr<LayoutsView::WindowRow> LayoutsView::makeWindowRow(const std::string& configID,
                                                                   const std::string& bundleID, std::size_t position) {
  auto row = std::make_unique<WindowRow>();
  row->widget = new QWidget();
  row->widget->setObjectName(QString::fromStdString("window:" + std::to_string(position)));
  auto* v = new QVBoxLayout(row->widget);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  auto* h = new QHBoxLayout();
  row->title = new look::MiddleElidedLabel(row->widget);
  row->title->setObjectName("windowTitle");
  row->size = new QLabel(row->widget);
  row->size->setObjectName("windowSize");
  row->size->setTextFormat(Qt::PlainText);
  look::setTone(row->size, look::secondary());
  row->remove = look::deleteButton("Delete this saved window", "", row->widget);
  row->remove->setObjectName("deleteWindow");
  connect(row->remove, &QToolButton::clicked, this,
          [this, configID, bundleID, position] { deleteWindow(configID, bundleID, position); });
  h->addWidget(row->title, 1);
  h->addWidget(row->size);
  h->addWidget(row->remove);
  v->addLayout(h);
  // Starts empty; updateWindowRow gives it the stored title and pattern through setStored.
  row->pattern = new PatternField(
      "", std::nullopt,
      [this, configID, bundleID, position](const std::optional<std::string>& pattern) {
        setPattern(configID, bundleID, position, pattern);
      },
      row->widget);
  v->addWidget(row->pattern);
  return row;
}

void LayoutsView::updateWindowRow(WindowRow& row, const WindowSlot& slot) {
  const QString title = look::quoted(slot.title);
  row.title->setFullText(title.isEmpty() ? QStringLiteral("(untitled)") : title);
  row.size->setText(
      QString::fromStdString(whole(slot.width) + "×" + whole(slot.height) + (slot.minimized ? " · minimized" : "")));
  row.remove->setAccessibleName("Delete window " + (title.isEmpty() ? QStringLiteral("untitled") : title));
  row.pattern->setStored(slot.title, slot.titlePattern);
}

// Each rename saves the file on its own. Names that equal the stored value are skipped here, and
// patterns commit through their own field.
void LayoutsView::commitPendingDrafts() {
  for (const std::unique_ptr<SetupRow>& setup : setups_) {
    if (setup->name->draft() != setup->name->value()) rename(setup->id, setup->name->draft());
    for (const std::unique_ptr<AppRow>& app : setup->apps) {
      for (const std::unique_ptr<WindowRow>& window : app->windows) window->pattern->commitPending();
    }
  }
}

// --- Edits

template <class Edit>
void LayoutsView::edit(const std::string& configID, Edit&& change) {
  // Works on a copy of the whole file and hands change the copy and an iterator into it. change
  // returns whether it altered the copy; false means nothing is saved.
  LayoutFile copy = state_.layoutFile();
  auto setup = std::find_if(copy.configurations.begin(), copy.configurations.end(),
                            [&](const DisplayConfiguration& c) { return c.id == configID; });
  // A setup that vanished since the row was drawn: nothing to do.
  if (setup == copy.configurations.end()) return;
  if (!change(copy, setup)) return;
  state_.saveLayoutFile(copy);
}

void LayoutsView::rename(const std::string& configID, const std::string& name) {
  edit(configID, [&](LayoutFile&, auto setup) {
    // An unchanged name saves nothing.
    if (setup->name == name) return false;
    setup->name = name;
    return true;
  });
}

void LayoutsView::deleteConfiguration(const std::string& configID) {
  // Drafts are committed first, so their saves land before the file is copied. Otherwise saving
  // the copy would drop them, and the rows holding them are about to go.
  commitPendingDrafts();
  edit(configID, [](LayoutFile& file, auto setup) {
    file.configurations.erase(setup);
    return true;
  });
}

void LayoutsView::setAutoRestore(const std::string& configID, const std::string& bundleID, bool on) {
  // Nothing is saved when the app is gone or already has this value.
  edit(configID, [&](LayoutFile&, auto setup) {
    auto app = setup->apps.find(bundleID);
    if (app == setup->apps.end() || app->second.autoRestore == on) return false;
    app->second.autoRestore = on;
    return true;
  });
  // The box shows what is stored, also when nothing was (the layout went meanwhile).
  scheduleRefresh();
}

void LayoutsView::deleteApp(const std::string& configID, const std::string& bundleID) {
  // Drafts are committed first, for the same reason as deleting a setup. Erasing a bundle id that
  // is no longer present removes nothing.
  commitPendingDrafts();
  edit(configID, [&](LayoutFile&, auto setup) {
    setup->apps.erase(bundleID);
    return true;
  });
}

void LayoutsView::deleteWindow(const std::string& configID, const std::string& bundleID, std::size_t position) {
  commitPendingDrafts();
  edit(configID, [&](LayoutFile&, auto setup) {
    auto app = setup->apps.find(bundleID);
    // A window index past the end changes nothing.
    if (app == setup->apps.end() || position >= app->second.windows.size()) return false;
    std::vector<WindowSlot>& windows = app->second.windows;
    windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(position));
    // Removing the last window also removes the app's entry, so no app remains with zero windows:
    // deleting window 0 of a one-window app drops the app.
    if (windows.empty()) setup->apps.erase(app);
    return true;
  });
}

void LayoutsView::setPattern(const std::string& configID, const std::string& bundleID, std::size_t position,
                             const std::optional<std::string>& pattern) {
  edit(configID, [&](LayoutFile&, auto setup) {
    auto app = setup->apps.find(bundleID);
    if (app == setup->apps.end() || position >= app->second.windows.size()) return false;
    std::optional<std::string>& stored = app->second.windows[position].titlePattern;
    // A nullopt pattern clears the stored one; an equal value saves nothing.
    if (stored == pattern) return false;
    stored = pattern;
    return true;
  });
}

}  // namespace tarnhold::app
