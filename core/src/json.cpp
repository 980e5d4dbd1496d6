#include "tarnhold/json.h"

#include "tarnhold/file_system.h"
#include "tarnhold/text.h"

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace tarnhold::json {

namespace {

const char* typeName(char type) {
  switch (type) {
    case 'n':
      return "null";
    case '{':
      return "an object";
    case '[':
      return "an array";
    case '"':
      return "a string";
    case 't':
    case 'f':
      return "a boolean";
    default:
      return "a number";
  }
}

// Byte-wise order of short texts such as keys, without a library call for a few bytes.
bool bytesBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

// Reads the tape of a parsed document: the few facts the path search needs.
struct Tape {
  const std::uint64_t* words;
  char type(std::size_t i) const { return static_cast<char>(words[i] >> 56); }
  std::size_t end(std::size_t i) const {
    switch (type(i)) {
      case '[':
      case '{':
        return static_cast<std::uint32_t>(words[i]);
      case 'l':
      case 'u':
      case 'd':
        return i + 2;
      default:
        return i + 1;
    }
  }
};

// The path from the root (at 1) down to the value at `target`, one container at a time, without recursion
// (documents may nest deeply).
std::string pathTo(const Tape& tape, const std::uint8_t* strings, std::size_t target) {
  std::string path;
  std::size_t at = 1;
  while (at != target) {
    const char type = tape.type(at);
    if (type != '[' && type != '{') return path;  // not inside this document: no path to give
    const std::size_t end = tape.end(at) - 1;
    std::size_t child = at + 1;
    std::size_t position = 0;
    bool found = false;
    while (child < end) {
      const std::size_t value = type == '{' ? child + 1 : child;
      const std::size_t next = tape.end(value);
      if (target >= value && target < next) {
        if (type == '[') {
          path += '[' + std::to_string(position) + ']';
        } else {
          const std::uint8_t* p = strings + (tape.words[child] & 0x00FFFFFFFFFFFFFFULL);
          std::uint32_t length;
          std::memcpy(&length, p, sizeof length);
          if (!path.empty()) path += '.';
          path.append(reinterpret_cast<const char*>(p + sizeof length), length);
        }
        at = value;
        found = true;
        break;
      }
      child = next;
      ++position;
    }
    if (!found) return path;
  }
  return path;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  auto cont = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Bytes a string cannot copy as they are: control characters, '"', '\\', '/' and every non-ASCII byte
// (checked as UTF-8).
constexpr std::array<bool, 256> kNeedsAttention = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '/';
  return t;
}();

}  // namespace

DecodeError::DecodeError(std::string message, std::size_t node, std::string member)
    : std::runtime_error(message), node_(node), member_(std::move(member)), problem_(std::move(message)) {}

DecodeError DecodeError::notJSON(std::string message, std::size_t line) {
  DecodeError e(std::move(message));
  e.notJSON_ = true;
  e.line_ = line;
  return e;
}

namespace {

// Answers every event of nlohmann-json's parser and keeps its error: nlohmann-json describes where and why a
// text is not JSON in the words these messages have always had.
struct Diagnosis {
  std::optional<std::string> error;
  std::size_t position = 0;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(std::int64_t) { return true; }
  bool number_unsigned(std::uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::json::exception& e) {
    error = e.what();
    position = at;
    return false;
  }
};

struct NotJSON {
  std::string why;
  std::size_t line;  // from 1
};

// Why `bytes` is not JSON and on which line, or nullopt when nlohmann-json reads it.
std::optional<NotJSON> diagnose(std::string_view bytes) {
  Diagnosis diagnosis;
  nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &diagnosis);
  if (!diagnosis.error) return std::nullopt;
  // The parser counts the bytes it read, the offending one included.
  const std::string_view before =
      bytes.substr(0, std::min(bytes.size(), diagnosis.position - std::min<std::size_t>(diagnosis.position, 1)));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  // The parser ends its message with the token it stopped in ("; last read: '...'"), which can be any text
  // of the document, such as a window title or a file path; errors are logged and shown, so keep only
  // where and why.
  std::string what = *diagnosis.error;
  if (auto at = what.find("; last read: "); at != std::string::npos) what.erase(at);
  return NotJSON{what, line};
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// An integer written without fraction or exponent that no 64-bit integer holds, which JSON allows and which
// reads as the nearest double.
bool beyond64Bits(std::string_view digits, bool negative) {
  constexpr std::string_view maxUnsigned = "18446744073709551615";
  constexpr std::string_view minSigned = "9223372036854775808";
  const std::string_view limit = negative ? minSigned : maxUnsigned;
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  return digits > limit;
}

// The text of a document simdjson refused although it is JSON: the part before a NUL byte that ends it (as
// end of input), and integers too large for 64 bits given an exponent so that they read as doubles.
std::string normalised(std::string_view bytes) {
  if (auto nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < bytes.size() && bytes[j] != '"') j += bytes[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, bytes.size());
      out.append(bytes.substr(i, j - i));
      i = j;
    } else if (c == '-' || isDigit(c)) {
      const bool negative = c == '-';
      std::size_t j = i + (negative ? 1 : 0);
      const std::size_t digitsStart = j;
      while (j < bytes.size() && isDigit(bytes[j])) ++j;
      const std::string_view digits = bytes.substr(digitsStart, j - digitsStart);
      std::size_t k = j;
      while (k < bytes.size() && (isDigit(bytes[k]) || bytes[k] == '.' || bytes[k] == 'e' || bytes[k] == 'E' ||
                                  bytes[k] == '+' || bytes[k] == '-'))
        ++k;
      out.append(bytes.substr(i, k - i));
      if (k == j && beyond64Bits(digits, negative)) out += "e0";
      i = k;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

namespace {

// Parsers grow to the largest document they read and keep that memory; reusing one spares allocating and
// touching it anew (page faults cost more than parsing). One parser per thread is kept for later documents,
// as long as it was sized for a document of at most this many bytes.
constexpr std::size_t keptParserCapacity = std::size_t{1} << 20;

thread_local std::unique_ptr<simdjson::dom::parser> spareParser;

}  // namespace

struct Document::Parsed {
  std::unique_ptr<simdjson::dom::parser> parser;

  Parsed() : parser(spareParser ? std::move(spareParser) : std::make_unique<simdjson::dom::parser>()) {}
  ~Parsed() {
    if (parser && !spareParser && parser->capacity() <= keptParserCapacity) spareParser = std::move(parser);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

Document::~Document() = default;

void releaseSpareParser() {
  spareParser.reset();
}

Document::Document(std::string_view bytes) : Document(bytes, false) {}

static_assert(FileSystem::readPadding >= simdjson::SIMDJSON_PADDING);

Document::Document(const std::string& bytes)
    : Document(bytes, bytes.capacity() - bytes.size() >= simdjson::SIMDJSON_PADDING) {}

Document::Document(std::string_view bytes, bool readablePastEnd) : parsed_(std::make_unique<Parsed>()) {
  simdjson::dom::parser& parser = *parsed_->parser;
  // A byte order mark is allowed at the start, and only there.
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto load = [&](std::string_view t, bool padded) -> simdjson::error_code {
    auto parseWithDepth = [&](std::size_t depth) -> simdjson::error_code {
      if (parser.capacity() < t.size() || parser.max_depth() < depth) {
        const std::size_t capacity = std::max({t.size(), parser.capacity(), std::size_t{64}});
        if (simdjson::error_code e = parser.allocate(capacity, std::max(depth, parser.max_depth()))) return e;
      }
      simdjson::dom::element root;
      // simdjson reads a little past the end; without room there it works on a padded copy.
      return parser.parse(t.data(), t.size(), !padded).get(root);
    };
    simdjson::error_code e = parseWithDepth(simdjson::DEFAULT_MAX_DEPTH);
    // Deeper nesting is allowed, as deep as the text goes (every level takes two bytes); room for that
    // much is taken only for a document that needs it.
    if (e == simdjson::DEPTH_ERROR) e = parseWithDepth(t.size() / 2 + 1);
    return e;
  };
  simdjson::error_code error = load(text, readablePastEnd);
  if (error == simdjson::MEMALLOC) throw std::bad_alloc();
  if (error) {
    // simdjson refuses a few texts JSON allows (integers beyond 64 bits, a NUL byte as the end); anything
    // else is not JSON, and the message says where and why.
    if (std::optional<NotJSON> found = diagnose(bytes))
      throw DecodeError::notJSON("not valid JSON: " + found->why, found->line);
    error = load(normalised(text), false);
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    if (error) throw DecodeError::notJSON(std::string("not valid JSON: ") + simdjson::error_message(error), 0);
  }
  tape_ = parser.doc.tape.get();
  strings_ = parser.doc.string_buf.get();
}

std::string describe(const Document& root, const DecodeError& error) {
  std::string path;
  if (error.hasNode()) path = pathTo(Tape{root.tape_}, root.strings_, error.node());
  if (!error.member().empty()) {
    if (!path.empty()) path += '.';
    path += error.member();
  }
  return path.empty() ? error.problem() : path + ": " + error.problem();
}

void Value::fail(std::string problem) const {
  throw DecodeError(std::move(problem), index_);
}

void Value::failExpected(const char* what) const {
  fail(std::string("expected ") + what + ", found " + typeName(type()));
}

namespace {

// A key in simdjson's string buffer as the matching reads it: its first three words, loaded once. Reading
// 24 bytes from a key is safe: its NUL and the next key follow it, and padding follows the last.
struct KeyWords {
  std::uint64_t w0;
  std::uint64_t w1;
  std::uint64_t w2;
  const std::uint8_t* text;
};

[[gnu::always_inline]] inline KeyWords keyWordsAt(const std::uint8_t* p) {
  KeyWords k;
  std::memcpy(&k.w0, p, sizeof k.w0);
  std::memcpy(&k.w1, p + 8, sizeof k.w1);
  std::memcpy(&k.w2, p + 16, sizeof k.w2);
  k.text = p;
  return k;
}

// The bytes of a long name past what the words hold; rare, and kept out of the loop's registers.
[[gnu::noinline]] bool tailMatches(const KeyName& name, const std::uint8_t* p) {
  return std::memcmp(name.text + KeyName::wordBytes, p + 4 + KeyName::wordBytes, name.length - KeyName::wordBytes) == 0;
}

// Whether the key is `name`.
[[gnu::always_inline]] inline bool matches(const KeyName& name, const KeyWords& key) {
  const std::uint64_t difference = ((key.w0 & name.masks[0]) ^ name.words[0]) |
                                   ((key.w1 & name.masks[1]) ^ name.words[1]) |
                                   ((key.w2 & name.masks[2]) ^ name.words[2]);
  if (difference != 0) return false;
  return name.length <= KeyName::wordBytes || tailMatches(name, key.text);
}

}  // namespace

void Value::select(const KeyName* names, std::size_t count, std::size_t* positions) const {
  requireType('{', "an object");
  const std::uint64_t* tape = document_->tape_;
  const std::uint8_t* strings = document_->strings_;
  // Keys mostly come in the order of the names (the writer sorts them), some left out: each key is tried
  // against the name after the last match first, then against all. Of members named alike the last one
  // counts.
  std::size_t expected = 0;
  const std::size_t end = static_cast<std::uint32_t>(tape[index_]) - 1;
  for (std::size_t i = index_ + 1; i < end;) {
    const KeyWords key = keyWordsAt(strings + (tape[i] & 0x00FFFFFFFFFFFFFFULL));
    const std::size_t value = i + 1;
    i = endOf(value);
    if (expected < count && matches(names[expected], key)) {
      positions[expected++] = value;
      continue;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (matches(names[k], key)) {
        positions[k] = value;
        expected = k + 1;
        break;
      }
    }
  }
}

std::size_t Value::lookup(std::string_view key) const {
  const KeyName name(key);
  std::size_t position = 0;
  // A key longer than four bytes can count is never in a document.
  select(&name, key.size() == name.length ? 1 : 0, &position);
  return position;
}

void Value::failMember(std::size_t position, std::string_view key) const {
  throw DecodeError(position == 0 ? "missing" : "must not be null", index_, std::string(key));
}

Value Value::at(std::string_view key) const {
  return memberAt(lookup(key), key);
}

std::optional<Value> Value::find(std::string_view key) const {
  return memberIfPresent(lookup(key));
}

bool Value::keysAscend() const {
  requireType('{', "an object");
  std::string_view last;
  for (std::size_t i = index_ + 1, end = endOf(index_) - 1; i < end; i = endOf(i + 1)) {
    const std::string_view key = stringAt(i);
    if (i > index_ + 1 && !bytesBefore(last, key)) return false;
    last = key;
  }
  return true;
}

std::vector<std::pair<std::string_view, Value>> Value::members() const {
  requireType('{', "an object");
  std::vector<std::pair<std::string_view, Value>> out;
  bool ascending = true;
  for (std::size_t i = index_ + 1, end = endOf(index_) - 1; i < end; i = endOf(i + 1)) {
    std::string_view key = stringAt(i);
    if (!out.empty() && !(out.back().first < key)) ascending = false;
    out.emplace_back(key, Value(document_, i + 1));
  }
  if (!ascending) {
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Of equal keys the last one written stands, as it would in a map filled in document order.
    auto last = std::unique(out.rbegin(), out.rend(), [](const auto& a, const auto& b) { return a.first == b.first; });
    out.erase(out.begin(), last.base());
  }
  return out;
}

double Value::otherNumber() const {
  switch (type()) {
    case 'l':
      return static_cast<double>(static_cast<std::int64_t>(word(index_ + 1)));
    case 'u':
      return static_cast<double>(word(index_ + 1));
    case 'd':
      return std::bit_cast<double>(word(index_ + 1));
    default:
      failExpected("a number");
  }
}

std::int64_t Value::integer() const {
  switch (type()) {
    case 'l':
      return static_cast<std::int64_t>(word(index_ + 1));
    case 'u':
      fail("integer out of range");  // only numbers above the signed range are kept unsigned
    case 'd': {
      const double d = std::bit_cast<double>(word(index_ + 1));
      // 2^63 is the first double past the signed range; the comparisons are false for NaN.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) fail("integer out of range");
      if (std::trunc(d) != d) fail("expected an integer, found a fraction");
      return static_cast<std::int64_t>(d);
    }
    default:
      failExpected("an integer");
  }
}

Date Value::date() const {
  auto d = date::parseISO8601(string());
  if (!d) fail("expected an ISO 8601 date, found \"" + std::string(string()) + "\"");
  return *d;
}

Uuid Value::uuid() const {
  auto u = Uuid::parse(string());
  if (!u) fail("expected a UUID, found \"" + std::string(string()) + "\"");
  return *u;
}

std::size_t Value::size() const {
  requireType('[', "an array");
  const std::size_t count = (word(index_) >> 32) & 0xFFFFFF;
  if (count < 0xFFFFFF) return count;
  // The count saturates: walk the elements.
  std::size_t n = 0;
  forEach([&](Value) { ++n; });
  return n;
}

Value Value::operator[](std::size_t index) const {
  requireType('[', "an array");
  std::size_t i = index_ + 1;
  const std::size_t end = endOf(index_) - 1;
  for (std::size_t n = 0; n < index && i < end; ++n) i = endOf(i);
  if (i >= end) fail("index " + std::to_string(index) + " out of range");
  return Value(document_, i);
}

std::vector<std::string> decodeStrings(Value v) {
  std::vector<std::string> out;
  out.reserve(v.size());
  v.forEach([&](Value e) { out.emplace_back(e.string()); });
  return out;
}

// ---- Writer ----

namespace {

// The size of the last document written: the next one is most likely the same file again, and a buffer
// that grows by doubling copies it several times and touches twice the memory.
std::atomic<std::size_t> lastOutputSize{0};

constexpr std::size_t indentLength = 128;
// A line break followed by spaces: each new line is one append of its first 1 + 2 * depth characters.
constexpr std::array<char, 1 + indentLength> lineStart = [] {
  std::array<char, 1 + indentLength> a{};
  a[0] = '\n';
  for (std::size_t i = 1; i < a.size(); ++i) a[i] = ' ';
  return a;
}();

// Eight bytes at a time: SWAR tests on a word, a high bit set in each byte that passes.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

std::uint64_t bytesEqual(std::uint64_t w, char c) {
  const std::uint64_t x = w ^ (ones * static_cast<unsigned char>(c));
  return (x - ones) & ~x & highs;
}

bool ascii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    if (load8(s.data() + i) & highs) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

// Keys are mostly ASCII, where text order is byte order.
bool keyBefore(std::string_view a, std::string_view b) {
  if (ascii(a) && ascii(b)) return bytesBefore(a, b);
  return text::less(a, b);
}

// Where the first byte at or after `i` lies that a string cannot copy as it is.
std::size_t plainUntil(const char* p, std::size_t i, std::size_t n) {
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = load8(p + i);
    // Control characters (below 0x20; valid while no high bit is set, which counts anyway).
    const std::uint64_t control = (w - ones * 0x20) & ~w & highs;
    if ((w & highs) | control | bytesEqual(w, '"') | bytesEqual(w, '\\') | bytesEqual(w, '/')) break;
  }
  while (i < n && !kNeedsAttention[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

}  // namespace

Writer::Writer() {
  const std::size_t last = lastOutputSize.load(std::memory_order_relaxed);
  out_.resize(std::max<std::size_t>(4096, last + last / 16));
  frames_.resize(16);
}

void Writer::grow(std::size_t n) {
  out_.resize(std::max(out_.size() * 2, used_ + n));
}

void Writer::newline() {
  std::size_t spaces = depth_ * 2;
  const std::size_t first = std::min(spaces, indentLength);
  // A copy of fixed length is a few vector stores; only the line's part of it counts.
  std::memcpy(room(lineStart.size()), lineStart.data(), lineStart.size());
  used_ += 1 + first;
  for (; spaces > first; --spaces) put(' ');
}

void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ == 0) return;
  Frame& f = frames_[depth_ - 1];
  if (f.object) throw std::logic_error("JSON writer: object member without a key");
  if (f.count++ > 0) put(',');
  newline();
}

void Writer::key(std::string_view k) {
  if (depth_ == 0 || !frames_[depth_ - 1].object || afterKey_) {
    throw std::logic_error("JSON writer: key outside an object");
  }
  Frame& f = frames_[depth_ - 1];
  if (f.count > 0 && !keyBefore(f.lastKey(), k)) {
    throw std::logic_error("JSON writer: keys out of order: \"" + std::string(f.lastKey()) + "\" before \"" +
                           std::string(k) + "\"");
  }
  f.setLastKey(k);
  if (f.count++ > 0) put(',');
  newline();
  escape(k);
  put(" : ");
  afterKey_ = true;
}

void Writer::open(char bracket, bool object) {
  beforeValue();
  put(bracket);
  if (depth_ == frames_.size()) frames_.resize(frames_.size() * 2);
  Frame& f = frames_[depth_++];
  f.object = object;
  f.count = 0;
}

void Writer::close(char bracket, bool object) {
  if (depth_ == 0 || frames_[depth_ - 1].object != object || afterKey_) {
    throw std::logic_error("JSON writer: unbalanced close");
  }
  std::size_t count = frames_[depth_ - 1].count;
  --depth_;
  if (count > 0) newline();
  put(bracket);
}

void Writer::beginObject() {
  open('{', true);
}
void Writer::endObject() {
  close('}', true);
}
void Writer::beginArray() {
  open('[', false);
}
void Writer::endArray() {
  close(']', false);
}

void Writer::string(std::string_view s) {
  beforeValue();
  escape(s);
}

void Writer::escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  put('"');
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Copy the longest run that needs no escaping in one go.
    const std::size_t run = plainUntil(p, i, n);
    put(p + i, run - i);
    i = run;
    if (i == n) break;

    auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          put("\\\"");
          break;
        case '\\':
          put("\\\\");
          break;
        case '/':
          put("\\/");
          break;
        case '\b':
          put("\\b");
          break;
        case '\f':
          put("\\f");
          break;
        case '\n':
          put("\\n");
          break;
        case '\r':
          put("\\r");
          break;
        case '\t':
          put("\\t");
          break;
        default: {
          const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
          put(u, sizeof u);
        }
      }
      ++i;
      continue;
    }
    // Text from the window system may not be valid UTF-8; write U+FFFD so the file stays readable.
    std::size_t len = utf8SequenceLength(s, i);
    if (len == 0) {
      put("\xEF\xBF\xBD");
      ++i;
    } else {
      put(p + i, len);
      i += len;
    }
  }
  put('"');
}

void Writer::boolean(bool b) {
  beforeValue();
  put(b ? "true" : "false");
}

void Writer::number(double d) {
  if (!std::isfinite(d)) throw EncodeError("cannot encode a non-finite number");
  beforeValue();
  // "-0" would read back as the integer 0; "-0.0" keeps the value as written.
  if (d == 0 && std::signbit(d)) {
    put("-0.0");
    return;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  put(buf, static_cast<std::size_t>(r.ptr - buf));
}

void Writer::integer(std::int64_t i) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  put(buf, static_cast<std::size_t>(r.ptr - buf));
}

void Writer::null() {
  beforeValue();
  put("null");
}

void Writer::date(Date d) {
  auto s = date::formatISO8601(d);
  if (!s) throw EncodeError("cannot encode a date outside the years 0000-9999");
  string(*s);
}

void Writer::uuid(const Uuid& u) {
  string(u.string());
}

std::string Writer::take() {
  if (depth_ != 0 || afterKey_) throw std::logic_error("JSON writer: document not finished");
  out_.resize(used_);
  lastOutputSize.store(used_, std::memory_order_relaxed);
  return std::move(out_);
}

}  // namespace tarnhold::json
