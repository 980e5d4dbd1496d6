#include "tarnhold/app/plain_text.h"

#include <QTextBoundaryFinder>

namespace tarnhold::app::look {

namespace {

constexpr QChar kEllipsis(0x2026);

// The first `count` characters of `text` (all of it when it has fewer).
QString leading(const QString& text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (int i = 0; i < count; ++i) {
    if (finder.toNextBoundary() == -1) return text;
  }
  return text.left(finder.position());
}

// The last `count` characters of `text` (all of it when it has fewer).
QString trailing(const QString& text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toEnd();
  for (int i = 0; i < count; ++i) {
    if (finder.toPreviousBoundary() == -1) return text;
  }
  return text.mid(finder.position());
}

// Far more units of text than `limit` characters take in any script: a text longer than two such slices is cut
// in any case, and only its first and its last slice are looked at.
std::size_t sliceFor(int limit) {
  return static_cast<std::size_t>(limit) * 16;
}

}  // namespace

QString actionText(const QString& text) {
  QString out = shown(text);
  out.replace('&', "&&");
  return out;
}

QString actionText(const std::string& text) {
  return actionText(shown(text));
}

QString richEscaped(const QString& whole) {
  const QString text = shown(whole);
  const QString escaped = text.toHtmlEscaped();
  if (escaped == text) return text;
  // A tooltip is read as rich text only when it looks like markup: "Tom &amp; Jerry" alone would show its
  // entity. The span makes it markup; pre-wrap keeps runs of spaces.
  return QStringLiteral("<span style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</span>");
}

QString richEscaped(const std::string& text) {
  return richEscaped(shown(text));
}

void setPlainText(QLabel* label, const std::string& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(shown(text));
}

QLabel* plainLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  setPlainText(label, text);
  return label;
}

int characterCount(const QString& text, int stopAfter) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (count <= stopAfter && finder.toNextBoundary() != -1) ++count;
  return count;
}

QString elidedMiddle(const QString& text, int limit, bool* cut) {
  // No character takes less than one unit.
  if (text.size() <= limit) {
    if (cut != nullptr) *cut = false;
    return text;
  }
  const qsizetype slice = qsizetype(sliceFor(limit));
  const bool shortened = text.size() > 2 * slice || characterCount(text, limit) > limit;
  if (cut != nullptr) *cut = shortened;
  if (!shortened) return text;
  const int head = limit / 2;
  return leading(text.left(slice), head) + kEllipsis + trailing(text.right(slice), limit - 1 - head);
}

QString elidedMiddle(std::string_view utf8, int limit, bool* cut) {
  const std::size_t slice = sliceFor(limit);
  if (utf8.size() <= 2 * slice) return elidedMiddle(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), limit, cut);
  if (cut != nullptr) *cut = true;
  auto continuation = [&utf8](std::size_t i) { return (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80; };
  std::size_t headEnd = slice;
  while (headEnd > 0 && continuation(headEnd)) --headEnd;
  std::size_t tailStart = utf8.size() - slice;
  while (tailStart < utf8.size() && continuation(tailStart)) ++tailStart;
  const int head = limit / 2;
  return leading(QString::fromUtf8(utf8.data(), qsizetype(headEnd)), head) + kEllipsis +
         trailing(QString::fromUtf8(utf8.data() + tailStart, qsizetype(utf8.size() - tailStart)), limit - 1 - head);
}

}  // namespace tarnhold::app::look
