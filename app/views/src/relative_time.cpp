#include "tarnhold/app/relative_time.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/ures.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tarnhold::app {

namespace {

constexpr double kMinute = 60;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;
constexpr double kWeek = 7 * kDay;
constexpr double kMonth = 30 * kDay;
constexpr double kYear = 365 * kDay;

URelativeDateTimeUnit icuUnit(RelativeTimeFormatter::Unit unit) {
  using Unit = RelativeTimeFormatter::Unit;
  switch (unit) {
    case Unit::second:
      return UDAT_REL_UNIT_SECOND;
    case Unit::minute:
      return UDAT_REL_UNIT_MINUTE;
    case Unit::hour:
      return UDAT_REL_UNIT_HOUR;
    case Unit::day:
      return UDAT_REL_UNIT_DAY;
    case Unit::week:
      return UDAT_REL_UNIT_WEEK;
    case Unit::month:
      return UDAT_REL_UNIT_MONTH;
    case Unit::year:
      return UDAT_REL_UNIT_YEAR;
  }
  return UDAT_REL_UNIT_SECOND;
}

const char* englishUnit(RelativeTimeFormatter::Unit unit) {
  using Unit = RelativeTimeFormatter::Unit;
  switch (unit) {
    case Unit::second:
      return "second";
    case Unit::minute:
      return "minute";
    case Unit::hour:
      return "hour";
    case Unit::day:
      return "day";
    case Unit::week:
      return "week";
    case Unit::month:
      return "month";
    case Unit::year:
      return "year";
  }
  return "second";
}

// The locale whose words and plural rules serve for `name`: itself when ICU has data for its language, else
// English, the language of the program's own texts. The C and POSIX locales name no language, and neither does
// a name ICU does not know: given one, ICU takes its words from its default locale but its plural rules from the
// name, which has none of its own ("1 seconds ago").
icu::Locale wordsLocale(const std::string& name) {
  const icu::Locale wanted(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, wanted.getName(), &status);
  std::string actual;
  if (U_SUCCESS(status)) {
    const char* found = ures_getLocaleByType(bundle, ULOC_ACTUAL_LOCALE, &status);
    if (U_SUCCESS(status) && found != nullptr) actual = found;
  }
  ures_close(bundle);
  const std::string language = wanted.getLanguage();
  if (!language.empty() && icu::Locale(actual.c_str()).getLanguage() == language) return wanted;
  return icu::Locale::getEnglish();
}

}  // namespace

struct RelativeTimeFormatter::Formatter {
  icu::RelativeDateTimeFormatter icu;
};

RelativeTimeFormatter::RelativeTimeFormatter() : RelativeTimeFormatter(QLocale().name().toStdString()) {}

RelativeTimeFormatter::RelativeTimeFormatter(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  formatter_ = std::make_unique<Formatter>(Formatter{icu::RelativeDateTimeFormatter(
      wordsLocale(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status)});
  // Without the locale's data the English fallback below serves.
  if (U_FAILURE(status)) formatter_.reset();
}

RelativeTimeFormatter::~RelativeTimeFormatter() = default;

RelativeTimeFormatter::Amount RelativeTimeFormatter::amount(double elapsedSeconds) {
  // A peer's clock a little ahead of ours still means "just now".
  const bool past = elapsedSeconds > -1.0;
  const double size = past ? std::max(elapsedSeconds, 0.0) : -elapsedSeconds;
  Amount a{0, Unit::second};
  if (size < kMinute) {
    a = {std::floor(size), Unit::second};
  } else if (size < kHour) {
    a = {std::floor(size / kMinute), Unit::minute};
  } else if (size < kDay) {
    a = {std::floor(size / kHour), Unit::hour};
  } else if (size < kWeek) {
    a = {std::floor(size / kDay), Unit::day};
  } else if (size < kMonth) {
    a = {std::floor(size / kWeek), Unit::week};
  } else if (size < kYear) {
    a = {std::floor(size / kMonth), Unit::month};
  } else {
    a = {std::floor(size / kYear), Unit::year};
  }
  // Negative zero: "0 seconds ago", not "in 0 seconds".
  if (past) a.count = -a.count;
  return a;
}

std::string RelativeTimeFormatter::format(Date date, Date now) const {
  const double elapsed = std::chrono::duration<double>(now - date).count();
  const Amount a = amount(elapsed);
  if (formatter_) {
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    formatter_->icu.formatNumeric(a.count, icuUnit(a.unit), text, status);
    if (U_SUCCESS(status)) {
      std::string out;
      text.toUTF8String(out);
      return out;
    }
  }
  const double n = std::fabs(a.count);
  char out[64];
  std::snprintf(out, sizeof out, std::signbit(a.count) ? "%.0f %s%s ago" : "in %.0f %s%s", n, englishUnit(a.unit),
                n == 1 ? "" : "s");
  return out;
}

}  // namespace tarnhold::app
