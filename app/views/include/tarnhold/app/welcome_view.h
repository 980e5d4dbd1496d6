#pragma once
// The welcome window's content: what Tarnhold does, where its data stays, and, where the Accessibility
// permission can be missing, three steps to it, with step 3 and the closing button following it live.

#include <QColor>
#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace tarnhold::app {

class AppState;

class WelcomeView : public QWidget {
  Q_OBJECT
 public:
  // The help topic "Learn More" opens.
  static constexpr const char* kLearnMoreTopic = "getting-started";
  // The privacy paragraph, in a build with a release feed and in one without.
  static constexpr const char* kPrivacyWithUpdateCheck =
      "Your layouts stay on this computer. If you turn on sync, they're also saved in the sync folder you choose. "
      "Nothing else leaves your computer except the check for updates.";
  static constexpr const char* kPrivacy =
      "Your layouts stay on this computer. If you turn on sync, they're also saved in the sync folder you choose. "
      "Nothing else leaves your computer.";

  explicit WelcomeView(AppState& state, QWidget* parent = nullptr);

 private:
  // One numbered step: badge, symbol, title in its tint, and an optional trailing control.
  QWidget* step(int number, const std::string& symbol, const std::string& title, QColor tint, QWidget* trailing);
  void scheduleRefresh();
  void refresh();

  void openSystemSettings();
  void learnMore();
  void closeWindow();

  AppState& state_;
  QLabel* permissionTitle_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  bool refreshPending_ = false;
};

}  // namespace tarnhold::app
