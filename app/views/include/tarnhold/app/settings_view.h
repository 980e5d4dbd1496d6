#pragma once
// The settings window: a plain window (not a dialog, so Return in a text field presses no button) holding the
// General, Layouts and Groups tabs; it opens at its least size and can be made larger. It is made anew at each
// opening, so it starts on the General tab with nothing selected in the others.

#include <QWidget>

#include <functional>

class QTabWidget;

namespace tarnhold::app {

class AppState;

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  // The size it opens at, and the least it can be made.
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 480;
  static constexpr const char* kTitle = "Tarnhold Settings";

  // Makes the content of one tab.
  using TabFactory = std::function<QWidget*(AppState&)>;
  struct Tabs {
    TabFactory general;
    TabFactory layouts;
    TabFactory groups;
  };

  SettingsView(AppState& state, const Tabs& tabs, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_;
};

}  // namespace tarnhold::app
