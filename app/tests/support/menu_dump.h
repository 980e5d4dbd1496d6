#pragma once
// A menu as lines of text, so a menu case is one table row: "--" a divider, "# Title" a section header, "| Text"
// a status line (read, not chosen), "> Title" a submenu with its items indented two spaces (each submenu is told
// it is about to show first, as opening it does); then marks: " [off]" disabled, " [x]"/" [ ]" a check mark,
// " <Ctrl+Q>" a key equivalent, " {symbol}" the symbol's name, " ?tooltip?" the tooltip.

#include <QAction>
#include <QMenu>
#include <QWidgetAction>

#include <string>
#include <vector>

namespace tarnhold::app::testing {

inline void dumpMenu(const QMenu* menu, std::vector<std::string>& out, const std::string& indent = "") {
  for (const QAction* a : menu->actions()) {
    QString text = a->text();
    text.replace("&&", "&");
    if (a->isSeparator()) {
      out.push_back(indent + (text.isEmpty() ? "--" : "# " + text.toStdString()));
      continue;
    }
    const bool status = qobject_cast<const QWidgetAction*>(a) != nullptr;
    std::string line = indent;
    if (a->menu() != nullptr) line += "> ";
    if (status) line += "| ";
    line += text.toStdString();
    if (!a->isEnabled() && !status && a->menu() == nullptr) line += " [off]";
    if (a->isCheckable()) line += a->isChecked() ? " [x]" : " [ ]";
    if (!a->shortcut().isEmpty()) line += " <" + a->shortcut().toString().toStdString() + ">";
    const QString symbol = a->property("symbol").toString();
    if (!symbol.isEmpty()) line += " {" + symbol.toStdString() + "}";
    if (!a->toolTip().isEmpty() && a->toolTip() != a->iconText()) {
      line += " ?" + a->toolTip().toStdString() + "?";
    }
    out.push_back(line);
    if (QMenu* sub = a->menu()) {
      emit sub->aboutToShow();
      dumpMenu(sub, out, indent + "  ");
    }
  }
}

inline std::vector<std::string> dumpMenu(const QMenu* menu) {
  std::vector<std::string> out;
  dumpMenu(menu, out);
  return out;
}

}  // namespace tarnhold::app::testing
