#include "tarnhold/app/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace tarnhold::app::accessible {

namespace {

constexpr const char* kHeading = "accessibleHeading";
constexpr const char* kHidden = "accessibleHidden";
constexpr const char* kValue = "accessibleValue";
constexpr const char* kSingleRole = "accessibleSingleRole";

class HeadingInterface : public QAccessibleWidget {
 public:
  explicit HeadingInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
  QString text(QAccessible::Text t) const override {
    QString out = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && out.isEmpty()) {
      if (auto* label = qobject_cast<QLabel*>(widget())) out = label->text();
    }
    return out;
  }
};

class HiddenInterface : public QAccessibleWidget {
 public:
  explicit HiddenInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

// A label (or other widget) with a value: its name is the accessible name, else the label's text.
class ValueInterface : public QAccessibleWidget {
 public:
  explicit ValueInterface(QWidget* widget)
      : QAccessibleWidget(widget,
                          qobject_cast<QLabel*>(widget) != nullptr ? QAccessible::StaticText : QAccessible::Client) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return widget()->property(kValue).toString();
    QString out = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && out.isEmpty()) {
      if (auto* label = qobject_cast<QLabel*>(widget())) out = label->text();
    }
    return out;
  }
};

class SingleInterface : public QAccessibleWidget {
 public:
  explicit SingleInterface(QWidget* widget)
      : QAccessibleWidget(widget, static_cast<QAccessible::Role>(widget->property(kSingleRole).toInt())) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (widget->property(kHidden).toBool()) return new HiddenInterface(widget);
  if (widget->property(kSingleRole).isValid()) return new SingleInterface(widget);
  if (widget->property(kHeading).toBool()) return new HeadingInterface(widget);
  if (widget->property(kValue).isValid()) return new ValueInterface(widget);
  return nullptr;
}

void installOnce() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

// Qt keeps the interface it made first (setting a label's text makes one); drop an interface made before the
// mark so the next query comes to the factory.
template <class Interface>
void remake(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (face != nullptr && dynamic_cast<Interface*>(face) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
  }
}

}  // namespace

void markHeading(QWidget* widget) {
  installOnce();
  widget->setProperty(kHeading, true);
  remake<HeadingInterface>(widget);
}

void hide(QWidget* widget) {
  installOnce();
  widget->setProperty(kHidden, true);
  widget->setProperty(kHeading, false);
  remake<HiddenInterface>(widget);
}

void makeSingleElement(QWidget* widget, QAccessible::Role role) {
  installOnce();
  widget->setProperty(kSingleRole, static_cast<int>(role));
  remake<SingleInterface>(widget);
}

void setValue(QWidget* widget, const QString& value) {
  installOnce();
  const bool first = !widget->property(kValue).isValid();
  widget->setProperty(kValue, value);
  if (first) remake<ValueInterface>(widget);
}

}  // namespace tarnhold::app::accessible
