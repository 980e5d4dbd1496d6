#pragma once
// The welcome, about and help windows: made on first request, kept for the life of the process (closing only
// hides them), and brought back to the front on every later request.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace tarnhold::os {
class SettingsStore;
}

namespace tarnhold::app {

class Prompts;

class WindowPresenter {
 public:
  static constexpr const char* kWelcome = "welcome";
  static constexpr const char* kAbout = "about";
  static constexpr const char* kHelp = "help";

  // Makes the content of a window the first time it is presented.
  using Factory = std::function<QWidget*()>;

  WindowPresenter(Prompts& prompts, os::SettingsStore& settings);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  void setFactory(const std::string& name, Factory factory);

  // Brings the application to the front; shows the window of `name`, making it when it does not exist yet.
  void present(const std::string& name);
  // Hides the window of `name` when it exists; it stays kept.
  void close(const std::string& name);
  // The window of `name`, or null before its first presentation.
  QWidget* window(const std::string& name) const;

 private:
  QWidget* make(const std::string& name);
  void saveHelpFrame();

  Prompts& prompts_;
  os::SettingsStore& settings_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, QPointer<QWidget>> windows_;
};

}  // namespace tarnhold::app
