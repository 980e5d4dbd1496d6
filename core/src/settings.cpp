/*
 * Holds the restore settings and converts them to and from JSON, decoding by key lookup and
 * writing the members in alphabetical key order.
 */
#include "tarnhold/settings.h"

namespace tarnhold {

Settings::Settings(bool restoreOnLaunch_, bool restoreOnDisplayChange_, double launchWatchSeconds_,
                   double displaySettleSeconds_)
    : restoreOnLaunch(restoreOnLaunch_),
      restoreOnDisplayChange(restoreOnDisplayChange_),
      launchWatchSeconds(launchWatchSeconds_),
      displaySettleSeconds(displaySettleSeconds_) {}

namespace {
// The key set json::Members decodes against; it lists the same four names that encode writes, in
// sorted order.
constexpr json::Keys kSettingsKeys{"displaySettleSeconds", "launchWatchSeconds", "restoreOnDisplayChange", "restoreOnLaunch"};
}  // namespace

Settings Settings::decode(json::Value v) {
  const json::Members<kSettingsKeys> m(v);
  Settings s;
  // All four members are read with at() and overwrite the defaults, so decode keeps no default
  // value.
  s.restoreOnLaunch = m.at("restoreOnLaunch").boolean();
  s.restoreOnDisplayChange = m.at("restoreOnDisplayChange").boolean();
  s.launchWatchSeconds = m.at("launchWatchSeconds").number();
  s.displaySettleSeconds = m.at("displaySettleSeconds").number();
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
