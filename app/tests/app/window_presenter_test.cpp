#include "tarnhold/app/window_presenter.h"
#include "support/app_world.h"
#include "tarnhold/app/prompts.h"
#include "tarnhold/os/qt/qt_settings_store.h"

#include <QApplication>
#include <QScreen>

#include <map>

namespace tarnhold::app::testing {
namespace {

const char* const kNames[] = {WindowPresenter::kWelcome, WindowPresenter::kAbout, WindowPresenter::kHelp};

void flushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

QPoint screenCentre() {
  return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Plain windows behind the three names; counts how often each is built and whether the application was
// brought to the front before.
struct Factories {
  std::map<std::string, int> builds;
  std::map<std::string, bool> activatedFirst;

  void install(WindowPresenter& presenter, ScriptedPrompts& prompts) {
    for (const char* name : kNames) {
      presenter.setFactory(name, [this, &prompts, name] {
        ++builds[name];
        activatedFirst[name] = !prompts.events.empty() && prompts.events.back() == "activate";
        auto* widget = new QWidget();
        widget->setObjectName(name);
        return widget;
      });
    }
  }
};

class WindowPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.startState();
    factories.install(presenter(), w.prompts);
  }
  WindowPresenter& presenter() { return w.state->windows(); }

  AppWorld w;
  Factories factories;
};

TEST_F(WindowPresenterTest, MakesEachWindowOnceWithItsTitleSizeAndStyle) {
  struct Case {
    const char* name;
    const char* title;
    QSize size;
    bool resizable;
  };
  const Case cases[] = {
      {WindowPresenter::kWelcome, "Welcome to Tarnhold", {480, 480}, false},
      {WindowPresenter::kAbout, "About Tarnhold", {380, 420}, false},
      {WindowPresenter::kHelp, "Tarnhold Help", {760, 560}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.prompts.events.clear();
    presenter().present(c.name);
    QWidget* window = presenter().window(c.name);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(factories.builds[c.name], 1);
    EXPECT_TRUE(factories.activatedFirst[c.name]);
    EXPECT_EQ(w.prompts.events, std::vector<std::string>{"activate"});
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), c.title);
    EXPECT_EQ(window->size(), c.size);
    EXPECT_EQ(window->minimumSize() == window->maximumSize(), !c.resizable);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), c.resizable);
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    // Centred on the screen at its first presentation (help has no saved frame yet).
    EXPECT_LE((window->geometry().center() - screenCentre()).manhattanLength(), 2);
  }
}

TEST_F(WindowPresenterTest, PresentingAgainBringsBackTheSameWindowAsItIs) {
  presenter().present(WindowPresenter::kAbout);
  QWidget* about = presenter().window(WindowPresenter::kAbout);
  about->move(31, 47);
  about->setProperty("marker", 7);
  auto* other = new QWidget();
  other->show();
  other->raise();

  w.prompts.events.clear();
  presenter().present(WindowPresenter::kAbout);
  EXPECT_EQ(presenter().window(WindowPresenter::kAbout), about);
  EXPECT_EQ(factories.builds[WindowPresenter::kAbout], 1);
  EXPECT_EQ(about->property("marker").toInt(), 7);
  EXPECT_EQ(about->pos(), QPoint(31, 47));
  EXPECT_EQ(w.prompts.events, std::vector<std::string>{"activate"});
  delete other;
}

TEST_F(WindowPresenterTest, MinimizedWindowIsBroughtBack) {
  presenter().present(WindowPresenter::kHelp);
  QWidget* help = presenter().window(WindowPresenter::kHelp);
  help->showMinimized();
  ASSERT_TRUE(help->isMinimized());

  presenter().present(WindowPresenter::kHelp);
  EXPECT_FALSE(help->isMinimized());
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(factories.builds[WindowPresenter::kHelp], 1);
}

TEST_F(WindowPresenterTest, ClosedWindowIsKeptAndComesBackAtItsFrame) {
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    presenter().present(name);
    QWidget* window = presenter().window(name);
    window->move(23, 29);
    const QRect frame = window->geometry();

    presenter().close(name);
    flushDeletes();
    ASSERT_EQ(presenter().window(name), window);
    EXPECT_FALSE(window->isVisible());

    presenter().present(name);
    EXPECT_EQ(presenter().window(name), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), frame);
    EXPECT_EQ(factories.builds[name], 1);
  }
  // The user's own close (the title bar's button) keeps it too.
  QWidget* about = presenter().window(WindowPresenter::kAbout);
  about->close();
  flushDeletes();
  EXPECT_EQ(presenter().window(WindowPresenter::kAbout), about);
}

TEST_F(WindowPresenterTest, CloseBeforeAnyPresentationAndUnknownNamesDoNothing) {
  presenter().close(WindowPresenter::kWelcome);
  EXPECT_EQ(presenter().window(WindowPresenter::kWelcome), nullptr);
  presenter().present("preferences");
  EXPECT_EQ(presenter().window("preferences"), nullptr);
  EXPECT_TRUE(w.log->contains("display", os::LogLevel::error, "no window named preferences"));
}

// Two runs of the program on one settings file.
class HelpFrameTest : public ::testing::Test {
 protected:
  struct Run {
    os::QtSettingsStore settings;
    WindowPresenter presenter;
    Factories factories;
    Run(const std::string& path, ScriptedPrompts& prompts) : settings(path), presenter(prompts, settings) {
      factories.install(presenter, prompts);
    }
  };

  TempFolder temp;
  std::string path = temp / "config/Tarnhold.conf";
  ScriptedPrompts prompts;
};

TEST_F(HelpFrameTest, HelpFrameCarriesOverToTheNextRunAndTheOthersAreCentredAgain) {
  const QRect moved(40, 50, 700, 500);
  {
    Run first(path, prompts);
    first.presenter.present(WindowPresenter::kHelp);
    first.presenter.window(WindowPresenter::kHelp)->setGeometry(moved);
    first.presenter.present(WindowPresenter::kAbout);
    first.presenter.window(WindowPresenter::kAbout)->move(5, 5);
    QApplication::processEvents();
  }
  Run second(path, prompts);
  second.presenter.present(WindowPresenter::kHelp);
  second.presenter.present(WindowPresenter::kAbout);
  EXPECT_EQ(second.presenter.window(WindowPresenter::kHelp)->geometry(), moved);
  EXPECT_LE((second.presenter.window(WindowPresenter::kAbout)->geometry().center() - screenCentre()).manhattanLength(),
            2);
}

TEST_F(HelpFrameTest, UnusableSavedFrameLeavesHelpCentred) {
  const char* const saved[] = {"garbage", "1 2 3", "10 10 0 100", "10 x 700 500", "9000 9000 700 500"};
  for (const char* text : saved) {
    SCOPED_TRACE(text);
    {
      os::QtSettingsStore settings(path);
      settings.setString(WindowPresenter::kHelpFrameKey, text);
    }
    Run run(path, prompts);
    run.presenter.present(WindowPresenter::kHelp);
    QWidget* help = run.presenter.window(WindowPresenter::kHelp);
    EXPECT_EQ(help->size(), QSize(760, 560));
    EXPECT_LE((help->geometry().center() - screenCentre()).manhattanLength(), 2);
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
