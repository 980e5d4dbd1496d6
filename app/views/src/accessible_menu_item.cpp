#include "tarnhold/app/accessible_menu_item.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStyle>

namespace tarnhold::app::accessible {

namespace {

constexpr const char* kMenuItemName = "accessibleMenuItemName";

// A menu item as Qt's own menus present one (role, state, place, submenu, press), named by the action's
// property instead of its text.
class NamedMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit NamedMenuItem(QAction* action) : action_(action) {}

  bool isValid() const override { return action_ != nullptr && owner() != nullptr; }
  QObject* object() const override { return action_; }
  QWindow* window() const override {
    QMenu* menu = owner();
    return menu != nullptr ? menu->window()->windowHandle() : nullptr;
  }

  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
  QAccessibleInterface* child(int index) const override {
    if (index == 0 && action_->menu() != nullptr) return QAccessible::queryAccessibleInterface(action_->menu());
    return nullptr;
  }
  int childCount() const override { return action_->menu() != nullptr ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child != nullptr && child->role() == QAccessible::PopupMenu && child->object() == action_->menu()) return 0;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* submenu = child(0);
    return submenu != nullptr && submenu->rect().contains(x, y) ? submenu : nullptr;
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return action_->property(kMenuItemName).toString();
      case QAccessible::Accelerator:
        return action_->shortcut().toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QMenu* menu = owner();
    if (menu == nullptr) return {};
    return menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0)));
  }
  QAccessible::Role role() const override {
    return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    QMenu* menu = owner();
    if (menu == nullptr || !menu->isVisible() || !action_->isVisible()) s.invisible = true;
    if (menu != nullptr && menu->activeAction() == action_) s.focused = true;
    if (menu != nullptr && menu->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, menu)) s.hotTracked = true;
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    if (action_->isCheckable()) s.checkable = true;
    if (action_->isChecked()) s.checked = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (action_->isSeparator()) return {};
    return {action_->menu() != nullptr ? showMenuAction() : pressAction()};
  }
  void doAction(const QString& name) override {
    if (!action_->isEnabled()) return;
    if (name == pressAction()) {
      action_->trigger();
    } else if (name == showMenuAction()) {
      QMenu* menu = owner();
      if (action_->menu() != nullptr && action_->menu()->isVisible()) {
        action_->menu()->hide();
      } else if (menu != nullptr) {
        menu->setActiveAction(action_);
      }
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The menu the item is in, found when asked: the action may be added after its interface was made.
  QMenu* owner() const {
    if (action_ == nullptr) return nullptr;
    for (QObject* object : action_->associatedObjects()) {
      auto* menu = qobject_cast<QMenu*>(object);
      if (menu != nullptr && menu->actions().contains(action_.data())) return menu;
    }
    return nullptr;
  }

  QPointer<QAction> action_;
};

QAccessibleInterface* menuItemFactory(const QString&, QObject* object) {
  auto* action = qobject_cast<QAction*>(object);
  if (action == nullptr || !action->property(kMenuItemName).isValid()) return nullptr;
  return new NamedMenuItem(action);
}

}  // namespace

void setMenuItemName(QAction* action, const QString& name) {
  static const bool installed = [] {
    QAccessible::installFactory(menuItemFactory);
    return true;
  }();
  (void)installed;
  action->setProperty(kMenuItemName, name);
}

}  // namespace tarnhold::app::accessible
