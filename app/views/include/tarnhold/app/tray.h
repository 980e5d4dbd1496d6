#pragma once
// The program's always-present user interface: a tray icon whose menu (left or right click) is the
// program's menu. Without a tray on the desktop, a small window titled "Tarnhold" whose one button pops up
// the same menu; closing it only hides it, and the menu holds "Quit Tarnhold".

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace tarnhold::app {

class TrayController : public QObject {
  Q_OBJECT
 public:
  // Fills the menu afresh each time it is about to show; `populate` gets the menu as it left it, and takes out
  // what it no longer wants (the program's menu keeps its groups' items in place from one opening to the next).
  using Populate = std::function<void(QMenu* menu)>;

  explicit TrayController(Populate populate, QObject* parent = nullptr);
  ~TrayController() override;

  void setPopulate(Populate populate) { populate_ = std::move(populate); }

  // Shows the tray icon, or the fallback window when `trayAvailable` is false.
  void show(bool trayAvailable);
  // The icon of the tray and of the fallback window's button: the coloured application icon, which reads on
  // light and dark panels alike (a glyph in the text colour vanishes on a dark panel).
  static QIcon image();

  // Shows the fallback window again, wherever it is: closed, minimised or behind others.
  void presentFallbackWindow();

  QMenu* menu() const { return menu_.get(); }
  QSystemTrayIcon* icon() const { return icon_; }
  QWidget* fallbackWindow() const { return fallback_; }

 private:
  void rebuild();

  Populate populate_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  QPointer<QWidget> fallback_;
};

}  // namespace tarnhold::app
