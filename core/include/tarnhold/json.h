#pragma once
// The one JSON foundation of every stored document (the layouts file, exports, imports, sync documents).
//
// Reading: simdjson parses the whole document (strict JSON: every value checked, UTF-8 validated, nesting as
// deep as the text allows); `Value` gives typed, strict access to its tape. Within an object a key given
// twice counts once, its last value. Any problem fails the whole document with a DecodeError naming the path
// and the problem ("configurations[0].displays[1].builtIn: expected a boolean"). The path is worked out only
// when something fails, so a successful decode pays nothing for it.
//
// Writing: `Writer` produces the shared encoder's exact form: pretty-printed with a two-space indent,
// `"key" : value`, members in ascending key order, "/" escaped as "\/", integral doubles without a
// fraction, dates as whole-second UTC ISO 8601, and an EncodeError for a non-finite number.

#include "tarnhold/date.h"
#include "tarnhold/uuid.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnhold::json {

class Document;
class Value;

class DecodeError : public std::runtime_error {
 public:
  static constexpr std::size_t noNode = static_cast<std::size_t>(-1);

  explicit DecodeError(std::string message, std::size_t node = noNode, std::string member = {});
  // A text that is not JSON at all; `line` (from 1) is where it stops being JSON, 0 when not known.
  static DecodeError notJSON(std::string message, std::size_t line);
  bool isNotJSON() const { return notJSON_; }
  std::size_t line() const { return line_; }
  // Where the problem lies, while the path has not been worked out yet: a position in the document's tape.
  std::size_t node() const { return node_; }
  bool hasNode() const { return node_ != noNode; }
  const std::string& member() const { return member_; }
  const std::string& problem() const { return problem_; }

 private:
  std::size_t node_;
  std::string member_;
  std::string problem_;
  bool notJSON_ = false;
  std::size_t line_ = 0;
};

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parsed document. Values read from it stay valid while it lives; it stays where it was made.
class Document {
 public:
  // Throws DecodeError for text that is not JSON.
  explicit Document(std::string_view bytes);
  // The same; a string with room to spare past its end (as FileSystem::readFile leaves) is read where it
  // is, without a copy.
  explicit Document(const std::string& bytes);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Value root() const;

 private:
  friend class Value;
  friend std::string describe(const Document& root, const DecodeError& error);
  struct Parsed;
  Document(std::string_view bytes, bool readablePastEnd);
  std::unique_ptr<Parsed> parsed_;
  const std::uint64_t* tape_ = nullptr;
  const std::uint8_t* strings_ = nullptr;
};

// Each thread keeps the parser of its last document (up to a size) for the next one, with the memory it grew to.
// This gives that memory back; a program that reads a large document once in a while and then idles calls it.
void releaseSpareParser();

// The tape and the prefixes below are read as little-endian words.
static_assert(std::endian::native == std::endian::little);

// One member name a decoder reads, with what matching it against a key of the document needs. A key in
// simdjson's string buffer is its length (four bytes) followed by its text; its first 20 bytes are read
// as three little-endian words, and the name is those words as they must read under their masks (the
// length, then the name's bytes; the masks leave out what lies past the name).
struct KeyName {
  const char* text = nullptr;
  std::uint32_t length = 0;
  std::array<std::uint64_t, 3> words{};
  std::array<std::uint64_t, 3> masks{};

  static constexpr std::size_t wordBytes = 20 - 4;  // the name's bytes the words hold

  constexpr KeyName() = default;
  constexpr explicit KeyName(std::string_view name)
      : text(name.data()), length(static_cast<std::uint32_t>(name.size())) {
    for (std::size_t b = 0; b < 4; ++b) {
      words[0] |= std::uint64_t{(length >> (8 * b)) & 0xFF} << (8 * b);
      masks[0] |= std::uint64_t{0xFF} << (8 * b);
    }
    for (std::size_t i = 0; i < name.size() && i < wordBytes; ++i) {
      const std::size_t at = i + 4;
      words[at / 8] |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * (at % 8));
      masks[at / 8] |= std::uint64_t{0xFF} << (8 * (at % 8));
    }
  }
};

// The member names one kind of object has, in ascending byte order (the order the writer puts them in),
// checked when compiled: `static constexpr Keys kKeys{"apps", "id", "name"};`.
template <std::size_t N>
struct Keys {
  std::array<KeyName, N> names{};

  template <class... S>
  consteval explicit Keys(const S&... list) {
    static_assert(sizeof...(S) == N);
    const std::array<std::string_view, N> views{std::string_view(list)...};
    for (std::size_t i = 0; i < N; ++i) {
      if (i > 0 && !(views[i - 1] < views[i])) throw "member names must ascend";
      names[i] = KeyName(views[i]);
    }
  }
  static constexpr std::size_t size() { return N; }
  consteval std::size_t indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (std::string_view(names[i].text, names[i].length) == name) return i;
    }
    throw "not one of the member names";
  }
};
template <class... S>
Keys(const S&...) -> Keys<sizeof...(S)>;

template <const auto& keys>
class Members;

// Parses a whole document; throws DecodeError for text that is not JSON.
inline Document parse(std::string_view bytes) {
  return Document(bytes);
}

// A read-only, typed view of one value. Cheap to copy; valid while its document lives.
class Value {
 public:
  // The document's root.
  explicit Value(const Document& document) : Value(&document, 1) {}

  bool isNull() const { return type() == 'n'; }

  // The member `key` of an object; fails when the value is not an object or the member is absent or null.
  Value at(std::string_view key) const;
  // The member `key` of an object, or nullopt when it is absent or null; fails when not an object.
  std::optional<Value> find(std::string_view key) const;

  bool boolean() const {
    const char t = type();
    if (t != 't' && t != 'f') failExpected("a boolean");
    return t == 't';
  }
  double number() const {
    const char t = type();
    if (t == 'd') return std::bit_cast<double>(word(index_ + 1));
    // Integral values are mostly written without a fraction.
    if (t == 'l') return static_cast<double>(static_cast<std::int64_t>(word(index_ + 1)));
    return otherNumber();
  }
  // A JSON number without a fractional part that fits a signed 64-bit integer.
  std::int64_t integer() const;
  std::string_view string() const {
    requireType('"', "a string");
    return stringAt(index_);
  }
  Date date() const;
  Uuid uuid() const;

  // Arrays. Elements are reached one after the other: forEach walks them in a single pass, while
  // operator[] walks from the first element to `index` each time.
  std::size_t size() const;
  Value operator[](std::size_t index) const;
  template <class F>
  void forEach(F&& f) const {
    requireType('[', "an array");
    for (std::size_t i = index_ + 1, end = endOf(index_) - 1; i < end; i = endOf(i)) f(Value(document_, i));
  }

  // Objects: f(std::string_view key, Value member) in ascending key order (compared byte by byte), each key
  // once with its last value.
  template <class F>
  void forEachMember(F&& f) const {
    if (keysAscend()) {
      // Already in order, each key once (the writer's form): walked where they stand.
      for (std::size_t i = index_ + 1, end = endOf(index_) - 1; i < end; i = endOf(i + 1))
        f(stringAt(i), Value(document_, i + 1));
      return;
    }
    for (const auto& [key, member] : members()) f(key, member);
  }

  [[noreturn]] void fail(std::string problem) const;

 private:
  friend class Document;
  template <const auto& keys>
  friend class Members;
  Value(const Document* document, std::size_t index) : document_(document), index_(index) {}

  // The tape layout is simdjson's: one 64-bit word per value (two for numbers), the type in the top byte;
  // a container's word holds the position just past its end.
  std::uint64_t word(std::size_t i) const { return document_->tape_[i]; }
  char type() const { return static_cast<char>(word(index_) >> 56); }
  std::size_t endOf(std::size_t i) const {
    const std::uint64_t w = word(i);
    const char t = static_cast<char>(w >> 56);
    // Without branches: the types of members follow no pattern a branch predictor could learn.
    const bool container = (t == '[') | (t == '{');
    const bool number = (t == 'l') | (t == 'u') | (t == 'd');
    const std::size_t next = i + 1 + static_cast<std::size_t>(number);
    const std::size_t end = static_cast<std::uint32_t>(w);
    return container ? end : next;
  }
  std::string_view stringAt(std::size_t i) const {
    const std::uint8_t* p = document_->strings_ + (word(i) & 0x00FFFFFFFFFFFFFFULL);
    std::uint32_t length;
    std::memcpy(&length, p, sizeof length);
    return {reinterpret_cast<const char*>(p + sizeof length), length};
  }
  void requireType(char t, const char* what) const {
    if (type() != t) failExpected(what);
  }
  [[noreturn]] void failExpected(const char* what) const;
  double otherNumber() const;
  // Position of the value of the member named `key` (the last one, if several are), or 0.
  std::size_t lookup(std::string_view key) const;
  // One walk over an object's members: positions[k] = the position of the value of the last member named
  // names[k], or 0. Fails when the value is not an object.
  void select(const KeyName* names, std::size_t count, std::size_t* positions) const;
  // The member at `position` as `at` and `find` answer it.
  Value memberAt(std::size_t position, std::string_view key) const {
    if (position == 0 || static_cast<char>(word(position) >> 56) == 'n') failMember(position, key);
    return Value(document_, position);
  }
  std::optional<Value> memberIfPresent(std::size_t position) const {
    if (position == 0 || static_cast<char>(word(position) >> 56) == 'n') return std::nullopt;
    return Value(document_, position);
  }
  [[noreturn]] void failMember(std::size_t position, std::string_view key) const;
  std::vector<std::pair<std::string_view, Value>> members() const;
  // Whether an object's keys ascend strictly (byte order); fails when the value is not an object.
  bool keysAscend() const;

  const Document* document_;
  std::size_t index_;
};

inline Value Document::root() const {
  return Value(*this);
}

// The members of one object that a decoder reads, found in one walk over the object against the decoder's
// names: `const Members<kKeys> m(v); m.at("name").string();`. A name that is not among the keys does not
// compile. at() and find() answer as Value's do.
template <const auto& keys>
class Members {
 public:
  // Selects through the stored copy: through the argument, the copy was made by a wide load of two narrow
  // stores just made, which the processor cannot forward and waits for.
  explicit Members(Value object) : object_(object) { object_.select(keys.names.data(), keys.size(), positions_.data()); }

  // A member name, turned into its place among the keys when compiled.
  class Name {
   public:
    consteval Name(const char* name) : index_(keys.indexOf(name)) {}  // NOLINT: implicit by design
   private:
    friend class Members;
    std::size_t index_;
  };

  Value at(Name name) const {
    const KeyName& key = keys.names[name.index_];
    return object_.memberAt(positions_[name.index_], std::string_view(key.text, key.length));
  }
  std::optional<Value> find(Name name) const { return object_.memberIfPresent(positions_[name.index_]); }

 private:
  Value object_;
  std::array<std::size_t, keys.size()> positions_{};
};

// Runs `decode` on the document's root and turns a failure into a DecodeError whose message starts with
// the path of the failing value.
template <class F>
auto decodeRoot(const Document& root, F&& decode) -> decltype(decode(Value(root)));

// The message "path: problem" for a failure inside `root`.
std::string describe(const Document& root, const DecodeError& error);

class Writer {
 public:
  Writer();

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();

  // The next member's name; names must ascend within each object (text order).
  void key(std::string_view k);

  void string(std::string_view s);
  void boolean(bool b);
  void number(double d);  // EncodeError for NaN or an infinity
  void integer(std::int64_t i);
  void null();
  void date(Date d);  // EncodeError outside the years 0000-9999
  void uuid(const Uuid& u);

  template <class T>
  void member(std::string_view k, const T& v) {
    key(k);
    write(*this, v);
  }

  // The finished document.
  std::string take();

 private:
  struct Frame {
    bool object = false;
    std::size_t count = 0;
    // The last key, kept here when short (most are) so that remembering it costs a small copy.
    std::array<char, 48> shortKey{};
    std::size_t keyLength = 0;
    std::string longKey;
    std::string_view lastKey() const {
      return keyLength <= shortKey.size() ? std::string_view(shortKey.data(), keyLength) : std::string_view(longKey);
    }
    void setLastKey(std::string_view k) {
      keyLength = k.size();
      if (k.size() <= shortKey.size()) {
        std::memcpy(shortKey.data(), k.data(), k.size());
      } else {
        longKey.assign(k);
      }
    }
  };
  void beforeValue();
  void escape(std::string_view s);
  void open(char bracket, bool object);
  void close(char bracket, bool object);
  void newline();
  // The output grows in `out_`'s spare room, written through a cursor: far cheaper than appending to a
  // string piece by piece.
  void grow(std::size_t n);
  char* room(std::size_t n) {
    if (out_.size() - used_ < n) grow(n);
    return out_.data() + used_;
  }
  void put(const char* p, std::size_t n) {
    std::memcpy(room(n), p, n);
    used_ += n;
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void put(const char* s) { put(std::string_view(s)); }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }

  std::string out_;
  std::size_t used_ = 0;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  bool afterKey_ = false;
};

// Overloads for Writer::member.
inline void write(Writer& w, const std::string& v) {
  w.string(v);
}
inline void write(Writer& w, std::string_view v) {
  w.string(v);
}
inline void write(Writer& w, const char* v) {
  w.string(v);
}
inline void write(Writer& w, bool v) {
  w.boolean(v);
}
inline void write(Writer& w, double v) {
  w.number(v);
}
inline void write(Writer& w, std::int64_t v) {
  w.integer(v);
}
inline void write(Writer& w, Date v) {
  w.date(v);
}
inline void write(Writer& w, const Uuid& v) {
  w.uuid(v);
}
inline void write(Writer& w, const std::vector<std::string>& v) {
  w.beginArray();
  for (const auto& s : v) w.string(s);
  w.endArray();
}

// Records write themselves through an `encode(Writer&) const` member.
template <class T>
requires requires(const T& t, Writer& w) {
  t.encode(w);
}
void write(Writer& w, const T& v) {
  v.encode(w);
}

template <class T>
requires requires(const T& t, Writer& w) {
  t.encode(w);
}
void write(Writer& w, const std::vector<T>& v) {
  w.beginArray();
  for (const auto& e : v) e.encode(w);
  w.endArray();
}

// A value that converts to T with T::decode. Given to a container's emplace, the record is decoded where the
// container keeps it and never moved (a move of strings just made waits on their stores).
template <class T>
struct DecodedAs {
  Value value;
  operator T() const { return T::decode(value); }  // NOLINT: converts implicitly by design
};

// Decodes every element of an array with T::decode.
template <class T>
std::vector<T> decodeArray(Value v) {
  std::vector<T> out;
  out.reserve(v.size());
  v.forEach([&](Value e) { out.emplace_back(DecodedAs<T>{e}); });
  return out;
}

std::vector<std::string> decodeStrings(Value v);

template <class F>
auto decodeRoot(const Document& root, F&& decode) -> decltype(decode(Value(root))) {
  try {
    return decode(Value(root));
  } catch (const DecodeError& e) {
    if (!e.hasNode()) throw;
    throw DecodeError(describe(root, e));
  }
}

}  // namespace tarnhold::json
