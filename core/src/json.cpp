#include "tarnhold/json.h"

#include "tarnhold/text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace tarnhold::json {

namespace {

const char* typeName(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::binary: return "binary data";
    case nlohmann::json::value_t::discarded: return "nothing";
    default: return "a number";
  }
}

std::string expected(const char* what, const nlohmann::json& j) {
  return std::string("expected ") + what + ", found " + typeName(j);
}

// One step of a path: a member name or an array index.
struct Step {
  const nlohmann::json* node;
  std::string key;
  std::size_t index;
  bool isIndex;
  std::size_t parent;  // position of the parent step; npos for the root's children
};

void appendStep(std::string& path, const Step& s) {
  if (s.isIndex) {
    path += '[' + std::to_string(s.index) + ']';
  } else {
    if (!path.empty()) path += '.';
    path += s.key;
  }
}

// Finds `target` below `root` without recursion (documents may nest deeply) and returns its path.
std::optional<std::string> pathTo(const nlohmann::json& root, const nlohmann::json* target) {
  if (&root == target) return std::string();
  std::vector<Step> steps;
  std::vector<std::size_t> pending;
  auto pushChildren = [&](const nlohmann::json& node, std::size_t parent) {
    if (node.is_object()) {
      for (auto it = node.begin(); it != node.end(); ++it) {
        steps.push_back({&*it, it.key(), 0, false, parent});
        pending.push_back(steps.size() - 1);
      }
    } else if (node.is_array()) {
      for (std::size_t i = 0; i < node.size(); ++i) {
        steps.push_back({&node[i], {}, i, true, parent});
        pending.push_back(steps.size() - 1);
      }
    }
  };
  pushChildren(root, std::string::npos);
  while (!pending.empty()) {
    std::size_t at = pending.back();
    pending.pop_back();
    if (steps[at].node == target) {
      std::vector<std::size_t> chain;
      for (std::size_t p = at; p != std::string::npos; p = steps[p].parent) chain.push_back(p);
      std::string path;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) appendStep(path, steps[*it]);
      return path;
    }
    pushChildren(*steps[at].node, at);
  }
  return std::nullopt;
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
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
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

DecodeError::DecodeError(std::string message, const nlohmann::json* node, std::string member)
    : std::runtime_error(message), node_(node), member_(std::move(member)), problem_(std::move(message)) {}

std::string describe(const nlohmann::json& root, const DecodeError& error) {
  std::string path;
  if (error.node() != nullptr) {
    if (auto p = pathTo(root, error.node())) path = *p;
  }
  if (!error.member().empty()) {
    if (!path.empty()) path += '.';
    path += error.member();
  }
  return path.empty() ? error.problem() : path + ": " + error.problem();
}

nlohmann::json parse(std::string_view bytes) {
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& e) {
    // The parser ends its message with the token it stopped in ("; last read: '...'"), which can be any text
    // of the document, such as a window title or a file path; errors are logged and shown, so keep only
    // where and why.
    std::string what = e.what();
    if (auto at = what.find("; last read: "); at != std::string::npos) what.erase(at);
    throw DecodeError("not valid JSON: " + what);
  }
}

void Value::fail(std::string problem) const { throw DecodeError(std::move(problem), node_); }

bool Value::isNull() const { return node_->is_null(); }

void Value::requireObject() const {
  if (!node_->is_object()) fail(expected("an object", *node_));
}

void Value::eachMember(void* callback, void (*call)(void*, const std::string&, Value)) const {
  requireObject();
  for (auto it = node_->begin(); it != node_->end(); ++it) call(callback, it.key(), Value(*it));
}

Value Value::at(std::string_view key) const {
  requireObject();
  auto it = node_->find(key);
  if (it == node_->end()) throw DecodeError("missing", node_, std::string(key));
  if (it->is_null()) throw DecodeError("must not be null", node_, std::string(key));
  return Value(*it);
}

std::optional<Value> Value::find(std::string_view key) const {
  requireObject();
  auto it = node_->find(key);
  if (it == node_->end() || it->is_null()) return std::nullopt;
  return Value(*it);
}

bool Value::boolean() const {
  if (!node_->is_boolean()) fail(expected("a boolean", *node_));
  return node_->get<bool>();
}

double Value::number() const {
  if (!node_->is_number()) fail(expected("a number", *node_));
  return node_->get<double>();
}

std::int64_t Value::integer() const {
  if (node_->is_number_integer() && !node_->is_number_unsigned()) return node_->get<std::int64_t>();
  if (node_->is_number_unsigned()) {
    auto u = node_->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail("integer out of range");
    return static_cast<std::int64_t>(u);
  }
  if (node_->is_number_float()) {
    double d = node_->get<double>();
    // 2^63 is the first double past the signed range; the comparisons are false for NaN.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) fail("integer out of range");
    if (std::trunc(d) != d) fail("expected an integer, found a fraction");
    return static_cast<std::int64_t>(d);
  }
  fail(expected("an integer", *node_));
}

const std::string& Value::string() const {
  if (!node_->is_string()) fail(expected("a string", *node_));
  return node_->get_ref<const std::string&>();
}

Date Value::date() const {
  auto d = date::parseISO8601(string());
  if (!d) fail("expected an ISO 8601 date, found \"" + string() + "\"");
  return *d;
}

Uuid Value::uuid() const {
  auto u = Uuid::parse(string());
  if (!u) fail("expected a UUID, found \"" + string() + "\"");
  return *u;
}

std::size_t Value::size() const {
  if (!node_->is_array()) fail(expected("an array", *node_));
  return node_->size();
}

Value Value::operator[](std::size_t index) const { return Value((*node_)[index]); }

std::vector<std::string> decodeStrings(Value v) {
  std::vector<std::string> out;
  out.reserve(v.size());
  v.forEach([&](Value e) { out.push_back(e.string()); });
  return out;
}

// ---- Writer ----

Writer::Writer() {
  out_.reserve(4096);
  frames_.resize(16);
}

void Writer::newline() {
  out_ += '\n';
  out_.append(depth_ * 2, ' ');
}

void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ == 0) return;
  Frame& f = frames_[depth_ - 1];
  if (f.object) throw std::logic_error("JSON writer: object member without a key");
  if (f.count++ > 0) out_ += ',';
  newline();
}

void Writer::key(std::string_view k) {
  if (depth_ == 0 || !frames_[depth_ - 1].object || afterKey_) {
    throw std::logic_error("JSON writer: key outside an object");
  }
  Frame& f = frames_[depth_ - 1];
  if (f.count > 0 && !text::less(f.lastKey, k)) {
    throw std::logic_error("JSON writer: keys out of order: \"" + f.lastKey + "\" before \"" + std::string(k) + "\"");
  }
  f.lastKey.assign(k);
  if (f.count++ > 0) out_ += ',';
  newline();
  escape(k);
  out_ += " : ";
  afterKey_ = true;
}

void Writer::open(char bracket, bool object) {
  beforeValue();
  out_ += bracket;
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
  out_ += bracket;
}

void Writer::beginObject() { open('{', true); }
void Writer::endObject() { close('}', true); }
void Writer::beginArray() { open('[', false); }
void Writer::endArray() { close(']', false); }

void Writer::string(std::string_view s) {
  beforeValue();
  escape(s);
}

void Writer::escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Copy the longest run that needs no escaping in one go.
    std::size_t run = i;
    while (run < n && !kNeedsAttention[static_cast<unsigned char>(p[run])]) ++run;
    out_.append(p + i, run - i);
    i = run;
    if (i == n) break;

    auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '/': out_ += "\\/"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: {
          const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
          out_.append(u, sizeof u);
        }
      }
      ++i;
      continue;
    }
    // Text from the window system may not be valid UTF-8; write U+FFFD so the file stays readable.
    std::size_t len = utf8SequenceLength(s, i);
    if (len == 0) {
      out_ += "\xEF\xBF\xBD";
      ++i;
    } else {
      out_.append(p + i, len);
      i += len;
    }
  }
  out_ += '"';
}

void Writer::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::number(double d) {
  if (!std::isfinite(d)) throw EncodeError("cannot encode a non-finite number");
  beforeValue();
  // "-0" would read back as the integer 0; "-0.0" keeps the value as written.
  if (d == 0 && std::signbit(d)) {
    out_ += "-0.0";
    return;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  out_.append(buf, r.ptr);
}

void Writer::integer(std::int64_t i) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::null() {
  beforeValue();
  out_ += "null";
}

void Writer::date(Date d) {
  auto s = date::formatISO8601(d);
  if (!s) throw EncodeError("cannot encode a date outside the years 0000-9999");
  string(*s);
}

void Writer::uuid(const Uuid& u) { string(u.string()); }

std::string Writer::take() {
  if (depth_ != 0 || afterKey_) throw std::logic_error("JSON writer: document not finished");
  return std::move(out_);
}

}  // namespace tarnhold::json
