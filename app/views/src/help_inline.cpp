#include "tarnhold/app/help_inline.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnhold::app {

namespace {

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

bool isWhite(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r' ||
         u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isAsciiPunct(char32_t c) {
  return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') || (c >= U'{' && c <= U'~');
}

bool isPunct(char32_t c) {
  if (c < 0x80) return isAsciiPunct(c);
  const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return u_ispunct(static_cast<UChar32>(c)) || type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL ||
         type == U_MODIFIER_SYMBOL || type == U_OTHER_SYMBOL;
}

bool isAsciiLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

QString chars(const std::u32string& s, std::size_t b, std::size_t e) {
  return QString::fromUcs4(s.data() + b, static_cast<qsizetype>(e - b));
}

// A run of literal text, or a run of emphasis delimiters still waiting for its partner.
struct Node {
  bool delimiter = false;
  QString html;
  QString plain;
  char32_t ch = 0;
  int count = 0;
  int original = 0;
  bool canOpen = false;
  bool canClose = false;
};

class Parser {
 public:
  explicit Parser(const std::u32string& s) : s_(s) {}

  InlineText render(std::size_t b, std::size_t e, bool links) {
    std::vector<Node> nodes = tokenize(b, e, links);
    resolveEmphasis(nodes);
    return join(nodes, 0, nodes.size());
  }

 private:
  const std::u32string& s_;

  std::size_t run(std::size_t i, std::size_t e) const {
    std::size_t j = i;
    while (j < e && s_[j] == s_[i]) ++j;
    return j - i;
  }

  // Where the backtick run that closes a code span opened by `n` backticks at `i` begins.
  std::optional<std::size_t> codeSpanClose(std::size_t i, std::size_t e, std::size_t n) const {
    std::size_t j = i + n;
    while (j < e) {
      if (s_[j] != U'`') {
        ++j;
        continue;
      }
      const std::size_t m = run(j, e);
      if (m == n) return j;
      j += m;
    }
    return std::nullopt;
  }

  struct Link {
    std::size_t textEnd;  // the closing bracket
    std::size_t end;      // one past the closing parenthesis
    std::size_t addressBegin, addressEnd;
  };

  std::optional<Link> link(std::size_t i, std::size_t e) const {
    int depth = 1;
    std::size_t k = i + 1;
    while (k < e) {
      const char32_t c = s_[k];
      if (c == U'\\' && k + 1 < e && isAsciiPunct(s_[k + 1])) {
        k += 2;
      } else if (c == U'`') {
        const std::size_t n = run(k, e);
        const std::optional<std::size_t> close = codeSpanClose(k, e, n);
        k = close ? *close + n : k + n;
      } else if (c == U'[') {
        ++depth;
        ++k;
      } else if (c == U']') {
        if (--depth == 0) break;
        ++k;
      } else {
        ++k;
      }
    }
    if (k >= e || k + 1 >= e || s_[k + 1] != U'(') return std::nullopt;
    std::size_t m = k + 2;
    while (m < e && s_[m] != U')') {
      if (isWhite(s_[m]) || s_[m] == U'(' || s_[m] == U'<' || s_[m] == U'>') return std::nullopt;
      ++m;
    }
    if (m >= e || m == k + 2) return std::nullopt;
    return Link{k, m + 1, k + 2, m};
  }

  // One past the ">" of an address written as <scheme:rest>.
  std::optional<std::size_t> autolink(std::size_t i, std::size_t e) const {
    std::size_t j = i + 1;
    if (j >= e || !isAsciiLetter(s_[j])) return std::nullopt;
    while (j < e && (isAsciiLetter(s_[j]) || (s_[j] >= U'0' && s_[j] <= U'9') || s_[j] == U'+' || s_[j] == U'.' ||
                     s_[j] == U'-')) {
      ++j;
    }
    const std::size_t scheme = j - (i + 1);
    if (scheme < 2 || scheme > 32 || j >= e || s_[j] != U':') return std::nullopt;
    while (j < e && s_[j] != U'>') {
      if (isWhite(s_[j]) || s_[j] == U'<' || s_[j] < 0x20) return std::nullopt;
      ++j;
    }
    if (j >= e) return std::nullopt;
    return j + 1;
  }

  static void addText(std::vector<Node>& nodes, const QString& html, const QString& plain) {
    if (nodes.empty() || nodes.back().delimiter) nodes.push_back(Node{});
    nodes.back().html += html;
    nodes.back().plain += plain;
  }

  static void addLiteral(std::vector<Node>& nodes, const QString& text) { addText(nodes, text.toHtmlEscaped(), text); }

  static QString anchor(const QString& address, const QString& html) {
    return QStringLiteral("<a href=\"") + address.toHtmlEscaped() + QStringLiteral("\">") + html +
           QStringLiteral("</a>");
  }

  Node delimiterRun(std::size_t i, std::size_t n) const {
    // The start and end of the whole text count as white space.
    const char32_t before = i == 0 ? U' ' : s_[i - 1];
    const char32_t after = i + n >= s_.size() ? U' ' : s_[i + n];
    const bool left = !isWhite(after) && (!isPunct(after) || isWhite(before) || isPunct(before));
    const bool right = !isWhite(before) && (!isPunct(before) || isWhite(after) || isPunct(after));
    Node node;
    node.delimiter = true;
    node.ch = s_[i];
    node.count = node.original = static_cast<int>(n);
    if (node.ch == U'*') {
      node.canOpen = left;
      node.canClose = right;
    } else {
      // Underscores inside a word are part of it.
      node.canOpen = left && (!right || isPunct(before));
      node.canClose = right && (!left || isPunct(after));
    }
    return node;
  }

  std::vector<Node> tokenize(std::size_t b, std::size_t e, bool links) {
    std::vector<Node> nodes;
    std::size_t i = b;
    while (i < e) {
      const char32_t c = s_[i];
      if (c == U'\\' && i + 1 < e && isAsciiPunct(s_[i + 1])) {
        addLiteral(nodes, chars(s_, i + 1, i + 2));
        i += 2;
      } else if (c == U'`') {
        const std::size_t n = run(i, e);
        if (std::optional<std::size_t> close = codeSpanClose(i, e, n)) {
          std::size_t cb = i + n, ce = *close;
          // One space on each side is padding, unless the code is only spaces.
          bool onlySpaces = true;
          for (std::size_t k = cb; k < ce; ++k) onlySpaces = onlySpaces && s_[k] == U' ';
          if (ce - cb >= 2 && s_[cb] == U' ' && s_[ce - 1] == U' ' && !onlySpaces) {
            ++cb;
            --ce;
          }
          const QString code = chars(s_, cb, ce);
          addText(nodes, QStringLiteral("<code>") + code.toHtmlEscaped() + QStringLiteral("</code>"), code);
          i = *close + n;
        } else {
          addLiteral(nodes, chars(s_, i, i + n));
          i += n;
        }
      } else if (c == U'[' && links) {
        if (std::optional<Link> l = link(i, e)) {
          const InlineText inner = render(i + 1, l->textEnd, false);
          addText(nodes, anchor(chars(s_, l->addressBegin, l->addressEnd), inner.html), inner.plain);
          i = l->end;
        } else {
          addLiteral(nodes, QStringLiteral("["));
          ++i;
        }
      } else if (c == U'<' && links) {
        if (std::optional<std::size_t> end = autolink(i, e)) {
          const QString address = chars(s_, i + 1, *end - 1);
          addText(nodes, anchor(address, address.toHtmlEscaped()), address);
          i = *end;
        } else {
          addLiteral(nodes, QStringLiteral("<"));
          ++i;
        }
      } else if (c == U'*' || c == U'_') {
        const std::size_t n = run(i, e);
        nodes.push_back(delimiterRun(i, n));
        i += n;
      } else {
        std::size_t j = i + 1;
        while (j < e && s_[j] != U'\\' && s_[j] != U'`' && s_[j] != U'[' && s_[j] != U'<' && s_[j] != U'*' &&
               s_[j] != U'_') {
          ++j;
        }
        addLiteral(nodes, chars(s_, i, j));
        i = j;
      }
    }
    return nodes;
  }

  static InlineText join(const std::vector<Node>& nodes, std::size_t b, std::size_t e) {
    InlineText out;
    for (std::size_t k = b; k < e; ++k) {
      const Node& n = nodes[k];
      if (n.delimiter) {
        const QString literal(n.count, QChar(static_cast<char16_t>(n.ch)));
        out.html += literal;
        out.plain += literal;
      } else {
        out.html += n.html;
        out.plain += n.plain;
      }
    }
    return out;
  }

  // Pairs each closing run with the nearest opening run of the same character before it, innermost first.
  static void resolveEmphasis(std::vector<Node>& nodes) {
    std::size_t ci = 0;
    while (ci < nodes.size()) {
      Node& closer = nodes[ci];
      if (!closer.delimiter || !closer.canClose || closer.count == 0) {
        ++ci;
        continue;
      }
      std::optional<std::size_t> oi;
      for (std::size_t k = ci; k-- > 0;) {
        const Node& o = nodes[k];
        if (!o.delimiter || o.ch != closer.ch || !o.canOpen || o.count == 0) continue;
        // A run that can both open and close pairs only when the lengths do not add up to a multiple of 3.
        if ((o.canClose || closer.canOpen) && (o.original + closer.original) % 3 == 0 &&
            !(o.original % 3 == 0 && closer.original % 3 == 0)) {
          continue;
        }
        oi = k;
        break;
      }
      if (!oi) {
        ++ci;
        continue;
      }
      Node& opener = nodes[*oi];
      const int use = opener.count >= 2 && closer.count >= 2 ? 2 : 1;
      const QString tag = use == 2 ? QStringLiteral("b") : QStringLiteral("i");
      const InlineText inner = join(nodes, *oi + 1, ci);
      opener.count -= use;
      closer.count -= use;
      Node wrapped;
      wrapped.html = "<" + tag + ">" + inner.html + "</" + tag + ">";
      wrapped.plain = inner.plain;
      nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(*oi + 1),
                  nodes.begin() + static_cast<std::ptrdiff_t>(ci));
      nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(*oi + 1), std::move(wrapped));
      ci = *oi + 2;
      if (nodes[*oi].count == 0) {
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(*oi));
        --ci;
      }
      if (nodes[ci].count == 0) nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(ci));
      // Otherwise the same closer looks for another opener.
    }
  }
};

}  // namespace

InlineText renderInline(std::string_view text) {
  const std::u32string s = decode(text);
  Parser parser(s);
  InlineText out = parser.render(0, s.size(), true);
  out.html = QStringLiteral("<span style=\"white-space:pre-wrap\">") + out.html + QStringLiteral("</span>");
  return out;
}

}  // namespace tarnhold::app
