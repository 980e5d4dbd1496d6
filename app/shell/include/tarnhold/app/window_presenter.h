#pragma once
// The welcome, about and help windows: made on first request, kept for the life of the process (closing only
// hides them), and brought back to the front on every later request without being rebuilt.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <string_view>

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
  // The settings key of the help window's frame ("x y width height"), kept from one run to the next.
  static constexpr std::string_view kHelpFrameKey = "windowFrame.help";
  // Set true on a window's content of fixed size: the window is only as tall as the content needs.
  static constexpr const char* kFitsContentHeight = "fitsContentHeight";

  // Makes the content of a window the first time it is presented; the presenter owns what it answers.
  using Factory = std::function<QWidget*()>;

  WindowPresenter(Prompts& prompts, os::SettingsStore& settings);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  void setFactory(const std::string& name, Factory factory);

  // Brings the application to the front, then shows the window of `name` in front: an existing one is
  // un-minimized and raised as it is; a missing one is made, titled, sized and centred (the help window then
  // moves to the frame saved in an earlier run).
  void present(const std::string& name);
  // Hides the window of `name` when it exists; it stays kept.
  void close(const std::string& name);
  // The window of `name`, or null before its first presentation.
  QWidget* window(const std::string& name) const;

 private:
  QWidget* make(const std::string& name);

  Prompts& prompts_;
  os::SettingsStore& settings_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, QPointer<QWidget>> windows_;
};

}  // namespace tarnhold::app
