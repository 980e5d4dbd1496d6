#include "tarnhold/help_document.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tarnhold {

namespace {

// The code point starting at s[i], advancing i past it; negative for an ill-formed sequence, of which
// the maximal ill-formed part is consumed.
UChar32 decodeNext(std::string_view s, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::size_t length = s.size();
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  return c;
}

// Tab and the space separators (general category Zs); line breaks are not horizontal space.
bool isHorizontalSpace(UChar32 c) {
  return c == u'\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
}

// Unicode White_Space, the class a regular expression's \s stands for.
bool isWhiteSpace(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

// Decimal digits (general category Nd) of every script, the class of \d.
bool isDecimalDigit(UChar32 c) {
  return c >= 0 && u_isdigit(c);
}

std::string_view trim(std::string_view s) {
  std::size_t first = s.size();
  std::size_t last = 0;  // end of the last code point that is not horizontal space
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    if (isHorizontalSpace(decodeNext(s, i))) continue;
    if (first == s.size()) first = start;
    last = i;
  }
  if (first == s.size()) return {};
  return s.substr(first, last - first);
}

// Whether `line` starts with `marker` (which ends in a space) as whole characters: a combining mark
// right after the space would join it into one character that is not a plain space.
bool hasMarker(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker)) return false;
  std::size_t i = marker.size();
  if (i == line.size()) return true;
  const UChar32 next = decodeNext(line, i);
  if (next < 0) return true;
  const auto gcb = u_getIntPropertyValue(next, UCHAR_GRAPHEME_CLUSTER_BREAK);
  return gcb != U_GCB_EXTEND && gcb != U_GCB_ZWJ && gcb != U_GCB_SPACING_MARK;
}

// What follows a leading "^\d+\.\s+" (Unicode digits and white space), or nullopt without one.
std::optional<std::string_view> afterNumberMarker(std::string_view line) {
  std::size_t i = 0;
  std::size_t digitsEnd = 0;
  while (i < line.size() && isDecimalDigit(decodeNext(line, i))) digitsEnd = i;
  if (digitsEnd == 0 || digitsEnd >= line.size() || line[digitsEnd] != '.') return std::nullopt;
  i = digitsEnd + 1;
  std::size_t spaceEnd = 0;
  while (i < line.size() && isWhiteSpace(decodeNext(line, i))) spaceEnd = i;
  if (spaceEnd == 0) return std::nullopt;
  return line.substr(spaceEnd);
}

struct Line {
  enum class Kind { title, heading, bullet, numbered, note, text, blank };
  Kind kind = Kind::blank;
  int level = 0;  // 2 or 3 for headings
  std::string_view text;
};

Line classify(std::string_view raw) {
  const std::string_view line = trim(raw);
  if (line.empty()) return {Line::Kind::blank, 0, {}};
  if (hasMarker(line, "### ")) return {Line::Kind::heading, 3, trim(line.substr(4))};
  if (hasMarker(line, "## ")) return {Line::Kind::heading, 2, trim(line.substr(3))};
  if (hasMarker(line, "# ")) return {Line::Kind::title, 0, trim(line.substr(2))};
  if (hasMarker(line, "- ")) return {Line::Kind::bullet, 0, trim(line.substr(2))};
  if (hasMarker(line, "> ")) return {Line::Kind::note, 0, trim(line.substr(2))};
  if (auto rest = afterNumberMarker(line)) return {Line::Kind::numbered, 0, trim(*rest)};
  return {Line::Kind::text, 0, line};
}

// Finds the first `ch` at or after a position that never moves backwards, remembering the last answer so
// that a long run of unmatched brackets stays linear.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view s, char ch) : s_(s), ch_(ch) {}
  std::size_t from(std::size_t pos) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < pos)) {
      found_ = s_.find(ch_, pos);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view s_;
  char ch_;
  std::size_t found_ = std::string_view::npos;
  bool searched_ = false;
};

// Replaces every "[text](address)" by its text, left to right (the same matches as the expression
// \[([^\]]*)\]\([^)]*\) ), then drops every asterisk and backtick, paired or not.
std::string stripInline(std::string_view s) {
  std::string linked;
  linked.reserve(s.size());
  ForwardFinder closeBracket(s, ']');
  ForwardFinder closeParen(s, ')');
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '[') {
      const std::size_t bracket = closeBracket.from(i + 1);
      if (bracket != std::string_view::npos && bracket + 1 < s.size() && s[bracket + 1] == '(') {
        const std::size_t paren = closeParen.from(bracket + 2);
        if (paren != std::string_view::npos) {
          linked.append(s.substr(i + 1, bracket - i - 1));
          i = paren + 1;
          continue;
        }
      }
    }
    linked.push_back(s[i]);
    ++i;
  }
  std::string out;
  out.reserve(linked.size());
  for (char c : linked) {
    if (c != '*' && c != '`') out.push_back(c);
  }
  return out;
}

const icu::Normalizer2& normalizer(bool composed) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n =
      composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU normaliser unavailable");
  return *n;
}

icu::UnicodeString decomposedWithoutMarks(const icu::UnicodeString& s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString decomposed = normalizer(false).normalize(s, status);
  if (U_FAILURE(status)) decomposed = s;
  icu::UnicodeString out;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
  }
  return out;
}

// The form both sides of a search are compared in: canonical decomposition with the nonspacing marks
// (accents) removed, then full default case folding (no locale), recomposed. Folding can bring marks
// back (it does not preserve normalisation), so they are removed a second time.
icu::UnicodeString searchKey(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u = decomposedWithoutMarks(u);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  u = decomposedWithoutMarks(u);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString composed = normalizer(true).normalize(u, status);
  return U_FAILURE(status) ? u : composed;
}

std::vector<std::string_view> splitTerms(std::string_view query) {
  std::vector<std::string_view> terms;
  std::size_t start = 0;
  for (std::size_t i = 0; i < query.size();) {
    const std::size_t at = i;
    if (!isWhiteSpace(decodeNext(query, i))) continue;
    if (at > start) terms.push_back(query.substr(start, at - start));
    start = i;
  }
  if (start < query.size()) terms.push_back(query.substr(start));
  return terms;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(texts[i]);
  }
  return out;
}

}  // namespace

HelpDocument HelpDocument::parse(std::string_view text) {
  enum class PendingKind { paragraph, bullets, numbered, note };
  struct Pending {
    PendingKind kind;
    std::vector<std::string> texts;
  };

  std::optional<std::string> title;
  std::vector<Block> blocks;
  std::optional<Pending> pending;

  const auto flush = [&] {
    if (!pending) return;
    switch (pending->kind) {
      case PendingKind::paragraph:
        blocks.emplace_back(Paragraph{joined(pending->texts, " ")});
        break;
      case PendingKind::bullets:
        blocks.emplace_back(Bullets{std::move(pending->texts)});
        break;
      case PendingKind::numbered:
        blocks.emplace_back(Numbered{std::move(pending->texts)});
        break;
      case PendingKind::note:
        blocks.emplace_back(Note{joined(pending->texts, " ")});
        break;
    }
    pending.reset();
  };
  const auto collect = [&](PendingKind kind, std::string_view lineText) {
    if (pending && pending->kind == kind) {
      pending->texts.emplace_back(lineText);
      return;
    }
    flush();
    pending = Pending{kind, {std::string(lineText)}};
  };

  // Lines end at every "\n"; the "\r" of a "\r\n" pair goes with it, while any other "\r" stays in its line.
  std::size_t start = 0;
  while (true) {
    const std::size_t newline = text.find('\n', start);
    std::string_view raw = text.substr(start, newline == std::string_view::npos ? text.npos : newline - start);
    if (newline != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);

    const Line line = classify(raw);
    switch (line.kind) {
      case Line::Kind::title:
        flush();
        if (!title) {
          title = std::string(line.text);
        } else {
          blocks.emplace_back(Heading{1, std::string(line.text)});
        }
        break;
      case Line::Kind::heading:
        flush();
        blocks.emplace_back(Heading{line.level, std::string(line.text)});
        break;
      case Line::Kind::bullet:
        collect(PendingKind::bullets, line.text);
        break;
      case Line::Kind::numbered:
        collect(PendingKind::numbered, line.text);
        break;
      case Line::Kind::note:
        collect(PendingKind::note, line.text);
        break;
      case Line::Kind::text:
        collect(PendingKind::paragraph, line.text);
        break;
      case Line::Kind::blank:
        flush();
        break;
    }

    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  flush();

  return HelpDocument{title.value_or(std::string()), std::move(blocks)};
}

std::string HelpDocument::plainText() const {
  std::string out;
  bool first = true;
  const auto add = [&](const std::string& line) {
    if (!first) out.push_back('\n');
    first = false;
    out.append(stripInline(line));
  };
  if (!title.empty()) add(title);
  for (const Block& block : blocks) {
    std::visit(
        [&](const auto& b) {
          using B = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<B, Bullets> || std::is_same_v<B, Numbered>) {
            for (const std::string& item : b.items) add(item);
          } else {
            add(b.text);
          }
        },
        block);
  }
  return out;
}

bool HelpDocument::matches(std::string_view query) const {
  const std::vector<std::string_view> terms = splitTerms(query);
  if (terms.empty()) return true;
  const icu::UnicodeString haystack = searchKey(plainText());
  for (std::string_view term : terms) {
    const icu::UnicodeString needle = searchKey(term);
    // A term made only of accents folds to nothing, and nothing occurs everywhere.
    if (!needle.isEmpty() && haystack.indexOf(needle) < 0) return false;
  }
  return true;
}

}  // namespace tarnhold
