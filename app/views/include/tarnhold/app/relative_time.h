#pragma once
// Elapsed time as a short phrase in the user's language ("5 minutes ago", "in 2 hours"): full unit names,
// numbers written as digits, the largest unit that fits. The caller passes the current time, so a view
// reads it from the program's clock (virtual in tests).

#include "tarnhold/date.h"

#include <memory>
#include <string>

namespace tarnhold::app {

class RelativeTimeFormatter {
 public:
  // The locale of the program (Qt's default locale).
  RelativeTimeFormatter();
  // A locale by name, e.g. "en_US" or "de".
  explicit RelativeTimeFormatter(const std::string& locale);
  ~RelativeTimeFormatter();
  RelativeTimeFormatter(const RelativeTimeFormatter&) = delete;
  RelativeTimeFormatter& operator=(const RelativeTimeFormatter&) = delete;

  // `date` relative to `now`. A date up to a second ahead of `now` (clocks of two machines) reads as now.
  std::string format(Date date, Date now) const;

  enum class Unit { second, minute, hour, day, week, month, year };
  struct Amount {
    double count;  // whole units; negative for the past
    Unit unit;
  };
  // The unit and count for an elapsed time in seconds (positive: `date` is in the past).
  static Amount amount(double elapsedSeconds);

 private:
  struct Formatter;
  std::unique_ptr<Formatter> formatter_;
};

}  // namespace tarnhold::app
