// A peer that names itself, its display setup, an application, a window and a group in megabytes: the real
// AppState on the simulated world pulls its document, and the menu and the settings window show every such text
// cut in the middle, while the layouts file keeps each whole.

#include "support/menu_dump.h"
#include "views/settings_test_support.h"

#include "tarnhold/app/groups_view.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/menu_content.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/sync_document.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QWidgetAction>

#include <nlohmann/json.hpp>

#include <set>

namespace tarnhold::app::testing {
namespace {

// No text shown is longer than this many units, markup of a tooltip included: the bound with room to spare,
// and nothing near the megabytes of the names.
constexpr qsizetype kMostUnits = 4 * look::kMostShownChars;

struct LongNames {
  // 2 MB of one letter and one other: a name that a naive search walks once per position.
  std::string group = std::string(2'000'000, 'a') + "b";
  std::string machine = std::string(3'000'000, 'a') + "\u00e9";
  std::string setup = "Desk " + std::string(500'000, 'd');
  std::string app = "Editor " + std::string(300'000, 'e');
  std::string title = "Doc " + std::string(300'000, 't');
  std::string other = "Other " + std::string(300'000, 'o');
};

class LongDataNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peer's application runs here, and so does one it does not know; both name themselves at length.
    for (const auto& [id, name] : {std::pair{"org.example.Editor", names.app}, {"org.example.Other", names.other}}) {
      os::SimProcess p;
      p.bundleID = id;
      p.name = name;
      s.w.world.addWindow(s.w.world.addProcess(p), simWindow(names.title, os::Rect{100, 100, 800, 600}));
    }
    AppState& state = s.start();
    state.sync().enable(folder);
    s.w.settle();
    // The peer's document: its setup for this computer's display, with one application, and a group.
    DisplayConfiguration setup(DisplayConfiguration::makeID({worldDisplay()}), names.setup, {worldDisplay()});
    AppLayout layout = savedLayout(names.app);
    layout.windows[0].title = names.title;
    setup.apps["org.example.Editor"] = layout;
    LayoutGroup group;
    group.id = Uuid::random();
    group.name = names.group;
    group.machineID = "PEER";
    group.updatedAt = date::utc(2025, 2, 1);
    const SyncDocument document(1, "PEER", names.machine, date::utc(2025, 2, 1), {setup}, {group}, {});
    const std::string bytes = document.encodeBytes();
    ASSERT_LT(bytes.size(), std::size_t{8} << 20);
    writeText(folder + "/" + SyncDocument::fileName("PEER"), bytes);
    state.sync().pull();
    s.w.settle();
    processEvents();
    groupID = group.id;
    ASSERT_NE(peerGroup(), nullptr);
  }

  const LayoutGroup* peerGroup() {
    for (const LayoutGroup& g : s.state().layoutFile().groups) {
      if (g.id == groupID) return &g;
    }
    return nullptr;
  }
  // The stored texts that are the peer's names.
  std::multiset<std::size_t> storedLengths() {
    const nlohmann::json stored = nlohmann::json::parse(readText(s.w.layoutsPath));
    std::multiset<std::size_t> out;
    for (const auto& g : stored.at("groups")) out.insert(g.at("name").get<std::string>().size());
    for (const auto& c : stored.at("configurations")) {
      out.insert(c.at("name").get<std::string>().size());
      for (const auto& [id, app] : c.at("apps").items()) {
        out.insert(app.at("appName").get<std::string>().size());
        for (const auto& window : app.at("windows")) out.insert(window.at("title").get<std::string>().size());
      }
    }
    return out;
  }

  SettingsWorld s;
  std::string folder = s.w.temp / "sync";
  Uuid groupID;
  LongNames names;
};

// Every text a widget shows, tells or reads out, with what it is, for the messages.
void expectBounded(const QString& text, const std::string& what) {
  EXPECT_LE(text.size(), kMostUnits) << what << ": " << text.left(80).toStdString();
}

void expectBounded(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    const std::string what = w->metaObject()->className() + std::string(" ") + w->objectName().toStdString();
    expectBounded(w->toolTip(), what + " tooltip");
    expectBounded(w->accessibleName(), what + " accessible name");
    if (auto* label = qobject_cast<QLabel*>(w)) expectBounded(label->text(), what + " text");
    if (auto* button = qobject_cast<QAbstractButton*>(w)) expectBounded(button->text(), what + " text");
    if (auto* field = qobject_cast<QLineEdit*>(w)) expectBounded(field->text(), what + " text");
    if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i) {
        expectBounded(list->item(i)->text(), what + " item");
        expectBounded(list->item(i)->toolTip(), what + " item tooltip");
      }
    }
    if (auto* menu = qobject_cast<QMenu*>(w)) {
      for (QAction* a : menu->actions()) {
        expectBounded(a->text(), what + " item");
        expectBounded(a->toolTip(), what + " item tooltip");
        expectBounded(a->property(MenuContent::kAccessibilityProperty).toString(), what + " item read");
      }
    }
  }
}

QAction* actionNamed(QMenu& menu, const QString& name) {
  for (QAction* a : menu.actions()) {
    if (a->objectName() == name) return a;
  }
  return nullptr;
}

TEST_F(LongDataNames, TheNoticeAndTheSyncStatusQuoteTheNamesInPart) {
  const std::optional<std::string> notice = s.state().notice();
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(*notice, "Synced from " + text::elidedMiddle(names.machine) + ": 1 layout, 1 group.");
  EXPECT_EQ(look::characterCount(QString::fromStdString(*notice), 1000),
            static_cast<int>(text::kMostQuotedCharacters) + 32);

  QWidget* window = s.openSettings();
  ASSERT_NE(window, nullptr);
  auto* status = window->findChild<QLabel*>("syncStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->text().endsWith(" · other computers: " + look::quoted(names.machine)))
      << status->text().left(80).toStdString();
}

TEST_F(LongDataNames, TheMenuShowsEachNameCutAndWholeOnlyInTheStore) {
  MenuContent content(s.state(), nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  dumpMenu(&menu);  // opens the submenus, which fill themselves
  // Each menu and submenu: its items' texts, tooltips and what screen readers read are bounded, and a menu whose
  // items have tooltips shows them.
  std::vector<QMenu*> menus{&menu};
  for (std::size_t i = 0; i < menus.size(); ++i) {
    QMenu* m = menus[i];
    SCOPED_TRACE(m->title().left(60).toStdString());
    expectBounded(m);
    for (QAction* a : m->actions()) {
      if (a->menu() != nullptr) menus.push_back(a->menu());
      if (!a->toolTip().isEmpty() && a->toolTip() != a->iconText()) {
        EXPECT_TRUE(m->toolTipsVisible());
      }
      if (auto* line = qobject_cast<QWidgetAction*>(a)) {
        expectBounded(line->defaultWidget()->property(MenuContent::kShownLinesProperty).toString(),
                      "status line " + a->objectName().toStdString());
        expectBounded(line->defaultWidget()->toolTip(), "status line tooltip");
      }
    }
  }
  EXPECT_EQ(menus.size(), 5u);  // with the group's, the two applications' and "Other Running Apps"

  // The group's row: shortened as rows are, its name whole as far as a tooltip shows one, and the submenus
  // show their items' tooltips.
  const LayoutGroup& group = *peerGroup();
  QAction* row = actionNamed(menu, QString::fromStdString("group:" + group.id.string()));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(look::characterCount(row->text(), 100), MenuContent::kNameChars);
  EXPECT_EQ(row->toolTip(), look::quoted(names.group));
  EXPECT_EQ(look::characterCount(row->toolTip(), 1000), static_cast<int>(text::kMostQuotedCharacters));
  EXPECT_TRUE(row->toolTip().endsWith("aab"));

  // The header names the setup in part, and the notice shows the machine's name as a line can.
  auto* header = qobject_cast<QWidgetAction*>(actionNamed(menu, "header"));
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->text().startsWith("Desk ddd"));
  EXPECT_LE(look::characterCount(header->text(), 1000), static_cast<int>(text::kMostQuotedCharacters));

  // What is stored stays whole: in the state and in the layouts file.
  EXPECT_EQ(group.name, names.group);
  const std::multiset<std::size_t> lengths = storedLengths();
  for (const std::string* name : {&names.group, &names.setup, &names.app, &names.title}) {
    EXPECT_EQ(lengths.count(name->size()), 1u) << name->substr(0, 10);
  }
}

TEST_F(LongDataNames, TheSettingsWindowShowsEachNameCut) {
  const std::multiset<std::size_t> lengths = storedLengths();
  QWidget* window = s.openSettings();
  ASSERT_NE(window, nullptr);
  auto* tabs = window->findChild<QTabWidget*>("settingsTabs");
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i) {
    SCOPED_TRACE(tabs->tabText(i).toStdString());
    tabs->setCurrentIndex(i);
    processEvents();
    if (auto* list = tabs->currentWidget()->findChild<QListWidget*>("groupList")) {
      list->setCurrentRow(static_cast<int>(peerGroup() - s.state().layoutFile().groups.data()));
      processEvents();
      auto* groups = qobject_cast<GroupsView*>(tabs->currentWidget());
      ASSERT_NE(groups, nullptr);
      ASSERT_NE(groups->editor(), nullptr);
      // The name field holds the name in part; left as it is, it renames nothing.
      QLineEdit* name = groups->editor()->nameField();
      EXPECT_TRUE(name->text().startsWith("aaa"));
      EXPECT_TRUE(name->text().endsWith("aab"));
    }
    for (auto* box : tabs->currentWidget()->findChildren<look::DisclosureGroup*>()) box->setExpanded(true);
    processEvents();
    expectBounded(tabs->currentWidget());
  }
  expectBounded(window);
  // Leaving the groups' tab and closing the window commit the fields: nothing was typed, so nothing changed.
  tabs->setCurrentIndex(0);
  processEvents();
  window->close();
  processEvents();
  EXPECT_EQ(peerGroup()->name, names.group);
  EXPECT_EQ(s.state().layoutFile().configurations[0].name, names.setup);
  EXPECT_EQ(storedLengths(), lengths);
}

}  // namespace
}  // namespace tarnhold::app::testing
