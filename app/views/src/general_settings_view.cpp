/*
 * Builds the general settings form from check boxes, steppers, a hotkey recorder and buttons, with
 * sync and, when the updater has a release feed, update controls. Each control writes its change
 * straight into AppState or the updater and then reads the stored value back. Every
 * AppState::changed signal goes through scheduleRefresh, which runs refresh once on the next event
 * loop turn to set all controls from the current state. Controls are set under signal blockers, so
 * a refresh never writes back into the state.
 */
#include "tarnhold/app/general_settings_view.h"

#include "tarnhold/app/app_environment.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/shortcut_recorder.h"
#include "tarnhold/app/sync_settings_section.h"
#include "tarnhold/app/updater.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace tarnhold::app {

namespace {

QCheckBox* toggle(const char* name, const char* text) {
  auto* box = new QCheckBox(look::actionText(text));
  box->setObjectName(name);
  return box;
}

// Not auto-default: a button that takes the focus does not become the one Return presses in a
// dialog.
QPushButton* button(const char* name, const char* text) {
  auto* b = new QPushButton(look::actionText(text));
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// One key per label, with the whole number where "%lld" stands.
std::string withNumber(std::string key, double value) {
  // Replaces the four characters of "%lld" with Stepper::wholeNumberText of the value, so "Wait
  // %lld s for displays to settle" with the marker at index 5 has characters 5 to 8 replaced.
  const std::string::size_type at = key.find("%lld");
  return key.replace(at, 4, Stepper::wholeNumberText(value));
}

// Blocking signals keeps toggled from firing, so setting a box from the state does not save the
// same value back.
void setChecked(QCheckBox* box, bool on) {
  const QSignalBlocker blocker(box);
  box->setChecked(on);
}

}  // namespace

GeneralSettingsView::GeneralSettingsView(AppState& state, QWidget* parent) : GroupedForm(parent), state_(state) {
  setObjectName("generalSettingsView");

  // Each box saves on every change of its state, whatever made it (a click, a key, an assistive tool's toggle);
  // a refresh sets them under a signal blocker.

  // The login item, a row of its own.
  launchAtLogin_ = toggle("launchAtLogin", "Start Tarnhold at login");
  connect(launchAtLogin_, &QCheckBox::toggled, this, &GeneralSettingsView::setLaunchAtLogin);
  addSection("")->addRow(launchAtLogin_);

  // Automatic restore.
  FormSection* automatic = addSection("Automatic Restore");
  restoreOnLaunch_ = toggle("restoreOnLaunch", "Restore an app's windows when it launches");
  // Read back after saving: the box shows what the state stored, even if that differs from the
  // click.
  connect(restoreOnLaunch_, &QCheckBox::toggled, this, [this](bool on) {
    state_.setSetting(&Settings::restoreOnLaunch, on);
    setChecked(restoreOnLaunch_, state_.layoutFile().settings.restoreOnLaunch);
  });
  automatic->addRow(restoreOnLaunch_);
  restoreOnDisplayChange_ = toggle("restoreOnDisplayChange", "Restore all windows when displays change");
  connect(restoreOnDisplayChange_, &QCheckBox::toggled, this, [this](bool on) {
    state_.setSetting(&Settings::restoreOnDisplayChange, on);
    setChecked(restoreOnDisplayChange_, state_.layoutFile().settings.restoreOnDisplayChange);
  });
  automatic->addRow(restoreOnDisplayChange_);

  // Timing.
  FormSection* timing = addSection("Timing");
  // Stepping saves at once; the label's number is only rewritten in refresh, after the change
  // comes back through AppState::changed.
  launchWatch_ = new Stepper(kLaunchWatchRange);
  launchWatch_->setObjectName("launchWatchSeconds");
  connect(launchWatch_, &Stepper::stepped, this,
          [this](double value) { state_.setSetting(&Settings::launchWatchSeconds, value); });
  timing->addRow(launchWatch_);
  displaySettle_ = new Stepper(kDisplaySettleRange);
  displaySettle_->setObjectName("displaySettleSeconds");
  connect(displaySettle_, &Stepper::stepped, this,
          [this](double value) { state_.setSetting(&Settings::displaySettleSeconds, value); });
  timing->addRow(displaySettle_);

  // The "Restore All" hotkey.
  // Its validator is made at each refresh, so it knows the current groups.
  recorder_ = new ShortcutRecorder(HotkeyCenter::kRestoreAllName, "Restore All", state_.hotkeys().facility(), nullptr,
                                   state_.environment().prompts);
  // The recorder is made without a validator; refresh gives it one, and refresh runs at the end of
  // the constructor.
  recorder_->setObjectName("restoreAllRecorder");
  addSection("Hotkeys")->addRow(recorder_);

  // Backup.
  QPushButton* exportButton = button("exportLayouts", "Export Layouts…");
  connect(exportButton, &QPushButton::clicked, this, &GeneralSettingsView::exportLayouts);
  QPushButton* importButton = button("importLayouts", "Import Layouts…");
  connect(importButton, &QPushButton::clicked, this, &GeneralSettingsView::importLayouts);
  addSection("Backup")->addRow({exportButton, importButton, nullptr});

  // Sync.
  sync_ = new SyncSettingsSection(state_, state_.sync());
  addSection(sync_);

  // Updates, in a build with a release feed to check.
  if (state_.updater().hasReleaseFeed()) {
    // Without a release feed, automaticChecks_ and checkNow_ stay null, and refresh skips them.
    FormSection* updates = addSection("Updates");
    automaticChecks_ = toggle("automaticUpdateChecks", "Check for updates automatically");
    connect(automaticChecks_, &QCheckBox::toggled, this, &GeneralSettingsView::setAutomaticChecks);
    updates->addRow(automaticChecks_);
    checkNow_ = button("checkNow", "Check Now");
    connect(checkNow_, &QPushButton::clicked, this, &GeneralSettingsView::checkNow);
    updates->addRow({checkNow_, nullptr});
  }

  // Help.
  QPushButton* openHelp = button("openHelp", "Open Help");
  connect(openHelp, &QPushButton::clicked, this, [this] { state_.showHelp(); });
  QPushButton* showWelcome = button("showWelcome", "Show Welcome Window");
  connect(showWelcome, &QPushButton::clicked, this, [this] { state_.showWelcome(); });
  addSection("Help")->addRow({openHelp, showWelcome, nullptr});

  // Settings saved by this view also raise changed, so each edit leads to a refresh through this
  // connection.
  connect(&state_, &AppState::changed, this, &GeneralSettingsView::scheduleRefresh);
  refresh();
}

std::string GeneralSettingsView::launchWatchText(double seconds) {
  return withNumber("Keep placing new windows for %lld s after launch", seconds);
}

std::string GeneralSettingsView::displaySettleText(double seconds) {
  return withNumber("Wait %lld s for displays to settle", seconds);
}

// Coalesces: any number of changed signals before the zero-delay timer fires lead to a single
// refresh, since refreshPending_ stops further timers until it runs.
void GeneralSettingsView::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void GeneralSettingsView::refresh() {
  setChecked(launchAtLogin_, state_.launchAtLogin());
  const Settings& settings = state_.layoutFile().settings;
  setChecked(restoreOnLaunch_, settings.restoreOnLaunch);
  setChecked(restoreOnDisplayChange_, settings.restoreOnDisplayChange);
  // Labels are set from the stored seconds, so a clamped or refused value shows as stored.
  launchWatch_->setValue(settings.launchWatchSeconds);
  launchWatch_->setLabelText(QString::fromStdString(launchWatchText(settings.launchWatchSeconds)));
  displaySettle_->setValue(settings.displaySettleSeconds);
  displaySettle_->setLabelText(QString::fromStdString(displaySettleText(settings.displaySettleSeconds)));
  // Made anew each time so it rejects combos held by the groups as they are now.
  recorder_->setValidator(
      state_.hotkeys().rejectCombosTakenByOtherActions(HotkeyCenter::kRestoreAllName, state_.layoutFile().groups));
  if (automaticChecks_ != nullptr) {
    setChecked(automaticChecks_, state_.updater().automaticallyChecksForUpdates());
    checkNow_->setEnabled(state_.updater().canCheckForUpdates());
  }
}

// The box is reset from the system's answer, not from on, whatever setLaunchAtLogin did.
void GeneralSettingsView::setLaunchAtLogin(bool on) {
  state_.setLaunchAtLogin(on);
  // A refused change snaps back: the box shows what the system has.
  setChecked(launchAtLogin_, state_.launchAtLogin());
}

// Same read-back as launch at login: the box shows the updater's stored preference.
void GeneralSettingsView::setAutomaticChecks(bool on) {
  state_.updater().setAutomaticallyChecksForUpdates(on);
  setChecked(automaticChecks_, state_.updater().automaticallyChecksForUpdates());
}

void GeneralSettingsView::checkNow() {
  // The updater brings the application to the front first; its answer may run an alert.
  state_.updater().checkForUpdates();
}

void GeneralSettingsView::exportLayouts() {
  // Panels and alerts run meanwhile; nothing here is touched afterwards.
  state_.exportLayouts();
}

void GeneralSettingsView::importLayouts() {
  state_.importLayouts();
}

}  // namespace tarnhold::app
