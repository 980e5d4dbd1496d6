/*
 * Tests the help window and the pieces behind it: how a search query moves the selection, the
 * placeholder pages, the sidebar binding, link routing, page rendering and accessibility, inline
 * markup rendering, presentation through the app state, and the shipped help documents. Most tests
 * build a HelpWindow, which writes markdown files to a temporary folder, makes a HelpLibrary over
 * that folder and shows a HelpView on the library. They then drive either the library
 * (setSelection, setQuery, select) or the widgets, and read results back through child widgets
 * found by object name. The library owns the selection and the query; the view is expected to
 * mirror them. Widget checks come after settle() so that queued updates have been handled.
 */
#include "tarnhold/app/help_view.h"
#include "support/app_world.h"
#include "tarnhold/app/help_inline.h"
#include "tarnhold/app/help_library.h"
#include "tarnhold/app/help_topic_view.h"
#include "tarnhold/app/look.h"
#include "tarnhold/app/views.h"
#include "tarnhold/app/window_presenter.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>

#include <random>
#include <set>

namespace tarnhold::app::testing {
namespace {

// Runs the event loop twice so that events posted while the first pass runs, such as a queued
// refresh of the list or the detail page, are also delivered before a test checks the widgets.
void settle() {
  QApplication::processEvents();
  QApplication::processEvents();
}

using Documents = std::vector<std::pair<std::string, std::string>>;

// A help library over documents written for the test, and the window on it.
class HelpWindow {
 public:
  TempFolder temp;
  std::string folder = temp / "Help";
  RecordingUrlOpener opener;
  std::unique_ptr<HelpLibrary> library;
  std::unique_ptr<HelpView> view;

  // The files are written before the library is made on the folder. The view gets the same 760 by
  // 560 size the presented help window has, and settle lets it lay out before any test reads
  // geometry.
  explicit HelpWindow(const Documents& documents) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : documents) writeText(folder + "/" + name, text);
    library = std::make_unique<HelpLibrary>(folder);
    view = std::make_unique<HelpView>(*library, opener);
    view->resize(760, 560);
    view->show();
    settle();
  }

  // Each accessor looks its widget up by object name on every call, so it always finds the view's
  // current children; findChild gives null if the name is absent.
  QListWidget* list() const { return view->findChild<QListWidget*>("topics"); }
  QLineEdit* search() const { return view->findChild<QLineEdit*>("search"); }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (int i = 0; i < list()->count(); ++i) out.push_back(list()->item(i)->text().toStdString());
    return out;
  }
  // An empty string means no sidebar row is selected.
  std::string highlighted() const {
    const QList<QListWidgetItem*> items = list()->selectedItems();
    return items.isEmpty() ? "" : items.front()->text().toStdString();
  }
  // "no results", "topic <slug>" or "no topic".
  std::string detail() const {
    // Reads the current page of the "detail" stack. A topic page with no topicView returns
    // "empty", a fourth outcome the tests never expect.
    QWidget* page = view->findChild<QStackedWidget*>("detail")->currentWidget();
    if (page->objectName() == "noResults") return "no results";
    if (page->objectName() == "noTopic") return "no topic";
    return view->topicView() == nullptr ? "empty" : "topic " + view->topicView()->topic().slug;
  }
  // Finds a label by object name inside a named placeholder page, for example "placeholderTitle"
  // inside "noResults".
  QString placeholderText(const char* page, const char* label) const {
    return view->findChild<QWidget*>(page)->findChild<QLabel*>(label)->text();
  }
};

// Alpha and Beta both contain "shared" and "text", while Gamma contains only "else". The number
// prefixes set the list order, and the slugs drop them ("1-alpha.md" gives "alpha").
const Documents kThreeTopics = {
    {"1-alpha.md", "# Alpha\n\nThe first shared text."},
    {"2-beta.md", "# Beta\n\nThe second shared text."},
    {"3-gamma.md", "# Gamma\n\nSomething else."},
};

// Each case starts from a fresh window, sets a selection, then a query. A shown topic that is
// among the hits stays selected, one that is not moves to the first hit, and no hits at all keep
// the old selection. A query of only white space, including a no-break space, lists every topic.
// Terms match in any order and case.
TEST(HelpViewQuery, ChangeRule) {
  struct Case {
    const char* name;
    std::optional<std::string> selection;
    const char* query;
    std::optional<std::string> expectedSelection;
    std::vector<std::string> listed;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"hits include the shown topic", "beta", "shared", "beta", {"Alpha", "Beta"}, "topic beta"},
      {"hits exclude the shown topic", "gamma", "shared", "alpha", {"Alpha", "Beta"}, "topic alpha"},
      {"no hits keep the selection", "gamma", "nothing", "gamma", {}, "no results"},
      {"spaces only are no search", "beta", " \t\u00A0", "beta", {"Alpha", "Beta", "Gamma"}, "topic beta"},
      {"terms in any order and case", "alpha", "TEXT second", "beta", {"Beta"}, "topic beta"},
      {"no selection takes the first hit", std::nullopt, "else", "gamma", {"Gamma"}, "topic gamma"},
  };
  for (const Case& c : cases) {
    HelpWindow h(kThreeTopics);
    h.library->setSelection(c.selection);
    settle();
    h.library->setQuery(c.query);
    // Checked before settle: setQuery changes the selection at once, while the list and the detail
    // page follow through events.
    EXPECT_EQ(h.library->selection(), c.expectedSelection) << c.name;
    settle();
    EXPECT_EQ(h.listed(), c.listed) << c.name;
    EXPECT_EQ(h.detail(), c.detail) << c.name;
    // The search field mirrors the library's query, so a query set on the library shows up as the
    // field's text.
    EXPECT_EQ(h.search()->text().toStdString(), c.query) << c.name;
  }
}

// Typing into the search field sets the library's query. The query also holds "<b>", so the
// placeholder title must show it literally rather than as markup.
TEST(HelpViewQuery, NoResultsThenClearingShowsTheTopicAgain) {
  HelpWindow h(kThreeTopics);
  h.library->setSelection("gamma");
  // No hit from the first key on, so the selection never moves.
  QTest::keyClicks(h.search(), "qz <b>");
  settle();
  EXPECT_EQ(h.library->query(), "qz <b>");
  EXPECT_EQ(h.detail(), "no results");
  // The title puts the query between typographic quotes, exactly as typed.
  EXPECT_EQ(h.placeholderText("noResults", "placeholderTitle"), QString::fromUtf8("No Results for “qz <b>”"));
  EXPECT_EQ(h.library->selection(), "gamma");

  // Ctrl+A selects the whole field and Backspace empties it. The empty query lists all three
  // topics again, and Gamma, still selected, is highlighted and shown.
  QTest::keyClick(h.search(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(h.search(), Qt::Key_Backspace);
  settle();
  EXPECT_EQ(h.library->query(), "");
  EXPECT_EQ(h.listed(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(h.highlighted(), "Gamma");
  EXPECT_EQ(h.detail(), "topic gamma");
}

// Two situations lead to the "no topic" page: a library with no documents, and a library with
// topics whose selection was cleared or set to an unknown slug.
TEST(HelpViewStates, NoTopicSelected) {
  {
    HelpWindow h(Documents{});
    EXPECT_TRUE(h.listed().empty());
    EXPECT_EQ(h.detail(), "no topic");
    EXPECT_EQ(h.placeholderText("noTopic", "placeholderTitle"), "No Topic Selected");
    EXPECT_EQ(h.placeholderText("noTopic", "placeholderDescription"), "Choose a topic from the list.");
    // The placeholder's icon label carries its symbol name in a property, not as text.
    EXPECT_EQ(h.view->findChild<QWidget*>("noTopic")
                  ->findChild<QLabel*>()
                  ->property(look::kSymbolProperty)
                  .toString()
                  .toStdString(),
              "book");
  }
  {
    HelpWindow h(kThreeTopics);
    // A new library selects its first topic.
    EXPECT_EQ(h.detail(), "topic alpha");  // the first topic at first
    h.library->setSelection(std::nullopt);
    settle();
    EXPECT_EQ(h.detail(), "no topic");
    EXPECT_EQ(h.highlighted(), "");
    // A slug that names no topic also shows the "no topic" page rather than keeping the old topic.
    h.library->setSelection("nowhere");
    settle();
    EXPECT_EQ(h.detail(), "no topic");
  }
}

TEST(HelpViewSidebar, BoundBothWaysToTheSelection) {
  HelpWindow h(kThreeTopics);
  EXPECT_EQ(h.highlighted(), "Alpha");

  QListWidget* list = h.list();
  // Clicks the centre of the third row, and the library's selection changes before any settle.
  const QRect row = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(h.library->selection(), "gamma");
  settle();
  EXPECT_EQ(h.detail(), "topic gamma");

  // Changed elsewhere (the welcome window's "Learn More"): the list follows, the search text is cleared.
  h.library->setQuery("shared");
  // select, unlike setSelection, also clears the query set just before, which empties the search
  // field. Beta is then highlighted even though "shared" had filtered the list.
  h.library->select("beta");
  settle();
  EXPECT_EQ(h.search()->text(), "");
  EXPECT_EQ(h.highlighted(), "Beta");
  EXPECT_EQ(h.detail(), "topic beta");
}

// The sidebar lists the raw heading text, markup characters included. The page title renders it as
// inline markup, so "**Bold**" turns bold while "<b>x</b>" is escaped and reads literally.
TEST(HelpViewSidebar, TitlesShowAsWritten) {
  HelpWindow h(Documents{{"1-a.md", "# **Bold** Tom & Jerry <b>x</b>"}});
  EXPECT_EQ(h.listed(), (std::vector<std::string>{"**Bold** Tom & Jerry <b>x</b>"}));
  auto* title = h.view->topicView()->findChild<QLabel*>("topicTitle");
  QTextDocument page;
  page.setHtml(title->text());
  EXPECT_EQ(page.toPlainText(), "Bold Tom & Jerry <b>x</b>");
  EXPECT_TRUE(title->text().contains("<b>Bold</b>"));
}

TEST(HelpViewLinks, OpenThroughTheUrlOpener) {
  // The "webHelp" button and any link in a paragraph both go through the recording opener, in that
  // order. The label is checked not to open links itself, so emitting linkActivated reaches only
  // the opener.
  HelpWindow h(Documents{{"1-a.md", "# A\n\nSee [the site](https://tarnhold.example/a)."}});
  h.view->findChild<QPushButton*>("webHelp")->click();
  auto* paragraph = h.view->topicView()->findChild<QLabel*>("paragraph");
  ASSERT_NE(paragraph, nullptr);
  EXPECT_FALSE(paragraph->openExternalLinks());
  emit paragraph->linkActivated("https://tarnhold.example/a");
  EXPECT_EQ(h.opener.opened,
            (std::vector<std::string>{"https://tarnhold.example/help/", "https://tarnhold.example/a"}));
  EXPECT_EQ(h.view->findChild<QPushButton*>("webHelp")->text(), "Help on the Web");
}

// Two hundred paragraphs make the first page scroll. After scrolling it to the bottom, switching
// to another topic and back must show the long topic from the top.
TEST(HelpViewPage, EachTopicStartsAFreshPageAtTheTop) {
  std::string longText = "# Long\n\n";
  for (int i = 0; i < 200; ++i) longText += "Line " + std::to_string(i) + "\n\n";
  HelpWindow h(Documents{{"1-long.md", longText}, {"2-short.md", "# Short"}});
  HelpTopicView* first = h.view->topicView();
  ASSERT_NE(first, nullptr);
  first->verticalScrollBar()->setValue(first->verticalScrollBar()->maximum());
  ASSERT_GT(first->verticalScrollBar()->value(), 0);

  h.library->setSelection("short");
  settle();
  h.library->setSelection("long");
  settle();
  HelpTopicView* again = h.view->topicView();
  EXPECT_EQ(again->topic().slug, "long");
  EXPECT_EQ(again->verticalScrollBar()->value(), 0);
}

// Numbered lists are renumbered from 1 whatever the source says: "7." and "9." become "1." and
// "2.". The blank line ends that list, so "1. again" starts a second one. The markers vector is
// filled numbered lists first, then bullets, which fixes the order of the expected value.
TEST(HelpViewPage, BlocksWithTheirMarkers) {
  HelpWindow h(Documents{{"1-a.md",
                          "# Title\n## Two\n### Three\nText *with* markup.\n"
                          "7. seventh\n9. ninth\n\n1. again\n- bullet\n> Needs **access**.\n> Really."}});
  HelpTopicView* page = h.view->topicView();
  ASSERT_NE(page, nullptr);

  std::vector<std::vector<std::string>> markers;
  for (const char* kind : {"numbered", "bullets"}) {
    for (QWidget* list : page->findChildren<QWidget*>(kind)) {
      std::vector<std::string> m;
      for (QLabel* marker : list->findChildren<QLabel*>("marker")) m.push_back(marker->text().toStdString());
      markers.push_back(m);
    }
  }
  EXPECT_EQ(markers, (std::vector<std::vector<std::string>>{{"1.", "2."}, {"1."}, {"•"}}));
  const QList<QWidget*> rows = page->findChildren<QWidget*>("row");
  ASSERT_FALSE(rows.isEmpty());
  // A list row's accessible name is its marker followed by its plain item text.
  EXPECT_EQ(rows.front()->accessibleName(), "1. seventh");

  QWidget* note = page->findChild<QWidget*>("note");
  ASSERT_NE(note, nullptr);
  // Consecutive ">" lines join into one note. Its name is "Note: " followed by the plain text with
  // the markup removed.
  EXPECT_EQ(note->accessibleName(), "Note: Needs access. Really.");
  EXPECT_EQ(note->findChild<QLabel*>("noteIcon")->property(look::kSymbolProperty).toString().toStdString(),
            "info.circle");

  // Headings and the title are announced as headings; levels 1 and 2 are larger than level 3.
  const QList<QLabel*> headings = page->findChildren<QLabel*>("heading");
  ASSERT_EQ(headings.size(), 2);
  EXPECT_GT(headings[0]->font().pointSizeF(), headings[1]->font().pointSizeF());
  for (QLabel* label : {headings[0], headings[1], page->findChild<QLabel*>("topicTitle")}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Heading);
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(headings[0])->text(QAccessible::Name), "Two");

  // The text can be selected and copied.
  auto* paragraph = page->findChild<QLabel*>("paragraph");
  EXPECT_TRUE(paragraph->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(paragraph->text().contains("<i>with</i>"));
}

// The note and the list row are each one accessible element: their name carries the whole text,
// they have no accessible children, and the note icon is marked invisible.
TEST(HelpViewPage, ANoteAndAListRowAreEachOneElementForScreenReaders) {
  HelpWindow h(Documents{{"1-a.md", "# Title\n- first *point*\n\n> Needs **access**."}});
  HelpTopicView* page = h.view->topicView();
  ASSERT_NE(page, nullptr);
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
  };
  const Case cases[] = {
      {page->findChild<QWidget*>("note"), QAccessible::Note, "Note: Needs access."},
      {page->findChild<QWidget*>("row"), QAccessible::ListItem, "• first point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    ASSERT_NE(c.widget, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), c.role);
    EXPECT_EQ(face->text(QAccessible::Name), c.name);
    // Its icon, marker and text are not read again on their own.
    EXPECT_EQ(face->childCount(), 0);
  }
  QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(page->findChild<QLabel*>("noteIcon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->state().invisible);
}

// Twelve items give one- and two-digit markers. Every marker must fit its text, all markers must
// end at the same right edge, and all item texts must begin at one x position.
TEST(HelpViewPage, NumbersOfTenAndMoreLineUpWithTheSmallerOnes) {
  std::string items;
  for (int i = 1; i <= 12; ++i) items += std::to_string(i) + ". item\n";
  HelpWindow h(Documents{{"1-a.md", "# Title\n" + items}});
  HelpTopicView* page = h.view->topicView();
  ASSERT_NE(page, nullptr);
  const QList<QLabel*> markers = page->findChild<QWidget*>("numbered")->findChildren<QLabel*>("marker");
  ASSERT_EQ(markers.size(), 12);
  std::set<int> rightEdges, itemStarts;
  for (QLabel* marker : markers) {
    // Each whole number shows whole, ending where the others end, and the items start in one column.
    EXPECT_LE(marker->fontMetrics().horizontalAdvance(marker->text()), marker->contentsRect().width())
        << marker->text().toStdString();
    rightEdges.insert(marker->geometry().right());
    // The second item in each row's layout is taken as the row's text widget.
    itemStarts.insert(marker->parentWidget()->layout()->itemAt(1)->widget()->geometry().left());
  }
  EXPECT_EQ(rightEdges.size(), 1u);
  EXPECT_EQ(itemStarts.size(), 1u);
  // Digits of one width: "1." is as wide as "7.".
  EXPECT_EQ(markers[0]->fontMetrics().horizontalAdvance("1."), markers[0]->fontMetrics().horizontalAdvance("7."));
}

// Each case gives the expected html inside the wrapping span and the expected plain text. The span
// keeps white space, so "two  spaces" keeps both spaces once shown. Markup that never closes,
// backslash escapes and block-level markers stay literal, and every "<", ">" and "&" in the source
// is escaped, so "&amp;" becomes "&amp;amp;".
TEST(HelpViewInline, ConvertsOnlyInlineSpansAndEscapesEverything) {
  struct Case {
    const char* source;
    const char* html;  // inside the white-space keeping span
    const char* plain;
  };
  const Case cases[] = {
      {"plain words", "plain words", "plain words"},
      {"**strong** and __strong__", "<b>strong</b> and <b>strong</b>", "strong and strong"},
      {"*em* and _em_", "<i>em</i> and <i>em</i>", "em and em"},
      {"**bold *it* more**", "<b>bold <i>it</i> more</b>", "bold it more"},
      {"*a **b** c*", "<i>a <b>b</b> c</i>", "a b c"},
      {"***both***", "<i><b>both</b></i>", "both"},
      {"`a <b> & c`", "<code>a &lt;b&gt; &amp; c</code>", "a <b> & c"},
      {"`**not bold**`", "<code>**not bold**</code>", "**not bold**"},
      {"``code with ` inside``", "<code>code with ` inside</code>", "code with ` inside"},
      {"[the site](https://x.example/?a=1&b=\"2\")",
       "<a href=\"https://x.example/?a=1&amp;b=&quot;2&quot;\">the site</a>", "the site"},
      {"[**bold** link](https://x.example)", "<a href=\"https://x.example\"><b>bold</b> link</a>", "bold link"},
      {"<https://tarnhold.example/>", "<a href=\"https://tarnhold.example/\">https://tarnhold.example/</a>",
       "https://tarnhold.example/"},
      // Literal: not markup, or markup that does not close.
      {"snake_case_name and file_name.md", "snake_case_name and file_name.md", "snake_case_name and file_name.md"},
      {"2 * 3 * 4", "2 * 3 * 4", "2 * 3 * 4"},
      {"**not closed", "**not closed", "**not closed"},
      {"`unclosed code", "`unclosed code", "`unclosed code"},
      {"[text](", "[text](", "[text]("},
      {"[no address]()", "[no address]()", "[no address]()"},
      {"[spaced](an address)", "[spaced](an address)", "[spaced](an address)"},
      {"\\*escaped\\* \\_too\\_", "*escaped* _too_", "*escaped* _too_"},
      {"#### Not a heading", "#### Not a heading", "#### Not a heading"},
      {"1) not a list", "1) not a list", "1) not a list"},
      {"> not a quote - nor - a list", "&gt; not a quote - nor - a list", "> not a quote - nor - a list"},
      {"<b>html</b> & <script>x</script>", "&lt;b&gt;html&lt;/b&gt; &amp; &lt;script&gt;x&lt;/script&gt;",
       "<b>html</b> & <script>x</script>"},
      {"&amp; stays", "&amp;amp; stays", "&amp; stays"},
      {"Ctrl+Alt+R, ~/.config", "Ctrl+Alt+R, ~/.config", "Ctrl+Alt+R, ~/.config"},
      {"two  spaces", "two  spaces", "two  spaces"},
      {"Café *où*", "Café <i>où</i>", "Café où"},
  };
  for (const Case& c : cases) {
    const InlineText out = renderInline(c.source);
    EXPECT_EQ(out.html, QStringLiteral("<span style=\"white-space:pre-wrap\">") + QString::fromUtf8(c.html) +
                            QStringLiteral("</span>"))
        << c.source;
    EXPECT_EQ(out.plain, QString::fromUtf8(c.plain)) << c.source;
    // What a label shows reads as the plain text: the escapes hold and white space is kept.
    QTextDocument shown;
    shown.setHtml(out.html);
    // Rendering the html in a QTextDocument must give back exactly the plain text, which proves
    // the escaping and the white space hold.
    EXPECT_EQ(shown.toPlainText(), QString::fromUtf8(c.plain)) << c.source;
  }
  // The topic view's inline helper returns the same html as renderInline.
  EXPECT_EQ(HelpTopicView::inlineText("**x**"), renderInline("**x**").html);
}

// The fixed seed 20 makes the 3000 random strings the same on every run. Each string has 0 to 23
// characters drawn from the markup characters, and ASSERT stops at the first string that fails.
TEST(HelpViewInline, AnyMixOfMarkupCharactersRendersWhatItReads) {
  // Unbalanced and nested delimiters in every order: the rich text always reads as the plain text.
  const std::string alphabet = "*_`[]()<>\\ a:/.#-1";
  std::mt19937 random(20);
  for (int n = 0; n < 3000; ++n) {
    std::string source;
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) source += alphabet[random() % alphabet.size()];
    const InlineText out = renderInline(source);
    QTextDocument shown;
    shown.setHtml(out.html);
    ASSERT_EQ(shown.toPlainText(), out.plain) << source;
  }
}

TEST(HelpWindowPresented, UnderHelpWithItsSizeAndTheStatesLibrary) {
  AppWorld w;
  writeText(w.helpFolder + "/01-getting-started.md", "# Getting Started");
  writeText(w.helpFolder + "/02-groups.md", "# Groups");
  w.startState();
  Views views(*w.state);

  // Counts the "activate" events the app world has recorded.
  const auto activations = [&] { return std::count(w.prompts.events.begin(), w.prompts.events.end(), "activate"); };
  const auto before = activations();
  w.state->showHelp();
  auto* window = qobject_cast<HelpView*>(w.state->windows().window(WindowPresenter::kHelp));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Tarnhold Help");
  EXPECT_EQ(window->size(), QSize(760, 560));
  // The window opens at 760 by 560 and cannot shrink below 600 by 420.
  EXPECT_EQ(window->minimumSize(), QSize(600, 420));
  settle();
  EXPECT_EQ(window->topicView()->topic().slug, "getting-started");

  // "Learn More" while the window is open, searching and behind another window: the same window, still
  // open, switches to the topic and comes to the front.
  w.state->help().setSelection("groups");
  w.state->help().setQuery("groups");
  settle();
  ASSERT_EQ(window->topicView()->topic().slug, "groups");
  QWidget other;
  other.show();
  other.activateWindow();
  settle();
  ASSERT_EQ(QApplication::activeWindow(), &other);
  ASSERT_TRUE(window->isVisible());
  // select clears the query, and showHelp reuses the window held under kHelp and brings it to the
  // front. Each of the two showHelp calls is expected to add one activation.
  w.state->help().select("getting-started");
  w.state->showHelp();
  settle();
  EXPECT_EQ(w.state->windows().window(WindowPresenter::kHelp), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), window);
  EXPECT_EQ(window->findChild<QLineEdit*>("search")->text(), "");
  EXPECT_EQ(window->topicView()->topic().slug, "getting-started");
  EXPECT_EQ(activations() - before, 2);
}

// Loads the help compiled into the resources and expects nothing to be logged under "help". The
// file names in the source folder must match the topics one to one and in name order.
TEST(ShippedHelp, EveryDocumentIsCompiledInParsesAndHasATitle) {
  auto log = std::make_shared<os::RecordingLogSink>();
  os::ScopedLogSink scope(log);
  HelpLibrary library(":/Help");
  EXPECT_EQ(log->count("help"), 0u);

  // The source folder comes from CTest's environment (a path on the compile command would keep a build in
  // another checkout from reusing the cached object).
  const QString folder = qEnvironmentVariable("TARNHOLD_HELP_SOURCE");
  ASSERT_FALSE(folder.isEmpty()) << "TARNHOLD_HELP_SOURCE is not set: run the tests through ctest, which sets it";
  // Lists only the ".md" files, sorted by name, so index i pairs with the library's i-th topic.
  const QStringList sources = QDir(folder).entryList({"*.md"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(sources.isEmpty());
  ASSERT_EQ(library.topics().size(), static_cast<std::size_t>(sources.size()));
  EXPECT_NE(library.topic("getting-started"), nullptr);
  EXPECT_EQ(library.selection(), "getting-started");

  std::set<std::string> slugs;
  for (std::size_t i = 0; i < library.topics().size(); ++i) {
    const HelpTopic& topic = library.topics()[i];
    EXPECT_EQ(topic.slug, HelpLibrary::slugFor(sources[static_cast<int>(i)].toStdString()));
    EXPECT_TRUE(slugs.insert(topic.slug).second) << "slug used twice: " << topic.slug;
    EXPECT_FALSE(topic.document.title.empty()) << topic.slug;
    EXPECT_FALSE(topic.document.blocks.empty()) << topic.slug;
    // Every span is closed: no markup shows through as asterisks, backticks or link brackets.
    std::vector<std::string> texts{topic.document.title};
    for (const HelpDocument::Block& block : topic.document.blocks) {
      std::visit(
          [&](const auto& b) {
            // List blocks contribute each of their items; every other block contributes its text.
            if constexpr (requires { b.items; }) {
              texts.insert(texts.end(), b.items.begin(), b.items.end());
            } else {
              texts.push_back(b.text);
            }
          },
          block);
    }
    for (const std::string& text : texts) {
      QString shown = renderInline(text).html;
      // Code spans are removed first, because they show markup characters on purpose; anything
      // left that looks like markup means a span was never closed.
      shown.remove(QRegularExpression("<code>.*?</code>"));
      EXPECT_FALSE(shown.contains('*') || shown.contains('`') || shown.contains("](")) << topic.slug << ": " << text;
    }
  }
}

// What the shipped help says leaves the computer is what this build does: the update check only in a build
// with a release feed.
TEST(ShippedHelp, TheUpdateCheckIsNamedOnlyInABuildThatMakesIt) {
  // A compile-time flag decides which sentence the getting-started text must contain. Without a
  // release feed, no topic may mention the check for updates.
  const bool feed = TARNHOLD_HELP_NAMES_UPDATE_CHECK;
  HelpLibrary library(":/Help");
  const HelpTopic* start = library.topic("getting-started");
  ASSERT_NE(start, nullptr);
  const std::string text = start->document.plainText();
  EXPECT_NE(text.find(feed ? "Nothing else leaves your computer except the check for updates."
                           : "Nothing else leaves your computer."),
            std::string::npos)
      << text;
  if (!feed) {
    for (const HelpTopic& topic : library.topics()) {
      EXPECT_EQ(topic.document.plainText().find("check for updates"), std::string::npos) << topic.slug;
    }
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
