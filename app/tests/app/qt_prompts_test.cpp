#include "tarnhold/app/plain_text.h"
#include "tarnhold/app/qt_seams.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace tarnhold::app {
namespace {

QLabel* mainLabel(QMessageBox& box) {
  return box.findChild<QLabel*>("qt_msgbox_label");
}

QLabel* informativeLabel(QMessageBox& box) {
  return box.findChild<QLabel*>("qt_msgbox_informativelabel");
}

// What a label says: its text without the invisible break opportunities of long addresses.
std::string said(const QLabel* label) {
  if (label == nullptr) return "";
  QString text = label->text();
  text.remove(QChar(0x200B));
  return text.toStdString();
}

TEST(QtPrompts, PanelsCarryTheirTitlesMessagesAndButtons) {
  OpenPanel open;
  open.title = "Add File";
  open.message = "Choose a file to open whenever you restore the group.";
  open.prompt = "Add";
  auto openDialog = QtPrompts::makeDialog(open);
  EXPECT_EQ(openDialog->windowTitle(), "Add File");
  EXPECT_EQ(openDialog->labelText(QFileDialog::Accept), "Add");
  EXPECT_EQ(openDialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(openDialog->acceptMode(), QFileDialog::AcceptOpen);
  const QLabel* message = openDialog->findChild<QLabel*>("panelMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), "Choose a file to open whenever you restore the group.");
  EXPECT_EQ(message->textFormat(), Qt::PlainText);

  SavePanel save;
  save.title = "Export Layouts";
  save.prompt = "Export";
  save.proposedName = "Tarnhold-layouts-2025-03-04.json";
  save.allowedExtensions = {"json"};
  auto saveDialog = QtPrompts::makeDialog(save);
  EXPECT_EQ(saveDialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(saveDialog->labelText(QFileDialog::Accept), "Export");
  EXPECT_EQ(saveDialog->defaultSuffix(), "json");
  EXPECT_EQ(saveDialog->nameFilters(), QStringList{"*.json"});
  EXPECT_EQ(saveDialog->findChild<QLabel*>("panelMessage"), nullptr);

  FolderPanel folder;
  folder.title = "Choose Sync Folder";
  folder.message = "Choose a folder to sync your layouts and groups through.";
  folder.prompt = "Use Folder";
  auto folderDialog = QtPrompts::makeDialog(folder);
  EXPECT_EQ(folderDialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(folderDialog->testOption(QFileDialog::ShowDirsOnly));
  EXPECT_FALSE(folderDialog->testOption(QFileDialog::ReadOnly));
  EXPECT_EQ(folderDialog->labelText(QFileDialog::Accept), "Use Folder");
}

TEST(QtPrompts, AlertTextsAreShownAsPlainTextWideEnoughForAPath) {
  // Texts quoted from a file or the release feed: markup shows as itself, and no link can be clicked.
  Alert alert;
  alert.messageText = "Couldn't open <b>Tom & Jerry</b>";
  alert.informativeText = "<a href=\"x-probe:payload\">Update</a> needs <i>Qt 99</i>";
  auto box = QtPrompts::makeAlert(alert);
  box->show();
  QApplication::processEvents();
  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
    SCOPED_TRACE(name);
    auto* label = box->findChild<QLabel*>(QString::fromUtf8(name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_GE(label->width(), QtPrompts::kAlertTextWidth);
  }
  EXPECT_EQ(box->findChild<QLabel*>("qt_msgbox_informativelabel")->text().toStdString(), alert.informativeText);
  EXPECT_EQ(box->findChild<QLabel*>("qt_msgbox_label")->text().toStdString(), alert.messageText);
}

// Shown on screen at its real size: both texts wrap at one width between the bounds, the box is as wide and as high
// as they need, and a name or address quoted from data is said once, where it is quoted: whole, wrapping with its
// sentence, up to the most an alert shows of it, and cut in the middle past that. Qt's own sizing left a main text
// of one line unwrapped and cut it at the edge of the box.
TEST(QtPrompts, EveryAlertsMainTextWrapsWithinTheAlertsWidth) {
  const std::string group = "Morning routine with every single application I use on weekdays and weekends";
  const std::string address =
      "https://example.com/a/really/long/address/that/goes/on/and/on/and/on/without/a/single/space/in/it/"
      "index.html?query=1";
  const std::string app = "quarterly_financial_report_generator_with_extra_long_descriptive_name_v2.py";
  std::string huge;
  while (huge.size() < 400) huge += "the notes, the clock and the project documents ";
  struct Case {
    const char* name;
    std::function<void(Alert&)> build;
    std::string message;      // the main text shown
    std::string informative;  // the informative text shown
  };
  const std::vector<Case> cases = {
      {"short texts",
       [](Alert& a) {
         a.messageText = "Layouts exported";
         a.informativeText = "Exported layouts to Backup.json";
       },
       "Layouts exported", "Exported layouts to Backup.json"},
      {"a long question with a short file name",
       [](Alert& a) {
         a.setMessage({"Replace 2 display setups and 2 groups with 1 display setup and 1 group from ",
                       Quoted{"Tarnhold-layouts-2025-03-04.json"}, "?"});
         a.informativeText = "Your current layouts are kept as a backup next to the layouts file.";
         a.buttons = {AlertButton{"Cancel"}, AlertButton{"Replace", true}};
       },
       "Replace 2 display setups and 2 groups with 1 display setup and 1 group from Tarnhold-layouts-2025-03-04.json?",
       "Your current layouts are kept as a backup next to the layouts file."},
      {"a long group name",
       [&](Alert& a) {
         a.setMessage({"Couldn't open 2 items of ", Quoted{group}});
         a.addInformative({Quoted{address}, ": ", Quoted{"No application is set to open web addresses."}, "\n",
                           Quoted{"~/notes.txt"}, ": ", Quoted{"The file doesn't exist."}});
       },
       "Couldn't open 2 items of " + group,
       address + ": No application is set to open web addresses.\n~/notes.txt: The file doesn't exist."},
      {"a long address",
       [&](Alert& a) {
         a.setMessage({"Couldn't open ", Quoted{address}});
         a.addInformative({Quoted{"No application is set to open web addresses."}});
       },
       "Couldn't open " + address, "No application is set to open web addresses."},
      {"a long application name, with the suppression box",
       [&](Alert& a) {
         a.setMessage({"Replace the saved layout for ", Quoted{app}, "?"});
         a.informativeText = "What is saved for this display setup will be replaced with the windows as they are now.";
         a.buttons = {AlertButton{"Replace"}, AlertButton{"Cancel"}};
         a.showsSuppressionButton = true;
       },
       "Replace the saved layout for " + app + "?",
       "What is saved for this display setup will be replaced with the windows as they are now."},
      {"a name between quotes, no informative text",
       [](Alert& a) {
         a.messageText =
             "This shortcut is already used by the group \u201cEverything I open on Monday mornings before "
             "the first meeting of the week\u201d.";
       },
       "This shortcut is already used by the group \u201cEverything I open on Monday mornings before the first "
       "meeting of the week\u201d.",
       ""},
      {"a name between quotes longer than an alert shows",
       [&](Alert& a) { a.messageText = "This shortcut is already used by the group \u201c" + huge + "\u201d."; },
       "This shortcut is already used by the group \u201c" + look::quoted(huge).toStdString() + "\u201d.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Alert alert;
    c.build(alert);
    auto box = QtPrompts::makeAlert(alert);
    box->show();
    QApplication::processEvents();
    EXPECT_EQ(said(mainLabel(*box)), c.message);
    EXPECT_EQ(said(informativeLabel(*box)), c.informative);
    std::vector<QLabel*> labels{mainLabel(*box)};
    if (!c.informative.empty()) labels.push_back(informativeLabel(*box));
    for (QLabel* label : labels) {
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(label->wordWrap());
      EXPECT_GE(label->width(), QtPrompts::kAlertTextWidth);
      EXPECT_LE(label->width(), QtPrompts::kAlertTextMaxWidth);
      EXPECT_EQ(label->width(), mainLabel(*box)->width()) << "one width for both texts";
      // The whole text in the label, and the label in the box.
      const QRect room = label->contentsRect();
      const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                             Qt::AlignLeft | Qt::TextWordWrap, label->text());
      EXPECT_LE(needed.width(), room.width()) << label->text().toStdString();
      EXPECT_LE(needed.height(), room.height()) << label->text().toStdString();
      EXPECT_TRUE(box->rect().contains(label->geometry())) << label->text().toStdString();
    }
  }
}

// A text from data can be of any length (a peer's megabyte address): the box gets a few hundred characters of each
// quoted part and of either text, the start and the end of each kept.
TEST(QtPrompts, AlertsShowAFewHundredCharactersOfTextFromDataAtMost) {
  const std::string huge = "https://example.com/" + std::string(1 << 20, 'a') + "/end";
  Alert single;
  single.setMessage({"Couldn't open ", Quoted{huge}});
  single.addInformative({Quoted{huge}});
  Alert many;
  many.setMessage({"Couldn't open 7 items of ", Quoted{huge}});
  for (int i = 0; i < 7; ++i) many.addInformative({i == 0 ? "" : "\n", Quoted{huge}, ": ", Quoted{huge}});
  Alert unmarked;
  unmarked.messageText = "Couldn't open " + huge;
  unmarked.informativeText = huge;
  for (const auto& [alert, ownWords] : {std::pair{&single, std::string_view("Couldn't open ").size()},
                                        {&many, std::string_view("Couldn't open 7 items of ").size()},
                                        {&unmarked, std::string_view("Couldn't open ").size()}}) {
    SCOPED_TRACE(alert->messageText.substr(0, 30));
    auto box = QtPrompts::makeAlert(*alert);
    box->show();
    QApplication::processEvents();
    const std::string message = said(mainLabel(*box));
    const std::string informative = said(informativeLabel(*box));
    EXPECT_LE(QString::fromStdString(message).size(), qsizetype(ownWords + text::kMostQuotedCharacters));
    EXPECT_LE(QString::fromStdString(informative).size(), look::kMostShownChars);
    EXPECT_EQ(message.rfind("Couldn't open ", 0), 0u);
    EXPECT_NE(message.find("\u2026"), std::string::npos);
    EXPECT_EQ(message.substr(message.size() - 8), "aaaa/end");
    EXPECT_EQ(informative.rfind("https://example.com/aaa", 0), 0u);
  }
}

TEST(QtPrompts, AlertButtonsAnswerWithTheirPlaceInTheAlert) {
  Alert alert;
  alert.messageText = "Replace?";
  alert.buttons = {AlertButton{"Cancel"}, AlertButton{"Replace", true}};
  alert.cancelButton = 0;
  alert.showsSuppressionButton = true;
  auto box = QtPrompts::makeAlert(alert);
  ASSERT_EQ(box->buttons().size(), 2);
  for (QAbstractButton* button : box->buttons()) {
    const std::size_t index = button->property("alertButton").toULongLong();
    ASSERT_LT(index, alert.buttons.size());
    EXPECT_EQ(button->text().toStdString(), alert.buttons[index].title);
  }
  EXPECT_EQ(box->escapeButton()->text(), "Cancel");
  EXPECT_EQ(box->defaultButton()->text(), "Cancel");
  ASSERT_NE(box->checkBox(), nullptr);
  EXPECT_EQ(box->checkBox()->text().toStdString(), Alert::kSuppressionText);
}

}  // namespace
}  // namespace tarnhold::app
