#include "tarnhold/help_document.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace tarnhold {

// Readable failure messages: blocks as kind(text) with control and non-ASCII bytes escaped.
namespace {
void printText(const std::string& s, std::ostream* os) {
  *os << '"';
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      static const char* hex = "0123456789ABCDEF";
      *os << "\\x" << hex[c >> 4] << hex[c & 0xf];
    } else {
      *os << c;
    }
  }
  *os << '"';
}
}  // namespace

void PrintTo(const HelpDocument& d, std::ostream* os) {
  *os << "title=";
  printText(d.title, os);
  for (const auto& block : d.blocks) {
    *os << ' ';
    std::visit(
        [&](const auto& b) {
          using B = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<B, HelpDocument::Heading>) {
            *os << "heading" << b.level << '(';
            printText(b.text, os);
          } else if constexpr (std::is_same_v<B, HelpDocument::Paragraph>) {
            *os << "paragraph(";
            printText(b.text, os);
          } else if constexpr (std::is_same_v<B, HelpDocument::Note>) {
            *os << "note(";
            printText(b.text, os);
          } else {
            *os << (std::is_same_v<B, HelpDocument::Bullets> ? "bullets(" : "numbered(");
            for (std::size_t i = 0; i < b.items.size(); ++i) {
              if (i > 0) *os << ", ";
              printText(b.items[i], os);
            }
          }
          *os << ')';
        },
        block);
  }
}

namespace {

using Heading = HelpDocument::Heading;
using Paragraph = HelpDocument::Paragraph;
using Bullets = HelpDocument::Bullets;
using Numbered = HelpDocument::Numbered;
using Note = HelpDocument::Note;

struct ParseCase {
  std::string source;
  HelpDocument expected;
};

void expectParses(const std::vector<ParseCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.source));
    EXPECT_EQ(HelpDocument::parse(c.source), c.expected);
  }
}

HelpDocument text(const std::string& line) {
  return {"", {Paragraph{line}}};
}

TEST(HelpDocumentParse, ClassifiesEachLineByItsMarker) {
  expectParses({
      // Markers need exactly one ordinary space after them.
      {"## x", {"", {Heading{2, "x"}}}},
      {"### x", {"", {Heading{3, "x"}}}},
      {"###   x  ", {"", {Heading{3, "x"}}}},
      {"# x", {"x", {}}},
      {"# x # y", {"x # y", {}}},
      {"- x", {"", {Bullets{{"x"}}}}},
      {"> x", {"", {Note{"x"}}}},
      {"1. x", {"", {Numbered{{"x"}}}}},
      {"12.  x", {"", {Numbered{{"x"}}}}},
      {"3. Third", {"", {Numbered{{"Third"}}}}},
      {"1.\tx", {"", {Numbered{{"x"}}}}},
      // Everything else is text, kept as written.
      {"#### x", text("#### x")},
      {"#x", text("#x")},
      {"###x", text("###x")},
      {"##", text("##")},
      {"#", text("#")},
      {"#  ", text("#")},
      {"* x", text("* x")},
      {"+ x", text("+ x")},
      {"1) x", text("1) x")},
      {"1.x", text("1.x")},
      {"1.", text("1.")},
      {"1. ", text("1.")},
      {"-", text("-")},
      {"- ", text("-")},
      {">", text(">")},
      {">x", text(">x")},
      {"---", text("---")},
      {"```", text("```")},
      {"-\tx", text("-\tx")},
      {"#\tx", text("#\tx")},
      {"-\u00A0x", text("-\u00A0x")},
      // A combining accent on the space makes it a different character.
      {"# \u0301x", text("# \u0301x")},
      {"- \u0301x", text("- \u0301x")},
  });
}

TEST(HelpDocumentParse, TrimsOnlyTabsAndSpaceSeparators) {
  expectParses({
      {" \t\u00A0- \u2003 x y \u3000", {"", {Bullets{{"x y"}}}}},
      {"\u2009# Title\u202F", {"Title", {}}},
      {" \t\u00A0\u3000\u205F", {}},
      // Line breaks other than "\n" and format characters are content, not padding.
      {"\r", text("\r")},
      {"x\r", text("x\r")},
      {"\u200Bx", text("\u200Bx")},
      {"\u0085", text("\u0085")},
      // The numbered marker's white space is the wider class and eats a carriage return.
      {"1. \r x", {"", {Numbered{{"x"}}}}},
      {"1.\r", {"", {Numbered{{""}}}}},
  });
}

// The numbered marker is "^\d+\.\s+" with Unicode digits and white space; check the parser against ICU's
// own reading of that expression over digits and separators of several scripts and categories.
TEST(HelpDocumentParse, NumberedMarkerFollowsTheUnicodeExpression) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(u"^\\d+\\.\\s+", 0, status));
  ASSERT_TRUE(U_SUCCESS(status));

  const std::vector<std::string> digits = {
      "1", "42", "\u0663", "\uFF11\uFF12", "\u0967", "\U0001D7D9", "\u00B2", "\u2160", "\u2460", "a", ""};
  const std::vector<std::string> separators = {" ",  "\t", "\u00A0", "\u2003", "\u3000", "\u2028", "\u0085", "\v",
                                               "\f", "\r", "\u200B", "\u180E", "\u0301", "",       "\u2003 "};
  int numbered = 0;
  for (const auto& d : digits) {
    for (const auto& sep : separators) {
      const std::string line = d + "." + sep + "item";
      SCOPED_TRACE(::testing::PrintToString(line));
      const icu::UnicodeString u = icu::UnicodeString::fromUTF8(line);
      std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(u, status));
      const bool isNumbered = matcher->find();
      const HelpDocument expected = isNumbered ? HelpDocument{"", {Numbered{{"item"}}}} : text(line);
      EXPECT_EQ(HelpDocument::parse(line), expected);
      numbered += isNumbered ? 1 : 0;
    }
  }
  // Guard against a table where ICU says no to everything.
  EXPECT_GT(numbered, 20);
}

TEST(HelpDocumentParse, GroupsConsecutiveLinesIntoBlocks) {
  expectParses({
      {"", {}},
      {"\n\n  \n", {}},
      {"a\n  b  \n\tc", text("a b c")},
      {"a\n\n\nb", {"", {Paragraph{"a"}, Paragraph{"b"}}}},
      {"- a\n- b\n-   c ", {"", {Bullets{{"a", "b", "c"}}}}},
      {"1. a\n7. b", {"", {Numbered{{"a", "b"}}}}},
      {"> a\n> b", {"", {Note{"a b"}}}},
      // A blank line or a different kind of line ends the pending block.
      {"- a\n\n- b", {"", {Bullets{{"a"}}, Bullets{{"b"}}}}},
      {"- a\n1. b", {"", {Bullets{{"a"}}, Numbered{{"b"}}}}},
      {"1. a\n- b", {"", {Numbered{{"a"}}, Bullets{{"b"}}}}},
      {"- a\ntext", {"", {Bullets{{"a"}}, Paragraph{"text"}}}},
      {"1. a\ntext", {"", {Numbered{{"a"}}, Paragraph{"text"}}}},
      {"> a\n>", {"", {Note{"a"}, Paragraph{">"}}}},
      {"> a\ntext", {"", {Note{"a"}, Paragraph{"text"}}}},
      {"text\n> a", {"", {Paragraph{"text"}, Note{"a"}}}},
      {"text\n- a", {"", {Paragraph{"text"}, Bullets{{"a"}}}}},
      {"a\n## H\nb", {"", {Paragraph{"a"}, Heading{2, "H"}, Paragraph{"b"}}}},
      {"- a\n### H\n- b", {"", {Bullets{{"a"}}, Heading{3, "H"}, Bullets{{"b"}}}}},
      {"- a\n# T\n- b", {"T", {Bullets{{"a"}}, Bullets{{"b"}}}}},
      // Only "\n" ends a line; "\r\n" counts as one break, a lone "\r" stays in the text.
      {"a\rb", text("a\rb")},
      {"a\r\r\nb", text("a\r b")},
      {"- a\r\n\r\n- b\r\n", {"", {Bullets{{"a"}}, Bullets{{"b"}}}}},
  });
}

TEST(HelpDocumentParse, CrLfLineEndingsGiveTheSameDocument) {
  const std::vector<std::string> sources = {
      "# T\nintro\nmore\n\n## H\n1. a\n2. b\n- c\n> n\n> m\n",
      "a\n\n\n- b\n",
      "\n",
  };
  for (const auto& lf : sources) {
    std::string crlf;
    for (char c : lf) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    SCOPED_TRACE(::testing::PrintToString(lf));
    EXPECT_EQ(HelpDocument::parse(crlf), HelpDocument::parse(lf));
  }
}

TEST(HelpDocumentParse, FirstTitleIsTheTitleLaterOnesAreLevelOneHeadings) {
  expectParses({
      {"no title here", text("no title here")},
      {"# A\n# B", {"A", {Heading{1, "B"}}}},
      {"# A\n## B\n# C\n# D", {"A", {Heading{2, "B"}, Heading{1, "C"}, Heading{1, "D"}}}},
      // Blocks before the title stay before it; the title line still ends a paragraph.
      {"before\n# A\nafter", {"A", {Paragraph{"before"}, Paragraph{"after"}}}},
      {"## H\n# A", {"A", {Heading{2, "H"}}}},
  });
}

const char* const kWorkedExample =
    "# Getting started\n"
    "The menu lists your apps.\n"
    "  Each app has a submenu.\n"
    "\n"
    "## Remembering\n"
    "1. Arrange the windows.\n"
    "7. Choose Remember.\n"
    "- Works per display setup\n"
    "> Restoring needs\n"
    "> Accessibility access.\n"
    "#### Not a heading\n"
    "# Second title";

TEST(HelpDocument, WorkedExample) {
  const HelpDocument doc = HelpDocument::parse(kWorkedExample);
  const HelpDocument expected{"Getting started",
                              {
                                  Paragraph{"The menu lists your apps. Each app has a submenu."},
                                  Heading{2, "Remembering"},
                                  Numbered{{"Arrange the windows.", "Choose Remember."}},
                                  Bullets{{"Works per display setup"}},
                                  Note{"Restoring needs Accessibility access."},
                                  Paragraph{"#### Not a heading"},
                                  Heading{1, "Second title"},
                              }};
  EXPECT_EQ(doc, expected);
  EXPECT_EQ(doc.plainText(),
            "Getting started\n"
            "The menu lists your apps. Each app has a submenu.\n"
            "Remembering\n"
            "Arrange the windows.\n"
            "Choose Remember.\n"
            "Works per display setup\n"
            "Restoring needs Accessibility access.\n"
            "#### Not a heading\n"
            "Second title");
  EXPECT_TRUE(doc.matches("remember ACCESS"));
  EXPECT_TRUE(doc.matches(""));
  EXPECT_FALSE(doc.matches("remember mouse"));
}

TEST(HelpDocumentPlainText, StripsInlineMarkupAndLinkAddresses) {
  struct Case {
    std::string paragraph;
    std::string plain;
  };
  const std::vector<Case> cases = {
      {"Use **bold**, *italic*, `code` and [the site](https://tarnhold.example/help/).",
       "Use bold, italic, code and the site."},
      {"a*b and ***c** and ``d`", "ab and c and d"},
      {"[one](a) and [two](b)", "one and two"},
      {"[](nowhere)", ""},
      {"[*starred*](`x`)", "starred"},
      {"[a](b)(c)", "a(c)"},
      // The link text stops at the first "]" and must be followed directly by "(".
      {"[a [b](c)", "a [b"},
      {"[[a](b)", "[a"},
      {"[a] (b)", "[a] (b)"},
      {"[a]](b)", "[a]](b)"},
      {"[a](b", "[a](b"},
      {"[a](b [c](d)", "a"},
      {"[a](b) [c](d", "a [c](d"},
      {"_under_ ~tilde~ <angle>", "_under_ ~tilde~ <angle>"},
  };
  // The links follow the expression \[([^\]]*)\]\([^)]*\) replaced by $1; ICU's reading of it checks the table.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> link(icu::RegexPattern::compile(u"\\[([^\\]]*)\\]\\([^)]*\\)", 0, status));
  ASSERT_TRUE(U_SUCCESS(status));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paragraph);
    EXPECT_EQ((HelpDocument{"", {Paragraph{c.paragraph}}}.plainText()), c.plain);

    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(c.paragraph);  // the matcher keeps a reference
    std::unique_ptr<icu::RegexMatcher> matcher(link->matcher(input, status));
    std::string viaRegex;
    matcher->replaceAll(u"$1", status).toUTF8String(viaRegex);
    ASSERT_TRUE(U_SUCCESS(status));
    std::erase(viaRegex, '*');
    std::erase(viaRegex, '`');
    EXPECT_EQ(viaRegex, c.plain);
  }
}

TEST(HelpDocumentPlainText, OneLinePerTextTitleOnlyWhenPresent) {
  const HelpDocument withoutTitle{"", {Heading{3, "*H*"}, Bullets{{"a", ""}}, Numbered{{"`n`"}}, Note{"z"}}};
  EXPECT_EQ(withoutTitle.plainText(), "H\na\n\nn\nz");

  const HelpDocument withTitle{"**T**", {Paragraph{"p"}}};
  EXPECT_EQ(withTitle.plainText(), "T\np");

  EXPECT_EQ(HelpDocument{}.plainText(), "");
  EXPECT_EQ((HelpDocument{"T", {}}.plainText()), "T");
}

TEST(HelpDocumentMatches, IgnoresCaseAndAccentsTermByTerm) {
  const HelpDocument doc = HelpDocument::parse(
      "# Caf\u00E9 menu\n"
      "Stra\u00DFe, \u00DCber, Ca\u0301mara, \u0130stanbul and \u039F\u0394\u039F\u03A3.\n"
      "- See [the manual](https://secret.example/) for **more**.");
  struct Case {
    std::string query;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"  \t\n ", true},
      {"cafe", true},
      {"CAF\u00C9", true},
      {"cafe\u0301", true},   // decomposed accent in the query
      {"camara", true},       // decomposed accent in the text
      {"c\u00E1mara", true},  // composed in the query, decomposed in the text
      {"\u00FCber uber UBER", true},
      {"strasse", true},                   // full case folding
      {"istanbul", true},                  // dotted capital I
      {"\u03BF\u03B4\u03BF\u03C2", true},  // final sigma folds like sigma
      {"menu cafe", true},                 // any order
      {"ber", true},                       // inside words
      {"e,", true},                        // punctuation is literal
      {"manual more", true},
      {"cafe\u00A0uber", true},  // a no-break space separates terms too
      {"\u0301", true},          // a term of accents alone is empty
      {"caff", false},
      {"cafe mouse", false},
      {"secret", false},  // link addresses are not searchable
      {"**", false},      // nor is markup
      {"caf\u00E9menu", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.query));
    EXPECT_EQ(doc.matches(c.query), c.matches);
  }
}

}  // namespace
}  // namespace tarnhold
