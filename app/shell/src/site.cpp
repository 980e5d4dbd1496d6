#include "tarnhold/app/site.h"

namespace tarnhold::app {

std::string siteAddress(std::string_view path) {
  if (path.empty()) return site::root().toString().toStdString();
  const QUrl relative(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  return site::root().resolved(relative).toString().toStdString();
}

}  // namespace tarnhold::app
