// The sheet that asks for a web address: what counts as an address, and how Add, Return, Cancel and Escape
// behave.

#include "tarnhold/app/add_url_sheet.h"
#include "support/view_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app::testing {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::string> stored;  // none: Add stays disabled
};

TEST(AddURLSheet, AcceptsTrimmedAddressesWithAnySchemeAndNothingElse) {
  const std::vector<ParseCase> cases = {
      {"", std::nullopt},
      {"  \t ", std::nullopt},
      {"https://example.com/notes", "https://example.com/notes"},
      {"  https://example.com/a?b=1#c\t", "https://example.com/a?b=1#c"},
      // Unicode space separators are blanks too.
      {"\u00a0https://example.com\u3000", "https://example.com"},
      // A bare host name has no scheme.
      {"example.com", std::nullopt},
      {"www.example.com/path", std::nullopt},
      // Not only web schemes.
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"file:///home/me/plan.txt", "file:///home/me/plan.txt"},
      // Line breaks are not trimmed, and make the text no address.
      {"https://example.com\n", std::nullopt},
      {"\nhttps://example.com", std::nullopt},
      // Outside the URI syntax.
      {"https://exa mple.com", std::nullopt},
      {"https://example.com/%zz", std::nullopt},
      {"://example.com", std::nullopt},
      {"1http://example.com", std::nullopt},
      // Characters that separate or hide text, inside the address.
      {"https://example.com/\u00a0x", std::nullopt},
      {"https://example.com/\u200bx", std::nullopt},
      {"https://example.com/\u2028x", std::nullopt},
      {"https://example.com/\u0085x", std::nullopt},
      {"x-probe:payload?arg=--evil", "x-probe:payload?arg=--evil"},
      {"https://de.example/wiki/K\u00f6ln", "https://de.example/wiki/K%C3%B6ln"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<QUrl> url = AddURLSheet::parse(QString::fromUtf8(c.text));
    ASSERT_EQ(url.has_value(), c.stored.has_value());
    if (url) {
      EXPECT_EQ(AddURLSheet::storedText(*url), *c.stored);
    }

    AddURLSheet sheet(nullptr);
    sheet.field()->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(sheet.addButton()->isEnabled(), c.stored.has_value());
  }
}

struct OpenSheet {
  std::vector<std::string> added;
  AddURLSheet sheet{[this](const QUrl& url) { added.push_back(AddURLSheet::storedText(url)); }};
  OpenSheet() {
    sheet.open();
    processEvents();
  }
};

TEST(AddURLSheet, IsAWindowModalDialogWithTheDefaultAddFollowingTheText) {
  OpenSheet s;
  EXPECT_EQ(s.sheet.windowModality(), Qt::WindowModal);
  EXPECT_TRUE(s.sheet.addButton()->isDefault());
  EXPECT_FALSE(s.sheet.addButton()->isEnabled());
  EXPECT_EQ(s.sheet.field()->placeholderText().toStdString(), "https://…");
  QTest::keyClicks(s.sheet.field(), "example.com");
  EXPECT_FALSE(s.sheet.addButton()->isEnabled());
  s.sheet.field()->setCursorPosition(0);
  QTest::keyClicks(s.sheet.field(), "https://");
  EXPECT_TRUE(s.sheet.addButton()->isEnabled());
}

TEST(AddURLSheet, ReturnAddsOnlyAnAddressAndThenCloses) {
  OpenSheet s;
  QTest::keyClicks(s.sheet.field(), "  example.com");
  QTest::keyClick(s.sheet.field(), Qt::Key_Return);
  EXPECT_TRUE(s.sheet.isVisible());
  EXPECT_TRUE(s.added.empty());
  EXPECT_EQ(s.sheet.field()->text().toStdString(), "  example.com");

  s.sheet.field()->setText("  https://example.com/wiki ");
  QTest::keyClick(s.sheet.field(), Qt::Key_Return);
  EXPECT_FALSE(s.sheet.isVisible());
  EXPECT_EQ(s.sheet.result(), QDialog::Accepted);
  EXPECT_EQ(s.added, std::vector<std::string>{"https://example.com/wiki"});
}

TEST(AddURLSheet, ReturnPressesTheFocusedButtonAndTheDefaultOnlyWhileNoButtonHasTheFocus) {
  struct Case {
    const char* focused;
    bool adds;
  };
  for (const Case& c : {Case{"cancelButton", false}, Case{"addButton", true}, Case{"urlField", true}}) {
    SCOPED_TRACE(c.focused);
    OpenSheet s;
    s.sheet.field()->setText("https://example.com");
    QWidget* focus = child(&s.sheet, c.focused);
    focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_FALSE(s.sheet.isVisible());
    EXPECT_EQ(s.sheet.result(), c.adds ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(s.added.size(), c.adds ? 1u : 0u);
  }
}

TEST(AddURLSheet, CancelAndEscapeCloseWithoutAdding) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    OpenSheet s;
    s.sheet.field()->setText("https://example.com");
    if (escape) {
      QTest::keyClick(s.sheet.field(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(s.sheet.cancelButton(), Qt::LeftButton);
    }
    EXPECT_FALSE(s.sheet.isVisible());
    EXPECT_EQ(s.sheet.result(), QDialog::Rejected);
    EXPECT_TRUE(s.added.empty());
  }
}

}  // namespace
}  // namespace tarnhold::app::testing
