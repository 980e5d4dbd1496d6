#pragma once
// The program's log: one subsystem, six categories (a seventh, "update", in builds with a release feed, whose
// update checker keeps its own logger, and "qt" for Qt's own messages, qt/qt_message_log.h), three levels.
//
// A message is a fixed format text with printf-like placeholders and its arguments. The format gives each
// argument its privacy: "%{public}s" public, "%{private}s" private, anything else ("%s", "%d", "%ld",
// "%u", "%llu", "%f", "%{bool}d") the default privacy, under which texts count as private and numbers as
// public. Records keep the category, the level, the format and the arguments with their privacy, so tests
// can assert on them; they go to one replaceable sink (standard error by default). Writing never fails.
//
// A record never holds a control character: the format and every text argument are escaped as the record is
// made (detail::escapedText), so no value, whatever it came from, can start a line of its own in any sink.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tarnhold::os {

enum class LogLevel { debug, info, error };
enum class LogPrivacy { automatic, publicValue, privateValue };

const char* toString(LogLevel level);

using LogValue = std::variant<std::int64_t, std::uint64_t, double, bool, std::string>;

struct LogArgument {
  LogValue value;
  LogPrivacy privacy = LogPrivacy::automatic;
  friend bool operator==(const LogArgument&, const LogArgument&) = default;
};

struct LogRecord {
  std::string category;
  LogLevel level = LogLevel::info;
  std::string format;
  std::vector<LogArgument> arguments;

  // The format with every argument filled in.
  std::string message() const;
  // As a shared log shows it: private arguments, and texts of the default privacy, as "<private>".
  std::string redactedMessage() const;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  // May be called from any thread.
  virtual void write(const LogRecord& record) = 0;
};

namespace detail {
// A text may come from data of any length (a name or an address from another computer, logged for each member
// of its group): an argument keeps a few hundred characters of it at most, its beginning and its end.
std::string quotedText(std::string_view text);
// A text as a log line may hold it: control characters escaped ("\n", "\t", "\x1b", a backslash as "\\"),
// the C1 controls, the line and paragraph separators and the bidirectional controls as "\u2028" and the like,
// and each byte that is not UTF-8 as "\xff". Every other character stays as it is.
std::string escapedText(std::string_view text);

template <class T>
LogValue toLogValue(T&& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return LogValue(std::in_place_type<bool>, v);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return LogValue(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(v));
  } else if constexpr (std::is_integral_v<D>) {
    return LogValue(std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<D>) {
    return LogValue(std::in_place_type<double>, static_cast<double>(v));
  } else if constexpr (std::is_pointer_v<D>) {
    return LogValue(std::in_place_type<std::string>, v != nullptr ? quotedText(v) : std::string("(null)"));
  } else {
    return LogValue(std::in_place_type<std::string>, quotedText(std::string_view(v)));
  }
}
}  // namespace detail

// One category's logger.
class Logger {
 public:
  explicit Logger(std::string category) : category_(std::move(category)) {}
  const std::string& category() const { return category_; }

  template <class... Args>
  void debug(std::string_view format, Args&&... args) const {
    write(LogLevel::debug, format, {detail::toLogValue(std::forward<Args>(args))...});
  }
  template <class... Args>
  void info(std::string_view format, Args&&... args) const {
    write(LogLevel::info, format, {detail::toLogValue(std::forward<Args>(args))...});
  }
  template <class... Args>
  void error(std::string_view format, Args&&... args) const {
    write(LogLevel::error, format, {detail::toLogValue(std::forward<Args>(args))...});
  }

  void write(LogLevel level, std::string_view format, std::vector<LogValue> values) const;

 private:
  std::string category_;
};

// The six loggers of every build, each made on first use and kept for the life of the process.
class Log {
 public:
  Log() = delete;

  static constexpr std::string_view kSubsystem = "example.tarnhold.Tarnhold";

  static const Logger& restore();
  static const Logger& capture();
  static const Logger& display();
  static const Logger& store();
  static const Logger& sync();
  static const Logger& help();

  // Replaces the sink and answers the previous one; nullptr restores the standard-error sink.
  static std::shared_ptr<LogSink> setSink(std::shared_ptr<LogSink> sink);
  static std::shared_ptr<LogSink> sink();
};

// Installs a sink for its lifetime and puts the previous one back afterwards.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(std::shared_ptr<LogSink> sink) : previous_(Log::setSink(std::move(sink))) {}
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;
  ~ScopedLogSink() { Log::setSink(std::move(previous_)); }

 private:
  std::shared_ptr<LogSink> previous_;
};

// Placeholders of a format, in order: the privacy and the conversion of each ('d', 'u', 's', 'f', 'b' for
// "%{bool}d", ...). Exposed for the sinks and tests.
struct LogPlaceholder {
  std::size_t begin = 0;  // offset of the '%'
  std::size_t end = 0;    // one past the conversion character
  LogPrivacy privacy = LogPrivacy::automatic;
  char conversion = 's';
};
std::vector<LogPlaceholder> parseLogFormat(std::string_view format);

}  // namespace tarnhold::os
