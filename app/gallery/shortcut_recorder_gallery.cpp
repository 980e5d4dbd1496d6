#include "gallery.h"

#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/app/shortcut_recorder.h"

#include <QVBoxLayout>

namespace tarnhold::app::gallery {

// Three rows: a stored shortcut, none, and one recording with Ctrl and Alt held.
static Registrar shortcutRecorder("shortcut-recorder", [](Context& c) {
  testing::AppWorld& w = c.freshWorld();
  w.startState();
  w.hotkeys.setShortcut(HotkeyCenter::kRestoreAllName, Shortcut{15, Shortcut::kControl | Shortcut::kOption});
  w.hotkeys.setShortcut("group-gallery", Shortcut{122, Shortcut::kCommand | Shortcut::kShift});

  static QWidget* window = nullptr;
  delete window;
  window = new QWidget;
  window->setWindowTitle("Shortcut recorder");
  auto* column = new QVBoxLayout(window);
  const std::vector<LayoutGroup> groups = w.state->layoutFile().groups;
  for (const auto& [name, title] : std::vector<std::pair<std::string, QString>>{
           {HotkeyCenter::kRestoreAllName, "Restore All"}, {"group-gallery", "Hotkey"}, {"group-empty", "Hotkey"}}) {
    auto* row = new ShortcutRecorder(name, title, w.hotkeys,
                                     w.state->hotkeys().rejectCombosTakenByOtherActions(name, groups), w.prompts);
    column->addWidget(row);
  }
  auto* recording = new ShortcutRecorder("group-recording", "Recording", w.hotkeys, nullptr, w.prompts);
  column->addWidget(recording);
  window->resize(420, window->sizeHint().height());
  window->show();
  recording->startRecording();
  c.save(window, "shortcut-recorder");
});

}  // namespace tarnhold::app::gallery
