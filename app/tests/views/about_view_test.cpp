#include "tarnhold/app/about_view.h"
#include "support/app_world.h"
#include "support/view_support.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/build_info.h"
#include "tarnhold/app/views.h"
#include "tarnhold/app/window_presenter.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace tarnhold::app::testing {
namespace {

using Info = AboutView::BundleInfo;

class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.startState();
    views = std::make_unique<Views>(*w.state);
    w.state->windows().setFactory(WindowPresenter::kHelp, [] { return new QWidget(); });
  }
  QWidget* showAbout() {
    w.state->showAbout();
    processEvents();
    return w.state->windows().window(WindowPresenter::kAbout);
  }

  AppWorld w;
  std::unique_ptr<Views> views;
};

TEST(AboutViewText, VersionLineWithQuestionMarksForWhatIsMissing) {
  struct Case {
    Info info;
    const char* line;
  };
  const Case cases[] = {
      {{"1.2", "45", std::nullopt}, "Version 1.2 (45)"},
      {{"1.2", std::nullopt, std::nullopt}, "Version 1.2 (?)"},
      {{std::nullopt, "45", std::nullopt}, "Version ? (45)"},
      {{std::nullopt, std::nullopt, std::nullopt}, "Version ? (?)"},
  };
  for (const Case& c : cases) EXPECT_EQ(AboutView::versionText(c.info), c.line);

  // This build: its version, a build number only when one was given, and its notice.
  const Info build = Info::fromBuild();
  EXPECT_EQ(build.shortVersion, std::string(version()));
  EXPECT_EQ(build.buildNumber.has_value(), *buildNumber() != '\0');
  EXPECT_TRUE(build.copyright.has_value());
}

TEST(AboutViewText, PagesAreOnTheProductSite) {
  EXPECT_EQ(AboutView::websiteURL(), "https://tarnhold.example/");
  EXPECT_EQ(AboutView::privacyURL(), "https://tarnhold.example/privacy/");
  EXPECT_EQ(AboutView::releaseNotesURL(), "https://tarnhold.example/releases/");
}

TEST_F(AboutWindowTest, NoticeRowOnlyWhenThereIsANoticeAndDataShownAsIs) {
  AboutView without(*w.state, Info{"1.2", std::nullopt, std::nullopt});
  EXPECT_EQ(without.findChild<QLabel*>("copyright"), nullptr);
  EXPECT_EQ(child<QLabel>(&without, "version")->text().toStdString(), "Version 1.2 (?)");

  AboutView empty(*w.state, Info{"1.2", "45", ""});
  EXPECT_EQ(empty.findChild<QLabel*>("copyright"), nullptr);

  AboutView with(*w.state, Info{"1.2 <i>", "45", "Tom & Jerry <b>"});
  QLabel* copyright = child<QLabel>(&with, "copyright");
  ASSERT_NE(copyright, nullptr);
  EXPECT_EQ(copyright->text().toStdString(), "Tom & Jerry <b>");
  EXPECT_EQ(copyright->textFormat(), Qt::PlainText);
  QLabel* line = child<QLabel>(&with, "version");
  EXPECT_EQ(line->text().toStdString(), "Version 1.2 <i> (45)");
  EXPECT_EQ(line->textFormat(), Qt::PlainText);
  EXPECT_TRUE(line->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

TEST_F(AboutWindowTest, LinksOpenTheSitePagesAndHelpOpensTheHelpWindow) {
  QWidget* about = showAbout();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle().toStdString(), "About Tarnhold");
  for (const char* name : {"website", "privacyPolicy", "releaseNotes"}) {
    QTest::mouseClick(child<QPushButton>(about, name), Qt::LeftButton);
  }
  EXPECT_EQ(w.urlOpener.opened,
            (std::vector<std::string>{"https://tarnhold.example/", "https://tarnhold.example/privacy/",
                                      "https://tarnhold.example/releases/"}));

  w.prompts.events.clear();
  QTest::mouseClick(child<QPushButton>(about, "help"), Qt::LeftButton);
  QWidget* help = w.state->windows().window(WindowPresenter::kHelp);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(w.prompts.events, std::vector<std::string>{"activate"});
  EXPECT_TRUE(w.urlOpener.opened.size() == 3u);
}

TEST_F(AboutWindowTest, ALinkNothingOpensIsExplained) {
  QWidget* about = showAbout();
  ASSERT_NE(about, nullptr);
  w.urlOpener.accepts = false;
  w.urlOpener.refusal = "No application is set to open web addresses.";
  QTest::mouseClick(child<QPushButton>(about, "privacyPolicy"), Qt::LeftButton);
  ASSERT_EQ(w.prompts.alerts.size(), 1u);
  EXPECT_EQ(w.prompts.alerts[0].messageText, "Couldn't open https://tarnhold.example/privacy/");
  EXPECT_EQ(w.prompts.alerts[0].informativeText, w.urlOpener.refusal);
  EXPECT_EQ(w.prompts.alerts[0].style, Alert::Style::warning);
}

TEST_F(AboutWindowTest, CheckForUpdatesFollowsTheUpdaterLive) {
  QWidget* about = showAbout();
  QPushButton* check = child<QPushButton>(about, "checkForUpdates");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->isEnabled());
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(w.updates.checks, 0);

  w.updates.canCheck = true;
  w.updates.onChange();
  processEvents();
  EXPECT_TRUE(check->isEnabled());
  w.prompts.events.clear();
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(w.updates.checks, 1);
  EXPECT_EQ(w.prompts.events, std::vector<std::string>{"activate"});

  // A check running: dimmed again.
  w.updates.canCheck = false;
  w.updates.onChange();
  processEvents();
  EXPECT_FALSE(check->isEnabled());
}

TEST_F(AboutWindowTest, AcknowledgmentsStayAsTheUserLeftThemAcrossClosing) {
  QWidget* about = showAbout();
  auto* group = child<look::DisclosureGroup>(about, "acknowledgments");
  ASSERT_NE(group, nullptr);
  EXPECT_FALSE(group->isExpanded());
  const QList<QLabel*> credits = about->findChildren<QLabel*>("credit");
  EXPECT_EQ(credits.size(), 3);
  EXPECT_FALSE(credits.front()->isVisible());

  // A click on the title opens it, as one on the triangle does.
  QTest::mouseClick(child(about, "acknowledgmentsTitle"), Qt::LeftButton);
  EXPECT_TRUE(group->isExpanded());
  EXPECT_TRUE(credits.front()->isVisible());

  w.state->windows().close(WindowPresenter::kAbout);
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(showAbout(), about);
  EXPECT_TRUE(group->isExpanded());

  QTest::mouseClick(child(group, "disclosure"), Qt::LeftButton);
  EXPECT_FALSE(group->isExpanded());

  // A view built anew starts collapsed.
  AboutView fresh(*w.state);
  EXPECT_FALSE(child<look::DisclosureGroup>(&fresh, "acknowledgments")->isExpanded());
}

TEST_F(AboutWindowTest, ScreenReadersGetTheNameAsHeadingAndSkipTheIcon) {
  QWidget* about = showAbout();
  const AccessibleFacts name = accessibleFacts(child(about, "aboutName"));
  EXPECT_EQ(name.role, QAccessible::Heading);
  EXPECT_EQ(name.name, "Tarnhold");
  EXPECT_TRUE(accessibleFacts(child(about, "appIcon")).hidden);
  EXPECT_FALSE(accessibleFacts(child(about, "version")).hidden);
}

}  // namespace
}  // namespace tarnhold::app::testing

namespace tarnhold::app::testing {
namespace {

// Every visible control lies inside the window and every wrapped text has the height it needs.
void expectNothingCutOff(QWidget* window) {
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(window)) continue;
    SCOPED_TRACE(widget->objectName().toStdString());
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    EXPECT_TRUE(window->rect().contains(inWindow));
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
  }
}

TEST(FixedSizeWindows, GrowRatherThanCutTextsWithALargeFontOrTheAcknowledgmentsOpen) {
  const QFont normal = QApplication::font();
  for (double scale : {1.0, 1.6}) {
    SCOPED_TRACE(scale);
    QFont font = normal;
    font.setPointSizeF(normal.pointSizeF() * scale);
    QApplication::setFont(font);
    {
      AppWorld w;
      w.startState();
      Views views(*w.state);
      w.settle();
      w.state->showAbout();
      processEvents();
      QWidget* welcome = w.state->windows().window(WindowPresenter::kWelcome);
      QWidget* about = w.state->windows().window(WindowPresenter::kAbout);
      ASSERT_NE(welcome, nullptr);
      ASSERT_NE(about, nullptr);
      EXPECT_GE(welcome->width(), 480);
      EXPECT_GE(welcome->height(), 480);
      EXPECT_GE(about->width(), 380);
      EXPECT_GE(about->height(), 420);
      expectNothingCutOff(welcome);
      expectNothingCutOff(about);

      about->findChild<look::DisclosureGroup*>("acknowledgments")->setExpanded(true);
      processEvents();
      expectNothingCutOff(about);
      about->findChild<look::DisclosureGroup*>("acknowledgments")->setExpanded(false);
      processEvents();
      expectNothingCutOff(about);
      EXPECT_GE(about->height(), 420);
    }
    QApplication::setFont(normal);
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
