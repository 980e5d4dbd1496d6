#pragma once
// The settings window's Layouts tab: every saved display setup with its applications' layouts and their saved
// windows, the arrangement map of the chosen setup or application, and the edits: renaming and deleting
// setups, deleting application layouts and windows, auto-restore and title patterns. Every edit takes a copy of
// the published layouts file and hands the whole copy to AppState::saveLayoutFile. Rows are updated in place,
// keyed by setup id, bundle identifier and window position, so a field being typed in survives a refresh.

#include "tarnhold/app/app_state.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarnhold::app {

class ArrangementMapView;
class CommitTextField;
class PatternField;
namespace look {
class DisclosureGroup;
}

class LayoutsView : public QWidget {
  Q_OBJECT
 public:
  explicit LayoutsView(AppState& state, QWidget* parent = nullptr);
  ~LayoutsView() override;

  // Redraws from the published state now (a change announcement schedules one on the next turn).
  void refresh();

  const std::optional<std::string>& selectedConfigID() const { return selectedConfigID_; }
  const std::optional<std::string>& selectedApp() const { return selectedApp_; }

  // The edits, by the identities the rows were drawn with.
  void rename(const std::string& configID, const std::string& name);
  void deleteConfiguration(const std::string& configID);
  void setAutoRestore(const std::string& configID, const std::string& bundleID, bool on);
  void deleteApp(const std::string& configID, const std::string& bundleID);
  void deleteWindow(const std::string& configID, const std::string& bundleID, std::size_t position);
  void setPattern(const std::string& configID, const std::string& bundleID, std::size_t position,
                  const std::optional<std::string>& pattern);

 private:
  struct WindowRow;
  struct AppRow;
  struct SetupRow;

  void scheduleRefresh();
  void updateSetupRow(SetupRow& row, const DisplayConfiguration& setup, const std::string& currentID);
  void updateAppRow(AppRow& row, const std::string& configID, const std::string& bundleID, const AppLayout& layout);
  void updateWindowRow(WindowRow& row, const WindowSlot& slot);
  std::unique_ptr<SetupRow> makeSetupRow(const std::string& configID);
  std::unique_ptr<AppRow> makeAppRow(const std::string& configID, const std::string& bundleID);
  std::unique_ptr<WindowRow> makeWindowRow(const std::string& configID, const std::string& bundleID,
                                           std::size_t position);
  void select(std::optional<std::string> configID, std::optional<std::string> bundleID);
  bool isSelected(const std::string& configID, const std::optional<std::string>& bundleID) const;
  // Hands typed but uncommitted names and patterns over first, so none lands on a row that moved.
  void commitPendingDrafts();
  // The copy's setup with this id, or null.
  template <class Edit>
  void edit(const std::string& configID, Edit&& change);

  AppState& state_;
  std::optional<std::string> selectedConfigID_;
  std::optional<std::string> selectedApp_;
  bool refreshPending_ = false;

  QLabel* emptyText_;
  QWidget* content_;
  ArrangementMapView* map_;
  QVBoxLayout* list_;
  std::vector<std::unique_ptr<SetupRow>> setups_;
};

}  // namespace tarnhold::app
