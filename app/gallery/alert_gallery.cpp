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

  // Long names and addresses, quoted as the commands quote them: each is said once, where it is quoted, and
  // wraps with its sentence.
  Alert replace;
  replace.setMessage({"Replace 2 display setups and 2 groups with 1 display setup and 1 group from ",
                      Quoted{"Tarnhold-layouts-2025-03-04.json"}, "?"});
  replace.informativeText = "Your current layouts are kept as a backup next to the layouts file.";
  replace.buttons = {AlertButton{"Cancel"}, AlertButton{"Replace", true}};
  saveAlert(c, replace, "alert-long-import-question");

  const std::string address =
      "https://example.com/a/really/long/address/that/goes/on/and/on/and/on/without/a/single/space/in/it/"
      "index.html?query=1";
  Alert items;
  items.setMessage({"Couldn't open 2 items of ",
                    Quoted{"Morning routine with every single application I use on weekdays and weekends"}});
  items.addInformative({Quoted{address}, ": ", Quoted{"No application is set to open web addresses."}, "\n",
                        Quoted{"/home/someone/Documents/notes.txt"}, ": ", Quoted{"The file doesn't exist."}});
  saveAlert(c, items, "alert-long-group-name");

  Alert opening;
  opening.setMessage({"Couldn't open ", Quoted{address}});
  opening.addInformative({Quoted{"No application is set to open web addresses."}});
  saveAlert(c, opening, "alert-long-address");

  // A megabyte address from a peer: a few hundred characters of it show.
  Alert huge;
  huge.setMessage({"Couldn't open ", Quoted{"https://example.com/" + std::string(1 << 20, 'a') + "/end"}});
  huge.addInformative({Quoted{"The address is too long."}});
  saveAlert(c, huge, "alert-megabyte-address");

  Alert layout;
  layout.setMessage({"Replace the saved layout for ",
                     Quoted{"quarterly_financial_report_generator_with_extra_long_descriptive_name_v2.py"}, "?"});
  layout.informativeText = "What is saved for this display setup will be replaced with the windows as they are now.";
  layout.buttons = {AlertButton{"Replace"}, AlertButton{"Cancel"}};
  layout.showsSuppressionButton = true;
  saveAlert(c, layout, "alert-long-app-name");

  // A refusal that names a group between quotes, and a short alert: its texts keep to their own width.
  Alert refusal;
  refusal.messageText =
      "This shortcut is already used by the group \u201cEverything I open on Monday mornings before the "
      "first meeting of the week\u201d.";
  saveAlert(c, refusal, "alert-shortcut-refusal");

  Alert exported;
  exported.style = Alert::Style::informational;
  exported.messageText = "Layouts exported";
  exported.informativeText = "Exported layouts to Backup.json";
  saveAlert(c, exported, "alert-short");
});

}  // namespace tarnhold::app::gallery
