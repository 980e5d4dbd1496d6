/*
 * Keeps preferences in an INI file through QSettings, moving them to an in-memory map when
 * something other than a regular file stands at the path, either at construction or before a later
 * change. Reads go through value(), which asks the map or QSettings. Each change first checks
 * inMemory(), then sets the value and has writeThrough() sync it and report the status. Once in
 * memory the store never goes back to the file, so setBool and setString then answer false.
 */
#include "tarnhold/os/qt/qt_settings_store.h"

#include "tarnhold/os/log.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <sys/stat.h>

#include <cstdlib>

namespace tarnhold::os {

namespace {
QString qKey(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}
}  // namespace

QtSettingsStore::QtSettingsStore(const std::string& path) : path_(path) {
  if (fileUsable()) {
    settings_ = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
  } else {
    keepInMemory();
  }
}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::defaultPath() {
  std::string base;
  // Only an absolute XDG_CONFIG_HOME counts. A relative one falls back to HOME, and with neither
  // variable the path is relative to the working folder.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h != nullptr) {
    base = std::string(h) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/Tarnhold/Tarnhold.conf";
}

bool QtSettingsStore::fileUsable() const {
  struct stat st {};
  // A failed stat, such as for an absent file, counts as usable. A pipe at the path gives false.
  return ::stat(path_.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

void QtSettingsStore::keepInMemory() {
  Log::store().error("the settings file is not a regular file; settings last until Tarnhold quits: %{private}s",
                     path_);
  memory_ = std::make_unique<std::map<std::string, QVariant, std::less<>>>();
  // At construction there is no QSettings yet, so the map starts empty. On a later switch, what
  // QSettings held is copied over so earlier values stay readable.
  if (!settings_) return;
  for (const QString& key : settings_->allKeys()) (*memory_)[key.toStdString()] = settings_->value(key);
  settings_.reset();
}

bool QtSettingsStore::inMemory() {
  // A write also reads back what others changed: never from a pipe put in the file's place meanwhile. Checked
  // before the change, so the QSettings given up has nothing left to write there.
  if (!memory_ && !fileUsable()) keepInMemory();
  return memory_ != nullptr;
}

QVariant QtSettingsStore::value(std::string_view key) const {
  if (!memory_) return settings_->value(qKey(key));
  // An absent key gives an invalid QVariant here and in the QSettings branch, which the typed
  // getters turn into nullopt.
  const auto found = memory_->find(key);
  return found != memory_->end() ? found->second : QVariant();
}

std::optional<bool> QtSettingsStore::boolValue(std::string_view key) const {
  const QVariant v = value(key);
  if (!v.isValid()) return std::nullopt;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  // Read back from the file, a Boolean is the text "true" or "false".
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString();
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::optional<std::string> QtSettingsStore::stringValue(std::string_view key) const {
  const QVariant v = value(key);
  // In memory a Boolean stays a Bool variant, so after setBool("x", true) there, stringValue("x")
  // is nullopt.
  if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString().toStdString();
}

bool QtSettingsStore::setBool(std::string_view key, bool value) {
  if (inMemory()) {
    (*memory_)[std::string(key)] = value;
    // The value lasts only for this run, so the answer is false.
    return false;
  }
  settings_->setValue(qKey(key), value);
  return writeThrough(key);
}

bool QtSettingsStore::setString(std::string_view key, std::string_view value) {
  if (inMemory()) {
    (*memory_)[std::string(key)] = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    return false;
  }
  settings_->setValue(qKey(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  return writeThrough(key);
}

void QtSettingsStore::remove(std::string_view key) {
  if (inMemory()) {
    if (const auto found = memory_->find(key); found != memory_->end()) memory_->erase(found);
    return;
  }
  settings_->remove(qKey(key));
  // remove has no result to give, so a failed write is only logged.
  writeThrough(key);
}

bool QtSettingsStore::writeThrough(std::string_view key) {
  settings_->sync();
  // QSettings keeps a change it could not write in memory only, so it would be gone at the next start.
  const QSettings::Status status = settings_->status();
  if (status == QSettings::NoError) return true;
  Log::store().error("could not write %{public}s to %{private}s: %{public}s", key, settings_->fileName().toStdString(),
                     status == QSettings::AccessError ? "the file cannot be written" : "the file is damaged");
  return false;
}

}  // namespace tarnhold::os
