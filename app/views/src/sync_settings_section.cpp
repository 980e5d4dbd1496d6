#include "tarnhold/app/sync_settings_section.h"

#include "tarnhold/app/app_state.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/relative_time.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/sync_status.h"
#include "tarnhold/home_folder.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace tarnhold::app {

namespace {

QPushButton* button(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(look::actionText(text), parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

SyncSettingsSection::SyncSettingsSection(AppState& state, SyncCoordinator& sync, QWidget* parent)
    : FormSection("Sync", parent), state_(state), sync_(sync) {
  setObjectName("syncSection");

  // The switch.
  toggle_ = new QCheckBox(look::actionText("Sync layouts and groups between computers"), this);
  toggle_->setObjectName("syncToggle");
  // Whatever switched it (a click, a key, an assistive tool); the refresh sets it under a signal blocker.
  connect(toggle_, &QCheckBox::toggled, this, &SyncSettingsSection::toggled);
  addRow(toggle_);

  // The folder line.
  folder_ = new look::MiddleElidedLabel(this);
  folder_->setObjectName("syncFolder");
  look::setTone(folder_, look::secondary());
  chooseFolder_ = button("chooseSyncFolder", "Choose Folder…", this);
  connect(chooseFolder_, &QPushButton::clicked, this, &SyncSettingsSection::chooseFolder);
  QWidget* folderRow = addRow({folder_, chooseFolder_});
  // The path takes the room the button leaves, and gives it up first.
  static_cast<QBoxLayout*>(folderRow->layout())->setStretchFactor(folder_, 1);

  // The status.
  status_ = look::plainLabel("", this);
  status_->setObjectName("syncStatus");
  status_->setWordWrap(true);
  addRow(status_);

  // The buttons.
  syncNow_ = button("syncNow", "Sync Now", this);
  connect(syncNow_, &QPushButton::clicked, this, &SyncSettingsSection::syncNow);
  removeFile_ = button("removeSyncFile", "Remove My File from the Sync Folder", this);
  connect(removeFile_, &QPushButton::clicked, this, &SyncSettingsSection::removeFile);
  addRow({syncNow_, removeFile_, nullptr});

  connect(&state_, &AppState::changed, this, &SyncSettingsSection::scheduleRefresh);
  refresh();
}

std::string SyncSettingsSection::folderText(const std::optional<std::string>& folder, const std::string& home) {
  if (!folder) return "No folder chosen";
  const std::string& path = *folder;
  // Only a leading home folder, ending at a separator: with home "/home/al", "/home/alice" stays as it is.
  if (!home.empty()) {
    if (path == home) return "~";
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/') {
      return "~" + path.substr(home.size());
    }
  }
  return path;
}

std::string SyncSettingsSection::statusText(const SyncStatus& status, Date now,
                                            const RelativeTimeFormatter& formatter) {
  if (status.isOff()) return "Off";
  if (status.isSyncing()) return "Syncing…";
  if (const SyncStatus::Error* error = status.asError()) return error->message;
  const SyncStatus::Idle& idle = *status.asIdle();
  std::string text = idle.lastSync ? "Last synced " + formatter.format(*idle.lastSync, now) : "Not synced yet";
  if (!idle.peers.empty()) {
    text += " · other computers: ";
    for (std::size_t i = 0; i < idle.peers.size(); ++i) {
      if (i > 0) text += ", ";
      text += look::quoted(idle.peers[i]).toStdString();
    }
  }
  return text;
}

void SyncSettingsSection::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void SyncSettingsSection::refresh() {
  {
    const QSignalBlocker blocker(toggle_);
    toggle_->setChecked(sync_.enabled());
  }
  folder_->setFullText(QString::fromStdString(folderText(sync_.folderURL(), home::folder())));
  const SyncStatus& status = sync_.status();
  // Made at each refresh, so a change of the locale shows at the next one; the time is the program's clock.
  const RelativeTimeFormatter formatter;
  look::setPlainText(status_, statusText(status, state_.environment().services.clock.wallNow(), formatter));
  look::setTone(status_, status.asError() != nullptr ? look::red() : look::secondary());
  syncNow_->setEnabled(sync_.enabled());
  removeFile_->setEnabled(sync_.folderURL().has_value());
}

void SyncSettingsSection::toggled(bool on) {
  QPointer<SyncSettingsSection> self(this);
  if (on) {
    state_.enableSync();
  } else {
    sync_.disable();
  }
  // A turned-on switch shows on only once sync is on; the call may have run alerts and panels meanwhile.
  if (!self) return;
  const QSignalBlocker blocker(toggle_);
  toggle_->setChecked(sync_.enabled());
}

void SyncSettingsSection::syncNow() {
  sync_.publishNow();
  sync_.pull();
}

void SyncSettingsSection::chooseFolder() {
  state_.chooseSyncFolder();
}

void SyncSettingsSection::removeFile() {
  state_.removeSyncFile();
}

}  // namespace tarnhold::app
