/*
 * Gives the app's menu a place on screen: a system tray icon when a tray exists, or else a small
 * window whose button opens the same menu. The menu is owned here and refilled through the
 * populate callback every time it is about to show. show() picks one of the two forms, and
 * presentFallbackWindow brings the window form forward.
 */
#include "tarnhold/app/tray.h"

#include "tarnhold/app/look.h"
#include "tarnhold/os/log.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tarnhold::app {

TrayController::TrayController(Populate populate, QObject* parent)
    : QObject(parent), populate_(std::move(populate)), menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName("trayMenu");
  connect(menu_.get(), &QMenu::aboutToShow, this, &TrayController::rebuild);
}

TrayController::~TrayController() {
  // Detaches the menu from the icon before menu_ is destroyed, since the icon, a child of this,
  // outlives the member.
  if (icon_ != nullptr) icon_->setContextMenu(nullptr);
  // The fallback window has no parent, so it is deleted here; if it is already gone, data() is
  // null and the delete does nothing.
  delete fallback_.data();
}

void TrayController::rebuild() {
  if (populate_) populate_(menu_.get());
}

QIcon TrayController::image() {
  return look::appIcon();
}

void TrayController::show(bool trayAvailable) {
  const QIcon image = TrayController::image();
  if (trayAvailable) {
    // The icon is a child of this controller, so Qt deletes it along with the controller.
    icon_ = new QSystemTrayIcon(image, this);
    icon_->setToolTip("Tarnhold");
    icon_->setContextMenu(menu_.get());
    // A left click opens the menu too.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      // Trigger is the plain click; the context click already opens the menu by itself.
      if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
    icon_->show();
    os::Log::display().info("showing the tray icon");
    return;
  }
  auto* window = new QWidget();
  window->setObjectName("trayFallback");
  window->setWindowTitle("Tarnhold");
  window->setWindowIcon(image);
  auto* layout = new QVBoxLayout(window);
  auto* button = new QPushButton(image, "Tarnhold", window);
  button->setObjectName("trayFallbackButton");
  button->setMenu(menu_.get());
  layout->addWidget(button);
  // Wide enough that a window manager need not cut the title ("Tar…") to fit it between its buttons.
  const QFontMetrics metrics(window->font());
  // Example: with a line height of 16 pixels, the title's width plus 192 pixels, unless the
  // layout's own hint is wider.
  window->setMinimumWidth(std::max(window->sizeHint().width(),
                                   metrics.horizontalAdvance(window->windowTitle()) + 12 * metrics.height()));
  window->show();
  fallback_ = window;
  os::Log::display().info("no system tray: showing the Tarnhold window instead");
}

void TrayController::presentFallbackWindow() {
  QWidget* window = fallback_.data();
  if (window == nullptr) return;
  // Only the minimized flag is removed, so a maximized window stays maximized.
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace tarnhold::app
