#include "tarnhold/settings.h"

namespace tarnhold {

Settings::Settings(bool restoreOnLaunch_, bool restoreOnDisplayChange_, double launchWatchSeconds_,
                   double displaySettleSeconds_)
    : restoreOnLaunch(restoreOnLaunch_),
      restoreOnDisplayChange(restoreOnDisplayChange_),
      launchWatchSeconds(launchWatchSeconds_),
      displaySettleSeconds(displaySettleSeconds_) {}

Settings Settings::decode(json::Value v) {
  Settings s;
  s.restoreOnLaunch = v.at("restoreOnLaunch").boolean();
  s.restoreOnDisplayChange = v.at("restoreOnDisplayChange").boolean();
  s.launchWatchSeconds = v.at("launchWatchSeconds").number();
  s.displaySettleSeconds = v.at("displaySettleSeconds").number();
  return s;
}

void Settings::encode(json::Writer& w) const {
  w.beginObject();
  w.member("displaySettleSeconds", displaySettleSeconds);
  w.member("launchWatchSeconds", launchWatchSeconds);
  w.member("restoreOnDisplayChange", restoreOnDisplayChange);
  w.member("restoreOnLaunch", restoreOnLaunch);
  w.endObject();
}

}  // namespace tarnhold
