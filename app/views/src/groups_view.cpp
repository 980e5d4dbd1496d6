#include "tarnhold/app/groups_view.h"

#include "tarnhold/app/app_state.h"
#include "tarnhold/app/group_editor.h"
#include "tarnhold/app/look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnhold::app {

namespace {

constexpr int kIDRole = Qt::UserRole;
constexpr int kListButtonPadding = 10;

const LayoutGroup* findGroup(const LayoutFile& file, const Uuid& id) {
  for (const LayoutGroup& g : file.groups) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

// A button under the list as wide as its symbol and text, as list buttons of a settings page are, not the
// style's least width for dialog buttons.
QPushButton* listButton(const char* name, const char* symbol, const char* text, QWidget* parent) {
  auto* button = new QPushButton(look::symbol(symbol), look::actionText(text), parent);
  button->setObjectName(name);
  button->setProperty(look::kSymbolProperty, QString::fromUtf8(symbol));
  button->setAutoDefault(false);
  const int content = button->iconSize().width() + 4 + button->fontMetrics().horizontalAdvance(button->text());
  button->setFixedWidth(content + 2 * kListButtonPadding);
  return button;
}

std::optional<Uuid> rowID(const QListWidgetItem* item) {
  if (item == nullptr) return std::nullopt;
  return Uuid::parse(item->data(kIDRole).toString().toStdString());
}

}  // namespace

GroupsView::GroupsView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName("groupsView");
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(kSpacing);
  // The editor's form scrolls to the window's right edge and keeps its own margin inside; the list keeps the
  // tab's margins. Both start at the same height.
  const QMargins margins = layout->contentsMargins();
  layout->setContentsMargins(margins.left(), margins.top(), 0, 0);

  auto* left = new QWidget(this);
  left->setObjectName("groupColumn");
  left->setFixedWidth(kListWidth);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, margins.bottom());
  list_ = new QListWidget(left);
  list_->setObjectName("groupList");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAccessibleName(QStringLiteral("Groups"));
  // A long name keeps its start and its end; its tooltip has it whole. Rows are as wide as the list.
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout();
  add_ = listButton("addGroup", "plus", "Add", left);
  delete_ = listButton("deleteGroup", "minus", "Delete", left);
  buttons->addWidget(add_, 0, Qt::AlignVCenter);
  buttons->addWidget(delete_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  column->addLayout(buttons);
  layout->addWidget(left);

  auto* right = new QWidget(this);
  right->setObjectName("groupDetail");
  detail_ = new QStackedLayout(right);
  placeholder_ = look::plainLabel("Select a group, or add one.", right);
  placeholder_->setObjectName("groupsPlaceholder");
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  look::setTone(placeholder_, look::secondary());
  detail_->addWidget(placeholder_);
  layout->addWidget(right, 1);

  connect(add_, &QPushButton::clicked, this, &GroupsView::add);
  connect(delete_, &QPushButton::clicked, this, &GroupsView::deleteSelected);
  // Only the user's choices: the refresh sets the list's selection under a signal blocker.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    select(chosen.isEmpty() ? std::nullopt : rowID(chosen.front()));
  });
  connect(&state_, &AppState::changed, this, &GroupsView::scheduleRefresh);
  refresh();
}

GroupsView::~GroupsView() {
  // Hidden while still whole, so the editor's name being typed is saved through a live tab; the editor goes
  // while the tab it reports to is still here.
  hide();
  delete editor_.data();
}

GroupEditor* GroupsView::editor() const {
  return editor_.data();
}

// --- Operations

void GroupsView::add() {
  LayoutFile file = state_.layoutFile();
  LayoutGroup group;
  group.id = Uuid::random();
  group.name = "New Group";
  group.launchMissingApps = true;
  file.groups.push_back(group);
  state_.saveLayoutFile(file);
  select(group.id);
}

void GroupsView::deleteSelected() {
  if (!selectedID_) return;
  const Uuid id = *selectedID_;
  LayoutFile file = state_.layoutFile();
  std::erase_if(file.groups, [&](const LayoutGroup& g) { return g.id == id; });
  // Saved also when nothing matched: the save records the tombstone and clears the group's hotkey.
  state_.saveLayoutFile(file);
  select(std::nullopt);
}

void GroupsView::save(const LayoutGroup& edited) {
  LayoutFile file = state_.layoutFile();
  auto it =
      std::find_if(file.groups.begin(), file.groups.end(), [&](const LayoutGroup& g) { return g.id == edited.id; });
  // Removed meanwhile, or nothing changed: no save.
  if (it == file.groups.end() || *it == edited) return;
  *it = edited;
  state_.saveLayoutFile(file);
}

void GroupsView::select(std::optional<Uuid> id) {
  if (selectedID_ == id) return;
  selectedID_ = id;
  refresh();
}

// --- Redraw

void GroupsView::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void GroupsView::refresh() {
  refreshList();
  refreshDetail();
  delete_->setEnabled(selectedID_.has_value());
}

void GroupsView::refreshList() {
  const std::vector<LayoutGroup>& groups = state_.layoutFile().groups;
  const QSignalBlocker block(list_);
  // Rows are plain items: reused in place by position, so the list does not flicker or lose its scroll.
  while (list_->count() > static_cast<int>(groups.size())) delete list_->takeItem(list_->count() - 1);
  while (list_->count() < static_cast<int>(groups.size())) list_->addItem(new QListWidgetItem());
  int selectedRow = -1;
  for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
    const LayoutGroup& g = groups[static_cast<std::size_t>(i)];
    QListWidgetItem* item = list_->item(i);
    // Item texts are plain: no markup, no mnemonics; a long name is quoted, as everywhere it is shown.
    const QString name = look::quoted(g.name);
    if (item->text() != name) {
      item->setText(name);
      item->setToolTip(look::richEscaped(name));
    }
    item->setData(kIDRole, QString::fromStdString(g.id.string()));
    if (selectedRow < 0 && selectedID_ && g.id == *selectedID_) selectedRow = i;
  }
  if (selectedRow < 0) {
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
  } else if (list_->currentRow() != selectedRow || !list_->item(selectedRow)->isSelected()) {
    list_->setCurrentRow(selectedRow, QItemSelectionModel::ClearAndSelect);
  }
}

void GroupsView::refreshDetail() {
  const LayoutGroup* group = selectedID_ ? findGroup(state_.layoutFile(), *selectedID_) : nullptr;
  if (editor_ && (group == nullptr || editor_->group().id != group->id)) {
    // Going away commits the name being typed (to its own group), then the editor goes.
    GroupEditor* old = editor_.data();
    editor_.clear();
    detail_->setCurrentWidget(placeholder_);
    old->hide();
    detail_->removeWidget(old);
    old->deleteLater();
  }
  if (group == nullptr) {
    detail_->setCurrentWidget(placeholder_);
    return;
  }
  if (editor_) {
    editor_->setGroup(*group);
  } else {
    editor_ = new GroupEditor(state_, *group, [this](const LayoutGroup& edited) { save(edited); });
    detail_->addWidget(editor_);
  }
  detail_->setCurrentWidget(editor_);
}

}  // namespace tarnhold::app
