#include "tarnhold/os/qt/qt_message_log.h"

#include "tarnhold/os/log.h"
#include "tarnhold/text.h"

#include <QString>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::os {

namespace {

LogLevel levelOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return LogLevel::debug;
    case QtInfoMsg:
    case QtWarningMsg:
      return LogLevel::info;
    case QtCriticalMsg:
    case QtFatalMsg:
      break;
  }
  return LogLevel::error;
}

// So much of Qt's own text a line keeps of each stretch between two values, and so many values it keeps apart;
// the rest of a longer message is one value more.
constexpr std::size_t kMostWordsCharacters = 1000;
constexpr std::size_t kMostValues = 8;

// A message of Qt's as a format and its private values.
struct Split {
  std::string format = "%{public}s: ";
  std::vector<LogValue> values;

  void words(std::string_view text) {
    for (const char c : text::elidedMiddle(text, kMostWordsCharacters)) {
      format += c;
      if (c == '%') format += '%';
    }
  }
  void value(std::string_view text) {
    format += "%{private}s";
    values.push_back(detail::toLogValue(text));
  }
};

bool wordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool space(char c) {
  return c == ' ' || c == '\n' || c == '\t';
}

// A word that names a file or an address: an absolute path, one in a home folder, or an address with a scheme.
bool namesAPlace(std::string_view word) {
  return word.starts_with('/') || word.starts_with("~/") || word.find("://") != std::string_view::npos;
}

// Where the quoted value that begins after a quote ends: at the next same quote that no letter or digit follows
// (an apostrophe within a word ends nothing), npos when there is none. The quotes are asked for in the order of
// the message, so each kind's search goes on from where the last one ended: one pass over the message in all.
class Closers {
 public:
  explicit Closers(std::string_view s) : s_(s) {}
  std::size_t after(std::size_t open) {
    std::size_t& found = found_[s_[open] == '"' ? 1 : 0];
    if (found == std::string_view::npos || found > open) return found;
    for (found = s_.find(s_[open], open + 1); found != std::string_view::npos; found = s_.find(s_[open], found + 1)) {
      if (found + 1 == s_.size() || !wordCharacter(s_[found + 1])) break;
    }
    return found;
  }

 private:
  std::string_view s_;
  std::size_t found_[2] = {0, 0};  // the last closer found of each kind; npos: none after it
};

// Qt's messages are texts of Qt's own that say what went wrong, around the values they are about: a file, an
// address, a name, which Qt quotes, and paths, which it may not. Qt's words are public, so that a line says what
// happened; its quoted values and the paths and addresses among its words are private, as the program's own are.
Split split(std::string_view message) {
  Split out;
  Closers closers(message);
  std::size_t done = 0;  // the message before this is in the format
  std::size_t at = 0;
  while (at < message.size()) {
    if (out.values.size() == kMostValues) {
      out.words(message.substr(done, at - done));
      out.value(message.substr(at));
      return out;
    }
    const char c = message[at];
    if ((c == '\'' || c == '"') && (at == 0 || !wordCharacter(message[at - 1]))) {
      if (const std::size_t close = closers.after(at); close != std::string_view::npos) {
        out.words(message.substr(done, at + 1 - done));
        if (close > at + 1) out.value(message.substr(at + 1, close - at - 1));
        done = close;
        at = close + 1;
        continue;
      }
    }
    if (!space(c) && (at == 0 || space(message[at - 1]))) {
      // A word, or of "key=value" the value. Brackets around it and the punctuation after it stay words.
      std::size_t end = at;
      while (end < message.size() && !space(message[end])) ++end;
      std::size_t last = end;
      while (last > at && std::string_view(".,;:)]}>'\"").find(message[last - 1]) != std::string_view::npos) --last;
      auto place = [&](std::size_t from) {
        while (from < last && std::string_view("([{<'\"").find(message[from]) != std::string_view::npos) ++from;
        return from < last && namesAPlace(message.substr(from, last - from)) ? from : std::string_view::npos;
      };
      const std::size_t equals = message.substr(at, last - at).find('=');
      std::size_t begin = equals != std::string_view::npos ? place(at + equals + 1) : std::string_view::npos;
      if (begin == std::string_view::npos) begin = place(at);
      if (begin != std::string_view::npos) {
        out.words(message.substr(done, begin - done));
        out.value(message.substr(begin, last - begin));
        done = last;
        at = end;
        continue;
      }
    }
    ++at;
  }
  out.words(message.substr(done));
  return out;
}

}  // namespace

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  static const Logger logger(kQtLogCategory);
  const char* category = context.category != nullptr ? context.category : "default";
  Split parts = split(message.toStdString());
  std::vector<LogValue> values;
  values.reserve(parts.values.size() + 1);
  values.push_back(detail::toLogValue(category));
  for (LogValue& v : parts.values) values.push_back(std::move(v));
  logger.write(levelOf(type), parts.format, std::move(values));
}

QtMessageHandler routeQtMessagesToLog() {
  return qInstallMessageHandler(&logQtMessage);
}

}  // namespace tarnhold::os
