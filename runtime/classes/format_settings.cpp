/*
 * Converts day-count date values to calendar parts and back, and writes them as text under a
 * format whose letters stand for date and time parts. FormatDateTime turns away values outside the
 * range, then FormatInto walks the format from left to right and calls itself for letters that
 * stand for a whole format kept in the settings. The default settings are one shared object,
 * English until InitFormatSettingsUnit loads the locale's, whose strftime patterns are translated
 * into the same letters. Nothing here locks that object, so it must not be changed while another
 * thread formats.
 */
#include "runtime/classes/format_settings.h"

#include <cmath>
#include <cstdio>

#include "platform/locale_clock.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

TFormatSettings gSettings = TFormatSettings::EnglishUS();

// DecodeDate, DecodeTime and FormatDateTime share these bounds: the lower one is still inside the
// range, the upper one is already outside.
constexpr double kMinDateTime = -693593.0;  // 0001-01-01
constexpr double kMaxDateTime = 2958466.0;  // 9999-12-31 + 1

// The width is a minimum: Pad(7, 2) gives "07", while a longer number is kept whole.
std::string Pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

// Translates a POSIX strftime date or time pattern into the class library's
// format letters.
std::string FromStrftime(const std::string& p, bool time) {
  // "%d.%m.%Y" becomes "dd.MM.yyyy". Letters the switch does not know add nothing.
  std::string r;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%' || i + 1 >= p.size()) {
      r += p[i];
      continue;
    }
    char c = p[++i];
    // E and O only modify the letter that follows, so "%Ey" is read as "%y".
    if (c == 'E' || c == 'O') {
      if (i + 1 >= p.size()) break;
      c = p[++i];
    }
    switch (c) {
      case 'd': r += "dd"; break;
      case 'e': r += "d"; break;
      case 'm': r += "MM"; break;
      case 'y': r += "yy"; break;
      case 'Y': r += "yyyy"; break;
      case 'b': case 'h': r += "MMM"; break;
      case 'B': r += "MMMM"; break;
      case 'a': r += "ddd"; break;
      case 'A': r += "dddd"; break;
      case 'H': r += "hh"; break;
      // The same letters as for %H: it is the AMPM written for %p that makes FormatInto use the
      // 12-hour clock.
      case 'I': r += "hh"; break;
      case 'l': r += "h"; break;
      case 'M': r += "nn"; break;
      case 'S': r += "ss"; break;
      case 'p': r += "AMPM"; break;
      case 'T': r += "hh:nn:ss"; break;
      case 'R': r += "hh:nn"; break;
      case 'D': r += "MM/dd/yy"; break;
      case 'F': r += "yyyy-MM-dd"; break;
      case 'r': r += "hh:nn:ss AMPM"; break;
      case '%': r += '%'; break;
      default: break;
    }
  }
  (void)time;
  return r;
}

// Appends D to out. D must lie within the range above, since month - 1 and the weekday index the
// name arrays. The settings' formats can themselves hold c, t or ddddd, so depth ends the nesting:
// such letters expand at depth 0 and 1 and write nothing at depth 2.
void FormatInto(std::string& out, const std::string& fmt, TDateTime D, const TFormatSettings& S, int depth) {
  int year, month, day, hour, min, sec, msec;
  DecodeDate(D, year, month, day);
  DecodeTime(D, hour, min, sec, msec);
  // Whether an "h" seen earlier makes "m" mean minutes.
  bool lastWasHour = false;
  bool use12 = false;
  // A format uses a 12-hour clock when it holds an am/pm specifier anywhere.
  {
    // Each nested format decides this for itself: at 15:00 "hh t" with the English settings gives
    // "15 3:00 PM".
    const std::string up = UpperCase(fmt);
    use12 = up.find("AM/PM") != std::string::npos || up.find("A/P") != std::string::npos ||
            up.find("AMPM") != std::string::npos;
  }
  const size_t n = fmt.size();
  size_t i = 0;
  auto count = [&](char c) {
    size_t k = i;
    while (k < n && (fmt[k] == c || fmt[k] == (c ^ 0x20))) ++k;
    return k - i;
  };
  while (i < n) {
    const char c = fmt[i];
    const char u = static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    // Quoted text is copied without its quotes and leaves lastWasHour as it is. A quote that is
    // never closed runs to the end of the format.
    if (c == '"' || c == '\'') {
      size_t k = i + 1;
      while (k < n && fmt[k] != c) ++k;
      out.append(fmt, i + 1, k - i - 1);
      i = k < n ? k + 1 : k;
      continue;
    }
    switch (u) {
      case 'Y': {
        const size_t k = count('y');
        out += k <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        i += k;
        lastWasHour = false;
        break;
      }
      case 'M': {
        size_t k = count('m');
        // Separators do not reset lastWasHour, so the mm in "h:mm" is minutes, while in "mm/dd" it
        // is the month. Three or more letters give a month name even after an hour.
        if (lastWasHour && k <= 2) {
          out += k == 1 ? std::to_string(min) : Pad(min, 2);
        } else if (k == 1) {
          out += std::to_string(month);
        } else if (k == 2) {
          out += Pad(month, 2);
        } else if (k == 3) {
          out += S.ShortMonthNames[month - 1];
        } else {
          out += S.LongMonthNames[month - 1];
        }
        i += k;
        lastWasHour = false;
        break;
      }
      case 'D': {
        size_t k = count('d');
        if (k == 1) out += std::to_string(day);
        else if (k == 2) out += Pad(day, 2);
        else if (k == 3) out += S.ShortDayNames[DayOfWeek(D) - 1];
        else if (k == 4) out += S.LongDayNames[DayOfWeek(D) - 1];
        else if (k == 5) { if (depth < 2) FormatInto(out, S.ShortDateFormat, D, S, depth + 1); }
        else if (depth < 2) FormatInto(out, S.LongDateFormat, D, S, depth + 1);
        i += k;
        lastWasHour = false;
        break;
      }
      case 'H': {
        const size_t k = count('h');
        int h = hour;
        if (use12) {
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          h = hour % 12;
          if (h == 0) h = 12;
        }
        out += k == 1 ? std::to_string(h) : Pad(h, 2);
        i += k;
        lastWasHour = true;
        break;
      }
      case 'N': {
        const size_t k = count('n');
        out += k == 1 ? std::to_string(min) : Pad(min, 2);
        i += k;
        lastWasHour = false;
        break;
      }
      case 'S': {
        const size_t k = count('s');
        out += k == 1 ? std::to_string(sec) : Pad(sec, 2);
        i += k;
        lastWasHour = false;
        break;
      }
      case 'Z': {
        const size_t k = count('z');
        out += k == 1 ? std::to_string(msec) : Pad(msec, 3);
        i += std::min<size_t>(k, 3);
        break;
      }
      case 'T': {
        const size_t k = count('t');
        if (depth < 2) FormatInto(out, k == 1 ? S.ShortTimeFormat : S.LongTimeFormat, D, S, depth + 1);
        i += std::min<size_t>(k, 2);
        break;
      }
      case 'C': {
        if (depth < 2) {
          FormatInto(out, S.ShortDateFormat, D, S, depth + 1);
          // At midnight the date stands alone; milliseconds by themselves do not bring the time
          // in.
          if (hour || min || sec) {
            out += ' ';
            FormatInto(out, S.LongTimeFormat, D, S, depth + 1);
          }
        }
        ++i;
        break;
      }
      case 'A': {
        const std::string rest = UpperCase(std::string_view(fmt).substr(i, 5));
        if (rest.rfind("AM/PM", 0) == 0) {
          // The marker is copied from the format in its own letter case, so "am/pm" gives "pm" in
          // the afternoon. Only AMPM takes its texts from the settings.
          const std::string src = fmt.substr(i, 5);
          const bool pm = hour >= 12;
          const std::string w = pm ? src.substr(3, 2) : src.substr(0, 2);
          out += w;
          i += 5;
        } else if (rest.rfind("A/P", 0) == 0) {
          const std::string src = fmt.substr(i, 3);
          out += hour >= 12 ? src[2] : src[0];
          i += 3;
        } else if (rest.rfind("AMPM", 0) == 0) {
          out += hour >= 12 ? S.TimePMString : S.TimeAMString;
          i += 4;
        } else {
          out += c;
          ++i;
        }
        break;
      }
      case '/':
        out += S.DateSeparator;
        ++i;
        break;
      case ':':
        out += S.TimeSeparator;
        ++i;
        break;
      default:
        out += c;
        ++i;
        break;
    }
  }
}

}  // namespace

// Fills just the names; the other fields keep the initial values given in the struct. A plainly
// constructed TFormatSettings therefore has empty names.
TFormatSettings TFormatSettings::EnglishUS() {
  TFormatSettings s;
  s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return s;
}

// Starts from the English settings, so whatever the locale leaves empty keeps its English value. A
// separator is taken only when it is a single byte, because the field is one char.
TFormatSettings TFormatSettings::FromUserLocale() {
  TFormatSettings s = EnglishUS();
  const platform::LocaleInfo li = platform::ReadUserLocale();
  if (li.decimalSeparator.size() == 1) s.DecimalSeparator = li.decimalSeparator[0];
  if (li.thousandSeparator.size() == 1) s.ThousandSeparator = li.thousandSeparator[0];
  if (!li.dateFormat.empty()) {
    s.ShortDateFormat = FromStrftime(li.dateFormat, false);
    for (char c : li.dateFormat)
      if (c == '/' || c == '.' || c == '-') {
        s.DateSeparator = c;
        break;
      }
  }
  if (!li.timeFormat.empty()) {
    s.LongTimeFormat = FromStrftime(li.timeFormat, true);
    std::string shortT = s.LongTimeFormat;
    // "hh:nn:ss AMPM" becomes "hh:nn AMPM". Without a ":ss" the short format equals the long one.
    const auto p = shortT.find(":ss");
    if (p != std::string::npos) shortT.erase(p, 3);
    s.ShortTimeFormat = shortT;
  }
  if (!li.amString.empty()) s.TimeAMString = li.amString;
  if (!li.pmString.empty()) s.TimePMString = li.pmString;
  for (int i = 0; i < 12; ++i) {
    if (!li.shortMonths[i].empty()) s.ShortMonthNames[i] = li.shortMonths[i];
    if (!li.longMonths[i].empty()) s.LongMonthNames[i] = li.longMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    if (!li.shortDays[i].empty()) s.ShortDayNames[i] = li.shortDays[i];
    if (!li.longDays[i].empty()) s.LongDayNames[i] = li.longDays[i];
  }
  if (!li.currencySymbol.empty()) {
    std::string cs = li.currencySymbol;
    // One leading sign or dot is cut, so "-$" gives "$"; if nothing remains, the default stays.
    if (cs[0] == '-' || cs[0] == '+' || cs[0] == '.') cs.erase(0, 1);
    if (!cs.empty()) s.CurrencyString = cs;
  }
  return s;
}

TFormatSettings& FormatSettings() { return gSettings; }

// Overwrites the object in place: references from FormatSettings() stay valid, but changes made
// through them earlier are lost.
void InitFormatSettingsUnit() { gSettings = TFormatSettings::FromUserLocale(); }

// Counts years from March, so that a leap day comes last, in eras of 400 years or 146097 days. For
// 1899-12-30 era is 4, yoe 299, doy 304 and doe 109511, so days is -25569 and the result 0. Month
// must be 1 to 12; a day past the month's end runs into the next month.
TDateTime EncodeDate(int Year, int Month, int Day) {
  long y = Year;
  const unsigned m = static_cast<unsigned>(Month), d = static_cast<unsigned>(Day);
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = era * 146097 + static_cast<long>(doe) - 719468;  // from 1970-01-01
  return static_cast<double>(days + 25569);
}

// 6:00 gives 0.25. For a date before 1899-12-30 the fraction must be subtracted, not added, as the
// decoders read it by its size: 6:00 on day -1 is -1.25.
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  return (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / 86400000.0;
}

// Reverses EncodeDate with the same March-based years; a value out of range gives three zeros. For
// 0, doe is 109511, yoe 299, doy 304 and mp 9, which is 30 December 1899.
void DecodeDate(TDateTime D, int& Year, int& Month, int& Day) {
  if (!std::isfinite(D) || D < kMinDateTime || D >= kMaxDateTime) {
    Year = Month = Day = 0;
    return;
  }
  // The day is the integer part: -1.25 is 6 AM on 29 December 1899.
  long z = static_cast<long>(std::trunc(D)) - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  Year = static_cast<int>(y + (Month <= 2));
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec) {
  if (!std::isfinite(D) || D < kMinDateTime || D >= kMaxDateTime) {
    Hour = Min = Sec = MSec = 0;
    return;
  }
  // The time of day in whole milliseconds (the class library rounds).
  double frac = std::fabs(D - std::trunc(D));
  long ms = static_cast<long>(std::nearbyint(frac * 86400000.0));
  // 0.9999999999 rounds up to a full day. It is held at 23:59:59.999, because DecodeDate, working
  // separately, still reports the old day.
  if (ms >= 86400000) ms = 86399999;
  Hour = static_cast<int>(ms / 3600000);
  Min = static_cast<int>(ms / 60000 % 60);
  Sec = static_cast<int>(ms / 1000 % 60);
  MSec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime D) {
  if (!std::isfinite(D)) return 1;
  const long days = static_cast<long>(std::trunc(D));
  // 1899-12-30 was a Saturday (7).
  long r = (days + 6) % 7;
  // The remainder keeps the sign of a negative count: day -7 gives -1, which becomes 6 and so
  // returns 7, Saturday.
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime Now() { return platform::LocalNow(); }

std::string FormatDateTime(const std::string& Format, TDateTime D, const TFormatSettings& Settings) {
  // This must come before FormatInto, where a month decoded as 0 would index in front of the
  // names. An empty format counts as "c".
  if (!std::isfinite(D) || D < kMinDateTime || D >= kMaxDateTime) return std::string();
  std::string out;
  FormatInto(out, Format.empty() ? std::string("c") : Format, D, Settings, 0);
  return out;
}

}  // namespace zefa
