// The updater as the views see it through AppState.

#include "tarnhold/app/updater.h"
#include "support/app_world.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace tarnhold::app::testing {
namespace {

TEST(Updater, MirrorsTheFrameworkAndActivatesBeforeACheck) {
  AppWorld w;
  w.updates.canCheck = true;
  w.updates.automatic = true;
  AppState& state = w.startState();
  EXPECT_TRUE(state.updater().canCheckForUpdates());
  EXPECT_TRUE(state.updater().automaticallyChecksForUpdates());

  QSignalSpy spy(&state, &AppState::changed);
  state.updater().setAutomaticallyChecksForUpdates(false);
  EXPECT_FALSE(state.updater().automaticallyChecksForUpdates());
  EXPECT_EQ(spy.count(), 1) << "the state announces the updater's change";

  w.prompts.events.clear();
  state.updater().checkForUpdates();
  EXPECT_EQ(w.updates.checks, 1);
  EXPECT_EQ(w.prompts.events, std::vector<std::string>{"activate"});
}

}  // namespace
}  // namespace tarnhold::app::testing
