#include "drivers/odbc/odbc_values.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "runtime/classes/format_settings.h"

namespace zefa {

// Parses "[-]digits[.digits]" exactly into ten-thousandths; false when it is
// no such number or does not fit.
bool ParseFixed(std::string_view s, int64_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  __int128 v = 0;
  int digits = 0, decimals = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (decimals >= 0 && decimals == 4) {
      if (c != '0') return false;  // more than four decimals: not exact
      continue;
    }
    v = v * 10 + (c - '0');
    ++digits;
    if (decimals >= 0) ++decimals;
    if (v > static_cast<__int128>(INT64_MAX) * 10) return false;
  }
  if (digits == 0) return false;
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) v *= 10;
  if (neg) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return false;
  out = static_cast<int64_t>(v);
  return true;
}

bool ParseInt64(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  // Plain digits (what drivers hand over for every integer) are read
  // without the C library's locale-aware parser; anything else (blanks, a
  // plus sign, a number too large) goes through it as before.
  int64_t v = 0;
  const char* const last = s.data() + s.size();
  const auto r = std::from_chars(s.data(), last, v);
  if (r.ec == std::errc() && r.ptr == last) {
    out = v;
    return true;
  }
  const std::string text(s);
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != 0) return false;
  out = n;
  return true;
}

namespace {

bool Digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// "YYYY-MM-DD", "HH:MM:SS[.fff]" or both; false for anything else
// (SQLite's driver gives a text that is no date as year 0).
bool ParseDateTime(std::string_view s, bool TimeOnly, double& out) {
  double date = 0, time = 0;
  size_t at = 0;
  if (!TimeOnly) {
    int y, m, d;
    if (!Digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, m) || s[7] != '-' ||
        !Digits(s, 8, 2, d))
      return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
    if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
    date = EncodeDate(y, m, d);
    at = 10;
    if (at < s.size() && (s[at] == ' ' || s[at] == 'T')) ++at;
  }
  if (at < s.size()) {
    int h, mi, se = 0;
    if (!Digits(s, at, 2, h) || s.size() < at + 5 || s[at + 2] != ':' || !Digits(s, at + 3, 2, mi)) return false;
    double frac = 0;
    if (s.size() > at + 5) {
      if (s[at + 5] != ':' || !Digits(s, at + 6, 2, se)) return false;
      size_t f = at + 8;
      if (f < s.size() && s[f] == '.') {
        double scale = 0.1;
        for (++f; f < s.size() && s[f] >= '0' && s[f] <= '9'; ++f, scale /= 10) frac += (s[f] - '0') * scale;
      }
      if (f != s.size()) return false;
    }
    if (h > 23 || mi > 59 || se > 59) return false;
    time = (h * 3600.0 + mi * 60.0 + se + frac) / 86400.0;
  }
  out = date < 0 ? date - time : date + time;
  return true;
}

}  // namespace zefa
