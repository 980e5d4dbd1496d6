#include "tarnhold/app/plain_text.h"

namespace tarnhold::app::look {

QString actionText(const QString& text) {
  QString out = text;
  out.replace('&', "&&");
  return out;
}

QString actionText(const std::string& text) {
  return actionText(QString::fromStdString(text));
}

QString richEscaped(const QString& text) {
  const QString escaped = text.toHtmlEscaped();
  if (escaped == text) return text;
  // A tooltip is read as rich text only when it looks like markup: "Tom &amp; Jerry" alone would show its
  // entity. The span makes it markup; pre-wrap keeps runs of spaces.
  return QStringLiteral("<span style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</span>");
}

QString richEscaped(const std::string& text) {
  return richEscaped(QString::fromStdString(text));
}

void setPlainText(QLabel* label, const std::string& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(text));
}

QLabel* plainLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  setPlainText(label, text);
  return label;
}

}  // namespace tarnhold::app::look
