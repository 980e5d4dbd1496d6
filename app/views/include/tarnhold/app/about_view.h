#pragma once
// The about window's content: icon, name, version and notices, links to the product's pages, help, the
// acknowledgments (their expanded state lives as long as the view) and the check for updates.

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace tarnhold::app {

class AppState;

class AboutView : public QWidget {
  Q_OBJECT
 public:
  // What the build says about the program; an absent value has no text.
  struct BundleInfo {
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildNumber;
    std::optional<std::string> copyright;
    // From this build (build_info.h); an empty build number or notice is absent.
    static BundleInfo fromBuild();
  };

  // "Version 1.2 (45)", with "?" for an absent value.
  static std::string versionText(const BundleInfo& info);
  // The notice, or empty.
  static std::string copyrightText(const BundleInfo& info);

  static std::string websiteURL();
  static std::string privacyURL();
  static std::string releaseNotesURL();

  explicit AboutView(AppState& state, QWidget* parent = nullptr);
  AboutView(AppState& state, BundleInfo info, QWidget* parent = nullptr);

 private:
  QPushButton* link(const char* title, const char* objectName, std::string url);
  void scheduleRefresh();
  void refresh();

  AppState& state_;
  QPushButton* checkForUpdates_ = nullptr;
  bool refreshPending_ = false;
};

}  // namespace tarnhold::app
