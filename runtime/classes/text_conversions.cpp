/*
 * Converts text to floating-point numbers, currency and date-times, and doubles to text, with the
 * separators of a TFormatSettings. Flt2Str lays out the digits that ToDecimal has rounded.
 * StrToFloat and StrToFloatDef share ParseDecimal, which answers an empty optional for bad text,
 * while StrToCurr works on the decimal digits in integers so that no binary rounding enters.
 * StrToDateTime runs ScanDate and then ScanTime over one shared position, which each moves only
 * when it succeeds. The strict conversions raise EConvertError; the Def ones give the caller's
 * default instead.
 */
#include "runtime/classes/text_conversions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

// A "-" is kept only while the result is still empty, so "a-5" gives "-5" but "1-2" gives "12".
// The result can be empty or a lone "-", so it need not convert to a number.
std::string NumbersOnly(std::string_view S, const TFormatSettings& Settings) {
  std::string r;
  bool sep = false;
  for (char c : S) {
    if (c >= '0' && c <= '9') {
      r += c;
    } else if (c == Settings.DecimalSeparator && !sep) {
      r += c;
      sep = true;
    } else if (c == '-' && r.empty()) {
      r += c;
    }
  }
  return r;
}

namespace {

// The decimal digits of |v| rounded half away from zero at the place
// min(precision significant digits, decimals after the point), from the
// value's 18-digit expansion. exp10 is the number of digits before the point
// (may be <= 0). Empty digits mean zero.
struct DecimalDigits {
  std::string digits;
  int exp10 = 0;
  bool negative = false;
};

// With precision 15 and 2 decimals, 1234.5678 has exp10 4 and keeps min(15, 4 + 2) = 6 digits:
// 123456, which the following 7 rounds up to 123457. The stored value decides a tie: 1.005 expands
// to 1.00499999999999989 and so rounds down to 1.00.
DecimalDigits ToDecimal(double v, int precision, int decimals) {
  DecimalDigits d;
  d.negative = std::signbit(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
  // buf: d.ddddddddddddddddde[+-]xx
  std::string mant;
  mant += buf[0];
  const char* p = buf + 2;
  while (*p && *p != 'e') mant += *p++;
  int e = std::atoi(p + 1);
  if (mant.find_first_not_of('0') == std::string::npos) {
    // Zero loses its sign here and below, so that no "-0" is ever printed.
    d.negative = false;
    return d;
  }
  d.exp10 = e + 1;
  int keep = std::min(precision, d.exp10 + decimals);
  // A keep of 0 must go on, since the first digit can still round up: 0.006 with 2 decimals
  // becomes 0.01. Below 0 the value is less than a tenth of the last place and counts as zero.
  if (keep < 0) {
    d.negative = false;
    return d;
  }
  std::string digits = mant.substr(0, static_cast<std::size_t>(std::min<int>(keep, 18)));
  bool up = keep < static_cast<int>(mant.size()) && mant[static_cast<std::size_t>(keep)] >= '5';
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<std::size_t>(i)];
    } else {
      // The carry ran through nines only, or no digit was kept. 9.99 at one decimal goes from "99"
      // to "00" to "100", and exp10 grows from 1 to 2, which reads as 10.0.
      digits.insert(digits.begin(), '1');
      ++d.exp10;
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) d.negative = false;
  d.digits = digits;
  return d;
}

std::string NonFiniteText(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

// Grammar of the class library's conversion: blanks, sign, digits with at
// most one separator, optional exponent, blanks. At least one mantissa digit.
// Answers nullopt for anything else; sets overflow when the value lies
// beyond double range (an underflow gives a signed zero).
std::optional<double> ParseDecimal(std::string_view s, char separator, bool& overflow) {
  overflow = false;
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  s = s.substr(b, e - b);
  // The text handed to from_chars, always with "." as its point and without the sign, because
  // from_chars refuses a leading "+". The sign is put back on return.
  std::string norm;
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int mantDigits = 0, intDigits = 0, leadZeros = 0;
  bool seenSep = false, seenNonZero = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      ++mantDigits;
      if (!seenSep) ++intDigits;
      if (c != '0') seenNonZero = true;
      else if (!seenNonZero) ++leadZeros;
      norm += c;
    } else if (c == separator && !seenSep) {
      seenSep = true;
      norm += '.';
    } else {
      break;
    }
  }
  if (mantDigits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    norm += 'e';
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (eneg) norm += '-';
    std::size_t start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      norm += s[i];
      // The counter stops growing at 100000 or more, so a long exponent cannot overflow it. It
      // only tells overflow from underflow later; norm still receives every digit.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (i == start) return std::nullopt;
    if (eneg) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  // A mantissa of zeros is zero whatever its exponent, so "0e99999" must not reach the range
  // handling below.
  if (!seenNonZero) return neg ? -0.0 : 0.0;
  double v = 0;
  auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Position of the first significant digit decides: beyond the top is an
    // overflow, below the bottom an underflow to zero.
    long long magnitude = exponent + (intDigits > leadZeros ? intDigits - leadZeros : -(leadZeros - intDigits));
    // "1e400" has one integer digit and gives 401, an overflow. "0.001e-400" has one integer digit
    // and three leading zeros, which gives -400 - 2 = -402, an underflow.
    if (magnitude > 0) {
      overflow = true;
      return std::nullopt;
    }
    return neg ? -0.0 : 0.0;
  }
  if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || !std::isfinite(v)) {
    overflow = !std::isfinite(v);
    return std::nullopt;
  }
  return neg ? -v : v;
}

// Being noreturn, it lets callers use the parsed value right after their check. The message quotes
// the caller's text untrimmed.
[[noreturn]] void ConvertError(std::string_view s, const char* what) {
  throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

}  // namespace

std::string Flt2Str(double Value, uint8_t Digits, const TFormatSettings& Settings) {
  if (!std::isfinite(Value)) return NonFiniteText(Value);
  constexpr int kPrecision = 15;
  int decimals = std::min<int>(Digits, 18);
  DecimalDigits d = ToDecimal(Value, kPrecision, decimals);
  std::string r;
  if (d.digits.empty()) {
    r = "0";
    if (decimals > 0) r += Settings.DecimalSeparator + std::string(static_cast<std::size_t>(decimals), '0');
  } else if (d.exp10 > kPrecision) {
    // Too large for fixed notation: the class library falls back to the
    // general format ("1.5E20").
    r = d.negative ? "-" : "";
    r += d.digits[0];
    if (d.digits.size() > 1) r += Settings.DecimalSeparator + d.digits.substr(1);
    // Appended piece by piece: GCC 12 at -O3 takes "E" + a temporary for an
    // overlapping copy (-Wrestrict).
    r += 'E';
    r += std::to_string(d.exp10 - 1);
  } else {
    if (d.negative) r += '-';
    if (d.exp10 <= 0) r += '0';
    else
      for (int i = 0; i < d.exp10; ++i)
        r += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
    // idx is the place of decimal k within the digits; outside them a zero is written. 0.05 has
    // digits "5" and exp10 -1, so k = 0 gives idx -1 and "0", then k = 1 gives idx 0 and "5".
    if (decimals > 0) {
      r += Settings.DecimalSeparator;
      for (int k = 0; k < decimals; ++k) {
        int idx = d.exp10 + k;
        r += (idx >= 0 && idx < static_cast<int>(d.digits.size())) ? d.digits[static_cast<std::size_t>(idx)] : '0';
      }
    }
  }
  // Only a "." separator is stripped; a comma text is left as it stands.
  if (r.find('.') != std::string::npos && r.find('E') == std::string::npos) {
    while (r.back() == '0') r.pop_back();
    // The loop stops at the point at the latest, so zeros of the whole part survive: "100.00"
    // becomes "100." and then "100". Text with an exponent is skipped, or "1.5E20" would lose its
    // last zero.
    if (r.back() == '.') r.pop_back();
  }
  return r;
}

// Only the configured separator is accepted: with "," set, "1.5" raises. A value too large for a
// double raises the same error as bad text.
double StrToFloat(std::string_view S, const TFormatSettings& Settings) {
  bool overflow = false;
  auto v = ParseDecimal(S, Settings.DecimalSeparator, overflow);
  if (!v) ConvertError(S, "floating point value");
  return *v;
}

// Only the first locale separator becomes ".", so "1,5" and "1.5" both convert, while "1.234,5"
// turns into "1.234.5" and gives Default. An underflow is no failure and gives zero.
double StrToFloatDef(std::string_view S, double Default, const TFormatSettings& Settings) {
  std::string t(S);
  if (Settings.DecimalSeparator != '.') {
    std::size_t at = t.find(Settings.DecimalSeparator);
    if (at != std::string::npos) t[at] = '.';
  }
  bool overflow = false;
  auto v = ParseDecimal(t, '.', overflow);
  return v ? *v : Default;
}

// Rounds in the current floating-point mode, by default half to even: 1.23456 becomes 12346 units.
// The range is tested before the cast, since casting a double that does not fit int64_t is
// undefined.
Currency Currency::FromDouble(double d) {
  double scaled = std::nearbyint(d * 10000.0);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
    throw EConvertError("Currency value out of range");
  return Currency{static_cast<int64_t>(scaled)};
}

// "1.23456" gives digits 123456 and shift 0 - 5 + 4 = -1, so 12345 is kept and the dropped 6
// rounds it up to 12346 units.
Currency StrToCurr(std::string_view S, const TFormatSettings& Settings) {
  // Exact decimal arithmetic: the digits scaled to ten-thousandths, rounded
  // half to even at the fourth decimal.
  std::string t = Trim(S);
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  std::string digits;
  int fracDigits = 0;
  bool seenSep = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (seenSep) ++fracDigits;
    } else if (c == Settings.DecimalSeparator && !seenSep) {
      seenSep = true;
    } else {
      break;
    }
  }
  long long exponent = 0;
  if (!digits.empty() && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    std::size_t start = i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
    if (i == start) ConvertError(S, "floating point value");
    if (eneg) exponent = -exponent;
  }
  if (digits.empty() || i != t.size()) ConvertError(S, "floating point value");
  std::size_t nz = digits.find_first_not_of('0');
  if (nz == std::string::npos) return Currency{0};
  // Leading zeros must go, because the size of digits is used below as the count of significant
  // digits.
  digits = digits.substr(nz);
  long long shift = exponent - fracDigits + 4;  // power of ten applied to the digits
  // The sum is the number of whole digits after scaling, and int64_t holds at most 19. This also
  // bounds both loops below and keeps acc far from overflowing.
  if (static_cast<long long>(digits.size()) + shift > 19) throw EConvertError("Currency value out of range");
  unsigned __int128 acc = 0;
  std::size_t keep = digits.size();
  bool roundUp = false;
  if (shift < 0) {
    long long drop = -shift;
    if (drop >= static_cast<long long>(digits.size())) {
      // Everything lies below the last place: only a value of at least half
      // a unit rounds to one.
      keep = 0;
      // If more places are dropped than there are digits, the value is under a tenth of a unit and
      // gives zero. An exact half, "0.00005", also gives zero, the even neighbour.
      if (drop == static_cast<long long>(digits.size())) {
        bool above = digits.find_first_not_of('0', 1) != std::string::npos;
        roundUp = digits[0] > '5' || (digits[0] == '5' && above);
      }
    } else {
      keep = digits.size() - static_cast<std::size_t>(drop);
      char first = digits[keep];
      bool rest = digits.find_first_not_of('0', keep + 1) != std::string::npos;
      // On an exact tie the last kept digit decides: "0.00015" rounds up to 2 units and "0.00025"
      // stays at 2. Here keep is at least 1, so the index is valid.
      bool odd = (digits[keep - 1] - '0') & 1;
      roundUp = first > '5' || (first == '5' && (rest || odd));
    }
  }
  for (std::size_t k = 0; k < keep; ++k) acc = acc * 10 + static_cast<unsigned>(digits[k] - '0');
  for (long long k = 0; k < shift; ++k) acc *= 10;
  if (roundUp) ++acc;
  // The negative side reaches one unit further. Negating in 128 bits lets a magnitude of 2^63
  // become the smallest int64_t without overflow.
  const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
  if (acc > limit) throw EConvertError("Currency value out of range");
  int64_t v = neg ? static_cast<int64_t>(-static_cast<__int128>(acc)) : static_cast<int64_t>(acc);
  return Currency{v};
}

// Bad syntax and values out of range both raise EConvertError, so both give Default.
Currency StrToCurrDef(std::string_view S, Currency Default, const TFormatSettings& Settings) {
  try {
    return StrToCurr(S, Settings);
  } catch (const EConvertError&) {
    return Default;
  }
}

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; ScanDate tests the month first.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads up to 4 digits; -1 when none.
int ReadNumber(std::string_view s, std::size_t& i, int maxDigits, int& count) {
  // Stops after maxDigits and leaves further digits unread: "12345" with 4 gives 1234 and i at the
  // "5". Without a digit, i does not move.
  count = 0;
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && count < maxDigits) {
    v = v * 10 + (s[i++] - '0');
    ++count;
  }
  return count ? v : -1;
}

void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// i must not exceed s.size(), or the unsigned difference wraps. An empty w matches nothing, so an
// empty AM or PM setting is passed over.
bool StartsWithText(std::string_view s, std::size_t i, std::string_view w) {
  return !w.empty() && s.size() - i >= w.size() && SameText(s.substr(i, w.size()), w);
}

// Date as ShortDateFormat orders it; false when s holds no valid date there.
bool ScanDate(std::string_view s, std::size_t& i, TDateTime& date, const TFormatSettings& fs) {
  // Order of day, month and year in the short date format.
  char order[3] = {0, 0, 0};
  int n = 0;
  for (char c : fs.ShortDateFormat) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A run of the same letter counts once, in either case: "dd.mm.yyyy" gives d, m, y. If one of
    // the three is missing, month, day, year is used.
    if ((l == 'd' || l == 'm' || l == 'y') && (n == 0 || order[n - 1] != l)) {
      bool seen = false;
      for (int k = 0; k < n; ++k) seen = seen || order[k] == l;
      if (!seen && n < 3) order[n++] = l;
    }
  }
  if (n != 3) {
    order[0] = 'm'; order[1] = 'd'; order[2] = 'y';
  }
  int vals[3] = {-1, -1, -1}, counts[3] = {0, 0, 0};
  int got = 0;
  // Reading goes through j, and i is set only on success, so after a failed date ScanTime starts
  // at the same place. "12:30" relies on this.
  std::size_t j = i;
  SkipBlanks(s, j);
  while (got < 3) {
    vals[got] = ReadNumber(s, j, 4, counts[got]);
    if (vals[got] < 0) return false;
    ++got;
    if (got < 3 && j < s.size() && s[j] == fs.DateSeparator) ++j;
    else break;
  }
  // A single number is no date; it may be the hour of a time such as "5 PM".
  if (got < 2) return false;
  int y = -1, m = -1, d = -1, yDigits = 0;
  if (got == 3) {
    for (int k = 0; k < 3; ++k) {
      if (order[k] == 'y') { y = vals[k]; yDigits = counts[k]; }
      else if (order[k] == 'm') m = vals[k];
      else d = vals[k];
    }
  } else {
    // Two numbers: month and day in the format's order, this year.
    int k = 0;
    for (int o = 0; o < 3; ++o) {
      if (order[o] == 'y') continue;
      (order[o] == 'm' ? m : d) = vals[k++];
    }
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    y = cy;
    // Marks the current year as complete, so the short-year step below leaves it alone.
    yDigits = 4;
  }
  if (yDigits <= 2) {
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    int century = cy - cy % 100;
    y += century;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < cy - fs.TwoDigitYearCenturyWindow) y += 100;
  }
  // The month is tested before DaysInMonth uses it as an index.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  date = EncodeDate(y, m, d);
  i = j;
  return true;
}

// h[:n[:s[.zzz]]] with an optional AM/PM; false when none or invalid.
bool ScanTime(std::string_view s, std::size_t& i, TDateTime& time, const TFormatSettings& fs) {
  std::size_t j = i;
  SkipBlanks(s, j);
  int c = 0;
  int h = ReadNumber(s, j, 2, c), mi = 0, se = 0, ms = 0;
  if (h < 0) return false;
  bool hasMinutes = false;
  if (j < s.size() && s[j] == fs.TimeSeparator) {
    ++j;
    mi = ReadNumber(s, j, 2, c);
    if (mi < 0) return false;
    hasMinutes = true;
    if (j < s.size() && s[j] == fs.TimeSeparator) {
      ++j;
      se = ReadNumber(s, j, 2, c);
      if (se < 0) return false;
      if (j < s.size() && s[j] == fs.DecimalSeparator) {
        ++j;
        ms = ReadNumber(s, j, 3, c);
        if (ms < 0) return false;
      }
    }
  }
  SkipBlanks(s, j);
  int pm = -1;
  // The texts of the settings come before the plain "AM" and "PM", and the first match wins.
  for (auto [text, isPm] : {std::pair<std::string_view, int>{fs.TimeAMString, 0},
                            {fs.TimePMString, 1}, {"AM", 0}, {"PM", 1}}) {
    if (pm < 0 && StartsWithText(s, j, text)) {
      pm = isPm;
      j += text.size();
    }
  }
  // A bare number is not a time: "5" is refused, "5 PM" and "5:00" are taken.
  if (!hasMinutes && pm < 0) return false;
  if (pm >= 0) {
    if (h < 1 || h > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
    h = h % 12 + (pm ? 12 : 0);
  }
  // Milliseconds need no test, as at most three digits were read.
  if (h > 23 || mi > 59 || se > 59) return false;
  time = EncodeTime(h, mi, se, ms);
  i = j;
  return true;
}

}  // namespace

// Either part may be missing, but not both. Whatever neither scan consumed, apart from trailing
// blanks, leaves i short of the end and raises the error.
TDateTime StrToDateTime(std::string_view S, const TFormatSettings& Settings) {
  std::size_t i = 0;
  TDateTime date = 0, time = 0;
  bool hasDate = ScanDate(S, i, date, Settings);
  bool hasTime = ScanTime(S, i, time, Settings);
  SkipBlanks(S, i);
  if ((!hasDate && !hasTime) || i != S.size()) ConvertError(S, "date and time");
  // Before day zero the time fraction counts away from zero: day -2 with time 0.25 is -2.25, not
  // -1.75.
  return date >= 0 ? date + time : date - time;
}

TDateTime StrToDateTimeDef(std::string_view S, TDateTime Default, const TFormatSettings& Settings) {
  try {
    return StrToDateTime(S, Settings);
  } catch (const EConvertError&) {
    return Default;
  }
}

}  // namespace zefa
