#include "tarnhold/configuration_match.h"

namespace tarnhold {

bool displayMapsEqual(const DisplayMap& a, const DisplayMap& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (!text::equal(ia->first, ib->first) || !text::equal(ia->second, ib->second)) return false;
  }
  return true;
}

ConfigurationMatch ConfigurationMatch::exact(std::int64_t index) {
  ConfigurationMatch m;
  m.kind = Kind::exact;
  m.index = index;
  return m;
}

ConfigurationMatch ConfigurationMatch::compatible(std::int64_t index, DisplayMap displayMap) {
  ConfigurationMatch m;
  m.kind = Kind::compatible;
  m.index = index;
  m.displayMap = std::move(displayMap);
  return m;
}

bool operator==(const ConfigurationMatch& a, const ConfigurationMatch& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ConfigurationMatch::Kind::exact:
      return a.index == b.index;
    case ConfigurationMatch::Kind::compatible:
      return a.index == b.index && displayMapsEqual(a.displayMap, b.displayMap);
    case ConfigurationMatch::Kind::none:
      return true;
  }
  return false;
}

}  // namespace tarnhold
