#pragma once
// A name for screen readers on a menu item other than its text. Qt's menus name each item after its text and
// expose nothing else of it (neither its tooltip nor a property), so an item whose state shows as a symbol
// (a row "Editor" with a check mark) would be read as its bare text.

class QAction;
class QString;

namespace tarnhold::app::accessible {

// Screen readers read the item of `action` in any menu as `name`. Set before the menu is first shown.
void setMenuItemName(QAction* action, const QString& name);

}  // namespace tarnhold::app::accessible
