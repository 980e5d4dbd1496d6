#include "gallery.h"

#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/views.h"
#include "tarnhold/display_configuration.h"
#include "tarnhold/sync_document.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace tarnhold::app::gallery {

namespace {

void addPeer(testing::AppWorld& w, const std::string& folder, const std::string& id, const std::string& name) {
  const SyncDocument doc = SyncDocument::make(LayoutFile::empty(), id, name, w.world.clock().wallNow());
  testing::writeText(folder + "/" + SyncDocument::fileName(id), doc.encodeBytes());
}

// The settings window with its General tab scrolled to the section named `anchor` (none: the top); with
// `full`, the whole form as well.
void saveGeneral(Context& c, testing::AppWorld& w, const QString& name, const char* anchor, bool full) {
  Views views(*w.state);
  views.showSettings();
  QWidget* window = views.settingsWindow();
  if (window == nullptr) return;
  QApplication::processEvents();
  auto* scroll = window->findChild<QScrollArea*>("formScroll");
  if (anchor != nullptr && scroll != nullptr) {
    if (QWidget* target = window->findChild<QWidget*>(anchor)) {
      scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint(0, 0)).y() - 12);
    }
  }
  c.save(window, name);
  if (full && scroll != nullptr) c.save(scroll->widget(), name + "-full");
  window->close();
}

// The settings window on its Layouts tab, after `prepare` (none: as it opens); with a `wide` size, once more
// at that size.
void saveLayouts(Context& c, testing::AppWorld& w, const QString& name, const std::function<void(QWidget*)>& prepare,
                 QSize wide = {}) {
  Views views(*w.state);
  views.showSettings();
  QWidget* window = views.settingsWindow();
  if (window == nullptr) return;
  if (auto* tabs = window->findChild<QTabWidget*>("settingsTabs")) tabs->setCurrentIndex(1);
  QApplication::processEvents();
  if (prepare) {
    prepare(window);
    QApplication::processEvents();
  }
  c.save(window, name);
  if (wide.isValid()) {
    window->resize(wide);
    QApplication::processEvents();
    c.save(window, name + "-wide");
  }
  window->close();
}

}  // namespace

static Registrar generalSyncOff("settings-general-sync-off", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.updates.canCheck = true;
  w.startState();
  w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, Shortcut{15, Shortcut::kControl | Shortcut::kOption});
  saveGeneral(c, w, "settings-general", nullptr, true);
  saveGeneral(c, w, "settings-general-sync-off", "syncSection", false);
});

static Registrar layoutsTab("settings-layouts", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.startState();
  saveLayouts(c, w, "settings-layouts", nullptr);
});

// At the window's real size, with titles, names and a setup name longer than a row, everything opened.
static Registrar layoutsLongTexts("settings-layouts-long", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  const DisplayInfo main = testing::worldDisplay();
  LayoutFile file = LayoutFile::empty();
  const std::vector<DisplayInfo> displays{main};
  DisplayConfiguration desk(DisplayConfiguration::makeID(displays),
                            "The desk in the office upstairs, with the monitor on the left and the lamp", displays);
  AppLayout editor;
  editor.appName = "Mousepad";
  editor.windows = {
      ::tarnhold::testing::slot("Quarterly report draft and notes for the regional meeting on Tuesday - Mousepad",
                                main.uuid, 40, 30, 1100, 800),
      ::tarnhold::testing::slot("Untitled 2 - Mousepad", main.uuid, 900, 200, 900, 700)};
  desk.apps["org.xfce.mousepad"] = editor;
  AppLayout mail;
  mail.appName = "A mail program with a name far longer than any application name should be";
  mail.windows = {::tarnhold::testing::slot("Inbox", main.uuid, 300, 100, 1000, 800)};
  desk.apps["org.example.mail.with.a.very.long.identifier.indeed"] = mail;
  file.configurations.push_back(desk);
  testing::writeText(w.layoutsPath, file.encodeBytes());
  w.startState();
  saveLayouts(
      c, w, "settings-layouts-long",
      [](QWidget* window) {
        for (auto* group : window->findChildren<look::DisclosureGroup*>()) group->setExpanded(true);
        for (auto* button : window->findChildren<QToolButton*>("appMap")) {
          if (button->accessibleName() == "Show Mousepad windows on the map") button->click();
        }
      },
      QSize(900, 640));
});

// Three terminals started at +300+300, +320+320 and +340+340: on the map their boxes nearly cover each other.
static Registrar layoutsCascade("settings-layouts-cascade", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  const DisplayInfo main = testing::worldDisplay();
  LayoutFile file = LayoutFile::empty();
  const std::vector<DisplayInfo> displays{main};
  DisplayConfiguration desk(DisplayConfiguration::makeID(displays), "Desk", displays);
  AppLayout xterm;
  xterm.appName = "XTerm";
  xterm.windows = {::tarnhold::testing::slot("alpha", main.uuid, 300, 300, 484, 316),
                   ::tarnhold::testing::slot("beta", main.uuid, 320, 320, 484, 316),
                   ::tarnhold::testing::slot("gamma", main.uuid, 340, 340, 484, 316)};
  desk.apps["xterm"] = xterm;
  AppLayout editor;
  editor.appName = "Mousepad";
  editor.windows = {::tarnhold::testing::slot("report.txt - Mousepad", main.uuid, 0, 0, 1000, 800),
                    ::tarnhold::testing::slot("Untitled 2 - Mousepad", main.uuid, 100, 60, 900, 700),
                    ::tarnhold::testing::slot("notes.txt - Mousepad", main.uuid, 1100, 100, 800, 600)};
  desk.apps["org.xfce.mousepad"] = editor;
  file.configurations.push_back(desk);
  testing::writeText(w.layoutsPath, file.encodeBytes());
  w.startState();
  auto showApp = [](const char* name) {
    return [name](QWidget* window) {
      for (auto* group : window->findChildren<look::DisclosureGroup*>()) group->setExpanded(true);
      for (auto* button : window->findChildren<QToolButton*>("appMap")) {
        if (button->accessibleName() == QString("Show %1 windows on the map").arg(name)) button->click();
      }
    };
  };
  saveLayouts(c, w, "settings-layouts-cascade", showApp("XTerm"), QSize(900, 640));
  saveLayouts(c, w, "settings-layouts-overlap", showApp("Mousepad"));
});

static Registrar generalWide("settings-general-wide", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.startState();
  Views views(*w.state);
  views.showSettings();
  QWidget* window = views.settingsWindow();
  if (window == nullptr) return;
  window->resize(900, 640);
  QApplication::processEvents();
  c.save(window, "settings-general-wide");
  window->close();
});

static Registrar generalSyncOn("settings-general-sync-on", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.startState();
  const std::string folder = w.home + "/Sync/A folder with a rather long name that does not fit on the line";
  std::filesystem::create_directories(folder);
  addPeer(w, folder, "PEER-1", "Alice's Laptop");
  addPeer(w, folder, "PEER-2", "Tom & Jerry <b>");
  w.state->sync().enable(folder);
  w.settle();
  w.world.clock().stepWallClock(std::chrono::minutes(5));
  saveGeneral(c, w, "settings-general-sync-on", "syncSection", false);
});

static Registrar generalSyncError("settings-general-sync-error", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.startState();
  const std::string folder = w.temp / "Shared/Sync";
  w.state->sync().enable(folder);
  w.settle();
  std::filesystem::remove_all(folder);
  w.state->sync().publishNow();
  w.state->sync().pull();
  saveGeneral(c, w, "settings-general-sync-error", "syncSection", false);
});

// Another computer or home publishes under this computer's identifier.
static Registrar generalSyncIdentifierInUse("settings-general-sync-identifier-in-use", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.startState();
  const std::string folder = w.temp / "Shared/Sync";
  w.state->sync().enable(folder);
  w.settle();
  addPeer(w, folder, w.state->sync().machineID(), "Cloned Laptop");
  w.state->sync().pull();
  saveGeneral(c, w, "settings-general-sync-identifier-in-use", "syncSection", false);
});

}  // namespace tarnhold::app::gallery
