/*
 * Builds the settings window as a document-mode tab widget with three pages: General, Layouts and
 * Groups. Each page comes from its factory in Tabs, called with the shared AppState. A missing
 * factory, or one that returns null, gets an empty placeholder page. The window starts at its
 * minimum size and gets the shared window keys.
 */
#include "tarnhold/app/settings_view.h"

#include "tarnhold/app/look.h"
#include "tarnhold/app/window_keys.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarnhold::app {

namespace {

void addTab(QTabWidget* tabs, AppState& state, const SettingsView::TabFactory& factory, const char* symbol,
            const char* title) {
  // The tab widget takes ownership of the page once it is added.
  QWidget* page = factory ? factory(state) : nullptr;
  if (page == nullptr) page = new QWidget();
  const int index = tabs->addTab(page, look::symbol(symbol), look::actionText(title));
  // The tab keeps its symbol name, for example "gear" for General, so it can be identified later
  // by symbol.
  tabs->tabBar()->setTabData(index, QString::fromUtf8(symbol));
}

}  // namespace

SettingsView::SettingsView(AppState& state, const Tabs& tabs, QWidget* parent) : QWidget(parent) {
  setObjectName("settingsView");
  setWindowTitle(QString::fromUtf8(kTitle));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("settingsTabs");
  tabs_->setDocumentMode(true);
  addTab(tabs_, state, tabs.general, "gear", "General");
  addTab(tabs_, state, tabs.layouts, "rectangle.3.group", "Layouts");
  addTab(tabs_, state, tabs.groups, "square.stack.3d.up", "Groups");
  layout->addWidget(tabs_);
  // Opens at its least size; wider or taller, the tabs take the room (long names show more of themselves).
  setMinimumSize(kWidth, kHeight);
  resize(kWidth, kHeight);
  installWindowKeys(this);
}

}  // namespace tarnhold::app
