#include "gallery.h"

#include "tarnhold/app/qt_seams.h"

#include <QApplication>
#include <QMessageBox>

namespace tarnhold::app::gallery {

namespace {

void saveAlert(Context& c, const Alert& alert, const QString& name) {
  std::unique_ptr<QMessageBox> box = QtPrompts::makeAlert(alert);
  box->show();
  QApplication::processEvents();
  c.save(box.get(), name);
}

}  // namespace

// A path in the informative text keeps to its lines; texts quoted from files show as written.
static Registrar alerts("alerts", [](Context& c) {
  Alert reveal;
  reveal.messageText = "Couldn't show the layouts file";
  reveal.informativeText =
      "No file manager answered, and no application is set to open folders. The file is at "
      "/home/someone-with-a-long-name/.local/share/Tarnhold/layouts.json.";
  saveAlert(c, reveal, "alert-layouts-file");

  Alert import;
  import.messageText = "This isn't a Tarnhold layouts file";
  import.informativeText = "This file isn't a Tarnhold layouts file: its text stops being JSON on line 3.";
  saveAlert(c, import, "alert-import");

  Alert quoted;
  quoted.style = Alert::Style::informational;
  quoted.messageText = "Couldn't open <b>Tom & Jerry</b>.ods";
  quoted.informativeText = "<a href=\"x-probe:payload\">Click here</a> & see";
  saveAlert(c, quoted, "alert-plain-text");
});

}  // namespace tarnhold::app::gallery
