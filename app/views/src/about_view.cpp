#include "tarnhold/app/about_view.h"

#include "tarnhold/app/accessible.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/build_info.h"
#include "tarnhold/app/site.h"
#include "tarnhold/app/updater.h"
#include "tarnhold/app/url_opener.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnhold::app {

namespace {

constexpr int kSpacing = 8;
constexpr int kPadding = 24;
constexpr int kIconSize = 96;
constexpr int kLinkSpacing = 14;
constexpr int kExtraAbove = 6;
constexpr int kCreditSpacing = 4;

std::optional<std::string> nonEmpty(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(text);
}

// What the program draws on: the global shortcuts, the update check and moving windows between Desktops.
constexpr const char* kCredits[] = {
    "Keyboard shortcuts: XCB key grabs (X.Org)",
    "Update checks: Qt Network (The Qt Company)",
    "Desktop moves: EWMH _NET_WM_DESKTOP (freedesktop.org)",
};

// A click on the title toggles its disclosure group, as a click on the triangle does.
class TitleToggle : public QObject {
 public:
  TitleToggle(QLabel* title, look::DisclosureGroup* group) : QObject(title), group_(group) {
    title->installEventFilter(this);
    title->setCursor(Qt::PointingHandCursor);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      group_->setExpanded(!group_->isExpanded());
      return true;
    }
    return false;
  }

 private:
  look::DisclosureGroup* group_;
};

}  // namespace

AboutView::BundleInfo AboutView::BundleInfo::fromBuild() {
  return BundleInfo{nonEmpty(app::version()), nonEmpty(app::buildNumber()), nonEmpty(app::copyrightNotice())};
}

std::string AboutView::versionText(const BundleInfo& info) {
  return "Version " + info.shortVersion.value_or("?") + " (" + info.buildNumber.value_or("?") + ")";
}

std::string AboutView::copyrightText(const BundleInfo& info) {
  return info.copyright.value_or("");
}

std::string AboutView::websiteURL() {
  static const std::string url = siteAddress();
  return url;
}
std::string AboutView::privacyURL() {
  static const std::string url = siteAddress("/privacy/");
  return url;
}
std::string AboutView::releaseNotesURL() {
  static const std::string url = siteAddress("/releases/");
  return url;
}

AboutView::AboutView(AppState& state, QWidget* parent) : AboutView(state, BundleInfo::fromBuild(), parent) {}

AboutView::AboutView(AppState& state, BundleInfo info, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName("aboutView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout->setSpacing(kSpacing);

  // Icon and name.
  layout->addWidget(look::appIconLabel(kIconSize, this), 0, Qt::AlignHCenter);
  QLabel* name = look::windowTitleLabel("Tarnhold", this);
  name->setObjectName("aboutName");
  layout->addWidget(name, 0, Qt::AlignHCenter);

  // Version (selectable, to paste into a report), licence and copyright notice.
  QLabel* versionLabel = look::plainLabel(versionText(info), this);
  versionLabel->setObjectName("version");
  versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  versionLabel->setCursor(Qt::IBeamCursor);
  look::setTone(versionLabel, look::secondary());
  layout->addWidget(versionLabel, 0, Qt::AlignHCenter);

  QLabel* free = look::plainLabel("Free to use", this);
  free->setObjectName("freeToUse");
  look::setTone(free, look::secondary());
  layout->addWidget(free, 0, Qt::AlignHCenter);

  const std::string notice = copyrightText(info);
  if (!notice.empty()) {
    QLabel* copyright = look::plainLabel(notice, this);
    copyright->setObjectName("copyright");
    look::apply(copyright, look::TextStyle::caption);
    look::setTone(copyright, look::secondary());
    layout->addWidget(copyright, 0, Qt::AlignHCenter);
  }

  // Links, and help drawn like them.
  layout->addSpacing(kExtraAbove);
  auto* links = new QHBoxLayout();
  links->setSpacing(kLinkSpacing);
  links->addWidget(link("Website", "website", websiteURL()));
  links->addWidget(link("Privacy Policy", "privacyPolicy", privacyURL()));
  links->addWidget(link("Release Notes", "releaseNotes", releaseNotesURL()));
  QPushButton* help = look::linkButton("Help", this);
  help->setObjectName("help");
  // Opens help where it is; the selection stays.
  connect(help, &QPushButton::clicked, this, [this] { state_.showHelp(); });
  links->addWidget(help);
  layout->addLayout(links);
  layout->setAlignment(links, Qt::AlignHCenter);

  // Acknowledgments, collapsed until asked for.
  layout->addSpacing(kExtraAbove);
  auto* acknowledgments = new look::DisclosureGroup(this);
  acknowledgments->setObjectName("acknowledgments");
  QLabel* heading = look::plainLabel("Acknowledgments", acknowledgments->header());
  heading->setObjectName("acknowledgmentsTitle");
  acknowledgments->header()->layout()->addWidget(heading);
  new TitleToggle(heading, acknowledgments);
  if (auto* triangle = acknowledgments->findChild<QWidget*>("disclosure"))
    triangle->setAccessibleName("Acknowledgments");
  static_cast<QHBoxLayout*>(acknowledgments->header()->layout())->addStretch(1);
  QVBoxLayout* credits = acknowledgments->contentLayout();
  credits->setSpacing(kCreditSpacing);
  credits->setContentsMargins(credits->contentsMargins().left(), kCreditSpacing, 0, 0);
  for (const char* credit : kCredits) {
    QLabel* line = look::plainLabel(credit, acknowledgments);
    line->setObjectName("credit");
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    look::apply(line, look::TextStyle::caption);
    look::setTone(line, look::secondary());
    credits->addWidget(line);
  }
  layout->addWidget(acknowledgments);

  // The update check, at the bottom.
  layout->addStretch(1);
  // A build without a release feed has nothing to check.
  if (state_.updater().hasReleaseFeed()) {
    checkForUpdates_ = new QPushButton(look::actionText("Check for Updates…"), this);
    checkForUpdates_->setObjectName("checkForUpdates");
    // The updater brings the application to the front first.
    connect(checkForUpdates_, &QPushButton::clicked, this, [this] { state_.updater().checkForUpdates(); });
    layout->addWidget(checkForUpdates_, 0, Qt::AlignHCenter);
  }

  // Nothing looks focused when the window opens; Tab reaches the links and buttons.
  setFocusPolicy(Qt::ClickFocus);
  setFocus();

  connect(&state_, &AppState::changed, this, &AboutView::scheduleRefresh);
  refresh();
}

QPushButton* AboutView::link(const char* title, const char* objectName, std::string url) {
  QPushButton* button = look::linkButton(title, this);
  button->setObjectName(objectName);
  button->setToolTip(look::richEscaped(url));
  connect(button, &QPushButton::clicked, this, [this, url] { state_.webOpener().open(url); });
  return button;
}

void AboutView::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void AboutView::refresh() {
  if (checkForUpdates_ != nullptr) checkForUpdates_->setEnabled(state_.updater().canCheckForUpdates());
}

}  // namespace tarnhold::app
