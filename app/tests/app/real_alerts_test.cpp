// The commands' confirmations through the real alert dialogs (QtPrompts): what Return, Escape, closing the
// window and the suppression box do in them.

#include "app/command_world.h"
#include "tarnhold/app/plain_text.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/app/qt_seams.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/sync_document.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarnhold::app::testing {
namespace {

namespace fs = std::filesystem;

enum class Gesture { returnKey, escapeKey, closeWindow };

const char* describe(Gesture g) {
  switch (g) {
    case Gesture::returnKey:
      return "Return";
    case Gesture::escapeKey:
      return "Escape";
    case Gesture::closeWindow:
      return "closing the window";
  }
  return "";
}

// Every alert of the world is shown as the real dialog, and `act` does what the user does in it.
void answerInDialogs(CommandWorld& t, QtPrompts& dialogs, std::function<void(QMessageBox&)> act) {
  t.w.prompts.realAlerts = &dialogs;
  t.w.prompts.duringAlert = [act](const Alert&) {
    // Runs inside the dialog's own event loop, once it is up.
    QTimer::singleShot(0, [act] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      act(*box);
    });
  };
}

void perform(Gesture g, QMessageBox& box) {
  switch (g) {
    case Gesture::returnKey:
      QTest::keyClick(&box, Qt::Key_Return);
      break;
    case Gesture::escapeKey:
      QTest::keyClick(&box, Qt::Key_Escape);
      break;
    case Gesture::closeWindow:
      box.close();
      break;
  }
}

QPushButton* button(QMessageBox& box, const char* text) {
  for (QAbstractButton* b : box.buttons()) {
    if (b->text() == text) return qobject_cast<QPushButton*>(b);
  }
  ADD_FAILURE() << "no button " << text;
  return nullptr;
}

// Both confirmations that replace or delete something make "Cancel" their default: nothing but a click on
// the destructive button goes ahead.
TEST(RealAlerts, ReturnEscapeAndClosingCancelTheImportAndTheRemoval) {
  for (Gesture g : {Gesture::returnKey, Gesture::escapeKey, Gesture::closeWindow}) {
    SCOPED_TRACE(describe(g));
    QtPrompts dialogs;
    {
      SCOPED_TRACE("import");
      CommandWorld t;
      LayoutFile current = LayoutFile::empty();
      current.groups.push_back(group("Work", {kNotes}));
      t.storeFile(current);
      AppState& s = t.start();
      const std::string before = readText(t.w.layoutsPath);
      LayoutFile incoming = LayoutFile::empty();
      incoming.groups.push_back(group("Play", {kMail}));
      writeText(t.w.temp / "offered.json", incoming.encodeBytes());
      t.w.prompts.openAnswers.push_back(t.w.temp / "offered.json");
      answerInDialogs(t, dialogs, [g](QMessageBox& box) { perform(g, box); });

      s.importLayouts();
      EXPECT_EQ(t.alertMessages(),
                std::vector<std::string>{"Replace 0 display setups and 1 group with 0 display setups and 1 group from "
                                         "offered.json?"});
      EXPECT_EQ(readText(t.w.layoutsPath), before);
      EXPECT_EQ(s.layoutFile().groups.at(0).name, "Work");
      EXPECT_EQ(t.notice(), "<none>");
    }
    {
      SCOPED_TRACE("removal");
      CommandWorld t;
      AppState& s = t.start();
      const std::string folder = t.w.temp / "sync";
      s.enableSync(folder);
      const std::string document = folder + "/" + SyncDocument::fileName(s.sync().machineID());
      ASSERT_TRUE(fs::exists(document));
      answerInDialogs(t, dialogs, [g](QMessageBox& box) { perform(g, box); });

      s.removeSyncFile();
      EXPECT_EQ(t.alertMessages(), std::vector<std::string>{"Remove this computer's file from the sync folder?"});
      EXPECT_TRUE(s.sync().enabled());
      EXPECT_TRUE(fs::exists(document));
    }
  }
}

TEST(RealAlerts, TheOverwriteAlertsSuppressionBoxCountsOnlyWithReplace) {
  struct Case {
    const char* name;
    const char* clicked;
    bool replaced;
    bool suppressed;
  };
  const Case cases[] = {
      {"Replace with the box ticked", "Replace", true, true},
      {"Cancel with the box ticked", "Cancel", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    LayoutFile file = LayoutFile::empty();
    file.configurations.push_back(
        t.setupForCurrentDisplays({{kNotes, savedLayout("Notes", {slot("Inbox", kDisplay, 100, 100, 800, 600)})}}));
    t.storeFile(file);
    t.runningApp(kNotes, "Notes", {simWindow("Inbox", {300, 200, 800, 600})});
    AppState& s = t.start();
    QtPrompts dialogs;
    std::string checkBoxText;
    answerInDialogs(t, dialogs, [&c, &checkBoxText](QMessageBox& box) {
      ASSERT_NE(box.checkBox(), nullptr);
      checkBoxText = box.checkBox()->text().toStdString();
      box.checkBox()->setChecked(true);
      QPushButton* chosen = button(box, c.clicked);
      ASSERT_NE(chosen, nullptr);
      QTest::mouseClick(chosen, Qt::LeftButton);
    });

    s.remember(t.row(kNotes));
    EXPECT_EQ(t.alertMessages(), std::vector<std::string>{"Replace the saved layout for Notes?"});
    EXPECT_EQ(checkBoxText, Alert::kSuppressionText);
    EXPECT_EQ(s.preferences().suppressOverwriteWarning(), c.suppressed);
    EXPECT_EQ(t.coordinator().file.configurations.at(0).apps.at(kNotes).windows.at(0).x, c.replaced ? 300 : 100);

    // Suppressed, the next remember asks nothing.
    t.w.prompts.alerts.clear();
    t.w.prompts.realAlerts = nullptr;
    t.w.prompts.duringAlert = nullptr;
    t.w.prompts.alertAnswers.push_back(AlertAnswer{1, false});
    s.remember(t.row(kNotes));
    EXPECT_EQ(t.w.prompts.alerts.empty(), c.suppressed);
  }
}

// What the commands quote from data reaches the dialog marked as such: a name or address longer than an alert
// shows is cut in the middle where it is quoted, once, and no more than a few hundred characters of a 32 KiB
// address show anywhere.
TEST(RealAlerts, CommandsQuoteLongNamesAndAddressesShortened) {
  std::string name = "Morning routine";
  while (name.size() < 400) name += " with every single application I use on weekdays and weekends";
  const std::string shortened = look::quoted(name).toStdString();
  // Just under the longest address that is opened at all (32 KiB): longer ones are refused before any alert.
  const std::string huge = "https://example.com/" + std::string(32 * 1024 - 40, 'a') + "/end";
  const std::string refusal = "No application is set to open web addresses.";
  struct Case {
    const char* name;
    std::function<void(CommandWorld&)> run;
    std::string message;
    std::string informativeStart;
  };
  const std::vector<Case> cases = {
      {"a group restore with two items it could not open",
       [&](CommandWorld& t) {
         const auto url = [](std::string value) {
           return GroupResource(Uuid::random(), GroupResource::Kind::url, std::move(value));
         };
         LayoutFile f = LayoutFile::empty();
         f.groups.push_back(group(name, {}, {url(huge), url("x-none:a")}));
         t.storeFile(f);
         AppState& s = t.start();
         t.w.world.openAnswer = [](const std::string&) { return false; };
         t.w.world.openRefusal = refusal;
         s.restore(s.layoutFile().groups[0]);
       },
       "Couldn't open 2 items of " + shortened, "https://example.com/aaaa"},
      {"the overwrite confirmation of an application with a long name",
       [&](CommandWorld& t) {
         LayoutFile file = LayoutFile::empty();
         file.configurations.push_back(
             t.setupForCurrentDisplays({{kNotes, savedLayout(name, {slot("Inbox", kDisplay, 100, 100, 800, 600)})}}));
         t.storeFile(file);
         t.runningApp(kNotes, name, {simWindow("Inbox", {300, 200, 800, 600})});
         AppState& s = t.start();
         s.remember(t.row(kNotes));
       },
       "Replace the saved layout for " + shortened + "?", "What is saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandWorld t;
    QtPrompts dialogs;
    std::string message;
    std::string informative;
    answerInDialogs(t, dialogs, [&](QMessageBox& box) {
      for (auto [label, text] :
           {std::pair{"qt_msgbox_label", &message}, {"qt_msgbox_informativelabel", &informative}}) {
        if (auto* shown = box.findChild<QLabel*>(label)) *text = shown->text().remove(QChar(0x200B)).toStdString();
      }
      box.close();
    });
    c.run(t);
    ASSERT_EQ(t.w.prompts.alerts.size(), 1u);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(informative.substr(0, c.informativeStart.size()), c.informativeStart);
    EXPECT_LE(QString::fromStdString(informative).size(), look::kMostShownChars);
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
