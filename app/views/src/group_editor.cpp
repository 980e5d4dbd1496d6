#include "tarnhold/app/group_editor.h"

#include "tarnhold/app/accessible.h"
#include "tarnhold/app/add_url_sheet.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/commit_text_field.h"
#include "tarnhold/app/grouped_form.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/shortcut_recorder.h"
#include "tarnhold/text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace tarnhold::app {

namespace {

constexpr int kRowSpacing = 8;
constexpr int kCaptionSpacing = 1;
constexpr int kSymbolSize = 16;
// The most characters a caption quotes of another group's name.
constexpr int kCaptionNameChars = 40;

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& x) { return text::equal(x, id); });
}

// A text in the secondary tone that wraps, for a section without rows.
QLabel* emptyText(const char* text, const char* name, QWidget* parent) {
  QLabel* label = look::plainLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  look::setTone(label, look::secondary());
  return label;
}

// Puts `widgets` into `layout` in this order, leaving widgets that stay where they are.
template <class Row>
void arrange(QVBoxLayout* layout, const std::vector<Row>& rows) {
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    QWidget* row = rows[static_cast<std::size_t>(i)].row;
    if (layout->indexOf(row) != i) {
      layout->removeWidget(row);
      layout->insertWidget(i, row);
    }
  }
}

// A member's caption: its bundle identifier and, when there is one, what a group restore would not do with it.
void setCaption(look::MiddleElidedLabel* caption, look::MiddleElidedCheckBox* toggle, const std::string& id,
                const std::optional<AppState::MemberStatus>& status) {
  using Cut = look::TextPiece::Cut;
  // Cut to the room there is: the folder a refusal names keeps its last part, so the caption still says which
  // folder is at fault; tooltip and screen readers have it whole.
  std::vector<look::TextPiece> pieces;
  pieces.push_back({look::quoted(id), Cut::middle});
  if (status) {
    pieces.push_back({QStringLiteral(" · "), Cut::last});
    const std::string::size_type at = status->refusedPath ? status->text.find(*status->refusedPath) : std::string::npos;
    if (at == std::string::npos) {
      pieces.push_back({QString::fromStdString(status->text), Cut::middle});
    } else {
      const std::string& path = *status->refusedPath;
      pieces.push_back({QString::fromStdString(status->text.substr(0, at)), Cut::last});
      pieces.push_back({look::quoted(path), Cut::path});
      pieces.push_back({QString::fromStdString(status->text.substr(at + path.size())), Cut::last});
    }
  }
  caption->setPieces(std::move(pieces));
  // The toggle, where a screen reader is, tells it too.
  toggle->setAccessibleDescription(caption->fullText());
}

}  // namespace

GroupEditor::GroupEditor(AppState& state, LayoutGroup group, OnChange onChange, QWidget* parent)
    : QWidget(parent), state_(state), group_(std::move(group)), onChange_(std::move(onChange)) {
  setObjectName("groupEditor");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* form = new GroupedForm(this);
  // Beside the group list: its top level with the list's, its right margin as wide as the list's left one.
  const int margin = style()->pixelMetric(QStyle::PM_LayoutRightMargin);
  form->setPadding(QMargins(0, 0, margin, margin));
  outer->addWidget(form);

  // Name, launch toggle and hotkey: one box without a header.
  FormSection* top = form->addSection("");
  name_ = new CommitTextField("Name", group_.name, [this](const std::string& text) {
    LayoutGroup edited = base();
    edited.name = text;
    report(edited);
  });
  name_->setObjectName("groupName");
  name_->setAccessibleName(QStringLiteral("Name"));
  name_->setWholeTextToolTip(true);
  top->addRow(name_);

  launch_ = new QCheckBox(look::actionText("Launch apps that aren't running"));
  launch_->setObjectName("launchMissingApps");
  // On every change of the box, whatever made it (a click, a key, an assistive tool's toggle); the redraw sets it
  // under a signal blocker.
  connect(launch_, &QCheckBox::toggled, this, [this](bool on) {
    LayoutGroup edited = base();
    edited.launchMissingApps = on;
    report(edited);
    // The box shows what was stored, also when nothing was.
    const QSignalBlocker block(launch_);
    launch_->setChecked(base().launchMissingApps);
  });
  top->addRow(launch_);

  // The recorder stores its shortcut itself; it reports nothing to the tab.
  recorder_ = new ShortcutRecorder(HotkeyCenter::groupName(group_.id), QStringLiteral("Hotkey"),
                                   state_.hotkeys().facility(), nullptr, state_.environment().prompts);
  recorder_->setObjectName("groupHotkey");
  top->addRow(recorder_);

  // Apps: one toggle per known application and per member.
  FormSection* apps = form->addSection("Apps");
  auto* appsBox = new QWidget();
  auto* appsLayout = new QVBoxLayout(appsBox);
  appsLayout->setContentsMargins(0, 0, 0, 0);
  appsLayout->setSpacing(0);
  noApps_ = emptyText("No apps yet. Remember an app first, or launch one.", "noApps", appsBox);
  appsLayout->addWidget(noApps_);
  members_ = new QWidget(appsBox);
  members_->setObjectName("members");
  membersLayout_ = new QVBoxLayout(members_);
  membersLayout_->setContentsMargins(0, 0, 0, 0);
  membersLayout_->setSpacing(kRowSpacing);
  appsLayout->addWidget(members_);
  apps->addRow(appsBox);

  // Also Open: the web addresses and files, then the two add buttons.
  FormSection* also = form->addSection("Also Open");
  auto* alsoBox = new QWidget();
  auto* alsoLayout = new QVBoxLayout(alsoBox);
  alsoLayout->setContentsMargins(0, 0, 0, 0);
  alsoLayout->setSpacing(0);
  nothingYet_ =
      emptyText("Nothing yet. Web addresses open in your default browser, and files open in their default app.",
                "nothingYet", alsoBox);
  alsoLayout->addWidget(nothingYet_);
  resources_ = new QWidget(alsoBox);
  resources_->setObjectName("resources");
  resourcesLayout_ = new QVBoxLayout(resources_);
  resourcesLayout_->setContentsMargins(0, 0, 0, 0);
  resourcesLayout_->setSpacing(kRowSpacing);
  alsoLayout->addWidget(resources_);
  also->addRow(alsoBox);
  addURL_ = new QPushButton(look::actionText("Add URL…"));
  addURL_->setObjectName("addURL");
  addFile_ = new QPushButton(look::actionText("Add File…"));
  addFile_->setObjectName("addFile");
  also->addRow({addURL_, addFile_, nullptr});
  // Each waits for the user in a nested loop: run it after the click is done with.
  connect(addURL_, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &GroupEditor::addURL); });
  connect(addFile_, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &GroupEditor::addFile); });

  refresh();
}

GroupEditor::~GroupEditor() {
  // Hidden while still whole: a name being typed is committed now, not from the base class's destructor when
  // this editor is already gone. Hidden already (its tab or window went first), its field has committed then; a
  // second hide would send the field a second hide event.
  if (isVisible()) hide();
  // The sheet belongs to the window; it must not call into an editor that is gone.
  if (sheet_) sheet_->reject();
}

AddURLSheet* GroupEditor::urlSheet() const {
  return sheet_.data();
}

void GroupEditor::setGroup(LayoutGroup group) {
  group_ = std::move(group);
  refresh();
}

bool GroupEditor::isMissing(const GroupResource& resource) const {
  if (resource.kind != GroupResource::Kind::file) return false;
  return !state_.environment().files.exists(resource.expandedPath());
}

std::optional<LayoutGroup> GroupEditor::stored() const {
  for (const LayoutGroup& g : state_.layoutFile().groups) {
    if (g.id == group_.id) return g;
  }
  return std::nullopt;
}

LayoutGroup GroupEditor::base() const {
  return stored().value_or(group_);
}

void GroupEditor::report(const LayoutGroup& edited) {
  if (onChange_) onChange_(edited);
}

// --- Redraw

void GroupEditor::refresh() {
  name_->setValue(group_.name);
  {
    const QSignalBlocker block(launch_);
    launch_->setChecked(group_.launchMissingApps);
  }
  refreshHotkey();
  refreshMembers();
  refreshResources();
}

void GroupEditor::refreshHotkey() {
  // Made anew at each redraw: it names the groups as they are now.
  recorder_->setValidator(
      state_.hotkeys().rejectCombosTakenByOtherActions(recorder_->name(), state_.layoutFile().groups));
  // A stored shortcut that another action had first is not in use: the caption says whose it is, as things
  // are when the row is drawn.
  recorder_->setNote([state = &state_, name = recorder_->name()]() -> std::optional<QString> {
    const std::optional<HotkeyCenter::IgnoredShortcut> ignored =
        state->hotkeys().ignoredShortcut(name, state->layoutFile().groups);
    if (!ignored) return std::nullopt;
    if (ignored->heldByRestoreAll) return QStringLiteral("Same shortcut as Restore All; not in use.");
    if (ignored->heldByGroup) {
      return QString::fromUtf8("Same shortcut as the group \u201C") +
             look::elidedMiddle(ignored->heldByGroup->name, kCaptionNameChars) +
             QString::fromUtf8("\u201D; not in use.");
    }
    return QStringLiteral("Not in use until Tarnhold starts again.");
  });
}

GroupEditor::MemberRow GroupEditor::makeMemberRow(const std::string& id) {
  MemberRow m{id, new QWidget(members_), nullptr, nullptr};
  m.row->setObjectName(QString::fromStdString("member:" + id));
  auto* layout = new QVBoxLayout(m.row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kCaptionSpacing);
  // A long name is shortened in the middle, whole in its tooltip, so the form never grows past the window.
  m.toggle = new look::MiddleElidedCheckBox(m.row);
  m.toggle->setObjectName("memberToggle");
  layout->addWidget(m.toggle);
  // A long bundle identifier is shortened in the middle, whole in its tooltip.
  m.caption = new look::MiddleElidedLabel(m.row);
  m.caption->setObjectName("memberCaption");
  look::apply(m.caption, look::TextStyle::caption);
  look::setTone(m.caption, look::secondary());
  // Under the name, past the box.
  const int indent = m.toggle->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m.toggle) +
                     m.toggle->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m.toggle);
  m.caption->setContentsMargins(indent, 0, 0, 0);
  layout->addWidget(m.caption);
  connect(m.toggle, &QCheckBox::toggled, this, [this, id](bool on) { setMember(id, on); });
  return m;
}

void GroupEditor::refreshMembers() {
  const std::vector<KnownApp> offered = state_.memberApps(group_);
  std::map<std::string, MemberRow, text::Less> old;
  for (const MemberRow& m : memberRows_) old.emplace(m.id, m);
  std::vector<MemberRow> rows;
  rows.reserve(offered.size());
  for (const KnownApp& app : offered) {
    auto it = old.find(app.id);
    MemberRow m = it != old.end() ? it->second : makeMemberRow(app.id);
    if (it != old.end()) old.erase(it);
    m.toggle->setFullText(look::quoted(app.name));
    {
      const QSignalBlocker block(m.toggle);
      m.toggle->setChecked(contains(group_.apps, app.id));
    }
    setCaption(m.caption, m.toggle, app.id, state_.memberStatusOf(app.id, group_));
    rows.push_back(m);
  }
  for (auto& [id, m] : old) {
    membersLayout_->removeWidget(m.row);
    m.row->hide();
    m.row->deleteLater();
  }
  memberRows_ = std::move(rows);
  arrange(membersLayout_, memberRows_);
  noApps_->setVisible(memberRows_.empty());
  members_->setVisible(!memberRows_.empty());
}

GroupEditor::ResourceRow GroupEditor::makeResourceRow(const Uuid& id, int occurrence) {
  ResourceRow r{id, occurrence, new QWidget(resources_), nullptr, nullptr, nullptr, nullptr};
  r.row->setObjectName(
      QString::fromStdString("resource:" + id.string() + (occurrence > 0 ? "#" + std::to_string(occurrence) : "")));
  auto* layout = new QHBoxLayout(r.row);
  layout->setContentsMargins(0, 0, 0, 0);
  r.symbol = new QLabel(r.row);
  r.symbol->setObjectName("resourceSymbol");
  r.symbol->setFixedSize(kSymbolSize, kSymbolSize);
  layout->addWidget(r.symbol, 0, Qt::AlignVCenter);
  auto* text = new QWidget(r.row);
  auto* lines = new QVBoxLayout(text);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(kCaptionSpacing);
  r.value = new look::MiddleElidedLabel(text);
  r.value->setObjectName("resourceValue");
  lines->addWidget(r.value);
  // Why a file that is there is not opened, whole (it wraps); hidden for everything else.
  r.caption = look::plainLabel("", text);
  r.caption->setObjectName("resourceCaption");
  r.caption->setWordWrap(true);
  look::apply(r.caption, look::TextStyle::caption);
  look::setTone(r.caption, look::secondary());
  r.caption->hide();
  lines->addWidget(r.caption);
  layout->addWidget(text, 1, Qt::AlignVCenter);
  r.remove = look::deleteButton("Remove from the group", "", r.row);
  r.remove->setObjectName("resourceRemove");
  layout->addWidget(r.remove, 0, Qt::AlignVCenter);
  connect(r.remove, &QToolButton::clicked, this, [this, id] { removeResource(id); });
  return r;
}

void GroupEditor::refreshResources() {
  std::map<std::pair<Uuid, int>, ResourceRow> old;
  for (const ResourceRow& r : resourceRows_) old.emplace(std::pair(r.id, r.occurrence), r);
  std::map<Uuid, int> seen;
  std::vector<ResourceRow> rows;
  rows.reserve(group_.resources.size());
  for (const GroupResource& resource : group_.resources) {
    const int occurrence = seen[resource.id]++;
    auto it = old.find(std::pair(resource.id, occurrence));
    ResourceRow r = it != old.end() ? it->second : makeResourceRow(resource.id, occurrence);
    if (it != old.end()) old.erase(it);

    const bool isURL = resource.kind == GroupResource::Kind::url;
    const char* symbolName = isURL ? "link" : "doc";
    if (r.symbol->property(look::kSymbolProperty).toString() != QLatin1String(symbolName)) {
      r.symbol->setPixmap(look::symbol(symbolName).pixmap(QSize(kSymbolSize, kSymbolSize), devicePixelRatioF()));
      r.symbol->setProperty(look::kSymbolProperty, QString::fromUtf8(symbolName));
    }
    r.symbol->setAccessibleName(isURL ? QStringLiteral("Web address") : QStringLiteral("File"));

    // Each a fresh look at the disk: the file may go or come back between redraws. A file that is there but
    // could run a program is not opened by the group restore: marked as a missing one is, with the reason.
    r.value->setFullText(look::quoted(resource.value));
    const std::optional<std::string> notOpened = state_.whyNotOpened(resource);
    const bool missing = !notOpened && isMissing(resource);
    look::setTone(r.value, missing || notOpened ? look::red() : look::primary());
    if (missing) r.value->setToolTip(QStringLiteral("This file can't be found"));
    if (notOpened) {
      const std::string why = "as opening could run a program (" + look::quoted(*notOpened).toStdString() + ")";
      look::setPlainText(r.caption, "not opened, " + why);
      r.value->setToolTip(look::richEscaped("Not opened, " + why));
    }
    r.caption->setVisible(notOpened.has_value());
    accessible::setValue(r.value, missing     ? QStringLiteral("not found")
                                  : notOpened ? QStringLiteral("not opened")
                                              : QString());
    // One trash button per row: each says what it removes.
    r.remove->setAccessibleName(QStringLiteral("Remove ") + look::quoted(resource.value));
    rows.push_back(r);
  }
  for (auto& [key, r] : old) {
    resourcesLayout_->removeWidget(r.row);
    r.row->hide();
    r.row->deleteLater();
  }
  resourceRows_ = std::move(rows);
  arrange(resourcesLayout_, resourceRows_);
  nothingYet_->setVisible(resourceRows_.empty());
  resources_->setVisible(!resourceRows_.empty());
}

// --- Edits

void GroupEditor::setMember(const std::string& id, bool on) {
  LayoutGroup edited = base();
  if (on) {
    // Appended: the restore follows the order in which members were turned on.
    if (!contains(edited.apps, id)) edited.apps.push_back(id);
  } else {
    std::erase_if(edited.apps, [&](const std::string& x) { return text::equal(x, id); });
  }
  report(edited);
  for (const MemberRow& m : memberRows_) {
    if (!text::equal(m.id, id)) continue;
    const QSignalBlocker block(m.toggle);
    m.toggle->setChecked(contains(base().apps, id));
  }
}

void GroupEditor::removeResource(const Uuid& id) {
  LayoutGroup edited = base();
  std::erase_if(edited.resources, [&](const GroupResource& r) { return r.id == id; });
  report(edited);
}

void GroupEditor::appendResource(GroupResource resource) {
  // Looked up again: while the panel or sheet was up a merge may have renamed the group or removed it.
  std::optional<LayoutGroup> edited = stored();
  if (!edited) return;
  edited->resources.push_back(std::move(resource));
  report(*edited);
}

void GroupEditor::addURL() {
  if (sheet_) {
    sheet_->raise();
    sheet_->activateWindow();
    return;
  }
  QPointer<GroupEditor> self(this);
  std::optional<QUrl> entered;
  auto* sheet = new AddURLSheet([&entered](const QUrl& url) { entered = url; }, window());
  sheet_ = sheet;
  QPointer<AddURLSheet> guard(sheet);
  sheet->exec();
  delete guard.data();
  if (self.isNull() || !entered) return;
  appendResource(GroupResource(Uuid::random(), GroupResource::Kind::url, AddURLSheet::storedText(*entered)));
}

void GroupEditor::addFile() {
  QPointer<GroupEditor> self(this);
  const std::optional<std::string> path = state_.pickFileForGroup();
  if (self.isNull() || !path) return;
  appendResource(GroupResource(Uuid::random(), GroupResource::Kind::file, GroupResource::abbreviating(*path)));
}

}  // namespace tarnhold::app
