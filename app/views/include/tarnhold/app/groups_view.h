#pragma once
// The settings window's Groups tab: the groups of the layouts file in a list, "Add" and "Delete" under it,
// and the editor of the selected group beside it. The selection is kept by group id, apart from the list's
// own: a group that disappears (a merge, an import) leaves its id selected, so the list shows no row, the
// placeholder shows, and "Delete" stays usable. Every edit copies the published layouts file, changes the copy
// and hands it to AppState::saveLayoutFile, and only when it changes something.

#include "tarnhold/layout_group.h"
#include "tarnhold/uuid.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;

namespace tarnhold::app {

class AppState;
class GroupEditor;

class GroupsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kListWidth = 170;
  static constexpr int kSpacing = 12;

  explicit GroupsView(AppState& state, QWidget* parent = nullptr);
  ~GroupsView() override;

  const std::optional<Uuid>& selectedID() const { return selectedID_; }
  // The editor of the selected group, or null while the placeholder shows.
  GroupEditor* editor() const;

  // The "Add" and "Delete" buttons, and the editor's change callback.
  void add();
  void deleteSelected();
  void save(const LayoutGroup& edited);

 private:
  void select(std::optional<Uuid> id);
  void scheduleRefresh();
  void refresh();
  void refreshList();
  void refreshDetail();

  AppState& state_;
  std::optional<Uuid> selectedID_;
  QListWidget* list_;
  QPushButton* add_;
  QPushButton* delete_;
  QStackedLayout* detail_;
  QLabel* placeholder_;
  QPointer<GroupEditor> editor_;
  bool refreshPending_ = false;
};

}  // namespace tarnhold::app
