#include "tarnhold/os/log.h"

#include "tarnhold/os/stderr_log_sink.h"
#include "tarnhold/text.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

namespace tarnhold::os {

const char* toString(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::error:
      return "error";
  }
  return "info";
}

std::vector<LogPlaceholder> parseLogFormat(std::string_view f) {
  std::vector<LogPlaceholder> out;
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      ++i;
      continue;
    }
    const std::size_t begin = i++;
    if (i < f.size() && f[i] == '%') {
      ++i;
      continue;
    }
    LogPlaceholder p;
    p.begin = begin;
    bool isBool = false;
    if (i < f.size() && f[i] == '{') {
      const std::size_t close = f.find('}', i);
      if (close == std::string_view::npos) break;
      std::string_view annotation = f.substr(i + 1, close - i - 1);
      // Comma-separated words: "public", "private", "bool".
      while (!annotation.empty()) {
        const std::size_t comma = annotation.find(',');
        std::string_view word = annotation.substr(0, comma);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        if (word == "public") p.privacy = LogPrivacy::publicValue;
        if (word == "private") p.privacy = LogPrivacy::privateValue;
        if (word == "bool" || word == "BOOL") isBool = true;
        if (comma == std::string_view::npos) break;
        annotation.remove_prefix(comma + 1);
      }
      i = close + 1;
    }
    while (i < f.size() && std::string_view("-+ #0123456789.*").find(f[i]) != std::string_view::npos) ++i;
    while (i < f.size() && std::string_view("hlqzjtL").find(f[i]) != std::string_view::npos) ++i;
    if (i >= f.size()) break;
    p.conversion = isBool ? 'b' : f[i];
    p.end = ++i;
    out.push_back(p);
  }
  return out;
}

namespace {

std::string render(const LogValue& v, char conversion) {
  char buf[64];
  auto asInt = [&]() -> long long {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<long long>(*p);
    if (auto p = std::get_if<double>(&v)) {
      // A number from a file may be anything: converting one out of range would be undefined.
      if (std::isnan(*p)) return 0;
      constexpr double kLimit = 9223372036854775808.0;  // 2^63
      if (*p >= kLimit) return std::numeric_limits<long long>::max();
      if (*p < -kLimit) return std::numeric_limits<long long>::min();
      return static_cast<long long>(*p);
    }
    if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
    return 0;
  };
  if (auto s = std::get_if<std::string>(&v)) return *s;
  switch (conversion) {
    case 'b':
      return asInt() != 0 ? "true" : "false";
    case 'u':
      std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(asInt()));
      return buf;
    case 'x':
      std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(asInt()));
      return buf;
    case 'f':
    case 'F':
    case 'e':
    case 'g': {
      double d = 0;
      if (auto p = std::get_if<double>(&v)) {
        d = *p;
      } else if (auto u = std::get_if<std::uint64_t>(&v)) {
        d = static_cast<double>(*u);
      } else {
        d = static_cast<double>(asInt());
      }
      std::snprintf(buf, sizeof buf, "%f", d);
      return buf;
    }
    default:
      break;
  }
  // 'd', 's' with a number, and anything else: the value's natural form.
  if (auto p = std::get_if<std::uint64_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<double>(&v)) {
    std::snprintf(buf, sizeof buf, "%f", *p);
    return buf;
  }
  if (auto p = std::get_if<bool>(&v)) return *p ? "1" : "0";
  return std::to_string(asInt());
}

std::string fill(const LogRecord& r, bool redact) {
  const auto placeholders = parseLogFormat(r.format);
  std::string out;
  std::size_t at = 0;
  std::size_t index = 0;
  auto literal = [&](std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
      out += part[i];
      if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '%') ++i;
    }
  };
  for (const auto& p : placeholders) {
    literal(std::string_view(r.format).substr(at, p.begin - at));
    if (index < r.arguments.size()) {
      const LogArgument& a = r.arguments[index];
      const bool isText = std::holds_alternative<std::string>(a.value);
      if (redact && (a.privacy == LogPrivacy::privateValue || (a.privacy == LogPrivacy::automatic && isText))) {
        out += "<private>";
      } else {
        out += render(a.value, p.conversion);
      }
    } else {
      out += "<missing>";
    }
    ++index;
    at = p.end;
  }
  literal(std::string_view(r.format).substr(at));
  return out;
}

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink;
};

SinkSlot& slot() {
  static SinkSlot s;
  return s;
}

// The code point of the well-formed UTF-8 sequence at `s[i]`, and its length; length 0 when none starts there.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    cp = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    cp = lead & 0x0fu;
    if (lead == 0xe0) low = 0xa0;   // no overlong form
    if (lead == 0xed) high = 0x9f;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return {0, 0};
  }
  if (i + length > s.size()) return {0, 0};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xbf)) return {0, 0};
    cp = (cp << 6) | (b & 0x3fu);
  }
  return {cp, length};
}

// Characters that would end a line, or turn around the text after them, wherever the log is shown: the C1
// controls (U+0085 is a line break to some), the line and paragraph separators, and the bidirectional controls.
bool escapedCodePoint(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f || (cp >= 0x2028 && cp <= 0x202e) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string detail::escapedText(std::string_view text) {
  const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '\\'; };
  std::size_t i = 0;
  while (i < text.size() && plain(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  char buf[8];
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (plain(c)) {
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++i;
    } else if (c < 0x80) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
    } else if (const auto [cp, length] = decodeAt(text, i); length == 0) {
      // Not UTF-8: the byte itself, escaped.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
    } else {
      if (escapedCodePoint(cp)) {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
        out += buf;
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
    }
  }
  return out;
}

namespace {

std::shared_ptr<LogSink> defaultSink() {
  static const std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>();
  return sink;
}

}  // namespace

std::string detail::quotedText(std::string_view text) {
  return text::elidedMiddle(text);
}

std::string LogRecord::message() const {
  return fill(*this, false);
}
std::string LogRecord::redactedMessage() const {
  return fill(*this, true);
}

void Logger::write(LogLevel level, std::string_view format, std::vector<LogValue> values) const {
  try {
    LogRecord record;
    record.category = category_;
    record.level = level;
    // Whatever a value holds, its record holds no control character: a text from a file or another computer
    // cannot start a line of its own, in any sink. The format is escaped too, for a format made from data.
    record.format = detail::escapedText(format);
    const auto placeholders = parseLogFormat(record.format);
    record.arguments.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const LogPrivacy privacy = i < placeholders.size() ? placeholders[i].privacy : LogPrivacy::automatic;
      if (auto* text = std::get_if<std::string>(&values[i])) *text = detail::escapedText(*text);
      record.arguments.push_back(LogArgument{std::move(values[i]), privacy});
    }
    if (auto sink = Log::sink()) sink->write(record);
  } catch (...) {
    // Logging never fails its caller; a record that cannot be built or written is lost.
  }
}

const Logger& Log::restore() {
  static const Logger logger("restore");
  return logger;
}
const Logger& Log::capture() {
  static const Logger logger("capture");
  return logger;
}
const Logger& Log::display() {
  static const Logger logger("display");
  return logger;
}
const Logger& Log::store() {
  static const Logger logger("store");
  return logger;
}
const Logger& Log::sync() {
  static const Logger logger("sync");
  return logger;
}
const Logger& Log::help() {
  static const Logger logger("help");
  return logger;
}

std::shared_ptr<LogSink> Log::setSink(std::shared_ptr<LogSink> sink) {
  SinkSlot& s = slot();
  std::lock_guard lock(s.mutex);
  std::shared_ptr<LogSink> previous = s.sink ? std::move(s.sink) : defaultSink();
  s.sink = std::move(sink);
  return previous;
}

std::shared_ptr<LogSink> Log::sink() {
  SinkSlot& s = slot();
  std::lock_guard lock(s.mutex);
  return s.sink ? s.sink : defaultSink();
}

}  // namespace tarnhold::os
