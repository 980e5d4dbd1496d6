#pragma once
// The program's user interface on one application state: the tray and its menu, and the windows the
// presenter makes on demand.

#include <memory>

class QMenu;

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
  TrayController* tray() const { return tray_.get(); }

  // Fills the program's menu as it is about to show.
  void populateMenu(QMenu* menu);
  MenuContent& menuContent() { return *menu_; }

  // Opens the settings window (made anew, or raised when open).
  void showSettings();

 private:
  AppState& state_;
  std::unique_ptr<MenuContent> menu_;
  std::unique_ptr<TrayController> tray_;
};

}  // namespace tarnhold::app
