#pragma once
// The inline markup of help documents turned into rich text for a label: **strong** and __strong__,
// *emphasis* and _emphasis_, `code`, [links](address), <scheme:address> and backslash escapes, with the
// delimiter rules of common markdown (so snake_case_names and "2 * 3" stay as written). Only inline spans:
// nothing here makes a heading, list or quote. Every character of the source is HTML-escaped; a span that is
// not closed, or a link without an address, shows as written.

#include <QString>

#include <string_view>

namespace tarnhold::app {

struct InlineText {
  QString html;   // escaped rich text; white space kept as written
  QString plain;  // the characters as they read, for accessibility
};

InlineText renderInline(std::string_view text);

}  // namespace tarnhold::app
