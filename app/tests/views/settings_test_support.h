#pragma once
// The settings window on the real AppState in the simulated world, with the writes of the layouts file
// counted.

#include "support/app_world.h"
#include "support/view_support.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/views.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <memory>
#include <string>

namespace tarnhold::app::testing {

// The real file system, counting the saves of one file (each is a temporary file moved over it).
class CountingFileSystem : public FileSystem {
 public:
  std::string watched;
  int writes = 0;
  // Every save of the file fails (a full disk).
  bool failSaves = false;
  void writeFile(const std::string& path, std::string_view bytes) override {
    if (path == watched) ++writes;
    FileSystem::writeFile(path, bytes);
  }
  void move(const std::string& from, const std::string& to) override {
    if (to == watched) {
      if (failSaves) throw FileError("write", to, ENOSPC);
      ++writes;
    }
    FileSystem::move(from, to);
  }
};

// Clicks a button as the user would: scrolled into view first.
inline void clickButton(QAbstractButton* button) {
  for (QWidget* up = button->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(button);
  }
  processEvents();
  // A check box answers on its box and text only, which start at its left edge.
  const QPoint at = qobject_cast<QCheckBox*>(button) != nullptr ? QPoint(8, button->height() / 2) : QPoint();
  QTest::mouseClick(button, Qt::LeftButton, {}, at);
  processEvents();
}

class SettingsWorld {
 public:
  // Declared first: the state (in `w`) uses it until its end.
  CountingFileSystem files;
  AppWorld w;
  std::unique_ptr<Views> views;

  SettingsWorld() { files.watched = w.layoutsPath; }

  // Builds and starts the state on the counting file system, and the views.
  AppState& start() {
    const AppEnvironment e = w.environment();
    w.state = std::make_unique<AppState>(AppEnvironment{e.services, files, e.layoutsPath, e.prompts, e.urlOpener,
                                                        e.fileRevealer, e.loginItem, e.hotkeyFacility,
                                                        e.updateFramework, e.helpFolder});
    views = std::make_unique<Views>(*w.state);
    w.state->start();
    w.settle();
    processEvents();
    return *w.state;
  }
  AppState& state() { return *w.state; }

  QWidget* openSettings() {
    views->showSettings();
    processEvents();
    return views->settingsWindow();
  }
  QWidget* general() {
    QWidget* window = views->settingsWindow();
    return window == nullptr ? nullptr : window->findChild<QTabWidget*>("settingsTabs")->widget(0);
  }

  // The settings as saved on disk.
  nlohmann::json savedSettings() const { return nlohmann::json::parse(readText(w.layoutsPath)).at("settings"); }

  // Runs deferred deletions (a closed settings window).
  static void runDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

}  // namespace tarnhold::app::testing
