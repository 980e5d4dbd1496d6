#pragma once
// The editor of one group beside the Groups tab's list: its name, whether a restore launches missing members,
// its hotkey, its member applications and the web addresses and files that open with it. It saves nothing
// itself: each edit hands the whole group, with that one change, to `onChange` (the hotkey recorder stores
// its shortcut itself). It is refreshed in place with the stored group at each redraw; rows are kept by
// bundle identifier and resource id, so a field or a row under the user's hands survives a refresh.

#include "tarnhold/layout_group.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarnhold::app {

class AddURLSheet;
class AppState;
class CommitTextField;
class FormSection;
class ShortcutRecorder;

namespace look {
class MiddleElidedCheckBox;
class MiddleElidedLabel;
}

class GroupEditor : public QWidget {
  Q_OBJECT
 public:
  using OnChange = std::function<void(const LayoutGroup& edited)>;

  GroupEditor(AppState& state, LayoutGroup group, OnChange onChange, QWidget* parent = nullptr);
  ~GroupEditor() override;

  // The group as stored now: the editor redraws in place.
  void setGroup(LayoutGroup group);
  const LayoutGroup& group() const { return group_; }

  // A file resource whose expanded path names nothing; a web address is never missing.
  bool isMissing(const GroupResource& resource) const;

  // "Add URL…" and "Add File…" (run after the click has been handled, since each waits for the user).
  void addURL();
  void addFile();
  // The web-address sheet while it is up.
  AddURLSheet* urlSheet() const;

  CommitTextField* nameField() const { return name_; }
  ShortcutRecorder* hotkeyRecorder() const { return recorder_; }

 private:
  struct MemberRow {
    std::string id;
    QWidget* row;
    look::MiddleElidedCheckBox* toggle;
    look::MiddleElidedLabel* caption;
  };
  struct ResourceRow {
    Uuid id;
    int occurrence;  // a hand-made file may hold one id twice
    QWidget* row;
    QLabel* symbol;
    look::MiddleElidedLabel* value;
    QLabel* caption;  // why it is not opened, when it is not
    QToolButton* remove;
  };

  void refresh();
  void refreshHotkey();
  void refreshMembers();
  void refreshResources();
  MemberRow makeMemberRow(const std::string& id);
  ResourceRow makeResourceRow(const Uuid& id, int occurrence);
  void setMember(const std::string& id, bool on);
  void removeResource(const Uuid& id);
  void appendResource(GroupResource resource);

  // The group with this editor's id in the published layouts file, as it is now (a merge may have changed it
  // since the last redraw).
  std::optional<LayoutGroup> stored() const;
  // What an edit starts from: the stored group, else the one last received.
  LayoutGroup base() const;
  void report(const LayoutGroup& edited);

  AppState& state_;
  LayoutGroup group_;
  OnChange onChange_;

  CommitTextField* name_;
  QCheckBox* launch_;
  // For "group-" + the id; its validator is made at each redraw.
  ShortcutRecorder* recorder_;
  QLabel* noApps_;
  QWidget* members_;
  QVBoxLayout* membersLayout_;
  std::vector<MemberRow> memberRows_;
  QLabel* nothingYet_;
  QWidget* resources_;
  QVBoxLayout* resourcesLayout_;
  std::vector<ResourceRow> resourceRows_;
  QPushButton* addURL_;
  QPushButton* addFile_;
  QPointer<AddURLSheet> sheet_;
};

}  // namespace tarnhold::app
