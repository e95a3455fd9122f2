/*
 * Reads the user's locale conventions and the system clocks. Locale texts come from a temporary
 * locale object, so the process-wide locale is not changed. CoarseMonotonicTime suits measuring
 * intervals, while LocalNow gives local wall time as days since 1899-12-30 with the time of day as
 * the fraction.
 */
#include "platform/locale_clock.h"

#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <sys/time.h>

namespace zefa::platform {

LocaleInfo ReadUserLocale() {
  LocaleInfo info;
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  // An environment naming an unknown locale makes the first call fail; "C" is then used.
  if (!loc) loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // Copies each text, because the pointer from nl_langinfo_l is not valid after freelocale.
  auto get = [&](nl_item item) { return std::string(nl_langinfo_l(item, loc)); };
  info.decimalSeparator = get(RADIXCHAR);
  info.thousandSeparator = get(THOUSEP);
  info.dateFormat = get(D_FMT);
  info.timeFormat = get(T_FMT);
  info.amString = get(AM_STR);
  info.pmString = get(PM_STR);
  info.currencySymbol = get(CRNCYSTR);
  static const nl_item ab_mon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6,
                                  MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item ab_day[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  static const nl_item day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  for (int i = 0; i < 12; ++i) {
    info.shortMonths[i] = get(ab_mon[i]);
    info.longMonths[i] = get(mon[i]);
  }
  for (int i = 0; i < 7; ++i) {
    info.shortDays[i] = get(ab_day[i]);
    info.longDays[i] = get(day[i]);
  }
  freelocale(loc);
  return info;
}

std::chrono::nanoseconds CoarseMonotonicTime() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

double LocalNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t t = tv.tv_sec;
  std::tm tm{};
  localtime_r(&t, &tm);
  // Days from 1899-12-30 to the civil date (proleptic Gregorian).
  auto daysFromCivil = [](long y, unsigned m, unsigned d) {
    // Counts years from March, so that a leap day falls at the end of its year: January 1900
    // belongs to 1899.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 day 0 and cancels out in the subtraction below: 1900-01-01 is
    // -25567 and 1899-12-30 is -25569, so the result is 2, and noon that day gives 2.5.
    return era * 146097 + static_cast<long>(doe) - 719468;
  };
  const long days = daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) - daysFromCivil(1899, 12, 30);
  const double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + tv.tv_usec / 1e6;
  return static_cast<double>(days) + secs / 86400.0;
}

}  // namespace zefa::platform
