#pragma once
// Help documents: a small line-oriented markup (a title, "## "/"### " headings, paragraphs, "- " bullets,
// "1. " numbered items and "> " notes) parsed into blocks, plus the plain-text search the help window uses.
//
// Each line is trimmed of tabs and Unicode space separators and classified on its own; a marker counts only
// when one ordinary space follows it. Texts keep their inline markup (**bold**, *italic*, `code`,
// [text](address)) for the renderer; plainText() strips it. Input is UTF-8; ill-formed sequences are kept
// as they are and never count as white space or digits.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnhold {

struct HelpDocument {
  // Level 1 comes from every title line after the first, levels 2 and 3 from "## " and "### " lines.
  struct Heading {
    int level = 1;
    std::string text;
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  // Consecutive text lines joined with single spaces.
  struct Paragraph {
    std::string text;
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
  };
  // One item per source line; items never continue on the next line.
  struct Bullets {
    std::vector<std::string> items;
    friend bool operator==(const Bullets&, const Bullets&) = default;
  };
  // The numbers written in the source are not kept: the renderer numbers from 1.
  struct Numbered {
    std::vector<std::string> items;
    friend bool operator==(const Numbered&, const Numbered&) = default;
  };
  // Consecutive note lines joined with single spaces.
  struct Note {
    std::string text;
    friend bool operator==(const Note&, const Note&) = default;
  };
  using Block = std::variant<Heading, Paragraph, Bullets, Numbered, Note>;

  std::string title;  // the first title line's text; empty when there is none
  std::vector<Block> blocks;

  // Never fails: every text gives a document.
  static HelpDocument parse(std::string_view text);

  // The title (when not empty) and every block's texts, one per line, without inline markup and without
  // link addresses.
  std::string plainText() const;

  // Whether every white-space-separated term of `query` occurs in plainText(), ignoring case and
  // diacritics; an empty query matches every document.
  bool matches(std::string_view query) const;

  friend bool operator==(const HelpDocument&, const HelpDocument&) = default;
};

}  // namespace tarnhold
