#pragma once
// The recorder of one named global shortcut: its title, a field that shows the stored shortcut and records a
// new one when clicked, and a button that clears it. It stores what the user presses through the
// keyboard-shortcut facility, after asking the validator; a refusal (by the validator, or by the system
// because another program holds the combination) keeps the previous shortcut and shows the reason in an
// alert. While it records, it holds the keyboard, so no hotkey (ours or another program's) fires meanwhile.
// A stored shortcut ignored for this run shows in the secondary tone, with the caption the view gives.

#include "tarnhold/app/hotkey_center.h"
#include "tarnhold/os/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace tarnhold::app {

class Prompts;

class ShortcutRecorder : public QWidget {
  Q_OBJECT
 public:
  // `facility` and `prompts` outlive the recorder. A null validator allows everything.
  ShortcutRecorder(std::string name, const QString& title, HotkeyFacility& facility, ShortcutValidator validator,
                   Prompts& prompts, QWidget* parent = nullptr);
  ~ShortcutRecorder() override;

  const std::string& name() const { return name_; }
  // Views make the validator anew at each redraw, so it knows the current groups.
  void setValidator(ShortcutValidator validator) { validator_ = std::move(validator); }
  // The caption under the row, asked again at each redraw of the row (none: no caption).
  using Note = std::function<std::optional<QString>()>;
  void setNote(Note note);
  bool isRecording() const { return recording_; }
  QLabel* titleLabel() const { return title_; }

  void startRecording();
  void cancelRecording();
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The pressed combination: validated, then stored; a refusal is shown.
  void record(const Shortcut& pressed);
  void stopRecording();
  void showRefusal(const std::string& reason);
  void refresh();
  bool handleKeyPress(QKeyEvent* event);

  std::string name_;
  HotkeyFacility& facility_;
  ShortcutValidator validator_;
  Prompts& prompts_;
  Note note_;
  QLabel* title_;
  QPushButton* field_;
  QToolButton* clear_;
  QLabel* caption_;
  bool recording_ = false;
  int heldModifiers_ = 0;
  os::Subscription changes_;
};

}  // namespace tarnhold::app
