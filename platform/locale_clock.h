// The user's POSIX locale and the local clock. Read once at start-up into the
// format settings; nothing else reads the locale.
#pragma once
#include <array>
#include <chrono>
#include <string>

namespace zefa::platform {

struct LocaleInfo {
  std::string decimalSeparator, thousandSeparator;
  std::string dateFormat;      // strftime-style %x pattern (e.g. "%m/%d/%Y")
  std::string longDateFormat;  // empty when the locale has none
  std::string timeFormat;      // %X pattern
  std::string amString, pmString;
  std::array<std::string, 12> shortMonths, longMonths;
  std::array<std::string, 7> shortDays, longDays;  // Sunday first
  std::string currencySymbol;
};

LocaleInfo ReadUserLocale();

// Local date and time now, as days since 1899-12-30 with the time of day as
// the fraction.
double LocalNow();

// The monotonic clock to within a few milliseconds, read at a fraction of
// the cost of the precise one: for spacing out work that is asked for very
// often, such as the message pump of a report job.
std::chrono::nanoseconds CoarseMonotonicTime();

}  // namespace zefa::platform
