// The anchor of bench/program-start: the least a Qt 6 Widgets tray program does. A tray icon with a small
// menu (Quit), or, without a tray on the desktop, a small window titled "Tarnhold" with one button that opens
// the menu, as the real program does. Nothing else is built or read.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::white);
    painter.drawRect(3, 5, 16, 12);
  }
  const QIcon icon(pixmap);
  QMenu menu;
  menu.addAction("Quit", &application, &QApplication::quit);
  QSystemTrayIcon tray(icon);
  QWidget window;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray.setToolTip("Tarnhold");
    tray.setContextMenu(&menu);
    tray.show();
  } else {
    window.setWindowTitle("Tarnhold");
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(icon, "Tarnhold", &window);
    button->setMenu(&menu);
    layout->addWidget(button);
    window.show();
  }
  return QApplication::exec();
}
