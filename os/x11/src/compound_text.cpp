#include "compound_text.h"

#include "x11_properties.h"

#include <unicode/unistr.h>

#include <array>
#include <cstdint>

namespace tarnhold::os {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kControlSequence = 0x9B;

void appendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ISO 8859-16's upper half (0xA0-0xFF), which ICU's data leaves out.
constexpr std::array<char16_t, 96> kLatin10 = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD,
    0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// A character set as an escape sequence designates it. Its characters are handled in their GL form (bytes
// 0x21-0x7E, with 0x20 and 0x7F for a set of 96), whichever half they arrive in.
struct Charset {
  enum class Kind : std::uint8_t {
    ascii,
    latin1,      // ISO 8859-1's upper half
    jisRoman,    // ASCII with a yen sign and an overline
    katakana,    // JIS X 0201's kana
    upperHalf,   // the upper half of the single-byte encoding `encoding`
    latin10,     // ISO 8859-16
    thai,        // TIS 620 (ISO 8859-11)
    doubleByte,  // two bytes each, decoded by `encoding` in its EUC form
    unknown,     // a set this decoder does not know: each character becomes U+FFFD
  };
  Kind kind = Kind::unknown;
  bool ninetySix = false;
  int width = 1;
  const char* encoding = nullptr;
  bool supplementary = false;  // JIS X 0212, which EUC-JP writes after 0x8F
};

// The sets of 94 characters, by the final byte of ESC ( F or ESC ) F.
Charset charset94(unsigned char final) {
  switch (final) {
    case 'B':
      return {Charset::Kind::ascii};
    case 'J':
      return {Charset::Kind::jisRoman};
    case 'I':
      return {Charset::Kind::katakana};
    default:
      return {Charset::Kind::unknown};
  }
}

// The sets of 96 characters (the ISO 8859 parts' upper halves), by the final byte of ESC - F.
Charset charset96(unsigned char final) {
  const char* encoding = nullptr;
  switch (final) {
    case 'A':
      return {Charset::Kind::latin1, true};
    case 'B':
      encoding = "ISO-8859-2";
      break;
    case 'C':
      encoding = "ISO-8859-3";
      break;
    case 'D':
      encoding = "ISO-8859-4";
      break;
    case 'F':
      encoding = "ISO-8859-7";
      break;
    case 'G':
      encoding = "ISO-8859-6";
      break;
    case 'H':
      encoding = "ISO-8859-8";
      break;
    case 'L':
      encoding = "ISO-8859-5";
      break;
    case 'M':
      encoding = "ISO-8859-9";
      break;
    case 'V':
      encoding = "ISO-8859-10";
      break;
    case 'Y':
      encoding = "ISO-8859-13";
      break;
    case '_':
      encoding = "ISO-8859-14";
      break;
    case 'b':
      encoding = "ISO-8859-15";
      break;
    case 'f':
      return {Charset::Kind::latin10, true};
    case 'T':
      return {Charset::Kind::thai, true};
    default:
      return {Charset::Kind::unknown, true};
  }
  return {Charset::Kind::upperHalf, true, 1, encoding};
}

// The sets of 94 x 94 characters, by the final byte of ESC $ ( F or ESC $ ) F.
Charset charset94x94(unsigned char final) {
  switch (final) {
    case 'A':
      return {Charset::Kind::doubleByte, false, 2, "EUC-CN"};  // GB 2312
    case 'B':
      return {Charset::Kind::doubleByte, false, 2, "EUC-JP"};  // JIS X 0208
    case 'C':
      return {Charset::Kind::doubleByte, false, 2, "EUC-KR"};  // KS C 5601
    case 'D':
      return {Charset::Kind::doubleByte, false, 2, "EUC-JP", true};  // JIS X 0212
    default:
      return {Charset::Kind::unknown, false, 2};
  }
}

// The encodings an extended segment (ESC % / F M L name STX bytes) may name, as X's own encoders write them.
const char* extendedSegmentEncoding(std::string_view name) {
  std::string lower;
  for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower == "big5-0") return "Big5";
  if (lower == "big5hkscs-0") return "Big5-HKSCS";
  if (lower == "gbk-0") return "GBK";
  return nullptr;
}

class Decoder {
 public:
  explicit Decoder(std::string_view in) : in_(in) { out_.reserve(in.size()); }

  std::string run() {
    while (pos_ < in_.size()) {
      const auto b = static_cast<unsigned char>(in_[pos_]);
      if (b == kEscape) {
        escape();
      } else if (b == kControlSequence) {
        controlSequence();
      } else if (b < 0x20 || b == 0x7F) {
        // Controls (tab and newline are the ones text uses) stand as they are.
        flush();
        out_.push_back(static_cast<char>(b));
        ++pos_;
      } else if (b >= 0x80 && b < 0xA0) {
        // Other C1 controls have no place in compound text.
        replace();
        ++pos_;
      } else {
        character(b >= 0x80 ? gr_ : gl_);
      }
    }
    flush();
    return std::move(out_);
  }

 private:
  // One character of `set` at the current byte.
  void character(const Charset& set) {
    const auto first = static_cast<unsigned char>(in_[pos_] & 0x7F);
    const bool high = (static_cast<unsigned char>(in_[pos_]) & 0x80) != 0;
    // In a set of 94, 0x20 is a space in the left half and no character in the right one; likewise 0x7F.
    if (!set.ninetySix && (first == 0x20 || first == 0x7F)) {
      ++pos_;
      if (high) {
        replace();
      } else {
        flush();
        out_.push_back(static_cast<char>(first));
      }
      return;
    }
    if (set.width == 2) {
      const bool whole = pos_ + 1 < in_.size() &&
                         (static_cast<unsigned char>(in_[pos_ + 1]) & 0x80) == (high ? 0x80 : 0) &&
                         (in_[pos_ + 1] & 0x7F) > 0x20 && (in_[pos_ + 1] & 0x7F) < 0x7F;
      if (!whole) {
        replace();
        ++pos_;
        return;
      }
      const auto second = static_cast<unsigned char>(in_[pos_ + 1] & 0x7F);
      pos_ += 2;
      if (set.kind != Charset::Kind::doubleByte) {
        replace();
        return;
      }
      std::string euc;
      if (set.supplementary) euc.push_back(static_cast<char>(0x8F));
      euc.push_back(static_cast<char>(first | 0x80));
      euc.push_back(static_cast<char>(second | 0x80));
      encoded(set.encoding, euc);
      return;
    }
    ++pos_;
    switch (set.kind) {
      case Charset::Kind::ascii:
        flush();
        out_.push_back(static_cast<char>(first));
        return;
      case Charset::Kind::jisRoman:
        flush();
        appendCodePoint(out_, first == 0x5C ? U'\u00A5' : first == 0x7E ? U'\u203E' : char32_t{first});
        return;
      case Charset::Kind::latin1:
        flush();
        appendCodePoint(out_, first | 0x80u);
        return;
      case Charset::Kind::katakana:
        if (first > 0x5F) {
          replace();
        } else {
          flush();
          appendCodePoint(out_, U'\uFF61' + (first - 0x21u));
        }
        return;
      case Charset::Kind::upperHalf:
        encoded(set.encoding, std::string(1, static_cast<char>(first | 0x80)));
        return;
      case Charset::Kind::latin10:
        flush();
        appendCodePoint(out_, kLatin10[first - 0x20]);
        return;
      case Charset::Kind::thai: {
        // A straight mapping onto U+0E00, with gaps.
        const unsigned upper = first | 0x80u;
        if (upper == 0xA0) {
          flush();
          appendCodePoint(out_, U'\u00A0');
        } else if ((upper >= 0xA1 && upper <= 0xDA) || (upper >= 0xDF && upper <= 0xFB)) {
          flush();
          appendCodePoint(out_, 0x0E00 + (upper - 0xA0));
        } else {
          replace();
        }
        return;
      }
      case Charset::Kind::doubleByte:
      case Charset::Kind::unknown:
        replace();
        return;
    }
  }

  // ESC, its intermediate bytes (0x20-0x2F) and its final byte (0x30-0x7E).
  void escape() {
    std::size_t end = pos_ + 1;
    while (end < in_.size() && in_[end] >= 0x20 && in_[end] <= 0x2F) ++end;
    if (end >= in_.size() || in_[end] < 0x30 || in_[end] > 0x7E) {
      // Unfinished: the escape and its intermediates are dropped, what follows is read as text.
      replace();
      pos_ = end;
      return;
    }
    const std::string_view intermediates = in_.substr(pos_ + 1, end - pos_ - 1);
    const auto final = static_cast<unsigned char>(in_[end]);
    pos_ = end + 1;
    if (intermediates == "(") {
      gl_ = charset94(final);
    } else if (intermediates == ")") {
      gr_ = charset94(final);
    } else if (intermediates == "-") {
      gr_ = charset96(final);
    } else if (intermediates == "$(") {
      gl_ = charset94x94(final);
    } else if (intermediates == "$)") {
      gr_ = charset94x94(final);
    } else if (intermediates == "%" && final == 'G') {
      utf8Segment();
    } else if (intermediates == "%" && final == '@') {
      // The end of a UTF-8 segment that never began.
    } else if (intermediates == "%/" && final >= '0' && final <= '4') {
      extendedSegment();
    } else {
      replace();
    }
  }

  // ESC % G: UTF-8 up to ESC % @ (or the end); the designations stand as they were before it.
  void utf8Segment() {
    static constexpr std::string_view kEnd = "\x1b%@";
    const std::size_t end = in_.find(kEnd, pos_);
    const std::string_view segment =
        in_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    flush();
    out_ += titleText(std::string(segment), TextEncoding::utf8);
    pos_ = end == std::string_view::npos ? in_.size() : end + kEnd.size();
  }

  // ESC % / F M L: a segment of (M - 0x80) * 128 + (L - 0x80) bytes, the name of its encoding ended by STX first.
  void extendedSegment() {
    if (pos_ + 2 > in_.size()) {
      replace();
      pos_ = in_.size();
      return;
    }
    const auto m = static_cast<unsigned char>(in_[pos_]);
    const auto l = static_cast<unsigned char>(in_[pos_ + 1]);
    pos_ += 2;
    if (m < 0x80 || l < 0x80) {
      // No length: what follows is read as text.
      replace();
      return;
    }
    const std::size_t length = (std::size_t{m} - 0x80) * 128 + (l - 0x80);
    const std::string_view segment = in_.substr(pos_, length);
    pos_ += segment.size();
    const std::size_t nameEnd = segment.find('\x02');
    const char* encoding =
        nameEnd == std::string_view::npos ? nullptr : extendedSegmentEncoding(segment.substr(0, nameEnd));
    if (encoding == nullptr) {
      replace();
      return;
    }
    encoded(encoding, segment.substr(nameEnd + 1));
  }

  // CSI with its parameter and intermediate bytes and its final byte: in compound text only the direction of
  // what follows, which a title does not keep.
  void controlSequence() {
    std::size_t end = pos_ + 1;
    while (end < in_.size() && in_[end] >= 0x20 && in_[end] <= 0x3F) ++end;
    if (end < in_.size() && in_[end] >= 0x40 && in_[end] <= 0x7E) {
      pos_ = end + 1;
    } else {
      replace();
      pos_ = end;
    }
  }

  // Bytes ICU decodes; those of one encoding in a row go to ICU together.
  void encoded(const char* encoding, std::string_view bytes) {
    if (pendingEncoding_ != encoding) flush();
    pendingEncoding_ = encoding;
    pending_.append(bytes);
  }

  void flush() {
    if (pendingEncoding_ == nullptr) return;
    const icu::UnicodeString text(pending_.data(), static_cast<std::int32_t>(pending_.size()), pendingEncoding_);
    if (text.isBogus()) {
      out_ += kReplacement;
    } else {
      std::string utf8;
      text.toUTF8String(utf8);
      // ICU stands in SUB (U+001A) for a character its table lacks; no set here has SUB among its characters.
      for (char c : utf8) {
        if (c == '\x1a') {
          out_ += kReplacement;
        } else {
          out_.push_back(c);
        }
      }
    }
    pending_.clear();
    pendingEncoding_ = nullptr;
  }

  void replace() {
    flush();
    out_ += kReplacement;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
  Charset gl_{Charset::Kind::ascii};
  Charset gr_{Charset::Kind::latin1, true};
  const char* pendingEncoding_ = nullptr;
  std::string pending_;
};

}  // namespace

std::string compoundTextToUtf8(std::string_view bytes) {
  return Decoder(bytes).run();
}

}  // namespace tarnhold::os
