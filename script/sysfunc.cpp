// The general functions of module SYSFUNC. Script strings are UTF-8: the
// functions that count, cut or step through text do so by whole code points
// (a byte that starts no valid sequence, such as a macro token, is one unit).
#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "script/native_support.h"
#include "script/vm_handles.h"

namespace zefa {

namespace {

// Length in bytes of the unit that starts at I.
[[gnu::always_inline]] inline size_t UnitLength(std::string_view S, size_t I) {
  const auto b = static_cast<uint8_t>(S[I]);
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (n == 1 || I + n > S.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<uint8_t>(S[I + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// Eight bytes at P, all of them ASCII (each one unit).
inline bool AsciiWord(const char* P) {
  uint64_t w;
  std::memcpy(&w, P, 8);
  return (w & 0x8080808080808080u) == 0;
}

// Byte offset of unit Index (0-based) counted from the unit at byte From;
// S.size() when the text is shorter.
[[gnu::always_inline]] inline size_t OffsetOf(const std::string& S, int64_t Index, size_t From = 0) {
  size_t i = From;
  // A run of ASCII bytes first, eight at a time: one unit each.
  while (Index >= 8 && i + 8 <= S.size() && AsciiWord(S.data() + i)) {
    i += 8;
    Index -= 8;
  }
  // Fewer than eight units left within eight ASCII bytes: a byte each.
  if (Index >= 0 && Index < 8 && i + 8 <= S.size() && AsciiWord(S.data() + i))
    return i + static_cast<size_t>(Index);
  // The rest of the text lies within its last eight bytes, all of them
  // ASCII: a byte each too.
  if (Index >= 0 && S.size() >= 8 && i + 8 > S.size() && AsciiWord(S.data() + S.size() - 8))
    return std::min(i + static_cast<size_t>(Index), S.size());
  // ASCII bytes one at a time, then units of any length.
  while (Index > 0 && i < S.size() && static_cast<uint8_t>(S[i]) < 0x80) {
    ++i;
    --Index;
  }
  while (Index > 0 && i < S.size()) {
    i += UnitLength(S, i);
    --Index;
  }
  return i;
}

[[gnu::always_inline]] inline int32_t UnitCount(std::string_view S) {
  // A run of ASCII bytes first, eight at a time: one unit each.
  size_t i = 0;
  while (i + 8 <= S.size() && AsciiWord(S.data() + i)) i += 8;
  // The bytes left, fewer than eight, all ASCII when the last eight are.
  if (i + 8 > S.size() && S.size() >= 8 && AsciiWord(S.data() + S.size() - 8)) i = S.size();
  while (i < S.size() && static_cast<uint8_t>(S[i]) < 0x80) ++i;
  auto n = static_cast<int32_t>(i);
  for (; i < S.size(); i += UnitLength(S, i)) ++n;
  return n;
}

// UnitCount of a whole string: a text of at most 16 bytes whose buffer
// holds 16 bytes or more (capacity 15 and up, with the terminator) is
// read as two words, the bytes past its end left out, and is all ASCII
// most often.
[[gnu::always_inline]] inline int32_t UnitCount(const std::string& S) {
  if (std::endian::native == std::endian::little && S.size() <= 16 && S.capacity() >= 15) {
    uint64_t w[2];
    std::memcpy(w, S.data(), 16);
    const size_t n = S.size();
    const uint64_t lo = n < 8 ? w[0] & ((uint64_t{1} << (8 * n)) - 1) : w[0];
    const uint64_t hi = n <= 8 ? 0 : n < 16 ? w[1] & ((uint64_t{1} << (8 * (n - 8))) - 1) : w[1];
    if (((lo | hi) & 0x8080808080808080u) == 0) return static_cast<int32_t>(n);
  }
  return UnitCount(std::string_view(S));
}

void CheckLength(size_t Bytes) {
  if (Bytes > TStringPool::Instance().MaxLength) TStringPool::TooLong();
}

[[noreturn]] void ConvertError(const char* Text, const std::string& Value) {
  throw EConvertError(Format(Trans(Text), {Value}));
}

[[noreturn]] void InvalidOp() { throw EPrintwick(Trans("Invalid floating point operation")); }

// Round or truncate through a 64-bit value, then keep the low 32 bits.
int32_t Low32(long double R) {
  if (std::isnan(R) || R < -9223372036854775808.0L || R >= 9223372036854775808.0L) InvalidOp();
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(R))));
}

// Below this magnitude a value rounds or truncates to an integer that a
// 64-bit store holds: the x87 stores it without an invalid-operation
// signal, whatever the control word masks. The comparison is a quiet one,
// which a NaN fails without a signal either.
constexpr long double kX87IntRange = 4611686018427387904.0L;  // 2^62

// X rounded as nearbyint rounds it: an integer store rounds in the control
// word's mode, as FRNDINT does. False (and Low32's path) beyond the range.
inline bool X87Round(long double X, int64_t& Out) {
#if ZF_X87_EXTENDED
  if (!std::isless(std::fabs(X), kX87IntRange)) return false;
  asm("fistpll %0" : "=m"(Out) : "t"(X) : "st");
  return true;
#else
  (void)X;
  (void)Out;
  return false;
#endif
}

bool HasTruncatingStore() {
#if ZF_X87_EXTENDED
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse3");
#else
  return false;
#endif
}

// X truncated toward zero by the truncating integer store (SSE3's FISTTP),
// which ignores the control word's mode; false where the processor lacks
// it or beyond the range.
inline bool X87Trunc(long double X, int64_t& Out) {
#if ZF_X87_EXTENDED
  static const bool truncating = HasTruncatingStore();
  if (!truncating || !std::isless(std::fabs(X), kX87IntRange)) return false;
  asm("fisttpll %0" : "=m"(Out) : "t"(X) : "st");
  return true;
#else
  (void)X;
  (void)Out;
  return false;
#endif
}

bool IsBlank(char c) { return static_cast<uint8_t>(c) <= 32; }

uint64_t& RandomState() {
  static uint64_t state = 0x9E3779B97F4A7C15ull;
  return state;
}

// splitmix64: small, fast and with no bad seeds.
uint64_t NextRandom() {
  uint64_t z = (RandomState() += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool HasChar(const std::string& S, char C) { return S.find(C) != std::string::npos; }

}  // namespace

void SeedScriptRandom(uint64_t Seed) { RandomState() = Seed; }

void SysSHOWMESSAGE(TNativeCall&, const std::string& Msg) {
  platform::Services().MessageBox(platform::MsgKind::Information, Msg, platform::mbOK, platform::mrOk);
}

std::string SysINTTOSTR(TNativeCall&, int32_t Value) { return std::to_string(Value); }

int32_t SysSTRTOINT(TNativeCall&, const std::string& S) {
  int32_t v;
  if (!TryStrToInt(S, v)) ConvertError("'%s' is not a valid integer value", S);
  return v;
}

int32_t SysSTRTOINTDEF(TNativeCall&, const std::string& S, int32_t Default) {
  int32_t v;
  return TryStrToInt(S, v) ? v : Default;
}

long double SysSTRTOFLOAT(TNativeCall&, const std::string& S) {
  double v;
  if (!TryStrToFloat(S, v)) ConvertError("'%s' is not a valid floating point value", S);
  return v;
}

std::string SysFLOATTOSTR(TNativeCall&, long double Value) { return FloatToStr(static_cast<double>(Value)); }

std::string SysCOPY(TNativeCall&, const std::string& S, int32_t Index, int32_t Count) {
  if (Count <= 0) return {};
  const size_t from = OffsetOf(S, std::max<int64_t>(Index, 1) - 1);
  if (from >= S.size()) return {};
  const size_t to = OffsetOf(S, Count, from);
  // The bytes taken straight from the text (substr's checks are made).
  return std::string(S.data() + from, std::min(to, S.size()) - from);
}

void SysDELETE(TNativeCall&, TVarRef S, int32_t Index, int32_t Count) {
  const std::string& s = S.Str();
  if (Index < 1 || Count <= 0) return;
  const size_t from = OffsetOf(s, int64_t{Index} - 1);
  if (from >= s.size()) return;
  const size_t len = OffsetOf(s, Count, from) - from;
  std::string r = s;
  r.erase(from, len);
  S.SetStr(std::move(r));
}

void SysINSERT(TNativeCall&, const std::string& Source, TVarRef S, int32_t Index) {
  const std::string& s = S.Str();
  CheckLength(s.size() + Source.size());
  const size_t at = OffsetOf(s, std::max<int64_t>(Index, 1) - 1);
  std::string r = s;
  r.insert(at, Source);
  S.SetStr(std::move(r));
}

int32_t SysLENGTH(TNativeCall&, const std::string& S) { return UnitCount(S); }

int32_t SysPOS(TNativeCall&, const std::string& Substr, const std::string& S) {
  if (Substr.empty()) return 0;
  const size_t at = S.find(Substr);
  if (at == std::string::npos) return 0;
  // The units before it, counted where they lie.
  return UnitCount(std::string_view(S).substr(0, at)) + 1;
}

int32_t SysCOMPARE(TNativeCall&, const std::string& S1, const std::string& S2) { return CompareText(S1, S2); }

int32_t SysCOMPARECASE(TNativeCall&, const std::string& S1, const std::string& S2) {
  const int c = S1.compare(S2);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string SysTRIM(TNativeCall& C, const std::string& S) { return SysTRIMLEFT(C, SysTRIMRIGHT(C, S)); }

std::string SysTRIMLEFT(TNativeCall&, const std::string& S) {
  size_t i = 0;
  while (i < S.size() && IsBlank(S[i])) ++i;
  return std::string(S.data() + i, S.size() - i);
}

std::string SysTRIMRIGHT(TNativeCall&, const std::string& S) {
  size_t n = S.size();
  while (n > 0 && IsBlank(S[n - 1])) --n;
  return std::string(S.data(), n);
}

std::string SysMAKESTR(TNativeCall&, uint8_t Ch, int32_t Count) {
  if (Count <= 0) return {};
  // A character code of 128-255 is U+0080-U+00FF, two bytes in UTF-8.
  std::string unit = Ch < 0x80 ? std::string(1, static_cast<char>(Ch))
                               : std::string{static_cast<char>(0xC0 | (Ch >> 6)), static_cast<char>(0x80 | (Ch & 0x3F))};
  CheckLength(static_cast<size_t>(Count) * unit.size());
  std::string r;
  r.reserve(static_cast<size_t>(Count) * unit.size());
  for (int32_t i = 0; i < Count; ++i) r += unit;
  return r;
}

std::string SysUPPERCASE(TNativeCall&, const std::string& S) { return UpperCase(S); }

std::string SysLOWERCASE(TNativeCall&, const std::string& S) { return LowerCase(S); }

uint8_t SysCHR(TNativeCall&, int32_t Value) { return static_cast<uint8_t>(static_cast<uint32_t>(Value) & 0xFF); }

std::string SysCURRTOSTR(TNativeCall&, int64_t Value) { return CurrToStr(Value); }

int64_t SysSTRTOCURR(TNativeCall&, const std::string& S) {
  // Accepted as a float is, but scaled from the decimal digits themselves:
  // "1.23455" is 1.2346 (half to even at the fifth decimal), which a trip
  // through a binary double would make 1.2345.
  double check;
  if (!TryStrToFloat(S, check)) ConvertError("'%s' is not a valid floating point value", S);
  const char sep = FormatSettings().DecimalSeparator;
  size_t i = 0;
  while (i < S.size() && IsBlank(S[i])) ++i;
  bool neg = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) neg = S[i++] == '-';
  std::string digits;
  int64_t exp = 0;
  bool point = false;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    if (c >= '0' && c <= '9') {
      if (!(digits.empty() && c == '0')) digits += c;
      if (point) --exp;
    } else if (!point && (c == sep || c == '.')) {
      point = true;
    } else {
      break;
    }
  }
  if (i < S.size() && (S[i] == 'e' || S[i] == 'E')) {
    int32_t e = 0;
    std::string rest = S.substr(i + 1);
    while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
    if (!TryStrToIntDec(rest, e)) ConvertError("'%s' is not a valid floating point value", S);
    exp += e;
  }
  exp += 4;  // ten-thousandths
  if (digits.empty()) return 0;
  if (exp < 0) {
    const size_t cut = static_cast<size_t>(std::min<int64_t>(-exp, static_cast<int64_t>(digits.size()) + 1));
    const std::string kept = cut >= digits.size() ? std::string() : digits.substr(0, digits.size() - cut);
    const std::string dropped = cut > digits.size() ? std::string(cut - digits.size(), '0') + digits
                                                    : digits.substr(digits.size() - cut);
    digits = kept.empty() ? "0" : kept;
    // Half to even on the dropped digits.
    const bool half = dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string::npos;
    const bool up = dropped[0] > '5' || (dropped[0] == '5' && !half) ||
                    (half && ((digits.back() - '0') & 1));
    if (up) {
      int k = static_cast<int>(digits.size()) - 1;
      while (k >= 0 && digits[static_cast<size_t>(k)] == '9') digits[static_cast<size_t>(k--)] = '0';
      if (k < 0) digits.insert(digits.begin(), '1');
      else ++digits[static_cast<size_t>(k)];
    }
  } else {
    if (exp > 19) ConvertError("'%s' is not a valid floating point value", S);
    digits.append(static_cast<size_t>(exp), '0');
  }
  int64_t v;
  if (digits.size() > 19 || !TryStrToInt64Dec(digits, v)) ConvertError("'%s' is not a valid floating point value", S);
  return neg ? -v : v;
}

std::string SysDATETIMETOSTR(TNativeCall&, double Value) { return FormatDateTime("c", Value); }

double SysSTRTODATETIME(TNativeCall&, const std::string& S) {
  try {
    return StrToDateTime(S);
  } catch (const EConvertError&) {
    ConvertError("'%s' is not a valid date and time", S);
  }
}

std::string SysDATETOSTR(TNativeCall&, double Value) { return FormatDateTime("ddddd", Value); }

double SysSTRTODATE(TNativeCall&, const std::string& S) {
  const TFormatSettings& fs = FormatSettings();
  try {
    if (!HasChar(S, fs.TimeSeparator) && HasChar(S, fs.DateSeparator)) return StrToDateTime(S);
  } catch (const EConvertError&) {
  }
  ConvertError("'%s' is not a valid date", S);
}

std::string SysTIMETOSTR(TNativeCall&, double Value) { return FormatDateTime("tt", Value); }

double SysSTRTOTIME(TNativeCall&, const std::string& S) {
  const TFormatSettings& fs = FormatSettings();
  try {
    if (!HasChar(S, fs.DateSeparator) || fs.DateSeparator == fs.TimeSeparator) {
      const double t = StrToDateTime(S);
      if (t >= 0 && t < 1) return t;
    }
  } catch (const EConvertError&) {
  }
  ConvertError("'%s' is not a valid time", S);
}

int32_t SysABS(TNativeCall&, int32_t Value) {
  // The smallest integer stays itself, as in two's complement.
  return Value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(Value)) : Value;
}

long double SysABSEXT(TNativeCall&, long double Value) { return std::fabs(Value); }
long double SysARCTAN(TNativeCall&, long double X) { return std::atan(X); }
long double SysCOS(TNativeCall&, long double X) { return std::cos(X); }
long double SysSIN(TNativeCall&, long double X) { return std::sin(X); }
long double SysEXP(TNativeCall&, long double X) { return std::exp(X); }
long double SysFRAC(TNativeCall&, long double X) { return X - std::trunc(X); }

long double SysLN(TNativeCall&, long double X) {
  if (!(X > 0)) InvalidOp();
  return std::log(X);
}

int32_t SysROUND(TNativeCall&, long double X) {
  int64_t r;
  if (X87Round(X, r)) [[likely]]
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
  return Low32(std::nearbyint(X));
}

int32_t SysTRUNC(TNativeCall&, long double X) {
  int64_t r;
  if (X87Trunc(X, r)) [[likely]]
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
  return Low32(std::trunc(X));
}
bool SysODD(TNativeCall&, int32_t Value) { return (Value & 1) != 0; }
long double SysPI(TNativeCall&) { return 3.14159265358979323846264338327950288L; }

int32_t SysRANDOM(TNativeCall&, int32_t Range) {
  if (Range <= 0) return 0;
  return static_cast<int32_t>((static_cast<unsigned __int128>(NextRandom()) * static_cast<uint32_t>(Range)) >> 64);
}

void SysRANDOMIZE(TNativeCall&) {
  SeedScriptRandom(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

long double SysSQR(TNativeCall&, long double X) { return X * X; }

long double SysSQRT(TNativeCall&, long double X) {
  if (X < 0 || std::isnan(X)) InvalidOp();
  return std::sqrt(X);
}

void SysBEEP(TNativeCall&) { platform::Services().Beep(); }

double SysDATE(TNativeCall&) { return std::floor(Now()); }

int32_t SysDAYOFWEEK(TNativeCall&, double D) {
  if (!std::isfinite(D)) InvalidOp();
  return DayOfWeek(D);
}

void SysBREAKUPDATE(TNativeCall&, double D, TVarRef Year, TVarRef Month, TVarRef Day) {
  if (!std::isfinite(D)) InvalidOp();
  int y, m, d;
  DecodeDate(D, y, m, d);
  Year.SetWord(static_cast<uint16_t>(y));
  Month.SetWord(static_cast<uint16_t>(m));
  Day.SetWord(static_cast<uint16_t>(d));
}

void SysBREAKUPTIME(TNativeCall&, double T, TVarRef Hour, TVarRef Min, TVarRef Sec, TVarRef MSec) {
  if (!std::isfinite(T)) InvalidOp();
  int h, n, s, ms;
  DecodeTime(T, h, n, s, ms);
  Hour.SetWord(static_cast<uint16_t>(h));
  Min.SetWord(static_cast<uint16_t>(n));
  Sec.SetWord(static_cast<uint16_t>(s));
  MSec.SetWord(static_cast<uint16_t>(ms));
}

double SysCREATEDATE(TNativeCall&, uint16_t Year, uint16_t Month, uint16_t Day) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > days[Month - 1] + (Month == 2 && leap ? 1 : 0))
    throw EConvertError(Trans("Invalid argument to date encode"));
  return EncodeDate(Year, Month, Day);
}

double SysCREATETIME(TNativeCall&, uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
  if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) throw EConvertError(Trans("Invalid argument to time encode"));
  return EncodeTime(Hour, Min, Sec, MSec);
}

double SysNOW(TNativeCall&) { return Now(); }

}  // namespace zefa
