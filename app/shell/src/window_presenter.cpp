#include "tarnhold/app/window_presenter.h"

#include "tarnhold/app/prompts.h"
#include "tarnhold/app/window_keys.h"
#include "tarnhold/os/log.h"
#include "tarnhold/os/settings_store.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <optional>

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

// Saves the help window's frame whenever it moves or changes size while on screen.
class FrameSaver : public QObject {
 public:
  FrameSaver(QWidget* window, os::SettingsStore& settings) : QObject(window), settings_(settings) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isVisible() && !w->isMinimized()) {
        const QRect g = w->geometry();
        settings_.setString(
            WindowPresenter::kHelpFrameKey,
            QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toStdString());
      }
    }
    return false;
  }

 private:
  os::SettingsStore& settings_;
};

// Keeps a window of fixed size at its size, or larger while its content needs more (a large desktop font, an
// expanded section), so no text is cut off at the bottom.
class ContentFit : public QObject {
 public:
  ContentFit(QWidget* window, QSize size) : QObject(window), window_(window), size_(size) {
    window->installEventFilter(this);
    fit();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) QTimer::singleShot(0, this, [this] { fit(); });
    return false;
  }

 private:
  void fit() {
    QSize base = size_;
    // A window with less to show than its usual size asks to be only as tall as its content.
    if (window_->property(WindowPresenter::kFitsContentHeight).toBool()) base.setHeight(0);
    QSize size = base.expandedTo(window_->minimumSizeHint());
    if (window_->hasHeightForWidth()) {
      size.setHeight(std::max(size.height(), window_->heightForWidth(size.width())));
    }
    if (size != window_->minimumSize() || size != window_->maximumSize()) window_->setFixedSize(size);
  }

  QWidget* window_;
  QSize size_;
};

// The saved help frame, when it is well formed and still reaches a screen (a frame left on a display that is
// gone would put the window where nobody can get at it).
std::optional<QRect> savedFrame(os::SettingsStore& settings) {
  const std::optional<std::string> text = settings.stringValue(WindowPresenter::kHelpFrameKey);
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
  const QRect frame(v[0], v[1], v[2], v[3]);
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(frame)) return frame;
  }
  return std::nullopt;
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
    // As it is: content, size and position stay.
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
  if (!spec) {
    os::Log::display().error("no window named %{public}s", name);
    return nullptr;
  }
  if (factory == factories_.end() || !factory->second) {
    os::Log::display().error("nothing makes the %{public}s window", name);
    return nullptr;
  }
  QWidget* w = factory->second();
  if (w == nullptr) return nullptr;
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  if (spec->resizable) flags |= Qt::WindowMaximizeButtonHint;
  w->setWindowFlags(flags);
  if (spec->resizable) {
    w->resize(spec->width, spec->height);
  } else {
    new ContentFit(w, QSize(spec->width, spec->height));
  }

  w->setWindowTitle(QString::fromUtf8(spec->title));
  installWindowKeys(w);
  // Kept: closing only hides it.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
  }
  // After centring, so a frame saved in an earlier run wins.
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
