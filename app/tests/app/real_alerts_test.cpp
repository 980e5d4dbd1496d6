// The commands' confirmations through the real alert dialogs (QtPrompts): what Return, Escape, closing the
// window and the suppression box do in them.

#include "app/command_world.h"
#include "tarnhold/app/preferences.h"
#include "tarnhold/app/qt_seams.h"
#include "tarnhold/app/sync_coordinator.h"
#include "tarnhold/sync_document.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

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

}  // namespace
}  // namespace tarnhold::app::testing
