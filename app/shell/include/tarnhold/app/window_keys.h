#pragma once
// The keys every window of the program answers, as desktop users expect of a window: Return presses the
// focused button (push or tool button), or the window's default button when no button has the focus; Escape
// and Ctrl+W close the window (its fields commit on the hide, as when it is closed with the mouse).

class QWidget;

namespace tarnhold::app {

// Installs the keys on `window` (a top-level widget); they live as long as it does.
void installWindowKeys(QWidget* window);

}  // namespace tarnhold::app
