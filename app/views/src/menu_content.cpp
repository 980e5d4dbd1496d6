#include "tarnhold/app/menu_content.h"

#include "tarnhold/app/accessible_menu_item.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/restore_coordinator.h"
#include "tarnhold/app/running_app_index.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/app/updater.h"
#include "tarnhold/text.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWidgetAction>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

namespace tarnhold::app {

namespace {

void setSymbol(QAction* action, const char* name) {
  action->setProperty(MenuContent::kSymbolProperty, QString::fromUtf8(name));
}

void setAccessibility(QAction* action, const QString& label) {
  const QString text = look::shown(label);
  action->setProperty(MenuContent::kAccessibilityProperty, text);
  accessible::setMenuItemName(action, text);
}

// A name as a row shows it: a long one cut in the middle.
QString shownName(const std::string& name, bool* cut = nullptr) {
  return look::elidedMiddle(name, MenuContent::kNameChars, cut);
}

// A line of the menu that is read, not chosen (the display setup, the notice): not selectable, yet drawn in
// the menu's text colour, where a disabled item would be greyed out past reading. Its symbol sits in the
// column of the items' symbols and its text lines up with theirs. A long text wraps at a width a menu can
// take and is cut after `maxLines` lines.
class StatusLine : public QWidget {
 public:
  StatusLine(const QString& text, const QIcon& symbol, int maxLines, QMenu* menu) : symbol_(symbol) {
    setFont(menu->font());
    colour_ = menu->palette().color(QPalette::Active, QPalette::Text);
    // The height of a one-line item in the menu's style.
    QStyleOptionMenuItem item;
    item.initFrom(menu);
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.text = QStringLiteral("X");
    item.maxIconWidth = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu);
    const QFontMetrics fm(font());
    const int itemHeight =
        menu->style()
            ->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(fm.horizontalAdvance('X'), fm.height()), menu)
            .height();
    margin_ = menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu) + 4;
    iconColumn_ = std::max(item.maxIconWidth, 20) + kGap;

    const int width = fm.averageCharWidth() * MenuContent::kStatusLineChars;
    lines_ = wrap(text, fm, width, std::max(1, maxLines));
    setProperty(MenuContent::kShownLinesProperty, lines_.join('\n'));
    int textWidth = 0;
    for (const QString& line : lines_) textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    padding_ = std::max(0, (itemHeight - fm.height()) / 2);
    size_ = QSize(margin_ + iconColumn_ + textWidth + margin_,
                  padding_ * 2 + fm.height() + (static_cast<int>(lines_.size()) - 1) * fm.lineSpacing());
  }

  bool isCut() const { return cut_; }
  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetrics fm(font());
    if (!symbol_.isNull()) {
      const int side = 16;
      symbol_.paint(&p,
                    QRect(margin_ + (iconColumn_ - kGap - side) / 2, padding_ + (fm.height() - side) / 2, side, side),
                    Qt::AlignCenter, QIcon::Normal);
    }
    p.setPen(colour_);
    int y = padding_ + fm.ascent();
    for (const QString& line : lines_) {
      p.drawText(QPoint(margin_ + iconColumn_, y), line);
      y += fm.lineSpacing();
    }
  }

 private:
  // The text in lines of at most `width`, broken between words where it can; what does not fit in `maxLines`
  // ends the last one with an ellipsis.
  QStringList wrap(QString text, const QFontMetrics& fm, int width, int maxLines) {
    for (QChar& c : text) {
      if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = ' ';
    }
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (static_cast<int>(lines.size()) == maxLines - 1) {
        const QString rest = text.mid(line.textStart()).trimmed();
        const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
        cut_ = shown != rest;
        lines << shown;
        break;
      }
      QString part = text.mid(line.textStart(), line.textLength());
      while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
      lines << part;
    }
    layout.endLayout();
    if (lines.isEmpty()) lines << QString();
    return lines;
  }

  // Between the symbol's column and the text.
  static constexpr int kGap = 4;
  QIcon symbol_;
  QStringList lines_;
  bool cut_ = false;
  QColor colour_;
  int margin_ = 0;
  int iconColumn_ = 0;
  int padding_ = 0;
  QSize size_;
};

// Qt's tooltip window of the text shown: visible, or still fading in where the desktop fades tooltips in.
QWidget* shownToolTip() {
  QWidget* fading = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() != QLatin1String("qtooltip_label")) continue;
    if (w->isVisible()) return w;
    const auto* label = qobject_cast<QLabel*>(w);
    if (label != nullptr && label->text() == QToolTip::text()) fading = w;
  }
  return fading;
}

// Where a tip of `size` for the row `row` of `menu` covers neither the menu nor its open `submenu` (null when
// none is open), on `screen`: level with the row beside both menus, first on the side away from the submenu;
// else below or above both. None when there is no such room.
std::optional<QPoint> tipPlace(QSize size, const QRect& row, const QRect& menu, const QRect& submenu,
                               const QRect& screen) {
  const QRect menus = menu.united(submenu);
  const int y = std::clamp(row.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  const QPoint left(menus.left() - size.width(), y);
  const QPoint right(menus.right() + 1, y);
  // Submenus open to the right where there is room.
  const bool submenuLeft = !submenu.isNull() && submenu.center().x() < menu.center().x();
  const int x = std::clamp(row.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  for (const QPoint at : {submenuLeft ? right : left, submenuLeft ? left : right, QPoint(x, menus.bottom() + 1),
                          QPoint(x, menus.top() - size.height())}) {
    if (screen.contains(QRect(at, size))) return at;
  }
  return std::nullopt;
}

// Qt shows a row's tooltip once the pointer has rested on it, but not for a row that opens a submenu: the
// submenu opens first, and with it Qt's wait for the tooltip ends, so a name cut short in such a row could never
// be read whole. These rows' tooltips are shown here as Qt shows the others: the style's delay after the pointer
// came onto the row, again after the submenu opened (which hides a tip shown before), only while the pointer is on
// the row. Qt hides the tip as any other (the pointer leaving the row, a click); a menu closed with a key would
// leave it on screen for some ten seconds, so it goes with the menu.
class SubmenuRowTips : public QObject {
 public:
  static void install(QMenu* menu) {
    if (menu->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly) == nullptr) new SubmenuRowTips(menu);
  }

 private:
  static constexpr const char* kName = "submenuRowTips";

  explicit SubmenuRowTips(QMenu* menu) : QObject(menu), menu_(menu) {
    setObjectName(kName);
    wait_.setSingleShot(true);
    connect(menu, &QMenu::hovered, this, &SubmenuRowTips::hovered);
    connect(&wait_, &QTimer::timeout, this, &SubmenuRowTips::show);
    connect(menu, &QMenu::aboutToHide, this, [this] {
      forget();
      QToolTip::hideText();
    });
  }

  void forget() {
    disconnect(opened_);
    wait_.stop();
    row_ = nullptr;
  }

  void hovered(QAction* action) {
    forget();
    // A row's tooltip is its text unless one was set.
    if (action->menu() == nullptr || action->toolTip() == action->iconText()) return;
    row_ = action;
    opened_ = connect(action->menu(), &QMenu::aboutToShow, &wait_, [this] { wait_.start(); });
    wait_.start(menu_->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, menu_));
  }

  void show() {
    if (row_ == nullptr || !menu_->toolTipsVisible() || !menu_->isVisible() || menu_->activeAction() != row_) return;
    const QRect rect = menu_->actionGeometry(row_);
    const QPoint pointer = QCursor::pos();
    if (!rect.contains(menu_->mapFromGlobal(pointer))) return;
    QToolTip::showText(pointer, row_->toolTip(), menu_, rect);
    // Qt puts it by the pointer, over the submenu the row opened (the tip is often wider than the menu): it goes
    // where it covers neither menu.
    QWidget* tip = shownToolTip();
    const QMenu* submenu = row_->menu();
    const QScreen* screen = menu_->screen();
    if (tip == nullptr || screen == nullptr) return;
    const QRect row(menu_->mapToGlobal(rect.topLeft()), rect.size());
    const QRect open = submenu->isVisible() ? submenu->frameGeometry() : QRect();
    if (std::optional<QPoint> at =
            tipPlace(tip->frameSize(), row, menu_->frameGeometry(), open, screen->availableGeometry())) {
      tip->move(*at);
    }
  }

  QMenu* menu_;
  QPointer<QAction> row_;
  QTimer wait_;
  QMetaObject::Connection opened_;
};

// Closes the open menu with its open submenus.
void closeMenus() {
  for (int guard = 0; guard < 16; ++guard) {
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr || !popup->close()) return;
  }
}

}  // namespace

MenuContent::MenuContent(AppState& state, std::function<void()> openSettings, QObject* parent)
    : QObject(parent), state_(state), openSettings_(std::move(openSettings)) {
  // The groups' submenus are made at the first idle moment, so the first opening finds them like any later one.
  QTimer::singleShot(0, this, [this] { prepareGroupMenus(); });
}

MenuContent::~MenuContent() {
  for (const QPointer<QShortcut>& shortcut : shortcuts_) delete shortcut.data();
  delete generation_.data();
  for (const QPointer<QMenu>& old : retired_) delete old.data();
  delete groupMenuOwner_.data();
}

void MenuContent::aboutToShow(QMenu* menu) {
  const bool granted = state_.accessibilityGranted();
  if (granted) state_.refreshDrift();
  build(menu);
  // The notice line has been in front of the user.
  if (granted) state_.noticeShown();
}

QWidgetAction* MenuContent::statusLine(QMenu* menu, const QString& text, const char* symbol, int maxLines,
                                       const std::optional<QString>& shown) {
  const QString full = look::shown(text);
  auto* action = new QWidgetAction(generation_);
  // Screen readers read a menu's items by their texts.
  action->setText(look::actionText(full));
  if (symbol != nullptr) setSymbol(action, symbol);
  auto* line = new StatusLine(shown.value_or(full), symbol != nullptr ? look::symbol(symbol) : QIcon(), maxLines, menu);
  if (line->isCut() || (shown && *shown != full)) {
    action->setToolTip(look::richEscaped(full));
    line->setToolTip(action->toolTip());
  }
  action->setDefaultWidget(line);
  action->setEnabled(false);
  place(menu, action);
  return action;
}

QString MenuContent::noticeShown(const std::string& notice) const {
  // The notice as the line shows it, each long name in it replaced by the form its row shows: looking for a name
  // then costs the length of the shown notice, whatever the name's length. The notice was written below the views,
  // which quote a name with text::elidedMiddle: that is the form looked for, byte for byte.
  std::string shown = look::shown(notice).toStdString();
  std::vector<std::pair<std::string, std::string>> names;
  auto add = [&](const std::string& name) {
    // No name of at most kNameChars bytes has more characters.
    if (name.size() <= static_cast<std::size_t>(kNameChars)) return;
    std::string quoted = text::elidedMiddle(name);
    if (quoted.size() > shown.size()) return;
    bool cut = false;
    const QString row = shownName(name, &cut);
    if (cut) names.emplace_back(std::move(quoted), row.toStdString());
  };
  for (const LayoutGroup& g : state_.layoutFile().groups) add(g.name);
  for (const RunningApp& row : state_.rememberedApps()) add(row.name);
  for (const RunningApp& row : state_.otherApps()) add(row.name);
  // A name inside a longer one is shortened with it.
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [quoted, row] : names) {
    if (quoted.size() > shown.size()) continue;
    // Boyer-Moore: a search costs the notice's length, also for a name of one letter repeated.
    const std::boyer_moore_searcher searcher(quoted.begin(), quoted.end());
    std::string out;
    auto from = shown.cbegin();
    for (auto [at, end] = searcher(from, shown.cend()); at != shown.cend(); std::tie(at, end) = searcher(from, shown.cend())) {
      out.append(from, at);
      out += row;
      from = end;
    }
    if (from == shown.cbegin()) continue;
    out.append(from, shown.cend());
    shown = std::move(out);
  }
  return QString::fromStdString(shown);
}

void MenuContent::place(QMenu* menu, QAction* action) {
  menu->insertAction(menu == target_ ? before_ : nullptr, action);
}

void MenuContent::separator(QMenu* menu, const char* title) {
  auto* divider = new QAction(look::actionText(title), generation_);
  divider->setSeparator(true);
  place(menu, divider);
}

void MenuContent::section(QMenu* menu, const char* title) {
  separator(menu, title);
}

QAction* MenuContent::command(QMenu* menu, const char* title, std::function<void()> run, bool enabled) {
  QAction* a = new QAction(look::actionText(title), generation_);
  a->setEnabled(enabled);
  // After the menu has closed, never inside it: an alert's nested loop must not run under the menu.
  connect(a, &QAction::triggered, a, [run = std::move(run)] { QTimer::singleShot(0, qApp, run); });
  place(menu, a);
  return a;
}

void MenuContent::setShortcut(QMenu* menu, QAction* action, const char* keys) {
  action->setShortcut(QKeySequence(keys));
  // Qt gives the shortcut of an action in a menu only to the window that holds the menu (its menu bar); this
  // menu stands alone, so while it is open (a submenu of it too) the keys it shows run the item.
  auto* shortcut = new QShortcut(QKeySequence(keys), menu);
  shortcut->setContext(Qt::ApplicationShortcut);
  QPointer<QAction> target = action;
  connect(shortcut, &QShortcut::activated, action, [target] {
    closeMenus();
    if (target != nullptr && target->isEnabled()) target->trigger();
  });
  shortcuts_.push_back(shortcut);
}

void MenuContent::build(QMenu* menu) {
  for (const QPointer<QShortcut>& shortcut : shortcuts_) delete shortcut.data();
  shortcuts_.clear();
  // The previous generation goes, and its items with it; so do the submenus of groups that changed or went
  // away. The other groups' items stay where they are in the menu: with thousands of groups, taking them out
  // and putting them back would make most of the time of an opening.
  delete generation_.data();
  for (const QPointer<QMenu>& old : retired_) delete old.data();
  retired_.clear();
  const QList<QAction*> left = menu->actions();
  for (QAction* a : left) {
    // Anything else goes as QMenu::clear would take it.
    if (a->menu() != nullptr && a->menu()->parent() == groupMenuOwner_) continue;
    menu->removeAction(a);
    if (a->parent() == menu && a->associatedObjects().isEmpty()) delete a;
  }
  generation_ = new QWidget();
  target_ = menu;
  before_ = nullptr;
  menu->setToolTipsVisible(true);
  SubmenuRowTips::install(menu);
  AppState* state = &state_;

  if (state_.accessibilityGranted()) {
    // The groups' items first, in place; what comes before them goes before the first.
    const std::vector<LayoutGroup>& groups = state_.layoutFile().groups;
    const std::vector<QAction*> groupItems = groupsSection(menu, groups);
    before_ = groupItems.empty() ? nullptr : groupItems.front();

    // Header: the display setup, with the sync state; an error says so in words as well.
    // A setup's name may come from a peer, and a sync error may quote paths and names: each is quoted in part.
    const QString name = look::quoted(state_.configurationName());
    if (const SyncStatus::Error* error = state_.sync().status().asError()) {
      QWidgetAction* header = statusLine(menu, name + ", sync error", "exclamationmark.icloud");
      header->setToolTip(look::richEscaped(name + ", sync error\n" + look::quoted(error->message)));
      header->defaultWidget()->setToolTip(header->toolTip());
      setAccessibility(header, name + ", sync error");
      header->setObjectName("header");
    } else if (state_.sync().enabled()) {
      QWidgetAction* header = statusLine(menu, name, "icloud");
      setAccessibility(header, name + ", sync on");
      header->setObjectName("header");
    } else {
      statusLine(menu, name)->setObjectName("header");
    }
    if (const std::optional<std::string>& notice = state_.notice()) {
      statusLine(menu, look::shown(*notice), nullptr, kNoticeLines, noticeShown(*notice))->setObjectName("notice");
    }
    separator(menu);

    section(menu, "Remembered Apps");
    if (state_.rememberedApps().empty()) statusLine(menu, "No remembered apps yet");
    for (const RunningApp& row : state_.rememberedApps()) appMenu(menu, row);
    if (!state_.otherApps().empty()) {
      QMenu* others = new QMenu(look::actionText("Other Running Apps"), generation_);
      others->setToolTipsVisible(true);
      SubmenuRowTips::install(others);
      for (const RunningApp& row : state_.otherApps()) appMenu(others, row);
      place(menu, others->menuAction());
    }

    if (!groups.empty()) {
      separator(menu);
      section(menu, "Groups");
    }
    before_ = nullptr;

    separator(menu);
    command(
        menu, "Restore All", [state] { state->restoreAll(); }, !state_.rememberedIDs().empty());
    QAction* settings = command(menu, "Settings…", [open = openSettings_] {
      if (open) open();
    });
    setShortcut(menu, settings, "Ctrl+,");
  } else {
    // Kept for when access comes back.
    for (QAction* a : menu->actions()) menu->removeAction(a);
    statusLine(menu, "Accessibility access needed");
    command(menu, "Grant Accessibility Access…", [state] { state->showWelcome(); });
  }
  tail(menu);
  target_ = nullptr;
}

void MenuContent::tail(QMenu* menu) {
  AppState* state = &state_;
  separator(menu);
  // A build without a release feed has nothing to check.
  if (state_.updater().hasReleaseFeed()) {
    command(
        menu, "Check for Updates…", [state] { state->updater().checkForUpdates(); },
        state_.updater().canCheckForUpdates());
  }
  setShortcut(menu, command(menu, "Tarnhold Help", [state] { state->showHelp(); }), "Ctrl+?");
  command(menu, "About Tarnhold", [state] { state->showAbout(); });
  setShortcut(menu, command(menu, "Quit Tarnhold", [quit = quit] { quit(); }), "Ctrl+Q");
}

void MenuContent::appMenu(QMenu* parent, const RunningApp& row) {
  AppState* state = &state_;
  const bool remembered = state_.rememberedIDs().count(row.id) > 0;
  bool cut = false;
  QMenu* sub = new QMenu(look::actionText(shownName(row.name, &cut)), generation_);
  sub->setToolTipsVisible(true);
  QAction* title = sub->menuAction();
  title->setObjectName(QString::fromStdString("app:" + row.id));
  // The name as tooltips and screen readers have it: whole, or quoted in part when it is very long.
  const QString name = look::quoted(row.name);
  // A shortened name is whole in the tooltip, above what the mark says, and for screen readers.
  auto help = [title, cut, &name](const QString& text) {
    title->setToolTip(look::richEscaped(cut ? name + (text.isEmpty() ? QString() : "\n" + text) : text));
  };
  if (cut) {
    help({});
    setAccessibility(title, name);
  }
  // The row's label: the first mark that holds.
  auto mark = [title](const char* symbol, const QString& label) {
    title->setIcon(look::symbol(symbol));
    setSymbol(title, symbol);
    setAccessibility(title, label);
  };
  if (state_.incompatibleIDs().count(row.id) > 0) {
    mark("exclamationmark.triangle", name + ", didn't respond to Accessibility");
    help("Didn't respond to Accessibility after launching");
  } else if (state_.autoRestoreOff().count(row.id) > 0) {
    mark("pause.circle", name + ", auto-restore off");
    help("Auto-restore is off on this display setup");
  } else if (state_.driftedIDs().count(row.id) > 0) {
    auto it = state_.driftSummaries().find(row.id);
    const QString summary =
        it != state_.driftSummaries().end() ? look::quoted(it->second) : QStringLiteral("windows moved");
    mark("arrow.triangle.2.circlepath", name + ", " + summary);
    help(summary);
  } else if (auto full = state_.fullScreenCounts().find(row.id); full != state_.fullScreenCounts().end()) {
    // Left as it is by a restore: not in place, not missing.
    const QString text = QString::fromStdString(RestoreCoordinator::fullScreenText(full->second, false));
    mark("arrow.up.left.and.arrow.down.right", name + ", " + text);
    help(text);
  } else if (remembered) {
    mark("checkmark", name + ", in place");
  }

  command(sub, "Remember", [state, row] { state->remember(row); });
  command(
      sub, "Restore Now", [state, row] { state->restore(row); }, remembered);
  command(
      sub, "Update Saved Layout", [state, row] { state->updateSavedLayout(row); },
      state_.driftedIDs().count(row.id) > 0);
  const bool autoRestoreOn = state_.autoRestoreOff().count(row.id) == 0;
  QAction* toggle = command(
      sub, "Auto-Restore Here", [state, row, autoRestoreOn] { state->setAutoRestore(!autoRestoreOn, row); },
      remembered);
  toggle->setCheckable(true);
  toggle->setChecked(autoRestoreOn);
  separator(sub);
  command(
      sub, "Forget", [state, row] { state->forget(row); }, remembered);
  place(parent, sub->menuAction());
}

std::vector<QMenu*> MenuContent::prepareGroupMenus() {
  if (groupMenuOwner_ == nullptr) groupMenuOwner_ = new QWidget();
  std::map<Uuid, GroupMenu> kept;
  std::vector<QMenu*> submenus;
  for (const LayoutGroup& group : state_.layoutFile().groups) {
    auto old = groupMenus_.find(group.id);
    if (old != groupMenus_.end() && *old->second.group == group) {
      submenus.push_back(kept.insert(groupMenus_.extract(old)).position->second.menu);
    } else if (kept.count(group.id) == 0) {
      submenus.push_back(kept.emplace(group.id, groupMenu(group, groupMenuOwner_)).first->second.menu);
    } else {
      // A second group with the same identifier: the build gives it a submenu of its generation.
      submenus.push_back(nullptr);
    }
  }
  // Groups that changed or went away; the menu may be open now, so they go at the next build.
  for (auto& [id, old] : groupMenus_) retired_.push_back(old.menu);
  groupMenus_ = std::move(kept);
  return submenus;
}

std::vector<QAction*> MenuContent::groupsSection(QMenu* menu, const std::vector<LayoutGroup>& groups) {
  const std::vector<QMenu*> submenus = prepareGroupMenus();
  for (const QPointer<QMenu>& old : retired_) delete old.data();
  retired_.clear();
  std::vector<QAction*> wanted;
  wanted.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    wanted.push_back((submenus[i] != nullptr ? submenus[i] : groupMenu(groups[i], generation_).menu)->menuAction());
  }
  // The menu holds only groups' items now. When they are the wanted ones in order (most openings), nothing
  // moves; new ones go in between those kept; any other change of order puts them all anew.
  QList<QAction*> present = menu->actions();
  if (std::equal(present.begin(), present.end(), wanted.begin(), wanted.end())) return wanted;
  std::size_t matched = 0;
  for (QAction* a : wanted) {
    if (matched < static_cast<std::size_t>(present.size()) && present[qsizetype(matched)] == a) ++matched;
  }
  if (matched != static_cast<std::size_t>(present.size())) {
    for (QAction* a : present) menu->removeAction(a);
    present.clear();
  }
  // Each new item goes before the next kept one after it, or at the end.
  std::vector<QAction*> anchor(wanted.size(), nullptr);
  QAction* next = nullptr;
  qsizetype kept = present.size();
  for (std::size_t i = wanted.size(); i-- > 0;) {
    anchor[i] = next;
    if (kept > 0 && present[kept - 1] == wanted[i]) {
      next = wanted[i];
      --kept;
    }
  }
  kept = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (kept < present.size() && present[kept] == wanted[i]) {
      ++kept;
    } else {
      menu->insertAction(anchor[i], wanted[i]);
    }
  }
  return wanted;
}

MenuContent::GroupMenu MenuContent::groupMenu(const LayoutGroup& group, QWidget* owner) {
  bool cut = false;
  GroupMenu item{std::make_shared<const LayoutGroup>(group),
                 new QMenu(look::actionText(shownName(group.name, &cut)), owner)};
  QAction* title = item.menu->menuAction();
  title->setObjectName(QString::fromStdString("group:" + group.id.string()));
  if (cut) {
    // Whole, or quoted in part when it is very long.
    const QString name = look::quoted(group.name);
    title->setToolTip(look::richEscaped(name));
    setAccessibility(title, name);
  }
  item.menu->setToolTipsVisible(true);
  connect(item.menu, &QMenu::aboutToShow, item.menu,
          [this, menu = item.menu, shown = item.group] { fillGroupMenu(menu, shown); });
  return item;
}

void MenuContent::fillGroupMenu(QMenu* menu, const std::shared_ptr<const LayoutGroup>& group) {
  AppState* state = &state_;
  if (menu->actions().isEmpty()) {
    // Owned by their submenu, which lives longer than a generation.
    command(menu, "Restore", [state, group] { state->restore(*group); })->setParent(menu);
    QAction* remember = command(menu, "Remember", [state, group] { state->remember(*group); });
    remember->setParent(menu);
    remember->setObjectName("remember");
  }
  // Whether a member runs now, when the submenu opens.
  if (auto* remember = menu->findChild<QAction*>("remember", Qt::FindDirectChildrenOnly)) {
    remember->setEnabled(state_.coordinator().runningAppIndex().anyMemberRunning(*group));
  }
}

}  // namespace tarnhold::app
