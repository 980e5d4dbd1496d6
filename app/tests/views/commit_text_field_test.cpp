#include "tarnhold/app/commit_text_field.h"
#include "support/view_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace tarnhold::app::testing {
namespace {

// A window with a tab holding the field and another field, a second tab, and a second window.
class CommitFieldWorld {
 public:
  explicit CommitFieldWorld(bool adopts) : ownerAdopts_(adopts) {
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    tabs = new QTabWidget(&window);
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    field = new CommitTextField(
        "Name", "Old", [this](const std::string& text) { commit(text); }, page);
    other = new QLineEdit(page);
    pageLayout->addWidget(field);
    pageLayout->addWidget(other);
    tabs->addTab(page, "First");
    tabs->addTab(new QLineEdit(), "Second");
    layout->addWidget(tabs);
    otherWindow.setObjectName("otherWindow");
    new QLineEdit(&otherWindow);

    window.show();
    activate(&window);
    field->setFocus(Qt::MouseFocusReason);
  }

  static void activate(QWidget* w) {
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    processEvents();
  }

  void commit(const std::string& text) {
    commits.push_back(text);
    // An owner that saves the text redraws the field with it as the stored value.
    if (ownerAdopts_) field->setValue(text);
  }

  // Before the windows: a window deleted while shown hides first, and its fields commit then.
  std::vector<std::string> commits;
  bool ownerAdopts_;
  QWidget window;
  QWidget otherWindow;
  QTabWidget* tabs;
  CommitTextField* field;
  QLineEdit* other;
};

enum class Step {
  type,              // types " X" at the end
  clear,             // empties the field
  pressReturn,       // Return in the field
  clickOther,        // clicks the other field of the window
  backToField,       // clicks the field again
  toOtherWindow,     // another window becomes active
  backToWindow,      // the field's window becomes active again
  popup,             // a popup menu opens over the window, then closes
  changeTab,         // the field's tab is switched away
  minimise,          // the window is minimised, then restored
  closeWindow,       // the window is closed
  valueFromOutside,  // the owner redraws the field with "New"
};

void run(CommitFieldWorld& w, Step step) {
  switch (step) {
    case Step::type:
      w.field->end(false);
      QTest::keyClicks(w.field, " X");
      break;
    case Step::clear:
      w.field->selectAll();
      QTest::keyClick(w.field, Qt::Key_Backspace);
      break;
    case Step::pressReturn:
      QTest::keyClick(w.field, Qt::Key_Return);
      break;
    case Step::clickOther:
      QTest::mouseClick(w.other, Qt::LeftButton);
      break;
    case Step::backToField:
      QTest::mouseClick(w.field, Qt::LeftButton);
      break;
    case Step::toOtherWindow:
      w.otherWindow.show();
      CommitFieldWorld::activate(&w.otherWindow);
      break;
    case Step::backToWindow:
      CommitFieldWorld::activate(&w.window);
      break;
    case Step::popup: {
      QMenu menu(&w.window);
      menu.addAction("Item");
      menu.popup(w.window.mapToGlobal(QPoint(10, 10)));
      processEvents();
      menu.close();
      processEvents();
      break;
    }
    case Step::changeTab:
      w.tabs->setCurrentIndex(1);
      break;
    case Step::minimise:
      w.window.setWindowState(Qt::WindowMinimized);
      processEvents();
      w.window.setWindowState(Qt::WindowNoState);
      break;
    case Step::closeWindow:
      w.window.close();
      break;
    case Step::valueFromOutside:
      w.field->setValue("New");
      break;
  }
  processEvents();
}

TEST(CommitTextField, CommitsWhenEditingEndsInsideTheWindowOnly) {
  struct Case {
    const char* name;
    bool ownerAdopts;
    std::vector<Step> steps;
    std::vector<std::string> commits;
    const char* draftAfter;
  };
  using S = Step;
  const Case cases[] = {
      {"Return unchanged still commits", true, {S::pressReturn}, {"Old"}, "Old"},
      {"leaving unchanged commits nothing", true, {S::clickOther}, {}, "Old"},
      {"typing then leaving for another field", true, {S::type, S::clickOther}, {"Old X"}, "Old X"},
      {"Return then leaving, owner saved", true, {S::type, S::pressReturn, S::clickOther}, {"Old X"}, "Old X"},
      {"Return then leaving, owner kept the old text",
       false,
       {S::type, S::pressReturn, S::clickOther},
       {"Old X", "Old X"},
       "Old X"},
      {"emptied and Return", true, {S::clear, S::pressReturn}, {""}, ""},
      {"focus to another window", true, {S::type, S::toOtherWindow}, {}, "Old X"},
      {"another window, back, then leaving",
       true,
       {S::type, S::toOtherWindow, S::backToWindow, S::clickOther},
       {"Old X"},
       "Old X"},
      {"a popup opens and closes", true, {S::type, S::popup}, {}, "Old X"},
      {"popup, then leaving", true, {S::type, S::popup, S::clickOther}, {"Old X"}, "Old X"},
      {"hidden by a tab change", true, {S::type, S::changeTab}, {"Old X"}, "Old X"},
      {"hidden by a tab change, owner kept the old text", false, {S::type, S::changeTab}, {"Old X"}, "Old X"},
      {"minimised and restored", true, {S::type, S::minimise}, {}, "Old X"},
      {"minimised, restored, then leaving", true, {S::type, S::minimise, S::clickOther}, {"Old X"}, "Old X"},
      {"window closed while typing", true, {S::type, S::closeWindow}, {"Old X"}, "Old X"},
      {"window closed unchanged", true, {S::closeWindow}, {}, "Old"},
      {"stored value changed while typing", true, {S::type, S::valueFromOutside, S::clickOther}, {}, "New"},
      {"leaving twice after one edit",
       true,
       {S::type, S::clickOther, S::backToField, S::clickOther},
       {"Old X"},
       "Old X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommitFieldWorld w(c.ownerAdopts);
    ASSERT_TRUE(w.field->hasFocus());
    for (Step step : c.steps) run(w, step);
    EXPECT_EQ(w.commits, c.commits);
    EXPECT_EQ(w.field->draft(), c.draftAfter);
  }
}

TEST(CommitTextField, PlaceholderAndTextArePlainAndPassedOnAsTyped) {
  std::vector<std::string> commits;
  CommitTextField field("Tom & Jerry <b>", "", [&](const std::string& t) { commits.push_back(t); });
  EXPECT_EQ(field.placeholderText(), "Tom & Jerry <b>");
  field.show();
  field.setFocus();
  // Blanks at either end and markup stay as typed.
  QTest::keyClicks(&field, "  A & <i>b</i> ");
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(commits, std::vector<std::string>{"  A & <i>b</i> "});
}

TEST(CommitTextField, SameValueFromTheOwnerKeepsTheTypingAndTheCaret) {
  CommitTextField field("", "Alpha", {});
  field.show();
  field.setFocus();
  field.setCursorPosition(2);
  QTest::keyClicks(&field, "x");
  field.setValue("Alpha");
  EXPECT_EQ(field.draft(), "Alxpha");
  EXPECT_EQ(field.cursorPosition(), 3);
  field.setValue("Beta");
  EXPECT_EQ(field.draft(), "Beta");
}

}  // namespace
}  // namespace tarnhold::app::testing
