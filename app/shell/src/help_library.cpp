#include "tarnhold/app/help_library.h"

#include "tarnhold/app/site.h"
#include "tarnhold/os/log.h"
#include "tarnhold/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdint>

// The help documents are compiled into the library; a static library's resources register only when asked.
static void registerHelpResources() {
  Q_INIT_RESOURCE(help);
}

namespace tarnhold::app {

namespace {

bool isUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The whole file, or nothing when it is not a regular file, cannot be read, is too large or is not UTF-8.
std::optional<std::string> readDocument(const QString& path) {
  const QFileInfo info(path);
  // Only regular files: a pipe or a device named like a document would block or never end.
  if (!info.isFile()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(static_cast<qint64>(HelpLibrary::kMaxDocumentBytes) + 1);
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  if (static_cast<std::size_t>(bytes.size()) > HelpLibrary::kMaxDocumentBytes) return std::nullopt;
  std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (!isUtf8(text)) return std::nullopt;
  // A byte order mark would hide the first line's marker.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

}  // namespace

HelpLibrary::HelpLibrary(const std::string& folder, QObject* parent) : QObject(parent) {
  registerHelpResources();
  const QDir dir(QString::fromStdString(folder));
  // System: broken links and other non-files are listed too, so each one is reported instead of vanishing.
  QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Unsorted);
  std::vector<std::string> files;
  for (const QString& name : names) {
    if (QFileInfo(name).suffix() == QLatin1String("md")) files.push_back(name.toStdString());
  }
  std::stable_sort(files.begin(), files.end(), text::Less{});
  for (const std::string& name : files) {
    std::optional<std::string> text = readDocument(dir.filePath(QString::fromStdString(name)));
    if (!text) {
      os::Log::help().error("could not read help topic %{public}s", name);
      continue;
    }
    topics_.push_back(HelpTopic{slugFor(name), HelpDocument::parse(*text)});
  }
  if (!topics_.empty()) selection_ = topics_.front().slug;
}

void HelpLibrary::setSelection(std::optional<std::string> slug) {
  if (slug == selection_) return;
  selection_ = std::move(slug);
  emit selectionChanged();
}

void HelpLibrary::setQuery(std::string query) {
  if (query == query_) return;
  query_ = std::move(query);
  emit queryChanged();
}

void HelpLibrary::select(std::string_view slug) {
  const HelpTopic* found = topic(slug);
  if (found == nullptr) return;
  // The query first: with the whole list visible again, the window keeps the new selection.
  setQuery("");
  setSelection(found->slug);
}

const HelpTopic* HelpLibrary::topic(std::string_view slug) const {
  auto it = std::find_if(topics_.begin(), topics_.end(), [&](const HelpTopic& t) { return t.slug == slug; });
  return it == topics_.end() ? nullptr : &*it;
}

std::string HelpLibrary::slugFor(std::string_view path) {
  std::string_view name = path;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  const std::size_t hyphen = name.find('-');
  if (hyphen == std::string_view::npos || hyphen == 0) return std::string(name);
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto end = static_cast<std::int32_t>(hyphen);
  std::int32_t i = 0;
  while (i < end) {
    UChar32 c = 0;
    U8_NEXT(s, i, end, c);
    if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return std::string(name);
  }
  return std::string(name.substr(hyphen + 1));
}

const std::string& HelpLibrary::webHelpURL() {
  static const std::string url = site::webHelp().toString().toStdString();
  return url;
}

}  // namespace tarnhold::app
