#pragma once
// The program's menu: built afresh from the application state each time it is about to show (the groups'
// submenus are kept while their groups stay the same, and each is filled when it opens). With window
// access it lists the display setup, the notice, the running applications and the groups; without it only
// the way to the welcome window. Commands run after the menu has closed.

#include "tarnhold/app/app_state.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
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
  // Kept on a status line's widget: its lines as drawn.
  static constexpr const char* kShownLinesProperty = "shownLines";
  // A status line (the display setup, the notice) wraps at about this many characters, and the notice is cut
  // after this many lines; the whole text is then its tooltip.
  static constexpr int kStatusLineChars = 48;
  static constexpr int kNoticeLines = 4;
  // A group's or an application's name shows at most this many characters, its start and its end around "…"
  // (in its row and in the notice); the whole name is then the row's tooltip and what screen readers read.
  static constexpr int kNameChars = 40;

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
  // A line that is read, not chosen, with the symbol `symbol` before it: `shown` when given, else `text`.
  QWidgetAction* statusLine(QMenu* menu, const QString& text, const char* symbol = nullptr, int maxLines = 1,
                            const std::optional<QString>& shown = std::nullopt);
  // The notice with the long names in it of the groups and the running applications shortened as their rows.
  QString noticeShown(const std::string& notice) const;
  // Puts `action` into `menu`: in the menu being built before `before_`, elsewhere at the end.
  void place(QMenu* menu, QAction* action);
  void separator(QMenu* menu, const char* title = "");
  void section(QMenu* menu, const char* title);
  QAction* command(QMenu* menu, const char* title, std::function<void()> run, bool enabled = true);
  // Shows `keys` beside the item and makes them run it while the menu is open.
  void setShortcut(QMenu* menu, QAction* action, const char* keys);
  void appMenu(QMenu* parent, const RunningApp& row);
  // Puts the groups' items into `menu`, which holds no other items then, and answers them in order.
  std::vector<QAction*> groupsSection(QMenu* menu, const std::vector<LayoutGroup>& groups);
  void tail(QMenu* menu);

  AppState& state_;
  std::function<void()> openSettings_;
  // Owns the current generation's submenus and actions.
  QPointer<QWidget> generation_;
  // The current generation's key shortcuts, on the menu they were made for.
  std::vector<QPointer<QShortcut>> shortcuts_;
  // While a build runs: the menu it builds, and the item before which it puts the next one (none: at the end).
  QMenu* target_ = nullptr;
  QAction* before_ = nullptr;
  // The groups' submenus, kept from one build to the next while their group stays the same (thousands of
  // groups would otherwise make most of the time of each opening), and what owns them. A submenu gets its items
  // when it first opens, and "Remember" is enabled anew at each opening, so a build costs the same whatever the
  // number of groups.
  struct GroupMenu {
    // The group's value as the submenu shows it; its commands work on it.
    std::shared_ptr<const LayoutGroup> group;
    QMenu* menu = nullptr;
  };
  GroupMenu groupMenu(const LayoutGroup& group, QWidget* owner);
  void fillGroupMenu(QMenu* menu, const std::shared_ptr<const LayoutGroup>& group);
  // Makes the submenus that groups lack, keeping those whose group stayed the same; answers them in the groups'
  // order (none for a second group with the same identifier). Replaced ones wait for the next build.
  std::vector<QMenu*> prepareGroupMenus();
  std::map<Uuid, GroupMenu> groupMenus_;
  std::vector<QPointer<QMenu>> retired_;
  QPointer<QWidget> groupMenuOwner_;
};

}  // namespace tarnhold::app
