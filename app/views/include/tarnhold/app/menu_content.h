#pragma once
// The program's menu: built afresh from the application state each time it is about to show (the groups'
// submenus are kept while their groups stay the same). With window
// access it lists the display setup, the notice, the running applications and the groups; without it only
// the way to the welcome window. Commands run after the menu has closed.

#include "tarnhold/app/app_state.h"

#include <QApplication>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QShortcut;
class QWidget;
class QWidgetAction;

namespace tarnhold::app {

class MenuContent : public QObject {
  Q_OBJECT
 public:
  // Properties kept on actions for tests and the gallery.
  static constexpr const char* kSymbolProperty = "symbol";
  static constexpr const char* kAccessibilityProperty = "accessibilityLabel";
  // A status line (the display setup, the notice) wraps at about this many characters, and the notice is cut
  // after this many lines; the whole text is then its tooltip.
  static constexpr int kStatusLineChars = 48;
  static constexpr int kNoticeLines = 4;

  MenuContent(AppState& state, std::function<void()> openSettings, QObject* parent = nullptr);
  ~MenuContent() override;

  // What "Quit Tarnhold" does (tests replace it: a quit ends every later event loop of the process).
  std::function<void()> quit = [] { QApplication::quit(); };

  // Fills `menu` (emptied first) with a new generation; the previous generation is deleted now, when none
  // of its actions can still be running.
  void build(QMenu* menu);
  // Opening the menu: one drift pass when access is granted, then build; the notice line has then been shown.
  void aboutToShow(QMenu* menu);

 private:
  // A line that is read, not chosen, with the symbol `symbol` before it.
  QWidgetAction* statusLine(QMenu* menu, const std::string& text, const char* symbol = nullptr, int maxLines = 1);
  void section(QMenu* menu, const char* title);
  QAction* command(QMenu* menu, const char* title, std::function<void()> run, bool enabled = true);
  // Shows `keys` beside the item and makes them run it while the menu is open.
  void setShortcut(QMenu* menu, QAction* action, const char* keys);
  void appMenu(QMenu* parent, const RunningApp& row);
  void groupsSection(QMenu* menu, const std::vector<LayoutGroup>& groups);
  void tail(QMenu* menu);

  AppState& state_;
  std::function<void()> openSettings_;
  // Owns the current generation's submenus and actions.
  QPointer<QWidget> generation_;
  // The current generation's key shortcuts, on the menu they were made for.
  std::vector<QPointer<QShortcut>> shortcuts_;
  // The groups' submenus, kept from one build to the next while their group stays the same (thousands of
  // groups would otherwise make most of the time of each opening), and what owns them.
  struct GroupMenu {
    // The group's value as the submenu shows it; its commands work on it.
    std::shared_ptr<const LayoutGroup> group;
    QMenu* menu = nullptr;
    QAction* remember = nullptr;
  };
  GroupMenu groupMenu(const LayoutGroup& group, QWidget* owner);
  std::map<Uuid, GroupMenu> groupMenus_;
  QPointer<QWidget> groupMenuOwner_;
};

}  // namespace tarnhold::app
