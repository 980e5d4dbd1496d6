#pragma once
// The one JSON foundation of every stored document (the layouts file, exports, imports, sync documents).
//
// Reading: nlohmann-json parses; `Value` gives typed, strict access. Any problem fails the whole document
// with a DecodeError naming the path and the problem ("configurations[0].displays[1].builtIn: expected a
// boolean"). The path is worked out only when something fails, so a successful decode pays nothing for it.
//
// Writing: `Writer` produces the shared encoder's exact form: pretty-printed with a two-space indent,
// `"key" : value`, members in ascending key order, "/" escaped as "\/", integral doubles without a
// fraction, dates as whole-second UTC ISO 8601, and an EncodeError for a non-finite number.
//
// Only nlohmann-json's forward declarations come in here: every record header includes this one, and the whole
// library costs seconds in each file that includes it. Code that builds or walks a document itself includes
// <nlohmann/json.hpp>.

#include "tarnhold/date.h"
#include "tarnhold/uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnhold::json {

class DecodeError : public std::runtime_error {
 public:
  DecodeError(std::string message, const nlohmann::json* node = nullptr, std::string member = {});
  // Where the problem lies, while the path has not been worked out yet.
  const nlohmann::json* node() const { return node_; }
  const std::string& member() const { return member_; }
  const std::string& problem() const { return problem_; }

 private:
  const nlohmann::json* node_;
  std::string member_;
  std::string problem_;
};

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a whole document; throws DecodeError for text that is not JSON.
nlohmann::json parse(std::string_view bytes);

// A read-only, typed view of one node. Cheap to copy; valid while the parsed document lives.
class Value {
 public:
  explicit Value(const nlohmann::json& node) : node_(&node) {}

  const nlohmann::json& raw() const { return *node_; }
  bool isNull() const;

  // The member `key` of an object; fails when the value is not an object or the member is absent or null.
  Value at(std::string_view key) const;
  // The member `key` of an object, or nullopt when it is absent or null; fails when not an object.
  std::optional<Value> find(std::string_view key) const;

  bool boolean() const;
  double number() const;
  // A JSON number without a fractional part that fits a signed 64-bit integer.
  std::int64_t integer() const;
  const std::string& string() const;
  Date date() const;
  Uuid uuid() const;

  // Arrays.
  std::size_t size() const;
  Value operator[](std::size_t index) const;
  template <class F>
  void forEach(F&& f) const {
    for (std::size_t i = 0, n = size(); i < n; ++i) f((*this)[i]);
  }

  // Objects: f(const std::string& key, Value member) in the document's key order.
  template <class F>
  void forEachMember(F&& f) const {
    eachMember(&f, [](void* callback, const std::string& key, Value member) {
      (*static_cast<std::remove_reference_t<F>*>(callback))(key, member);
    });
  }

  [[noreturn]] void fail(std::string problem) const;

 private:
  void requireObject() const;
  void eachMember(void* callback, void (*call)(void*, const std::string&, Value)) const;
  const nlohmann::json* node_;
};

// Runs `decode` on the document's root and turns a failure into a DecodeError whose message starts with
// the path of the failing value.
template <class F>
auto decodeRoot(const nlohmann::json& root, F&& decode) -> decltype(decode(Value(root)));

// The message "path: problem" for a failure inside `root`.
std::string describe(const nlohmann::json& root, const DecodeError& error);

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
    std::string lastKey;
  };
  void beforeValue();
  void escape(std::string_view s);
  void open(char bracket, bool object);
  void close(char bracket, bool object);
  void newline();

  std::string out_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  bool afterKey_ = false;
};

// Overloads for Writer::member.
inline void write(Writer& w, const std::string& v) { w.string(v); }
inline void write(Writer& w, std::string_view v) { w.string(v); }
inline void write(Writer& w, const char* v) { w.string(v); }
inline void write(Writer& w, bool v) { w.boolean(v); }
inline void write(Writer& w, double v) { w.number(v); }
inline void write(Writer& w, std::int64_t v) { w.integer(v); }
inline void write(Writer& w, Date v) { w.date(v); }
inline void write(Writer& w, const Uuid& v) { w.uuid(v); }
inline void write(Writer& w, const std::vector<std::string>& v) {
  w.beginArray();
  for (const auto& s : v) w.string(s);
  w.endArray();
}

// Records write themselves through an `encode(Writer&) const` member.
template <class T>
  requires requires(const T& t, Writer& w) { t.encode(w); }
void write(Writer& w, const T& v) {
  v.encode(w);
}

template <class T>
  requires requires(const T& t, Writer& w) { t.encode(w); }
void write(Writer& w, const std::vector<T>& v) {
  w.beginArray();
  for (const auto& e : v) e.encode(w);
  w.endArray();
}

// Decodes every element of an array with T::decode.
template <class T>
std::vector<T> decodeArray(Value v) {
  std::vector<T> out;
  out.reserve(v.size());
  v.forEach([&](Value e) { out.push_back(T::decode(e)); });
  return out;
}

std::vector<std::string> decodeStrings(Value v);

template <class F>
auto decodeRoot(const nlohmann::json& root, F&& decode) -> decltype(decode(Value(root))) {
  try {
    return decode(Value(root));
  } catch (const DecodeError& e) {
    if (e.node() == nullptr) throw;
    throw DecodeError(describe(root, e));
  }
}

}  // namespace tarnhold::json
