// What a second start asks of the running program: to come to the user. With a tray icon the settings window
// opens (or comes forward); without one the small window that stands in for the tray comes back, however the
// user put it away.

#include "support/app_world.h"
#include "support/view_support.h"
#include "tarnhold/app/tray.h"
#include "tarnhold/app/views.h"

namespace tarnhold::app::testing {
namespace {

TEST(ViewsPresent, WithoutATrayTheStandInWindowComesBack) {
  AppWorld w;
  w.startState();
  Views views(*w.state);
  views.showTray(false);
  QWidget* window = views.tray()->fallbackWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Tarnhold");
  // Room for the title beside a window manager's icon and buttons: at 120 px it shows as "Tar…".
  EXPECT_GE(window->width(), 200);

  window->close();
  processEvents();
  ASSERT_FALSE(window->isVisible());
  views.present();
  processEvents();
  EXPECT_TRUE(window->isVisible()) << "closed";
  EXPECT_EQ(views.tray()->fallbackWindow(), window) << "the same window";

  window->showMinimized();
  processEvents();
  views.present();
  processEvents();
  EXPECT_FALSE(window->isMinimized()) << "minimised";
  EXPECT_EQ(views.settingsWindow(), nullptr) << "no settings window for it";
}

TEST(ViewsPresent, WithATrayTheSettingsWindowOpensOnce) {
  AppWorld w;
  w.startState();
  Views views(*w.state);
  views.showTray(true);
  ASSERT_NE(views.tray()->icon(), nullptr);
  views.present();
  processEvents();
  QWidget* settings = views.settingsWindow();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_EQ(settings->windowTitle(), "Tarnhold Settings");
  views.present();
  processEvents();
  EXPECT_EQ(views.settingsWindow(), settings) << "raised, not made again";
  EXPECT_EQ(w.prompts.events.front(), "activate");
}

}  // namespace
}  // namespace tarnhold::app::testing
