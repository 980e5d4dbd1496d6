#pragma once
// The program's user interface on one application state: the tray and its menu, and the windows the
// presenter makes on demand.

#include <QPointer>

#include <memory>

class QMenu;
class QWidget;

namespace tarnhold::app {

class AppState;
class MenuContent;
class TrayController;

class Views {
 public:
  // Gives the window presenter the makers of the welcome, about and help windows.
  explicit Views(AppState& state);
  ~Views();
  Views(const Views&) = delete;
  Views& operator=(const Views&) = delete;

  // Shows the tray icon (or, without a tray, the small window that opens the same menu).
  void showTray(bool trayAvailable);
  // Takes over a tray shown before the state existed: from now on its menu is filled here.
  void adoptTray(std::unique_ptr<TrayController> tray);
  TrayController* tray() const { return tray_.get(); }

  // Brings the program to the user, as a second start asks: the settings window when there is a tray icon,
  // else the window that stands in for the tray.
  void present();

  // Fills the program's menu as it is about to show.
  void populateMenu(QMenu* menu);
  MenuContent& menuContent() { return *menu_; }

  // Brings the application to the front and shows the settings window: the open one raised as it is, else
  // a new one (closing deletes it, so every opening starts afresh).
  void showSettings();
  // The open settings window, or null.
  QWidget* settingsWindow() const { return settings_.data(); }

 private:
  AppState& state_;
  std::unique_ptr<MenuContent> menu_;
  std::unique_ptr<TrayController> tray_;
  QPointer<QWidget> settings_;
};

}  // namespace tarnhold::app
