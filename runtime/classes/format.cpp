#include "runtime/classes/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

[[noreturn]] void InvalidFormat(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void MissingArgument(std::string_view fmt) {
  throw EConvertError("No argument for format '" + std::string(fmt) + "'");
}

std::string NonFinite(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

void UseSeparator(std::string& s, const TFormatSettings& st) {
  if (st.DecimalSeparator == '.') return;
  auto p = s.find('.');
  if (p != std::string::npos) s[p] = st.DecimalSeparator;
}

// Fixed notation; `digits` is clamped so that a hostile precision cannot ask
// for a huge buffer.
std::string Fixed(double v, int digits) {
  if (!std::isfinite(v)) return NonFinite(v);
  digits = std::clamp(digits, 0, 18);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  return std::string(buf, r.ptr);
}

// Mantissa digits and decimal exponent: "d.ddd" with `prec` significant digits.
void Scientific(double v, int prec, std::string& mant, int& exp) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, std::clamp(prec, 1, 18) - 1);
  std::string s(buf, r.ptr);
  auto e = s.find('e');
  mant = s.substr(0, e);
  exp = std::stoi(s.substr(e + 1));
}

std::string ExpForm(double v, int prec, const TFormatSettings& st) {
  if (!std::isfinite(v)) return NonFinite(v);
  std::string mant;
  int exp = 0;
  Scientific(v, prec, mant, exp);
  char eb[16];
  std::snprintf(eb, sizeof eb, "E%c%03d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  std::string s = mant + eb;
  UseSeparator(s, st);
  return s;
}

std::string General(double v, int prec, const TFormatSettings& st) {
  if (!std::isfinite(v)) return NonFinite(v);
  if (v == 0) return "0";
  prec = std::clamp(prec, 1, 18);
  std::string mant;
  int exp = 0;
  Scientific(v, prec, mant, exp);
  std::string s;
  if (exp >= prec || exp < -5) {
    // Scientific: trailing zeros dropped, exponent without padding.
    if (mant.find('.') != std::string::npos) {
      while (mant.back() == '0') mant.pop_back();
      if (mant.back() == '.') mant.pop_back();
    }
    s = mant + "E" + std::to_string(exp);
  } else {
    s = Fixed(v, std::max(0, prec - 1 - exp));
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  }
  UseSeparator(s, st);
  return s;
}

std::string WithThousands(double v, int digits, const TFormatSettings& st) {
  if (!std::isfinite(v)) return NonFinite(v);
  std::string s = Fixed(v, digits);
  const bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  auto dot = s.find('.');
  std::string intPart = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  std::string grouped;
  for (size_t i = 0; i < intPart.size(); ++i) {
    if (i > 0 && (intPart.size() - i) % 3 == 0 && st.ThousandSeparator) grouped += st.ThousandSeparator;
    grouped += intPart[i];
  }
  std::string r = (neg ? "-" : "") + grouped;
  if (!frac.empty()) r += st.DecimalSeparator + frac;
  return r;
}

std::string Currency(double v, int digits, const TFormatSettings& st) {
  if (!std::isfinite(v)) return NonFinite(v);
  std::string n = WithThousands(std::fabs(v), digits, st);
  const std::string& c = st.CurrencyString;
  if (v >= 0 || n.find_first_not_of("0.,") == std::string::npos) {
    switch (st.CurrencyFormat) {
      case 1: return n + c;
      case 2: return c + " " + n;
      case 3: return n + " " + c;
      default: return c + n;
    }
  }
  switch (st.NegCurrFormat) {
    case 1: return "-" + c + n;
    case 2: return c + "-" + n;
    case 3: return c + n + "-";
    case 4: return "(" + n + c + ")";
    case 5: return "-" + n + c;
    case 6: return n + "-" + c;
    case 7: return n + c + "-";
    case 8: return "-" + n + " " + c;
    default: return "(" + c + n + ")";
  }
}

std::string Hex(uint64_t v, int minDigits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  std::string s = buf;
  if (minDigits > static_cast<int>(s.size())) s.insert(0, static_cast<size_t>(std::min(minDigits, 64)) - s.size(), '0');
  return s;
}

std::string Decimal(int64_t v, int minDigits) {
  const bool neg = v < 0;
  uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string s = std::to_string(mag);
  if (minDigits > static_cast<int>(s.size())) s.insert(0, static_cast<size_t>(std::min(minDigits, 64)) - s.size(), '0');
  return neg ? "-" + s : s;
}

}  // namespace

std::string Format(std::string_view Fmt, const std::vector<TVarRec>& Args, const TFormatSettings& Settings) {
  std::string out;
  size_t next = 0;  // next argument
  size_t i = 0;
  const size_t n = Fmt.size();
  auto number = [&](size_t& j, int& value) -> bool {  // digits or "*"
    if (j < n && Fmt[j] == '*') {
      ++j;
      if (next >= Args.size()) MissingArgument(Fmt);
      if (Args[next].VType != TVarRec::vtInteger) InvalidFormat(Fmt);
      value = static_cast<int>(std::clamp<int64_t>(Args[next++].I, -1000000, 1000000));
      return true;
    }
    if (j >= n || Fmt[j] < '0' || Fmt[j] > '9') return false;
    int64_t v = 0;
    while (j < n && Fmt[j] >= '0' && Fmt[j] <= '9') {
      v = std::min<int64_t>(v * 10 + (Fmt[j] - '0'), 1000000);
      ++j;
    }
    value = static_cast<int>(v);
    return true;
  };
  while (i < n) {
    char c = Fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (j >= n) InvalidFormat(Fmt);
    if (Fmt[j] == '%') {
      out += '%';
      i = j + 1;
      continue;
    }
    int first = 0;
    bool left = false;
    int width = -1, prec = -1;
    // An optional argument index ends with ":".
    {
      size_t k = j;
      int v = 0;
      if (number(k, v)) {
        if (k < n && Fmt[k] == ':') {
          if (v < 0) InvalidFormat(Fmt);
          next = static_cast<size_t>(v);
          j = k + 1;
        } else {
          width = v;
          j = k;
          first = 1;
        }
      }
    }
    if (!first) {
      if (j < n && Fmt[j] == '-') {
        left = true;
        ++j;
      }
      number(j, width);
    }
    if (j < n && Fmt[j] == '.') {
      ++j;
      if (!number(j, prec)) prec = 0;
    }
    if (j >= n) InvalidFormat(Fmt);
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(Fmt[j])));
    i = j + 1;
    if (next >= Args.size()) MissingArgument(Fmt);
    const TVarRec& a = Args[next++];
    std::string s;
    switch (type) {
      case 'D':
        if (a.VType != TVarRec::vtInteger) InvalidFormat(Fmt);
        s = Decimal(a.I, prec);
        break;
      case 'U':
        if (a.VType != TVarRec::vtInteger) InvalidFormat(Fmt);
        s = a.I < 0 ? Decimal(static_cast<int64_t>(static_cast<uint32_t>(a.I)), prec) : Decimal(a.I, prec);
        break;
      case 'X':
        if (a.VType != TVarRec::vtInteger) InvalidFormat(Fmt);
        s = Hex(a.I < 0 && a.I >= INT32_MIN ? static_cast<uint32_t>(a.I) : static_cast<uint64_t>(a.I), prec);
        break;
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M': {
        if (a.VType != TVarRec::vtExtended) InvalidFormat(Fmt);
        if (type == 'E') s = ExpForm(a.F, prec < 0 ? 15 : prec, Settings);
        else if (type == 'G') s = General(a.F, prec < 0 ? 15 : prec, Settings);
        else if (type == 'N') s = WithThousands(a.F, prec < 0 ? 2 : prec, Settings);
        else if (type == 'M') s = Currency(a.F, prec < 0 ? Settings.CurrencyDecimals : prec, Settings);
        else {
          s = Fixed(a.F, prec < 0 ? 2 : prec);
          UseSeparator(s, Settings);
        }
        break;
      }
      case 'P':
        if (a.VType != TVarRec::vtPointer) InvalidFormat(Fmt);
        s = Hex(reinterpret_cast<uintptr_t>(a.P), 2 * static_cast<int>(sizeof(void*)));
        break;
      case 'S':
        if (a.VType != TVarRec::vtString && a.VType != TVarRec::vtChar) InvalidFormat(Fmt);
        s = prec >= 0 ? CutChars(a.S, static_cast<size_t>(prec)) : a.S;
        break;
      default:
        InvalidFormat(Fmt);
    }
    if (width > 0) {
      const size_t len = CharCount(s);
      if (len < static_cast<size_t>(width)) {
        std::string pad(static_cast<size_t>(width) - len, ' ');
        s = left ? s + pad : pad + s;
      }
    }
    out += s;
  }
  return out;
}

std::string FloatToStr(double Value, const TFormatSettings& Settings) { return General(Value, 15, Settings); }

std::string FloatToStrFixed(double Value, int Digits, const TFormatSettings& Settings) {
  std::string s = Fixed(Value, Digits);
  UseSeparator(s, Settings);
  return s;
}

bool TryStrToFloat(std::string_view Text, double& Value, const TFormatSettings& Settings) {
  std::string t = Trim(Text);
  if (t.empty()) return false;
  if (Settings.DecimalSeparator != '.') {
    auto p = t.find(Settings.DecimalSeparator);
    if (p != std::string::npos) {
      if (t.find('.') != std::string::npos) return false;
      t[p] = '.';
    }
  }
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  // Only digits, one point, a sign and an exponent: from_chars would also
  // take "nan", "inf" and hexadecimal forms.
  for (const char* q = b; q < e; ++q) {
    const char ch = *q;
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E')) return false;
  }
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

bool TryStrToInt(std::string_view Text, int32_t& Value) {
  std::string t = Trim(Text);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '-' || t[i] == '+') neg = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  int64_t v = 0;
  auto r = std::from_chars(t.data() + i, t.data() + t.size(), v, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  if (neg) v = -v;
  if (base == 16 && !neg && v > INT32_MAX && v <= UINT32_MAX) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

}  // namespace zefa
