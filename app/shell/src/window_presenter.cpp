#include "tarnhold/app/window_presenter.h"

#include "tarnhold/app/prompts.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/settings_store.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace tarnhold::app {

namespace {

struct Spec {
  const char* title;
  int width;
  int height;
  bool resizable;
};

std::optional<Spec> specFor(const std::string& name) {
  if (name == WindowPresenter::kWelcome) return Spec{"Welcome to Tarnhold", 480, 480, false};
  if (name == WindowPresenter::kAbout) return Spec{"About Tarnhold", 380, 420, false};
  if (name == WindowPresenter::kHelp) return Spec{"Tarnhold Help", 760, 560, true};
  return std::nullopt;
}

// The help window's frame, kept across runs under the name "help".
constexpr std::string_view kHelpFrameKey = "windowFrame.help";

// Saves the help window's frame whenever it moves or changes size.
class FrameSaver : public QObject {
 public:
  FrameSaver(QWidget* window, os::SettingsStore& settings) : QObject(window), settings_(settings) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isVisible()) {
        const QRect g = w->geometry();
        settings_.setString(
            kHelpFrameKey,
            QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString());
      }
    }
    return false;
  }

 private:
  os::SettingsStore& settings_;
};

std::optional<QRect> savedFrame(os::SettingsStore& settings) {
  const std::optional<std::string> text = settings.stringValue(kHelpFrameKey);
  if (!text) return std::nullopt;
  const QStringList parts = QString::fromStdString(*text).split(' ');
  if (parts.size() != 4) return std::nullopt;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return QRect(v[0], v[1], v[2], v[3]);
}

}  // namespace

WindowPresenter::WindowPresenter(Prompts& prompts, os::SettingsStore& settings)
    : prompts_(prompts), settings_(settings) {}

WindowPresenter::~WindowPresenter() {
  for (auto& [name, window] : windows_) delete window.data();
}

void WindowPresenter::setFactory(const std::string& name, Factory factory) {
  factories_[name] = std::move(factory);
}

QWidget* WindowPresenter::window(const std::string& name) const {
  auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second.data();
}

void WindowPresenter::present(const std::string& name) {
  prompts_.activateApp();
  QWidget* w = window(name);
  if (w != nullptr) {
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  } else {
    w = make(name);
    if (w == nullptr) return;
  }
  w->show();
  w->raise();
  w->activateWindow();
}

QWidget* WindowPresenter::make(const std::string& name) {
  const std::optional<Spec> spec = specFor(name);
  auto factory = factories_.find(name);
  if (!spec || factory == factories_.end() || !factory->second) {
    os::Log::restore().error("no window named %{public}s", name);
    return nullptr;
  }
  QWidget* w = factory->second();
  w->setWindowFlag(Qt::Window, true);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setWindowTitle(QString::fromUtf8(spec->title));
  if (spec->resizable) {
    w->resize(spec->width, spec->height);
  } else {
    w->setFixedSize(spec->width, spec->height);
  }
  // Centred on the screen; a help frame saved in an earlier run wins.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    w->move(area.center() - QPoint(spec->width / 2, spec->height / 2));
  }
  if (name == kHelp) {
    if (std::optional<QRect> frame = savedFrame(settings_)) w->setGeometry(*frame);
    new FrameSaver(w, settings_);
  }
  windows_[name] = w;
  return w;
}

void WindowPresenter::close(const std::string& name) {
  if (QWidget* w = window(name)) w->close();
}

}  // namespace tarnhold::app
