#pragma once
// The product's web site: every address of it is resolved against this one constant.

#include <QUrl>

#include <string>
#include <string_view>

namespace tarnhold::app {

namespace site {

constexpr const char* kSiteURL = "https://tarnhold.example/";

inline QUrl root() {
  return QUrl(QString::fromUtf8(kSiteURL));
}
// An address under the site, e.g. resolved("privacy/").
inline QUrl resolved(const char* relative) {
  return root().resolved(QUrl(QString::fromUtf8(relative)));
}

inline QUrl privacy() {
  return resolved("privacy/");
}
inline QUrl releases() {
  return resolved("releases/");
}
inline QUrl webHelp() {
  return resolved("help/");
}

}  // namespace site

// The absolute address of `path` ("/privacy/") on the site, as text; the site itself for an empty path.
std::string siteAddress(std::string_view path = {});

}  // namespace tarnhold::app
