#include "tarnhold/app/site.h"

#include <QUrl>

namespace tarnhold::app {

std::string siteAddress(std::string_view path) {
  const QUrl site(QString::fromUtf8(kSiteAddress));
  if (path.empty()) return site.toString().toStdString();
  const QUrl relative(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  return site.resolved(relative).toString().toStdString();
}

}  // namespace tarnhold::app
