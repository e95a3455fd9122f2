#include "runtime/classes/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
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

std::string FloatToStr(double Value, const TFormatSettings& Settings) {
  if (std::isnan(Value)) return "Nan";
  if (std::isinf(Value)) return Value < 0 ? "-Inf" : "+Inf";
  return General(Value, 15, Settings);
}

namespace {

// |value| = 0.Digits x 10^Exp; no digits means the value rounded to zero
// (Exp is then kept, which the scientific form shows).
// The digits live in the value itself: at most 17 from a double, 19 from a
// 64-bit integer, one more after rounding up, so no formatting allocates.
class TDigits {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  char& operator[](size_t i) { return d_[i]; }
  char operator[](size_t i) const { return d_[i]; }
  char back() const { return d_[n_ - 1]; }
  void pop_back() { --n_; }
  void clear() { n_ = 0; }
  void resize(size_t n) { n_ = static_cast<uint8_t>(n); }  // only ever shortens
  void assign(const char* p, size_t n) {
    std::memcpy(d_, p, n);
    n_ = static_cast<uint8_t>(n);
  }
  // The decimal digits of V (at most 20, no leading zeros).
  void assign(uint64_t V) { n_ = static_cast<uint8_t>(std::to_chars(d_, d_ + sizeof d_, V).ptr - d_); }
  void prepend(char c) {
    std::memmove(d_ + 1, d_, n_);
    d_[0] = c;
    ++n_;
  }

 private:
  char d_[24];
  uint8_t n_ = 0;
};

struct TDecimal {
  TDigits Digits;
  int Exp = 0;
};

TDecimal DecimalOf(double v) {
  TDecimal d;
  if (v == 0 || !std::isfinite(v)) return d;
  // The digits of "%.16e", without printf's cost (data texts format one a row).
  char buf[40];
  const char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16).ptr;
  const char* p = buf;
  char digits[24];
  size_t n = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  while (n > 0 && digits[n - 1] == '0') --n;
  d.Digits.assign(digits, n);
  int exp = 0;
  std::from_chars(p + 1 + (p[1] == '+'), end, exp);
  d.Exp = exp + 1;
  return d;
}

TDecimal DecimalOf(int64_t tenThousandths) {
  TDecimal d;
  if (tenThousandths == 0) return d;
  const uint64_t mag = tenThousandths < 0 ? 0 - static_cast<uint64_t>(tenThousandths) : static_cast<uint64_t>(tenThousandths);
  d.Digits.assign(mag);
  d.Exp = static_cast<int>(d.Digits.size()) - 4;
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  return d;
}

// The expansion of |v| already rounded half away from zero to `places`
// decimals, as RoundTo would leave the 17-digit expansion, computed straight
// from the binary value: floor(|v| x 10^places) in 128-bit arithmetic, one up
// when the remainder is at least half. Rounding the 17-digit expansion gives
// the same as rounding |v| itself unless the expansion lands on the midpoint
// that |v| lies just below (the midpoint has at most 17 digits, and the
// expansion never crosses it otherwise); so where |v| is closer below the
// midpoint than one unit of the 17th digit, or where the shown digits are too
// many for that argument, this gives up and the caller takes the expansion.
bool FixedDecimalOf(double v, int places, TDecimal& d) {
  using u128 = unsigned __int128;
  static constexpr uint64_t kPow10[] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull};
  constexpr uint64_t kMaxWhole = 1000000000000000ull;  // at most 15 digits up to the last place
  if (places < 0 || places > 15) return false;
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return false;  // zero, subnormal, infinite, NaN
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = biased - 1075;  // |v| = m x 2^e
  if (e >= 0) return false;  // |v| >= 2^52: more than 15 digits
  const int k = -e;
  if (k > 100) return false;
  const u128 one = 1;
  const u128 t = static_cast<u128>(m) * kPow10[places];
  const u128 whole = t >> k;
  if (whole >= kMaxWhole) return false;
  uint64_t q = static_cast<uint64_t>(whole);
  const u128 rest = t & ((one << k) - 1);
  const u128 half = one << (k - 1);
  if (rest >= half) {
    ++q;
  } else {
    // The 17th digit's unit at this scale is 10^(digits of q - 17), at
    // most 10^-2; 10^-6 stands for anything smaller.
    int digits = 0;
    for (uint64_t w = q; w != 0; w /= 10) ++digits;
    const int below = std::min(17 - digits, 6);
    if ((half - rest) * kPow10[below] < (one << k)) return false;
  }
  d = TDecimal();
  if (q == 0) return true;
  d.Digits.assign(q);
  d.Exp = static_cast<int>(d.Digits.size()) - places;
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  return true;
}

// Keeps `keep` leading digits, rounding half away from zero.
void RoundTo(TDecimal& d, int keep) {
  if (keep >= static_cast<int>(d.Digits.size())) return;
  if (keep < 0) {
    d.Digits.clear();
    return;
  }
  const bool up = d.Digits[static_cast<size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') d.Digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.Digits[static_cast<size_t>(i)];
    } else {
      d.Digits.prepend('1');
      ++d.Exp;
    }
  }
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
}

// Digit at index i of the expansion, '0' outside it.
char DigitAt(const TDecimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<size_t>(i)] : '0';
}

// One section of a picture, scanned once.
struct TPicture {
  int IntCount = 0;        // placeholders before the point
  int FirstIntZero = -1;   // index of the first "0" among them
  int DecCount = 0;        // placeholders after the point
  int LastDecZero = 0;     // placeholders after the point up to the last "0"
  bool Thousands = false;
  bool Scientific = false;
};

constexpr int kMaxExponentDigits = 4;

TPicture ScanPicture(std::string_view f) {
  TPicture p;
  bool point = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '"' || c == '\'') {
      const size_t e = f.find(c, i + 1);
      i = e == std::string_view::npos ? f.size() : e;
    } else if (c == '0' || c == '#') {
      if (point) {
        ++p.DecCount;
        if (c == '0') p.LastDecZero = p.DecCount;
      } else {
        if (c == '0' && p.FirstIntZero < 0) p.FirstIntZero = p.IntCount;
        ++p.IntCount;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == ',') {
      p.Thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
      p.Scientific = true;
      i += 1;
      int zeros = 0;
      while (i + 1 < f.size() && f[i + 1] == '0' && zeros < kMaxExponentDigits) ++i, ++zeros;
      // Placeholders after the exponent are no longer digits of the mantissa.
      break;
    }
  }
  return p;
}

// Up to three sections of a format, without allocating.
struct TSections {
  std::string_view At[3];
  size_t Count = 0;
  size_t size() const { return Count; }
  std::string_view operator[](size_t i) const { return At[i]; }
  void push_back(std::string_view s) { At[Count++] = s; }
};

TSections Sections(std::string_view f) {
  TSections r;
  size_t start = 0;
  for (size_t i = 0; i < f.size() && r.size() < 2; ++i) {
    const char c = f[i];
    if (c == '"' || c == '\'') {
      const size_t e = f.find(c, i + 1);
      i = e == std::string_view::npos ? f.size() : e;
    } else if (c == ';') {
      r.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  if (r.size() < 2 || start < f.size()) {
    size_t end = f.size();
    // A third section ends at the next ";" outside quotes.
    for (size_t i = start; i < f.size(); ++i) {
      const char c = f[i];
      if (c == '"' || c == '\'') {
        const size_t e = f.find(c, i + 1);
        i = e == std::string_view::npos ? f.size() : e;
      } else if (c == ';') {
        end = i;
        break;
      }
    }
    r.push_back(f.substr(start, end - start));
  } else {
    r.push_back(std::string_view());
  }
  return r;
}

// The sections of the format used last on this thread and the pictures
// scanned from them so far: a report formats the same picture row after row,
// so it is parsed once. Keyed on the whole text (a caller may reuse one buffer
// for another format), never on where it lies. Plain data, so the per-thread
// copy needs no guard or destructor; longer formats are parsed every time.
constexpr size_t kKeptFormatMax = 120;

struct TParsedFormat {
  size_t Count = 0;  // sections; 0 while nothing is kept
  size_t Offset[3] = {};
  size_t Length[3] = {};
  TPicture Picture[3];
  bool Scanned[3] = {};
};

struct TKeptFormat {
  TParsedFormat Parsed;
  size_t Size = 0;
  char Text[kKeptFormatMax] = {};
};

void ParseSections(TParsedFormat& r, std::string_view Format) {
  const TSections sections = Sections(Format);
  r.Count = sections.size();
  for (size_t i = 0; i < 3; ++i) {
    const std::string_view s = i < r.Count ? sections[i] : std::string_view();
    r.Offset[i] = s.empty() ? 0 : static_cast<size_t>(s.data() - Format.data());
    r.Length[i] = s.size();
    r.Scanned[i] = false;
  }
}

TParsedFormat& ParsedFormat(std::string_view Format, TParsedFormat& unkept) {
  if (Format.size() > kKeptFormatMax) {
    ParseSections(unkept, Format);
    return unkept;
  }
  thread_local TKeptFormat last;
  if (last.Parsed.Count != 0 && last.Size == Format.size() &&
      std::memcmp(last.Text, Format.data(), Format.size()) == 0)
    return last.Parsed;
  std::memcpy(last.Text, Format.data(), Format.size());
  last.Size = Format.size();
  ParseSections(last.Parsed, Format);
  return last.Parsed;
}

std::string GeneralText(double v, const TFormatSettings& st) { return FloatToStr(v, st); }

// Where a section is written: straight into a buffer the caller made big
// enough (nearly every picture: a report formats one or more per row), or a
// string for the rare picture too long for it.
struct TBufferOut {
  char* At;
  void operator+=(char c) { *At++ = c; }
  void append(std::string_view s) {
    std::memcpy(At, s.data(), s.size());
    At += s.size();
  }
};

struct TStringOut {
  std::string& Text;
  void operator+=(char c) { Text += c; }
  void append(std::string_view s) { Text.append(s); }
};

// Writes the section `f` for the digits of |value| (the caller adds a sign)
// to `out`. `intDigits` and `decDigits` come from PictureDigits.
template <typename TOut>
void WritePicture(TOut& out, std::string_view f, const TPicture& p, const std::string& intDigits,
                  const std::string& decDigits, int shownExp, const TFormatSettings& st) {
  const int excess = static_cast<int>(intDigits.size()) - p.IntCount;
  int intIndex = 0, decIndex = 0;
  bool point = false, exponentDone = false;
  auto putInt = [&](int pos) {
    out += intDigits[static_cast<size_t>(pos)];
    const int fromRight = static_cast<int>(intDigits.size()) - 1 - pos;
    if (p.Thousands && !p.Scientific && fromRight > 0 && fromRight % 3 == 0 && st.ThousandSeparator)
      out += st.ThousandSeparator;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '"' || c == '\'') {
      const size_t e = f.find(c, i + 1);
      const size_t stop = e == std::string_view::npos ? f.size() : e;
      out.append(f.substr(i + 1, stop - i - 1));
      i = stop;
    } else if ((c == '0' || c == '#') && !exponentDone) {
      if (!point) {
        if (intIndex == 0)
          for (int k = 0; k < excess; ++k) putInt(k);
        const int pos = excess + intIndex;
        if (pos >= 0) putInt(pos);
        ++intIndex;
      } else {
        if (decIndex < static_cast<int>(decDigits.size())) out += decDigits[static_cast<size_t>(decIndex)];
        ++decIndex;
      }
    } else if (c == '.' && !point && !exponentDone) {
      point = true;
      // Without placeholders before the point the whole integer part goes here.
      if (p.IntCount == 0 && !p.Scientific)
        for (int k = 0; k < excess; ++k) putInt(k);
      if (!decDigits.empty()) out += st.DecimalSeparator;
    } else if (c == ',') {
    } else if ((c == 'E' || c == 'e') && p.Scientific && !exponentDone && i + 1 < f.size() &&
               (f[i + 1] == '+' || f[i + 1] == '-')) {
      exponentDone = true;
      out += c;
      const bool plus = f[i + 1] == '+';
      ++i;
      int zeros = 0;
      while (i + 1 < f.size() && f[i + 1] == '0' && zeros < kMaxExponentDigits) ++i, ++zeros;
      if (shownExp < 0) out += '-';
      else if (plus) out += '+';
      char e[16];
      const int n = static_cast<int>(std::to_chars(e, e + sizeof e, shownExp < 0 ? -static_cast<int64_t>(shownExp)
                                                                                 : static_cast<int64_t>(shownExp))
                                         .ptr -
                                     e);
      for (int k = n; k < zeros; ++k) out += '0';
      out.append(std::string_view(e, static_cast<size_t>(n)));
    } else {
      out += c;
    }
  }
}

// Writes one section for |value| (the caller adds a sign, `sign` when not 0,
// in front). `nonZero` tells a value that rounds away from one that is zero.
std::string Picture(std::string_view f, const TPicture& p, TDecimal d, bool nonZero, const TFormatSettings& st,
                    char sign) {
  std::string intDigits, decDigits;
  int shownExp = 0;
  if (p.Scientific) {
    RoundTo(d, p.IntCount + p.DecCount);
    intDigits.resize(static_cast<size_t>(p.IntCount), '0');
    if (nonZero) {
      for (int i = 0; i < p.IntCount; ++i) intDigits[static_cast<size_t>(i)] = DigitAt(d, i);
      shownExp = d.Exp - p.IntCount;
    }
    decDigits.resize(static_cast<size_t>(p.DecCount));
    for (int i = 0; i < p.DecCount; ++i) decDigits[static_cast<size_t>(i)] = DigitAt(d, p.IntCount + i);
  } else {
    RoundTo(d, d.Exp + p.DecCount);
    const int minInt = p.FirstIntZero < 0 ? 0 : p.IntCount - p.FirstIntZero;
    const int own = std::max(d.Exp, 0), pad = std::max(minInt - own, 0);
    intDigits.resize(static_cast<size_t>(pad + own), '0');
    for (int i = 0; i < own; ++i) intDigits[static_cast<size_t>(pad + i)] = DigitAt(d, i);
    decDigits.resize(static_cast<size_t>(p.DecCount));
    for (int i = 0; i < p.DecCount; ++i) decDigits[static_cast<size_t>(i)] = DigitAt(d, d.Exp + i);
  }
  // Optional decimals drop their trailing zeros, except for a value that
  // rounded away entirely: that one keeps every place, as the class library
  // prints it.
  if (!(nonZero && d.Digits.empty() && !p.Scientific))
    while (static_cast<int>(decDigits.size()) > p.LastDecZero && decDigits.back() == '0') decDigits.pop_back();

  // Every character of the picture writes at most itself, one digit and one
  // separator, or (the exponent) a sign and its digits; the integer digits
  // beyond the placeholders go in front with their separators.
  const size_t most = 2 * f.size() + 2 * intDigits.size() + decDigits.size() + 24;
  if (most <= 256) {
    char buffer[256];
    TBufferOut out{buffer};
    if (sign) out += sign;
    WritePicture(out, f, p, intDigits, decDigits, shownExp, st);
    return std::string(buffer, static_cast<size_t>(out.At - buffer));
  }
  std::string text;
  TStringOut out{text};
  if (sign) out += sign;
  WritePicture(out, f, p, intDigits, decDigits, shownExp, st);
  return text;
}

// `decimal(picture)` gives the digits of the value for the chosen section.
template <typename TDecimalOf, typename TGeneral>
std::string FormatPicture(std::string_view Format, bool negative, bool zero, bool nan, bool infinite, bool huge,
                          TDecimalOf decimal, TGeneral general, const TFormatSettings& st) {
  if (Format.empty()) return general();
  TParsedFormat unkept;
  TParsedFormat& parsed = ParsedFormat(Format, unkept);
  size_t index = 0;
  if (zero || nan) index = parsed.Count >= 3 ? 2 : 0;
  else if (negative) index = parsed.Count >= 2 ? 1 : 0;
  const std::string_view f = Format.substr(parsed.Offset[index], parsed.Length[index]);
  if (f.empty()) return general();
  if (!parsed.Scanned[index]) {
    parsed.Picture[index] = ScanPicture(f);
    parsed.Scanned[index] = true;
  }
  // A copy: the callbacks below may format again on this thread.
  const TPicture p = parsed.Picture[index];
  if (infinite || (nan && p.Scientific) || (huge && !p.Scientific)) return general();
  return Picture(f, p, decimal(p), !zero, st, negative && index == 0 ? '-' : 0);
}

std::string FloatPicture(std::string_view Format, double Value, const TFormatSettings& Settings, bool shortcut) {
  const bool nan = std::isnan(Value);
  return FormatPicture(
      Format, !nan && Value < 0, Value == 0, nan, std::isinf(Value), std::fabs(Value) >= 1e17,
      [&](const TPicture& p) {
        TDecimal d;
        if (shortcut && !p.Scientific && FixedDecimalOf(Value, p.DecCount, d)) return d;
        return DecimalOf(Value);
      },
      [&] { return GeneralText(Value, Settings); }, Settings);
}

}  // namespace

std::string FormatFloat(std::string_view Format, double Value, const TFormatSettings& Settings) {
  return FloatPicture(Format, Value, Settings, true);
}

std::string FormatFloatExpanded(std::string_view Format, double Value, const TFormatSettings& Settings) {
  return FloatPicture(Format, Value, Settings, false);
}

std::string FormatCurr(std::string_view Format, int64_t TenThousandths, const TFormatSettings& Settings) {
  const double v = static_cast<double>(TenThousandths) / 10000.0;
  return FormatPicture(
      Format, TenThousandths < 0, TenThousandths == 0, false, false, false,
      [&](const TPicture&) { return DecimalOf(TenThousandths); }, [&] { return General(v, 15, Settings); },
      Settings);
}

std::string CurrToStr(int64_t TenThousandths, const TFormatSettings& Settings) {
  const bool neg = TenThousandths < 0;
  const uint64_t mag = neg ? 0 - static_cast<uint64_t>(TenThousandths) : static_cast<uint64_t>(TenThousandths);
  std::string r = std::to_string(mag / 10000);
  std::string frac = std::to_string(mag % 10000);
  frac.insert(0, 4 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) r += Settings.DecimalSeparator + frac;
  return neg ? "-" + r : r;
}

namespace {

template <typename T>
bool ParseDecimalInt(std::string_view Text, T& Value) {
  size_t b = 0, e = Text.size();
  while (b < e && Text[b] == ' ') ++b;
  while (e > b && Text[e - 1] == ' ') --e;
  if (b == e) return false;
  const char* p = Text.data() + b;
  const char* end = Text.data() + e;
  // from_chars takes a "-" itself but never "+", "$" or "0x".
  if (*p == '+' && (++p == end || *p == '-')) return false;
  T v{};
  auto r = std::from_chars(p, end, v, 10);
  if (r.ec != std::errc() || r.ptr != end) return false;
  Value = v;
  return true;
}

}  // namespace

bool TryStrToIntDec(std::string_view Text, int32_t& Value) { return ParseDecimalInt(Text, Value); }
bool TryStrToInt64Dec(std::string_view Text, int64_t& Value) { return ParseDecimalInt(Text, Value); }

std::string FloatToStrFixed(double Value, int Digits, const TFormatSettings& Settings) {
  std::string s = Fixed(Value, Digits);
  UseSeparator(s, Settings);
  return s;
}

namespace {

// Whether a number that does not fit a double is too small rather than too
// large: the decimal position of its first significant digit is negative.
bool Underflows(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long long position = 0;  // digits before the point, less leading zeros
  bool significant = false, point = false;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      point = true;
    } else if (s[i] != '0' || significant) {
      significant = true;
      if (!point && position < 1000000) ++position;
    } else if (point) {
      --position;
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (i < s.size()) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    for (; i < s.size(); ++i) exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1000000);
  }
  return position + (negative ? -exponent : exponent) < 0;
}

}  // namespace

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
  if (r.ec == std::errc::result_out_of_range && r.ptr == e && Underflows(std::string_view(b, static_cast<size_t>(e - b)))) {
    Value = *b == '-' ? -0.0 : 0.0;
    return true;
  }
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

bool TryStrToInt(std::string_view Text, int32_t& Value) {
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool neg = false;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) neg = Text[i++] == '-';
  const bool hex = i < Text.size() && Text[i] == '$';
  if (hex) ++i;
  if (i == Text.size()) return false;
  // At most 2^32 - 1 in hexadecimal (taken as the 32 bits of the value),
  // 2^31 in decimal; any digit past that limit fails.
  const uint64_t limit = hex ? 0xFFFFFFFFu : uint64_t{1} << 31;
  uint64_t v = 0;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    v = v * (hex ? 16 : 10) + d;
    if (v > limit) return false;
  }
  if (hex && !neg) {
    Value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (v > (neg ? uint64_t{1} << 31 : uint64_t{INT32_MAX})) return false;
  Value = neg ? static_cast<int32_t>(0 - static_cast<uint32_t>(v)) : static_cast<int32_t>(v);
  return true;
}

}  // namespace zefa
