#include "tarnhold/app/menu_content.h"

#include "tarnhold/app/look.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/running_app_index.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/updater.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace tarnhold::app {

namespace {

void setSymbol(QAction* action, const char* name) {
  action->setIcon(look::symbol(name));
  action->setProperty(MenuContent::kSymbolProperty, QString::fromUtf8(name));
}

void setAccessibility(QAction* action, const std::string& label) {
  action->setProperty(MenuContent::kAccessibilityProperty, QString::fromStdString(label));
}

}  // namespace

MenuContent::MenuContent(AppState& state, std::function<void()> openSettings, QObject* parent)
    : QObject(parent), state_(state), openSettings_(std::move(openSettings)) {}

MenuContent::~MenuContent() {
  delete generation_.data();
  delete groupMenuOwner_.data();
}

void MenuContent::aboutToShow(QMenu* menu) {
  if (state_.accessibilityGranted()) state_.refreshDrift();
  build(menu);
}

QAction* MenuContent::textLine(QMenu* menu, const std::string& text) {
  QAction* a = new QAction(look::actionText(text), generation_);
  a->setEnabled(false);
  menu->addAction(a);
  return a;
}

QAction* MenuContent::sectionHeader(QMenu* menu, const char* title) {
  QAction* a = textLine(menu, title);
  QFont f = a->font();
  f.setBold(true);
  a->setFont(f);
  a->setProperty("section", true);
  return a;
}

QAction* MenuContent::command(QMenu* menu, const char* title, std::function<void()> run, bool enabled) {
  QAction* a = new QAction(look::actionText(title), generation_);
  a->setEnabled(enabled);
  // After the menu has closed, never inside it: an alert's nested loop must not run under the menu.
  connect(a, &QAction::triggered, a, [run = std::move(run)] { QTimer::singleShot(0, qApp, run); });
  menu->addAction(a);
  return a;
}

void MenuContent::build(QMenu* menu) {
  menu->clear();
  delete generation_.data();
  generation_ = new QWidget();
  menu->setToolTipsVisible(true);
  AppState* state = &state_;

  if (state_.accessibilityGranted()) {
    // Header: the display setup, with the sync state.
    const std::string name = state_.configurationName();
    QAction* header = textLine(menu, name);
    header->setObjectName("header");
    if (state_.sync().status().asError() != nullptr) {
      setSymbol(header, "exclamationmark.icloud");
      setAccessibility(header, name + ", sync error");
    } else if (state_.sync().enabled()) {
      setSymbol(header, "icloud");
      setAccessibility(header, name + ", sync on");
    }
    if (const std::optional<std::string>& notice = state_.notice()) textLine(menu, *notice)->setObjectName("notice");
    menu->addSeparator();

    sectionHeader(menu, "Remembered Apps");
    if (state_.rememberedApps().empty()) textLine(menu, "No remembered apps yet");
    for (const RunningApp& row : state_.rememberedApps()) appMenu(menu, row);
    if (!state_.otherApps().empty()) {
      QMenu* others = new QMenu(look::actionText("Other Running Apps"), generation_);
      others->setToolTipsVisible(true);
      for (const RunningApp& row : state_.otherApps()) appMenu(others, row);
      menu->addMenu(others);
    }

    const std::vector<LayoutGroup>& groups = state_.layoutFile().groups;
    if (!groups.empty()) {
      menu->addSeparator();
      sectionHeader(menu, "Groups");
    }
    groupsSection(menu, groups);

    menu->addSeparator();
    command(
        menu, "Restore All", [state] { state->restoreAll(); }, !state_.rememberedIDs().empty());
    QAction* settings = command(menu, "Settings…", [open = openSettings_] {
      if (open) open();
    });
    settings->setShortcut(QKeySequence("Ctrl+,"));
  } else {
    textLine(menu, "Accessibility access needed");
    command(menu, "Grant Accessibility Access…", [state] { state->showWelcome(); });
  }
  tail(menu);
}

void MenuContent::tail(QMenu* menu) {
  AppState* state = &state_;
  menu->addSeparator();
  command(
      menu, "Check for Updates…", [state] { state->updater().checkForUpdates(); },
      state_.updater().canCheckForUpdates());
  command(menu, "Tarnhold Help", [state] { state->showHelp(); })->setShortcut(QKeySequence("Ctrl+?"));
  command(menu, "About Tarnhold", [state] { state->showAbout(); });
  command(menu, "Quit Tarnhold", [] { QApplication::quit(); })->setShortcut(QKeySequence("Ctrl+Q"));
}

void MenuContent::appMenu(QMenu* parent, const RunningApp& row) {
  AppState* state = &state_;
  const bool remembered = state_.rememberedIDs().count(row.id) > 0;
  QMenu* sub = new QMenu(look::actionText(row.name), generation_);
  QAction* title = sub->menuAction();
  title->setObjectName(QString::fromStdString("app:" + row.id));
  // The row's label: the first mark that holds.
  if (state_.incompatibleIDs().count(row.id) > 0) {
    setSymbol(title, "exclamationmark.triangle");
    title->setToolTip(look::richEscaped("Didn't respond to Accessibility after launching"));
    setAccessibility(title, row.name + ", didn't respond to Accessibility");
  } else if (state_.autoRestoreOff().count(row.id) > 0) {
    setSymbol(title, "pause.circle");
    title->setToolTip(look::richEscaped("Auto-restore is off on this display setup"));
    setAccessibility(title, row.name + ", auto-restore off");
  } else if (state_.driftedIDs().count(row.id) > 0) {
    auto it = state_.driftSummaries().find(row.id);
    const std::string summary = it != state_.driftSummaries().end() ? it->second : "windows moved";
    setSymbol(title, "arrow.triangle.2.circlepath");
    title->setToolTip(look::richEscaped(summary));
    setAccessibility(title, row.name + ", " + summary);
  } else if (remembered) {
    setSymbol(title, "checkmark");
    setAccessibility(title, row.name + ", in place");
  }

  command(sub, "Remember", [state, row] { state->remember(row); });
  command(
      sub, "Restore Now", [state, row] { state->restore(row); }, remembered);
  command(
      sub, "Update Saved Layout", [state, row] { state->updateSavedLayout(row); },
      state_.driftedIDs().count(row.id) > 0);
  const bool autoRestoreOn = state_.autoRestoreOff().count(row.id) == 0;
  QAction* toggle = command(
      sub, "Auto-Restore Here", [state, row, autoRestoreOn] { state->setAutoRestore(!autoRestoreOn, row); },
      remembered);
  toggle->setCheckable(true);
  toggle->setChecked(autoRestoreOn);
  sub->addSeparator();
  command(
      sub, "Forget", [state, row] { state->forget(row); }, remembered);
  parent->addMenu(sub);
}

void MenuContent::groupsSection(QMenu* menu, const std::vector<LayoutGroup>& groups) {
  if (groupMenuOwner_ == nullptr) groupMenuOwner_ = new QWidget();
  // One read of the running applications for every group's "Remember".
  const RunningAppIndex running = state_.coordinator().runningAppIndex();
  std::map<Uuid, GroupMenu> kept;
  for (const LayoutGroup& group : groups) {
    GroupMenu* item = nullptr;
    auto old = groupMenus_.find(group.id);
    if (old != groupMenus_.end() && *old->second.group == group) {
      item = &kept.insert(groupMenus_.extract(old)).position->second;
    } else if (kept.count(group.id) == 0) {
      item = &kept.emplace(group.id, groupMenu(group, groupMenuOwner_)).first->second;
    } else {
      // A second group with the same identifier: a submenu of this generation only.
      GroupMenu once = groupMenu(group, generation_);
      once.remember->setEnabled(running.anyMemberRunning(group));
      menu->addMenu(once.menu);
      continue;
    }
    item->remember->setEnabled(running.anyMemberRunning(group));
    menu->addMenu(item->menu);
  }
  // Groups that changed or went away; this is the next opening, so none of their actions is running.
  for (auto& [id, old] : groupMenus_) delete old.menu;
  groupMenus_ = std::move(kept);
}

MenuContent::GroupMenu MenuContent::groupMenu(const LayoutGroup& group, QWidget* owner) {
  AppState* state = &state_;
  GroupMenu item{std::make_shared<const LayoutGroup>(group), new QMenu(look::actionText(group.name), owner), nullptr};
  item.menu->menuAction()->setObjectName(QString::fromStdString("group:" + group.id.string()));
  std::shared_ptr<const LayoutGroup> shown = item.group;
  // Owned by their submenu, which lives longer than a generation.
  command(item.menu, "Restore", [state, shown] { state->restore(*shown); })->setParent(item.menu);
  item.remember = command(item.menu, "Remember", [state, shown] { state->remember(*shown); });
  item.remember->setParent(item.menu);
  return item;
}

}  // namespace tarnhold::app
