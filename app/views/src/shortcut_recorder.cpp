/*
 * A row widget that records a key combination for one named hotkey and stores it through the
 * HotkeyFacility. Clicking the field starts recording, and an event filter on the field then takes
 * its key events: it shows held modifiers as they change, cancels on Escape, clears on Backspace
 * or Delete, and beeps at keys that give no usable hotkey. An accepted key ends recording at once,
 * but validation and storage wait for a zero timer, so a refusal alert runs outside the key event.
 * refresh() redraws everything from the facility, the recording flag, the held modifiers and the
 * optional note, and it runs after every facility change.
 */
#include "tarnhold/app/shortcut_recorder.h"

#include "tarnhold/app/look.h"
#include "tarnhold/app/prompts.h"
#include "tarnhold/app/shortcut_keys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnhold::app {

namespace {

constexpr const char* kPlaceholder = "Record Shortcut";
constexpr const char* kRecording = "Type Shortcut";

// Keys that can never be a shortcut's key on their own: their press only updates the held-modifier
// display, and recording continues.
bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
      return true;
    default:
      return false;
  }
}

// Global grabs compete with the recorder only under X11; elsewhere (offscreen) there is nothing to hold.
bool holdsKeyboard() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The modifier a modifier key sets, which its own press may not report yet.
int ownModifier(int key) {
  // Example: pressing Control with nothing held may arrive without ControlModifier, yet this adds
  // kControl so the field shows "Ctrl+…" right away. AltGr, Hyper and the lock keys add nothing.
  switch (key) {
    case Qt::Key_Shift:
      return Shortcut::kShift;
    case Qt::Key_Control:
      return Shortcut::kControl;
    case Qt::Key_Alt:
      return Shortcut::kOption;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      return Shortcut::kCommand;
    default:
      return 0;
  }
}

}  // namespace

// The child widgets are parented to this, so Qt deletes them with the row; facility_ and prompts_
// are kept as references.
ShortcutRecorder::ShortcutRecorder(std::string name, const QString& title, HotkeyFacility& facility,
                                   ShortcutValidator validator, Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      facility_(facility),
      validator_(std::move(validator)),
      prompts_(prompts),
      title_(new QLabel(this)),
      field_(new QPushButton(this)),
      clear_(new QToolButton(this)),
      caption_(new QLabel(this)) {
  setObjectName("shortcutRecorder");
  title_->setObjectName("shortcutTitle");
  title_->setTextFormat(Qt::PlainText);
  title_->setText(title);
  title_->setBuddy(field_);

  field_->setObjectName("shortcutField");
  field_->setMinimumWidth(160);
  field_->setFocusPolicy(Qt::StrongFocus);
  // Sends the field's events through eventFilter, which acts on them only while recording_ is set.
  field_->installEventFilter(this);
  field_->setAccessibleName(title);

  clear_->setObjectName("clearShortcut");
  clear_->setIcon(look::symbol("xmark.circle.fill", look::secondary()));
  clear_->setProperty(look::kSymbolProperty, "xmark.circle.fill");
  clear_->setAutoRaise(true);
  clear_->setToolTip("Clear");
  clear_->setAccessibleName("Clear " + title);

  caption_->setObjectName("shortcutCaption");
  caption_->setTextFormat(Qt::PlainText);
  caption_->setWordWrap(true);
  look::apply(caption_, look::TextStyle::caption);
  look::setTone(caption_, look::secondary());
  caption_->hide();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(title_);
  row->addStretch(1);
  row->addWidget(field_);
  row->addWidget(clear_);
  column->addLayout(row);
  column->addWidget(caption_);

  // The same button both starts recording and, when clicked again, cancels it.
  connect(field_, &QPushButton::clicked, this, [this] {
    if (recording_) {
      cancelRecording();
    } else {
      startRecording();
    }
  });
  connect(clear_, &QToolButton::clicked, this, [this] { clear(); });

  // Another row, a reset of a deleted group or a sync can change the stored shortcut under us, and another
  // name's change can change what the caption says.
  QPointer<ShortcutRecorder> self(this);
  // The QPointer makes the callback do nothing once this widget is gone.
  changes_ = facility_.observeChanges([self](const std::string&) {
    if (self) self->refresh();
  });
  // Sets up the field text, clear button and caption before the row is first shown.
  refresh();
}

ShortcutRecorder::~ShortcutRecorder() {
  // Leaves no keyboard grab behind when the row is destroyed mid-recording.
  if (recording_ && holdsKeyboard()) field_->releaseKeyboard();
}

void ShortcutRecorder::setNote(Note note) {
  note_ = std::move(note);
  refresh();
}

// Clearing heldModifiers_ keeps a display from an earlier recording out of this one. Focus goes to
// the field because the filter only handles events sent to field_.
void ShortcutRecorder::startRecording() {
  if (recording_) return;
  recording_ = true;
  heldModifiers_ = 0;
  field_->setFocus(Qt::OtherFocusReason);
  // Holding the keyboard keeps the combination from reaching a global grab (ours, or another program's).
  if (holdsKeyboard()) field_->grabKeyboard();
  refresh();
}

// Does not redraw; cancelRecording and the key handler call refresh themselves.
void ShortcutRecorder::stopRecording() {
  if (!recording_) return;
  recording_ = false;
  heldModifiers_ = 0;
  if (holdsKeyboard()) field_->releaseKeyboard();
}

void ShortcutRecorder::cancelRecording() {
  stopRecording();
  refresh();
}

// Stops any recording before storing nullopt, so the field never shows "Type Shortcut" over an
// empty slot.
void ShortcutRecorder::clear() {
  stopRecording();
  facility_.setShortcut(name_, std::nullopt);
  refresh();
}

// The validator is asked first, and the facility only when the validator accepts. A refusal from
// either one becomes a warning alert, and the facility's change notice redraws the row on success.
void ShortcutRecorder::record(const Shortcut& pressed) {
  std::optional<std::string> refusal;
  if (validator_) refusal = validator_(pressed);
  if (!refusal) refusal = facility_.setShortcut(name_, pressed);
  if (refusal) showRefusal(*refusal);
}

void ShortcutRecorder::showRefusal(const std::string& reason) {
  QPointer<ShortcutRecorder> self(this);
  Alert alert;
  alert.style = Alert::Style::warning;
  alert.messageText = reason;
  // The app is brought forward first so the alert is not opened behind another program.
  prompts_.activateApp();
  prompts_.runAlert(alert);
  // The alert's loop may have closed the window meanwhile.
  if (self) refresh();
}

void ShortcutRecorder::refresh() {
  // The ignored shortcut is only looked up when nothing is stored, so a stored value always takes
  // precedence.
  const std::optional<Shortcut> stored = facility_.shortcut(name_);
  // Stored, and not in use this run: shown as stored, in the secondary tone.
  const std::optional<Shortcut> ignored = stored ? std::nullopt : facility_.ignoredShortcut(name_);
  QString text;
  if (recording_) {
    // Example: holding Ctrl and Shift shows "Ctrl+Shift+…"; with nothing held the field asks for a
    // shortcut.
    text = heldModifiers_ != 0 ? ShortcutKeys::modifiersText(heldModifiers_) + QString::fromUtf8("…")
                               : QString(kRecording);
  } else if (stored || ignored) {
    text = ShortcutKeys::text(stored ? *stored : *ignored);
  } else {
    text = kPlaceholder;
  }
  // Key names such as "&" must show as themselves.
  field_->setText(look::actionText(text));
  QFont font = field_->font();
  // Italic marks text that is not a shortcut: the recording prompt or the placeholder.
  font.setItalic(recording_ || !(stored || ignored));
  field_->setFont(font);
  if (ignored && !recording_) {
    look::setTone(field_, look::secondary());
  } else {
    // An empty palette removes the secondary tone that an earlier ignored shortcut left on the
    // field.
    field_->setPalette(QPalette());
  }
  // The button stays drawn as pressed for the whole recording.
  field_->setDown(recording_);
  // Nothing to clear while the slot is empty, and clearing mid-recording is done with Backspace or
  // Delete instead.
  clear_->setEnabled((stored || ignored) && !recording_);

  // note_ is optional; with none set, or when it returns nothing, the caption hides and the
  // accessible description is empty.
  const std::optional<QString> note = note_ ? note_() : std::nullopt;
  caption_->setText(note.value_or(QString()));
  caption_->setVisible(note.has_value());
  field_->setAccessibleDescription(note.value_or(QString()));
}

bool ShortcutRecorder::handleKeyPress(QKeyEvent* event) {
  // Every branch returns true, so no recorded key reaches the push button itself (Space would
  // otherwise click it).
  const int modifiers = ShortcutKeys::carbonModifiers(event->modifiers());
  if (isModifierKey(event->key())) {
    heldModifiers_ = modifiers | ownModifier(event->key());
    refresh();
    return true;
  }
  // Escape cancels only when no modifier is held; Shift+Escape goes on to be checked as a
  // shortcut.
  if (modifiers == 0 && event->key() == Qt::Key_Escape) {
    cancelRecording();
    return true;
  }
  if (modifiers == 0 && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
    clear();
    return true;
  }
  const std::optional<int> code = ShortcutKeys::carbonKeyCode(*event);
  // Keys with no code, or combinations isUsableHotkey rejects, beep and leave recording running
  // for another try.
  if (!code || !isUsableHotkey(Shortcut{*code, modifiers})) {
    QApplication::beep();
    return true;
  }
  // Validated and stored after this key event is done: the alert of a refusal runs a nested loop, in which
  // the row may be rebuilt or closed.
  stopRecording();
  // Redrawn before storing so the field shows the stored text, not the prompt, while the alert of
  // a refusal is up.
  refresh();
  const Shortcut pressed{*code, modifiers};
  // The pair is captured by value, and with this as the timer's context the call is dropped if the
  // row is deleted first.
  QTimer::singleShot(0, this, [this, pressed] { record(pressed); });
  return true;
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
  // Other watched objects, and the field outside a recording, get the normal handling.
  if (watched != field_ || !recording_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    // Accepting the override makes Qt deliver the key as a KeyPress to the field instead of firing
    // a matching action.
    case QEvent::ShortcutOverride:
      // The program's own shortcuts (Ctrl+Q, ...) are recorded, not run.
      event->accept();
      return true;
    case QEvent::KeyPress:
      return handleKeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // The display is rebuilt from the release event's modifiers; with none left it goes back to
      // the recording prompt.
      heldModifiers_ = ShortcutKeys::carbonModifiers(key->modifiers());
      refresh();
      return true;
    }
    // Returning false still lets the field handle losing focus normally.
    case QEvent::FocusOut:
      cancelRecording();
      return false;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
  // Hiding the row, for example when its window closes, also ends recording and releases any grab.
  cancelRecording();
  QWidget::hideEvent(event);
}

}  // namespace tarnhold::app
