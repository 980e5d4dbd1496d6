#pragma once
// The "Sync" section of the General tab: the switch, the sync folder with its chooser, the status in words,
// "Sync Now" and the removal of this computer's document. It keeps no state: it shows the sync
// coordinator's published values at each change announcement and hands every action to the coordinator or
// to the application state's sync commands.

#include "tarnhold/app/grouped_form.h"
#include "tarnhold/date.h"

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tarnhold::app {

class AppState;
class RelativeTimeFormatter;
class SyncCoordinator;
struct SyncStatus;

namespace look {
class MiddleElidedLabel;
}

class SyncSettingsSection : public FormSection {
  Q_OBJECT
 public:
  SyncSettingsSection(AppState& state, SyncCoordinator& sync, QWidget* parent = nullptr);

  // "No folder chosen", or the folder's path with a leading home folder shown as "~".
  static std::string folderText(const std::optional<std::string>& folder, const std::string& home);
  // The status in words; an idle status names the other computers after the time of the last sync.
  static std::string statusText(const SyncStatus& status, Date now, const RelativeTimeFormatter& formatter);

 private:
  void scheduleRefresh();
  void refresh();
  void toggled(bool on);
  void syncNow();
  void chooseFolder();
  void removeFile();

  AppState& state_;
  SyncCoordinator& sync_;
  QCheckBox* toggle_;
  look::MiddleElidedLabel* folder_;
  QPushButton* chooseFolder_;
  QLabel* status_;
  QPushButton* syncNow_;
  QPushButton* removeFile_;
  bool refreshPending_ = false;
};

}  // namespace tarnhold::app
