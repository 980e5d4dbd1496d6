#include "support/app_world.h"

namespace tarnhold::app::testing {
namespace {

TEST(AppStateStart, Builds) {
  AppWorld w;
  w.startState();
}

}  // namespace
}  // namespace tarnhold::app::testing
