#pragma once
// The settings window's General tab: the login item, the four settings of the layouts file, the "Restore All"
// hotkey, export and import, sync, update checks and help, in one grouped form. It keeps no state: every
// control shows the application state (or the system's login item) at each change announcement and hands
// every change to the application state or one of its components.

#include "tarnhold/app/grouped_form.h"
#include "tarnhold/app/stepper.h"

#include <string>

class QCheckBox;
class QPushButton;

namespace tarnhold::app {

class AppState;
class ShortcutRecorder;
class SyncSettingsSection;

class GeneralSettingsView : public GroupedForm {
  Q_OBJECT
 public:
  static constexpr Stepper::Range kLaunchWatchRange{5, 300, 5};
  static constexpr Stepper::Range kDisplaySettleRange{1, 15, 1};

  explicit GeneralSettingsView(AppState& state, QWidget* parent = nullptr);

  // "Keep placing new windows for 62 s after launch": the value's whole number.
  static std::string launchWatchText(double seconds);
  // "Wait 3 s for displays to settle".
  static std::string displaySettleText(double seconds);

 private:
  void scheduleRefresh();
  void refresh();
  void setLaunchAtLogin(bool on);
  void setAutomaticChecks(bool on);
  void checkNow();
  void exportLayouts();
  void importLayouts();

  AppState& state_;
  QCheckBox* launchAtLogin_;
  QCheckBox* restoreOnLaunch_;
  QCheckBox* restoreOnDisplayChange_;
  Stepper* launchWatch_;
  Stepper* displaySettle_;
  ShortcutRecorder* recorder_;
  SyncSettingsSection* sync_;
  QCheckBox* automaticChecks_ = nullptr;
  QPushButton* checkNow_ = nullptr;
  bool refreshPending_ = false;
};

}  // namespace tarnhold::app
