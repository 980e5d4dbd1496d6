#pragma once
// The looks of every view in one place, keyed by the names the views use: symbols (icons bundled in the
// program, painted, so no icon theme is needed), type sizes, tones, and the escaping that keeps data plain.

#include "tarnhold/app/plain_text.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QFontMetrics;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarnhold::app::look {

// The application's icon at `size` points, hidden from screen readers (object name "appIcon").
QLabel* appIconLabel(int size, QWidget* parent);
// A window's title inside it: title 2, bold, read as a heading.
QLabel* windowTitleLabel(const std::string& text, QWidget* parent);

// --- Symbols

// The icon for a symbol name (e.g. "macwindow.on.rectangle", "checkmark.circle.fill"); a plain dot for a name
// without a drawing. `tint` colours the drawing; invalid: the palette's text colour.
QIcon symbol(const std::string& name, QColor tint = {});
// Whether the registry has a drawing for the name.
bool hasSymbol(const std::string& name);
// A label showing the symbol at `size` points; the name is kept in the "symbol" property for tests.
QLabel* symbolLabel(const std::string& name, int size, QColor tint = {}, QWidget* parent = nullptr);
// The property under which widgets keep their symbol's name.
constexpr const char* kSymbolProperty = "symbol";

// --- Typography

enum class TextStyle {
  largeTitle,
  title,
  title2,
  title3,
  headline,
  body,
  callout,
  caption,
  caption2,
  monospacedCaption
};
QFont font(TextStyle style);
void apply(QWidget* widget, TextStyle style);

// --- Accessibility

// Announces the widget (a label) as a heading; its name is its text read as plain text.
void setHeader(QWidget* widget);

// --- Tones

QColor accent();      // the palette's highlight
QColor primary();     // the palette's text
QColor secondary();   // text at 55 %, stronger where needed for a contrast of 4.5:1
QColor link();        // the accent, moved towards the text colour where needed for a contrast of 4.5:1
QColor tertiary();    // text at 35 %
QColor quaternary();  // text at 18 %
QColor red();
QColor green();
QColor orange();
QColor withOpacity(QColor color, double opacity);
// Sets a widget's foreground colour.
void setTone(QWidget* widget, QColor color);

// --- Controls

// One piece of a text that is cut to fit, and how it may be cut.
struct TextPiece {
  enum class Cut {
    last,    // only when nothing else is left to cut
    middle,  // loses its middle
    path,    // loses the middle of its folders first: its last part, the name that tells, stays whole
  };
  QString text;
  Cut cut = Cut::last;
};
// The pieces joined and cut to `width`: first each path loses the middle of its folders ("/home/al/…/tools"),
// then each `middle` piece loses its middle; a text that still does not fit is cut in the middle as a whole.
QString elidedPieces(const QFontMetrics& metrics, const std::vector<TextPiece>& pieces, int width);

// A label that elides its text in the middle when it is too narrow, and shows the whole text as its tooltip
// and to screen readers (at most kMostShownChars characters of it, as everywhere).
class MiddleElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit MiddleElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  // A text in pieces, cut as elidedPieces() cuts it.
  void setPieces(std::vector<TextPiece> pieces);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateElided();
  QString full_;
  std::vector<TextPiece> pieces_;
};

// A check box whose title is elided in the middle when it is too narrow, whole in its tooltip and for screen
// readers (at most kMostShownChars characters of it). It asks for the whole title's width but can be made as
// narrow as its box and a few characters, so a long name never widens the form it stands in. The title is plain:
// "&" shows as itself.
class MiddleElidedCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit MiddleElidedCheckBox(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The check box's size with `text` as its title.
  QSize sizeFor(const QString& text) const;
  void updateElided();
  QString full_;
};

// A header with a disclosure triangle that shows or hides its content.
class DisclosureGroup : public QWidget {
  Q_OBJECT
 public:
  explicit DisclosureGroup(QWidget* parent = nullptr);
  // The header row (the triangle button comes first); add labels or controls to it.
  QWidget* header() const { return header_; }
  QVBoxLayout* contentLayout() const { return contentLayout_; }
  bool isExpanded() const;
  void setExpanded(bool expanded);
  // What screen readers call the triangle: "Details of " and what the row is.
  void setSubject(const QString& subject);

 signals:
  void expandedChanged(bool expanded);

 private:
  QWidget* header_;
  QToolButton* toggle_;
  QWidget* content_;
  QVBoxLayout* contentLayout_;
};

// The one look of a delete button: a borderless button with the red trash symbol, the help as its tooltip and
// the accessible name for screen readers. It asks nothing; its owner connects what it removes.
QToolButton* deleteButton(const std::string& help, const std::string& accessibleName, QWidget* parent = nullptr);

// A button drawn as a link: no bevel, the link tone, a pointing hand; `text` has its "&" doubled.
QPushButton* linkButton(const std::string& text, QWidget* parent = nullptr);

// The application's own icon (a tile with two windows), for the about and welcome windows and the window
// icon.
QIcon appIcon();

// Saves a picture of the widget as a PNG (for the gallery); answers whether it was written.
bool saveScreenshot(QWidget* widget, const QString& path);

}  // namespace tarnhold::app::look
