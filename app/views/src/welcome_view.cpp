#include "tarnhold/app/welcome_view.h"

#include "tarnhold/app/accessibility_permission.h"
#include "tarnhold/app/accessible.h"
#include "tarnhold/app/app_state.h"
#include "tarnhold/app/help_library.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/updater.h"
#include "tarnhold/app/window_presenter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnhold::app {

namespace {

constexpr int kWelcomeSpacing = 18;
constexpr int kWelcomePadding = 24;
constexpr int kWelcomeHeaderSpacing = 12;
constexpr int kWelcomeIconSize = 48;
constexpr int kBadgeSize = 28;
constexpr int kWelcomeSymbolSize = 20;
constexpr int kSymbolFrameWidth = 24;

// Where the help library's selection is made before "Learn More" opens help. The library gains select(slug)
// with the help window; until then help opens on the topic it shows.
void selectHelpTopic(HelpLibrary& library, const std::string& slug) {
  library.select(slug);
}

QLabel* paragraph(const char* text, QWidget* parent) {
  QLabel* label = look::plainLabel(text, parent);
  // Wrapped to the window's width at the height that takes (the layout asks the label for it).
  label->setWordWrap(true);
  return label;
}

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

WelcomeView::WelcomeView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName("welcomeView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kWelcomePadding, kWelcomePadding, kWelcomePadding, kWelcomePadding);
  layout->setSpacing(kWelcomeSpacing);

  // Icon and title.
  auto* header = new QHBoxLayout();
  header->setSpacing(kWelcomeHeaderSpacing);
  header->addWidget(look::appIconLabel(kWelcomeIconSize, this), 0, Qt::AlignVCenter);
  QLabel* title = look::windowTitleLabel("Welcome to Tarnhold", this);
  title->setObjectName("welcomeTitle");
  header->addWidget(title, 1, Qt::AlignVCenter);
  layout->addLayout(header);

  // What Tarnhold does, what it needs, and what leaves this computer.
  layout->addWidget(paragraph(
      "Tarnhold puts an app's windows back where you left them, on the right display, every time it launches.", this));
  // Where the permission can be missing, the view says so and leads to it; where it is always granted (X11),
  // there is nothing to ask for: no permission text, no steps.
  const bool asksForAccess = state_.environment().services.accessibility.canBeUntrusted();
  if (asksForAccess) {
    layout->addWidget(paragraph("To move other apps' windows, Tarnhold needs Accessibility access.", this));
  } else {
    // Without the steps the window would be half empty: it is as tall as what it says.
    setProperty(WindowPresenter::kFitsContentHeight, true);
  }
  // A build without a release feed makes no check for updates: nothing at all leaves the computer.
  QLabel* privacy = paragraph(state_.updater().hasReleaseFeed() ? kPrivacyWithUpdateCheck : kPrivacy, this);
  privacy->setObjectName("privacyNote");
  look::setTone(privacy, look::secondary());
  layout->addWidget(privacy);

  // Where access can be missing: the steps that grant it, the last one saying whether it is granted.
  if (asksForAccess) {
    auto* openSettings = new QPushButton(look::actionText("Open System Settings…"), this);
    openSettings->setObjectName("openSystemSettings");
    connect(openSettings, &QPushButton::clicked, this, &WelcomeView::openSystemSettings);
    layout->addWidget(step(1, "gearshape", "Open Accessibility settings", look::primary(), openSettings));
    layout->addWidget(step(2, "switch.2", "Turn on Tarnhold in the list", look::primary(), nullptr));
    QWidget* third = step(3, "checkmark.circle", "", look::secondary(), nullptr);
    permissionTitle_ = third->findChild<QLabel*>("stepTitle3");
    layout->addWidget(third);
  }

  // Pushes the buttons to the bottom.
  layout->addStretch(1);

  // Buttons.
  auto* buttons = new QHBoxLayout();
  QPushButton* learnMore = look::linkButton("Learn More", this);
  learnMore->setObjectName("learnMore");
  connect(learnMore, &QPushButton::clicked, this, &WelcomeView::learnMore);
  buttons->addWidget(learnMore, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  closeButton_ = new QPushButton(this);
  closeButton_->setObjectName("closeWelcome");
  closeButton_->setDefault(true);
  // The button that looks like the default one has the focus, so Return presses it and not "Learn More".
  closeButton_->setFocus();
  connect(closeButton_, &QPushButton::clicked, this, &WelcomeView::closeWindow);
  buttons->addWidget(closeButton_, 0, Qt::AlignVCenter);
  layout->addLayout(buttons);

  connect(&state_, &AppState::changed, this, &WelcomeView::scheduleRefresh);
  refresh();
}

QWidget* WelcomeView::step(int number, const std::string& symbol, const std::string& title, QColor tint,
                           QWidget* trailing) {
  const QString n = QString::number(number);
  auto* row = new QWidget(this);
  row->setObjectName("step" + n);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kWelcomeHeaderSpacing);

  // The badge is one element for screen readers: "Step " and its number.
  auto* badge = new QLabel(n, row);
  badge->setObjectName("stepBadge" + n);
  badge->setTextFormat(Qt::PlainText);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(kBadgeSize, kBadgeSize);
  QFont badgeFont = look::font(look::TextStyle::caption);
  badgeFont.setBold(true);
  badge->setFont(badgeFont);
  badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; color: %3; }")
                           .arg(rgba(look::withOpacity(look::accent(), 0.15)))
                           .arg(kBadgeSize / 2)
                           .arg(rgba(look::primary())));
  badge->setAccessibleName(QStringLiteral("Step %1").arg(number));
  layout->addWidget(badge, 0, Qt::AlignVCenter);

  QLabel* image = look::symbolLabel(symbol, kWelcomeSymbolSize, {}, row);
  image->setObjectName("stepSymbol" + n);
  image->setFixedSize(kSymbolFrameWidth, kWelcomeSymbolSize);
  image->setAlignment(Qt::AlignCenter);
  accessible::hide(image);
  layout->addWidget(image, 0, Qt::AlignVCenter);

  QLabel* text = look::plainLabel(title, row);
  text->setObjectName("stepTitle" + n);
  look::setTone(text, tint);
  layout->addWidget(text, 0, Qt::AlignVCenter);

  layout->addStretch(1);
  if (trailing != nullptr) layout->addWidget(trailing, 0, Qt::AlignVCenter);
  return row;
}

void WelcomeView::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void WelcomeView::refresh() {
  const bool granted = state_.accessibilityGranted();
  if (permissionTitle_ != nullptr) {
    look::setPlainText(permissionTitle_, granted ? "Accessibility granted" : "Waiting for Accessibility access…");
    look::setTone(permissionTitle_, granted ? look::green() : look::secondary());
  }
  closeButton_->setText(look::actionText(granted ? "Done" : "Close"));
}

void WelcomeView::openSystemSettings() {
  // No waiting: the state's permission poll brings the answer to step 3.
  const os::Services& services = state_.environment().services;
  AccessibilityPermission(services.accessibility, services.workspace).promptAndOpenSettings();
}

void WelcomeView::learnMore() {
  // The topic first, also when the help window is open already.
  selectHelpTopic(state_.help(), kLearnMoreTopic);
  state_.showHelp();
}

void WelcomeView::closeWindow() {
  state_.windows().close(WindowPresenter::kWelcome);
}

}  // namespace tarnhold::app
