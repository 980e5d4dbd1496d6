// A build without a release feed offers no update check anywhere: not in the menu, not in the General tab, not
// in the about window. With a feed every one of them is there.

#include "support/app_world.h"
#include "support/menu_dump.h"
#include "support/view_support.h"
#include "tarnhold/app/about_view.h"
#include "tarnhold/app/general_settings_view.h"
#include "tarnhold/app/grouped_form.h"
#include "tarnhold/app/menu_content.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace tarnhold::app::testing {
namespace {

bool menuOffersUpdates(AppState& state) {
  MenuContent content(state, nullptr);
  QMenu menu;
  content.aboutToShow(&menu);
  const std::vector<std::string> lines = dumpMenu(&menu);
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Check for Updates") == 0; });
}

bool generalTabOffersUpdates(AppState& state) {
  GeneralSettingsView tab(state);
  const QList<FormSection*> sections = tab.findChildren<FormSection*>();
  const bool header = std::any_of(sections.begin(), sections.end(), [](const FormSection* s) {
    return s->header() != nullptr && s->header()->text() == "Updates";
  });
  const bool controls = tab.findChild<QWidget*>("automaticUpdateChecks") != nullptr ||
                        tab.findChild<QWidget*>("checkNow") != nullptr;
  EXPECT_EQ(header, controls);
  return header && controls;
}

bool aboutOffersUpdates(AppState& state) {
  AboutView about(state);
  return about.findChild<QPushButton*>("checkForUpdates") != nullptr;
}

TEST(UpdateControls, ShownOnlyInABuildWithAReleaseFeed) {
  for (const bool feed : {true, false}) {
    SCOPED_TRACE(feed ? "a release feed" : "no release feed");
    AppWorld w;
    w.updates.releaseFeed = feed;
    w.updates.canCheck = true;
    w.startState();
    w.settle();
    EXPECT_EQ(menuOffersUpdates(*w.state), feed);
    EXPECT_EQ(generalTabOffersUpdates(*w.state), feed);
    EXPECT_EQ(aboutOffersUpdates(*w.state), feed);
    // The views refresh on every change of the state; without the controls that is no error.
    w.updates.onChange();
    processEvents();
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
