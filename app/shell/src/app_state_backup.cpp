// Export and import of the whole layouts file.

#include "tarnhold/app/app_state.h"

#include "tarnhold/app/display_monitor.h"
#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/prompts.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/user_folders.h"
#include "tarnhold/json.h"
#include "tarnhold/layout_store.h"
#include "tarnhold/os/log.h"
#include "tarnhold/uuid.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace tarnhold::app {

namespace {

std::string phrase(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string setupsAndGroups(const LayoutFile& file) {
  return phrase(file.configurations.size(), "display setup") + " and " + phrase(file.groups.size(), "group");
}

Alert alert(Alert::Style style, std::string message, std::initializer_list<AlertPiece> informative) {
  Alert a;
  a.style = style;
  a.messageText = std::move(message);
  a.addInformative(informative);
  return a;
}

// A complete file or none: the bytes go to a hidden file beside the target, which is renamed over it.
// A failure names the file the user chose, not the temporary one.
void writeAtomically(FileSystem& fs, const std::string& target, const std::string& bytes) {
  const std::string temporary =
      path::join(path::folder(target), "." + path::fileName(target) + "-" + Uuid::random().string() + ".tmp");
  try {
    replaceAtomically(fs, target, temporary, bytes);
  } catch (const FileError& e) {
    try {
      if (fs.exists(temporary)) fs.remove(temporary);
    } catch (const std::exception&) {
    }
    if (e.code() != 0) throw FileError("write", target, e.code());
    throw;
  }
}

// Why a chosen file is no layouts file, in the user's words: what is wrong and, for text that is not JSON, on
// which line; never the parser's own message.
std::string whyNotImported(const std::exception& error, std::string_view bytes) {
  const auto* decode = dynamic_cast<const json::DecodeError*>(&error);
  // Reading failed: the file error names the file and the reason.
  if (decode == nullptr) return error.what();
  const std::string sentence = "This file isn't a Tarnhold layouts file";
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return sentence + ": it is empty.";
  if (!decode->isNotJSON()) return sentence + ".";
  if (decode->line() == 0) return sentence + ": it isn't JSON text.";
  return sentence + ": its text stops being JSON on line " + std::to_string(decode->line()) + ".";
}

}  // namespace

std::string AppState::dayStamp(Date now) {
  const std::time_t t =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count());
  std::tm tm{};
  ::tzset();
  if (::localtime_r(&t, &tm) == nullptr) ::gmtime_r(&t, &tm);
  // Gregorian, ASCII digits, whatever the user's locale says.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

void AppState::exportLayouts() {
  CommandScope scope(*this);
  setNotice(std::nullopt);
  SavePanel panel;
  panel.title = "Export Layouts";
  panel.prompt = "Export";
  panel.allowedExtensions = {"json"};
  panel.proposedName = "Tarnhold-layouts-" + dayStamp(env_.services.clock.wallNow()) + ".json";
  panel.directory = userFolders::downloads(env_.services.host.homeDirectory(), env_.files).value_or("");
  env_.prompts.activateApp();
  const std::optional<std::string> target = env_.prompts.chooseFileToSave(panel);
  if (!target || target->empty()) return;

  try {
    // The file in memory, also when its last save failed.
    writeAtomically(env_.files, *target, coordinator_->store->exportData(coordinator_->file));
  } catch (const std::exception& e) {
    env_.prompts.activateApp();
    env_.prompts.runAlert(alert(Alert::Style::warning, "Couldn't export layouts", {Quoted{e.what()}}));
    return;
  }
  constexpr std::string_view exported = "Exported layouts to ";
  const std::string name = path::fileName(*target);
  setNotice(std::string(exported) + name);
  env_.prompts.activateApp();
  env_.prompts.runAlert(alert(Alert::Style::informational, "Layouts exported", {exported, Quoted{name}}));
}

void AppState::importLayouts() {
  CommandScope scope(*this);
  setNotice(std::nullopt);
  OpenPanel panel;
  panel.title = "Import Layouts";
  panel.prompt = "Import";
  panel.allowedExtensions = {"json"};
  panel.directory = panelFolder();
  env_.prompts.activateApp();
  const std::optional<std::string> source = env_.prompts.chooseFileToOpen(panel);
  rememberPanelChoice(source);
  if (!source || source->empty()) return;

  // Read once: the bytes checked here are the bytes imported.
  std::string bytes;
  LayoutFile imported;
  try {
    bytes = env_.files.readFile(*source, LayoutStore::maxFileBytes);
    imported = LayoutFile::decodeBytes(bytes);
  } catch (const std::exception& e) {
    os::Log::store().error("not importing %{private}s: %{public}s", *source, std::string(e.what()));
    env_.prompts.activateApp();
    env_.prompts.runAlert(
        alert(Alert::Style::warning, "This isn't a Tarnhold layouts file", {Quoted{whyNotImported(e, bytes)}}));
    return;
  }
  // A file of a newer format is refused before the user is asked to replace anything with it.
  if (imported.version > LayoutFile::currentVersion) {
    env_.prompts.activateApp();
    env_.prompts.runAlert(alert(Alert::Style::warning, "Couldn't import layouts",
                                {LayoutStoreError::unsupportedVersion(imported.version).what()}));
    return;
  }

  // Follows its panel directly, without activating again.
  Alert confirm;
  confirm.setMessage({"Replace ", setupsAndGroups(coordinator_->file), " with ", setupsAndGroups(imported), " from ",
                      Quoted{path::fileName(*source)}, "?"});
  confirm.informativeText = "Your current layouts are kept as a backup next to the layouts file.";
  if (sync_->enabled()) {
    confirm.informativeText +=
        " Sync is on, so the imported layouts are shared with your other computers. Nothing is deleted on them.";
  }
  confirm.buttons = {AlertButton{"Cancel"}, AlertButton{"Replace", true}};
  confirm.cancelButton = 0;
  if (env_.prompts.runAlert(confirm).button != 1) return;

  const std::uint64_t failures = saveFailures();
  std::optional<std::string> backup;
  try {
    backup = coordinator_->importReplacing(bytes);
  } catch (const std::exception& e) {
    env_.prompts.activateApp();
    env_.prompts.runAlert(alert(Alert::Style::warning, "Couldn't import layouts", {Quoted{e.what()}}));
    return;
  }
  Alert done = alert(Alert::Style::informational, "Layouts imported", {"Imported ", setupsAndGroups(imported)});
  if (backup) done.addInformative({"; previous layouts saved as ", Quoted{path::fileName(*backup)}});
  // The file was replaced; only the save that makes the imported layouts this computer's failed.
  if (saveFailures() != failures) done.addInformative({". ", kImportSaveFailedText});
  setNotice(done.informativeText);

  refresh();
  refreshDrift();
  hotkeys_->sync(coordinator_->file.groups);
  displayMonitor_->settleSeconds = coordinator_->file.settings.displaySettleSeconds;

  env_.prompts.activateApp();
  env_.prompts.runAlert(done);
}

}  // namespace tarnhold::app
