#pragma once
// Scripted and recording forms of the application's seams, for tests and the gallery.

#include "tarnhold/app/login_item.h"
#include "tarnhold/app/prompts.h"
#include "tarnhold/app/url_opener.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app::testing {

// Answers alerts and panels from queues filled by the test; records everything shown, in order, in `events`
// ("activate", "alert: <message>", "open panel", "save panel: <proposed name>", "folder panel").
class ScriptedPrompts : public Prompts {
 public:
  std::vector<std::string> events;
  std::vector<Alert> alerts;
  std::vector<SavePanel> savePanels;
  std::vector<OpenPanel> openPanels;
  std::vector<FolderPanel> folderPanels;
  // Answers in order; an alert with no answer queued chooses its first button.
  std::deque<AlertAnswer> alertAnswers;
  // Answers in order; none queued: cancelled.
  std::deque<std::optional<std::string>> openAnswers, saveAnswers, folderAnswers;
  // Runs while an alert is up (the nested event loop of a real alert), before it is answered.
  std::function<void(const Alert&)> duringAlert;
  // Runs while an open panel is up, before it is answered.
  std::function<void(const OpenPanel&)> duringOpenPanel;
  // When set, alerts are shown there (the real dialogs) and answered by whatever the user does in them.
  Prompts* realAlerts = nullptr;

  void activateApp() override { events.push_back("activate"); }
  AlertAnswer runAlert(const Alert& alert) override {
    events.push_back("alert: " + alert.messageText);
    alerts.push_back(alert);
    if (duringAlert) duringAlert(alert);
    if (realAlerts != nullptr) return realAlerts->runAlert(alert);
    if (alertAnswers.empty()) return AlertAnswer{};
    AlertAnswer a = alertAnswers.front();
    alertAnswers.pop_front();
    return a;
  }
  std::optional<std::string> chooseFileToOpen(const OpenPanel& panel) override {
    events.push_back("open panel");
    openPanels.push_back(panel);
    if (duringOpenPanel) duringOpenPanel(panel);
    return next(openAnswers);
  }
  std::optional<std::string> chooseFileToSave(const SavePanel& panel) override {
    events.push_back("save panel: " + panel.proposedName);
    savePanels.push_back(panel);
    return next(saveAnswers);
  }
  std::optional<std::string> chooseFolder(const FolderPanel& panel) override {
    events.push_back("folder panel");
    folderPanels.push_back(panel);
    return next(folderAnswers);
  }

 private:
  static std::optional<std::string> next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    std::optional<std::string> a = q.front();
    q.pop_front();
    return a;
  }
};

class RecordingUrlOpener : public UrlOpener {
 public:
  std::vector<std::string> opened;
  bool accepts = true;
  std::string refusal = "No application is set to open it.";
  os::OpenResult open(const std::string& url) override {
    opened.push_back(url);
    return accepts ? os::OpenResult::success() : os::OpenResult::refused(refusal);
  }
};

class RecordingFileRevealer : public FileRevealer {
 public:
  std::vector<std::string> revealed;
  // Set: every reveal is refused for this reason.
  std::optional<std::string> refusal;
  os::OpenResult reveal(const std::string& path) override {
    revealed.push_back(path);
    return refusal ? os::OpenResult::refused(*refusal) : os::OpenResult::success();
  }
};

// A login item in memory; `refusal` makes every change fail with that description.
class MemoryLoginItem : public LoginItem {
 public:
  bool enabled = false;
  std::optional<std::string> refusal;
  bool isEnabled() override { return enabled; }
  void setEnabled(bool value) override {
    if (refusal) throw FileError("change the login item", "autostart", *refusal);
    enabled = value;
  }
};

}  // namespace tarnhold::app::testing
