/*
 * Collects the helpers the rest of the runtime leans on: rectangle tests, name comparison and
 * splitting, number and date conversion, list clearing, menu merging, an optional message dialog
 * and tool-window placement. Conversions take their separators from the caller's format settings
 * and fail by exception, with Def variants that answer a default instead. The dialog and the tool
 * windows store their state under the same settings key. Two pieces of state last for the whole
 * process: the abort callback and the installed dialog service.
 */
#include "runtime/model/zefa_utils.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/font_service.h"
#include "platform/settings_store.h"
#include "runtime/classes/component.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/definitions.h"

namespace zefa {

// ---- Geometry ----------------------------------------------------------------

bool PointInRect(const TZefaRect& Rect, const TZefaPoint& Point) {
  // All four edges count as inside.
  return FGE(Point.X, Rect.Left) && FLE(Point.X, Rect.Right) && FGE(Point.Y, Rect.Top) &&
         FLE(Point.Y, Rect.Bottom);
}

// Rectangles that merely touch do intersect: spans 0 to 10 and 10 to 20 give Left and Right both
// 10. Result is filled in even when the answer is false, and then has a side pair in reverse
// order. It may be R1 or R2 itself, since each side is computed from that same side alone.
bool RectIntersect(TZefaRect& Result, const TZefaRect& R1, const TZefaRect& R2) {
  Result.Left = MaxF(R1.Left, R2.Left);
  Result.Top = MaxF(R1.Top, R2.Top);
  Result.Right = MinF(R1.Right, R2.Right);
  Result.Bottom = MinF(R1.Bottom, R2.Bottom);
  return FLE(Result.Left, Result.Right) && FLE(Result.Top, Result.Bottom);
}

// ---- Strings and names -----------------------------------------------------------

namespace {

// Simple case folding for the scripts a report designer meets in names:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // U+00D7 is the multiplication sign, sitting in the middle of the capitals, and has no lower
  // case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // These two capitals have their small letter outside this block, so the pairing rules below
    // would give a wrong character.
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    // In these two runs the capitals have odd codes, as in U+0139 and U+013A; in the rest of the
    // block they are even, as in U+0100 and U+0101.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    // Letters without a partner in the block; the parity rule would turn U+0138 into U+0139.
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : c + 1;
  }
  // U+03A2 is unassigned, the gap above the final sigma.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // This row lies 80 below its small letters, unlike the main alphabet with 32: U+0401 folds to
  // U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Tests single bytes for ASCII, so any byte of a multi-byte UTF-8 character fails and a name with
// accented letters ends up in brackets.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool SameStr(std::string_view A, std::string_view B) {
  if (A.empty() || B.empty()) return A.empty() && B.empty();
  std::size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    if (FoldCase(CharAt(A, i)) != FoldCase(CharAt(B, j))) return false;
    // The two positions advance separately because equal letters can differ in length: U+0130
    // takes two bytes and folds to the one-byte "i".
    i += CharLen(A, i);
    j += CharLen(B, j);
  }
  return i >= A.size() && j >= B.size();
}

// Cuts the first word off S and leaves the rest in it, trimmed. Delimiters between "<" and ">" do
// not count: "<a,b>, c" cut at "," returns "<a,b>" and leaves "c". When no delimiter is left, the
// whole text is the word, S becomes empty and Delim is zero, which is how a caller knows the end.
std::string CutWord(std::string& S, char& Delim, std::string_view Delims) {
  bool inBracket = false;
  for (std::size_t i = 0; i < S.size(); ++i) {
    char c = S[i];
    if (c == '<') {
      inBracket = true;
    } else if (c == '>') {
      inBracket = false;
    } else if (!inBracket && Delims.find(c) != std::string_view::npos) {
      std::string word = Trim(std::string_view(S).substr(0, i));
      Delim = c;
      S = Trim(std::string_view(S).substr(i + 1));
      return word;
    }
  }
  std::string word = Trim(S);
  S.clear();
  Delim = '\0';
  return word;
}

// Only a ">" that closes an open "<" is removed, so "a > b" is unchanged while "<Page 1>" becomes
// "Page 1".
std::string StripBrackets(std::string_view S) {
  std::string r;
  r.reserve(S.size());
  bool open = false;
  for (char c : S) {
    if (c == '<') {
      open = true;
    } else if (c == '>' && open) {
      open = false;
    } else {
      r += c;
    }
  }
  return r;
}

std::string BracketName(std::string_view S) {
  // A leading "<" is taken as a sign that the name is bracketed already, so applying this twice
  // does no harm.
  if (S.empty() || S.front() == '<') return std::string(S);
  for (char c : S)
    if (!IsNameChar(c)) return "<" + std::string(S) + ">";
  return std::string(S);
}

// Text that does not start with the quote gives an empty result and leaves S alone, while a quoted
// empty text gives the same result but is consumed. With a single quote as Quote, 'it''s' x
// returns it's and leaves x. If the closing quote is missing, everything to the end is taken.
std::string ExtractQuoted(std::string& S, char Quote) {
  if (S.empty() || S.front() != Quote) return {};
  std::string r;
  std::size_t i = 1;
  while (i < S.size()) {
    if (S[i] == Quote) {
      if (i + 1 < S.size() && S[i + 1] == Quote) {
        r += Quote;
        i += 2;
        continue;
      }
      S = Trim(std::string_view(S).substr(i + 1));
      return r;
    }
    r += S[i++];
  }
  S.clear();
  return r;
}

// Expects a backtick in front of each entry and answers the 1-based position, 0 when absent. In
// "`a`b" the word "b" is found at offset 2, with backticks at 0 and 2, hence 2. Closing the list
// with a backtick lets the last entry match as a whole word.
int WordIndex(std::string_view Word, std::string_view List) {
  std::string needle = "`" + std::string(Word) + "`";
  std::string hay = std::string(List) + "`";
  std::size_t at = hay.find(needle);
  if (at == std::string::npos) return 0;
  int n = 0;
  for (std::size_t i = 0; i <= at; ++i)
    if (hay[i] == '`') ++n;
  return n;
}

std::string NumbersOnly(std::string_view S, const TFormatSettings& Settings) {
  std::string r;
  bool sep = false;
  for (char c : S) {
    if (c >= '0' && c <= '9') {
      r += c;
    } else if (c == Settings.DecimalSeparator && !sep) {
      r += c;
      // Later separators are skipped like other characters. With "." as separator, "-1,234.5"
      // comes out as "-1234.5".
      sep = true;
    } else if (c == '-' && r.empty()) {
      r += c;
    }
  }
  return r;
}

// ---- Numbers ----------------------------------------------------------------------

namespace {

// The decimal digits of |v| rounded half away from zero at the place
// min(precision significant digits, decimals after the point), from the
// value's 18-digit expansion. exp10 is the number of digits before the point
// (may be <= 0). Empty digits mean zero.
struct DecimalDigits {
  std::string digits;
  // The value reads as 0.digits times ten to this power: 0.05 is "5" with -1, and 1200 is "12"
  // with 4.
  int exp10 = 0;
  bool negative = false;
};

// The value must be finite, as the text of an infinity or NaN has no digits to pick apart; Flt2Str
// answers those before it calls this.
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
    // Dropping the sign makes a negative zero print as plain "0".
    d.negative = false;
    return d;
  }
  d.exp10 = e + 1;
  // The number of digits that survive. For 1234.567 with two decimals it is 4 + 2 = 6: "123456" is
  // kept, and the next digit 7 rounds it up to 1234.57.
  int keep = std::min(precision, d.exp10 + decimals);
  // The first digit lies more than one place below the last decimal shown, so it cannot round up
  // to anything.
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
      // The carry ran through all digits: 9.99 at one decimal goes from "99" to "100" with one
      // more place before the point. An empty digit string arrives here as well, which is how 0.5
      // without decimals becomes 1.
      digits.insert(digits.begin(), '1');
      ++d.exp10;
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // A value rounded away to nothing loses its sign, so -0.001 at two decimals does not print as
  // minus zero.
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
  // The text is rebuilt with "." as separator and without sign, the form std::from_chars accepts
  // whatever the locale.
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
      // The cap keeps a long exponent from overflowing this counter, which only has to tell very
      // large from very small; norm still receives all the digits.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    // An "e" must be followed by at least one digit, so "1e" is refused.
    if (i == start) return std::nullopt;
    if (eneg) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  // Zero is settled here, since its exponent has no meaning: "0e999999" is simply zero.
  if (!seenNonZero) return neg ? -0.0 : 0.0;
  double v = 0;
  auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Position of the first significant digit decides: beyond the top is an
    // overflow, below the bottom an underflow to zero.
    long long magnitude = exponent + (intDigits > leadZeros ? intDigits - leadZeros : -(leadZeros - intDigits));
    // "1e400" has one leading place and gives 401, an overflow. "0.001e-400" has three leading
    // zeros against one integer digit and gives -402, a zero.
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

[[noreturn]] void ConvertError(std::string_view s, const char* what) {
  throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

}  // namespace

// Formats with up to Digits decimals and at most 15 significant digits. With "." as separator and
// two decimals, 1234.5 is built as "1234.50" and then stripped to "1234.5"; with "," it stays
// "1234,50".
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
    r += "E" + std::to_string(d.exp10 - 1);
  } else {
    if (d.negative) r += '-';
    // A value below one has no digits before the point, so a single zero stands in. Zeros also
    // fill up a large value whose trailing zeros were removed.
    if (d.exp10 <= 0) r += '0';
    else
      for (int i = 0; i < d.exp10; ++i)
        r += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
    if (decimals > 0) {
      r += Settings.DecimalSeparator;
      for (int k = 0; k < decimals; ++k) {
        // Positions outside the digit string stand for zeros. For 0.05 the first index is -1 and
        // gives "0", the second is 0 and gives "5".
        int idx = d.exp10 + k;
        r += (idx >= 0 && idx < static_cast<int>(d.digits.size())) ? d.digits[static_cast<std::size_t>(idx)] : '0';
      }
    }
  }
  // Only a "." separator is stripped; a comma text is left as it stands.
  if (r.find('.') != std::string::npos && r.find('E') == std::string::npos) {
    while (r.back() == '0') r.pop_back();
    if (r.back() == '.') r.pop_back();
  }
  return r;
}

// Accepts only the separator from Settings; with a comma there, "1.5" throws.
double StrToFloat(std::string_view S, const TFormatSettings& Settings) {
  bool overflow = false;
  auto v = ParseDecimal(S, Settings.DecimalSeparator, overflow);
  if (!v) ConvertError(S, "floating point value");
  return *v;
}

double StrToFloatDef(std::string_view S, double Default, const TFormatSettings& Settings) {
  std::string t(S);
  // More lenient than StrToFloat: the first local separator is turned into a point, so with a
  // comma in Settings both "1,5" and "1.5" are read as 1.5.
  if (Settings.DecimalSeparator != '.') {
    std::size_t at = t.find(Settings.DecimalSeparator);
    if (at != std::string::npos) t[at] = '.';
  }
  bool overflow = false;
  auto v = ParseDecimal(t, '.', overflow);
  return v ? *v : Default;
}

Currency Currency::FromDouble(double d) {
  // One unit is a ten-thousandth, so 1.5 is stored as 15000. The range test has to come before the
  // cast, which is undefined for values that do not fit.
  double scaled = std::nearbyint(d * 10000.0);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
    throw EConvertError("Currency value out of range");
  return Currency{static_cast<int64_t>(scaled)};
}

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
  // Without leading zeros the number of digits gives the true size of the value, which the range
  // test and the rounding below rely on.
  digits = digits.substr(nz);
  // For "12.345" the digits are 12345 with three after the point, so the shift is 1 and the result
  // 123450.
  long long shift = exponent - fracDigits + 4;  // power of ten applied to the digits
  // The sum is the number of digits in the result. The largest int64 has 19, and this bound also
  // keeps the 128-bit accumulator from overflowing and the multiplying loop short.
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
      // The first digit stands right below the last place. "0.00006" becomes one unit, but
      // "0.00005" is an exact half and goes to the even neighbour, zero.
      if (drop == static_cast<long long>(digits.size())) {
        bool above = digits.find_first_not_of('0', 1) != std::string::npos;
        roundUp = digits[0] > '5' || (digits[0] == '5' && above);
      }
    } else {
      keep = digits.size() - static_cast<std::size_t>(drop);
      char first = digits[keep];
      bool rest = digits.find_first_not_of('0', keep + 1) != std::string::npos;
      bool odd = (digits[keep - 1] - '0') & 1;
      // An exact half goes to the even digit: "1.00005" stays at 10000 units, while "1.00015" goes
      // from 10001 to 10002.
      roundUp = first > '5' || (first == '5' && (rest || odd));
    }
  }
  for (std::size_t k = 0; k < keep; ++k) acc = acc * 10 + static_cast<unsigned>(digits[k] - '0');
  for (long long k = 0; k < shift; ++k) acc *= 10;
  if (roundUp) ++acc;
  // The negative side of int64 reaches one unit further, so -922337203685477.5808 is accepted and
  // its positive twin is not.
  const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
  if (acc > limit) throw EConvertError("Currency value out of range");
  // The sign is applied in 128 bits, because the magnitude of the lowest int64 does not fit in 64.
  int64_t v = neg ? static_cast<int64_t>(-static_cast<__int128>(acc)) : static_cast<int64_t>(acc);
  return Currency{v};
}

Currency StrToCurrDef(std::string_view S, Currency Default, const TFormatSettings& Settings) {
  try {
    return StrToCurr(S, Settings);
  } catch (const EConvertError&) {
    // Covers malformed text and values out of range alike; other exceptions pass through.
    return Default;
  }
}

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads up to 4 digits; -1 when none.
int ReadNumber(std::string_view s, std::size_t& i, int maxDigits, int& count) {
  // Stops at maxDigits and leaves further digits unread for the caller. The count lets a year of
  // two digits be told from one of four.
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

bool StartsWithText(std::string_view s, std::size_t i, std::string_view w) {
  // An empty marker must not match, or a format without AM and PM texts would find one in every
  // time. Position i must not lie beyond the end, as the subtraction is unsigned.
  return !w.empty() && s.size() - i >= w.size() && SameText(s.substr(i, w.size()), w);
}

// Date as ShortDateFormat orders it; false when s holds no valid date there.
bool ScanDate(std::string_view s, std::size_t& i, TDateTime& date, const TFormatSettings& fs) {
  // Order of day, month and year in the short date format.
  char order[3] = {0, 0, 0};
  int n = 0;
  // Runs of one letter count once, so "dd/mm/yyyy" gives day, month, year. Separators and other
  // letters are passed over.
  for (char c : fs.ShortDateFormat) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((l == 'd' || l == 'm' || l == 'y') && (n == 0 || order[n - 1] != l)) {
      bool seen = false;
      for (int k = 0; k < n; ++k) seen = seen || order[k] == l;
      if (!seen && n < 3) order[n++] = l;
    }
  }
  // A format that lacks one of the three parts falls back on month, day, year.
  if (n != 3) {
    order[0] = 'm'; order[1] = 'd'; order[2] = 'y';
  }
  int vals[3] = {-1, -1, -1}, counts[3] = {0, 0, 0};
  int got = 0;
  // Scans with its own position and moves i only on success, so that a failed date leaves the text
  // where it was for the time scan.
  std::size_t j = i;
  SkipBlanks(s, j);
  while (got < 3) {
    vals[got] = ReadNumber(s, j, 4, counts[got]);
    if (vals[got] < 0) return false;
    ++got;
    if (got < 3 && j < s.size() && s[j] == fs.DateSeparator) ++j;
    else break;
  }
  // A single number is no date. This is what lets "10:30" through to ScanTime, since the scan
  // stops at the colon after one number.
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
    yDigits = 4;
  }
  if (yDigits <= 2) {
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    int century = cy - cy % 100;
    y += century;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < cy - fs.TwoDigitYearCenturyWindow) y += 100;
  }
  // The month is tested before DaysInMonth uses it as a table index, so the order of these
  // conditions matters.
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
        // The digits count milliseconds as a whole number, not as a fraction: ".5" is 5
        // milliseconds.
        ms = ReadNumber(s, j, 3, c);
        if (ms < 0) return false;
      }
    }
  }
  SkipBlanks(s, j);
  int pm = -1;
  // The texts from the settings are tried before the plain English ones, and the first match wins.
  for (auto [text, isPm] : {std::pair<std::string_view, int>{fs.TimeAMString, 0},
                            {fs.TimePMString, 1}, {"AM", 0}, {"PM", 1}}) {
    if (pm < 0 && StartsWithText(s, j, text)) {
      pm = isPm;
      j += text.size();
    }
  }
  // A bare number is not a time: "10" is refused, while "10:00" and "10 PM" are accepted.
  if (!hasMinutes && pm < 0) return false;
  if (pm >= 0) {
    if (h < 1 || h > 12) return false;
    // Twelve counts as zero on this clock: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
    h = h % 12 + (pm ? 12 : 0);
  }
  if (h > 23 || mi > 59 || se > 59) return false;
  time = EncodeTime(h, mi, se, ms);
  i = j;
  return true;
}

}  // namespace

TDateTime StrToDateTime(std::string_view S, const TFormatSettings& Settings) {
  std::size_t i = 0;
  TDateTime date = 0, time = 0;
  bool hasDate = ScanDate(S, i, date, Settings);
  bool hasTime = ScanTime(S, i, time, Settings);
  SkipBlanks(S, i);
  // Either part may be absent but not both, and nothing may be left over behind them.
  if ((!hasDate && !hasTime) || i != S.size()) ConvertError(S, "date and time");
  // In a TDateTime the fraction counts away from zero, also before the epoch: day -2 at 06:00 is
  // -2.25, not -1.75.
  return date >= 0 ? date + time : date - time;
}

TDateTime StrToDateTimeDef(std::string_view S, TDateTime Default, const TFormatSettings& Settings) {
  try {
    return StrToDateTime(S, Settings);
  } catch (const EConvertError&) {
    return Default;
  }
}

// Folds the sign into the lowest bit so that small values of either sign give small codes: 0, -1,
// 1, -2 become 0, 1, 2, 3. Working on the unsigned form keeps the lowest int32 free of overflow.
uint32_t EncodeSigned(int32_t V) {
  uint32_t u = static_cast<uint32_t>(V);
  return V >= 0 ? u << 1 : ~(u << 1);  // -2V-1 == ~(2V) in two's complement
}

int32_t DecodeSigned(uint32_t U) {
  uint32_t half = U >> 1;
  // An odd code is a negative value: 3 has half 1, and its complement is -2.
  return static_cast<int32_t>((U & 1) ? ~half : half);  // -(U div 2) - 1 == ~(U div 2)
}

// ---- Lists ----------------------------------------------------------------------------

void ClearObjectList(std::vector<TObject*>* List) {
  if (!List) return;
  // The list owns its entries here, so they are freed; the vector itself remains the caller's and
  // ends up empty.
  for (TObject*& o : *List) FreeAndNil(o);
  List->clear();
}

void ClearStringList(TStringList* List) {
  if (!List) return;
  for (int i = 0; i < List->Count(); ++i) {
    TObject* o = List->Objects(i);
    // The entry is detached before its object is freed, so code that runs in the destructor and
    // looks at the list does not meet a dying object.
    List->PutObject(i, nullptr);
    if (o) o->free();
  }
  List->Clear();
}

void CopyComponentList(const std::vector<TComponent*>& Source, std::vector<TComponent*>& Dest) {
  // Only the pointers are copied; both lists then refer to the same components.
  Dest = Source;
}

void* TZefaStackList::Pop() {
  // Null also comes back for a null that was pushed, so Count has to be asked where that matters.
  if (items_.empty()) return nullptr;
  void* p = items_.back();
  items_.pop_back();
  return p;
}

// Counts from the top: 0 is what the next Pop would return.
void* TZefaStackList::PeekAt(int N) const {
  if (N < 0 || N >= Count()) return nullptr;
  return items_[items_.size() - 1 - static_cast<std::size_t>(N)];
}

// ---- Errors and aborting ---------------------------------------------------------------

void ZefaError(const std::string& Msg) { throw EZefaException(Msg); }

// While this is null, AbortReport does nothing.
TAbortReportProc AbortReportProc = nullptr;

// Gives a running report a point where it can be stopped. If the callback says so, EAbort unwinds
// the run; otherwise the call just returns.
void AbortReport(TComponent* Component) {
  if (Component && AbortReportProc && AbortReportProc(Component)) throw EAbort();
}

// ---- Designer helpers --------------------------------------------------------------------

void EnableControls(bool Enabled, const std::vector<IZefaEnableControl*>& Controls) {
  for (IZefaEnableControl* c : Controls) {
    if (!c) continue;
    c->SetEnabled(Enabled);
    // Only windowed controls are asked for children, and these are switched to the same state at
    // every depth.
    if (c->IsWindowed()) EnableControls(Enabled, c->ChildControls());
  }
}

TZefaMenuItem* TZefaMenuItem::Add(std::string ACaption, uint8_t AGroupIndex) {
  auto item = std::make_unique<TZefaMenuItem>();
  item->Caption = std::move(ACaption);
  item->GroupIndex = AGroupIndex;
  Items.push_back(std::move(item));
  // The pointer stays valid when more items are added, as growing the vector moves the owning
  // pointers and not the items. The menu keeps ownership.
  return Items.back().get();
}

// Moves the items of Source into Target and leaves Source empty. Group 0 goes to the end. Other
// items look for their group and are placed by caption within it: "Move" lands between "Copy" and
// "Paste" of the same group. An equal caption merges the submenus instead, and the existing item
// keeps its own settings.
void MergeItems(TZefaMenuItem& Target, TZefaMenuItem& Source) {
  while (!Source.Items.empty()) {
    std::unique_ptr<TZefaMenuItem> c = std::move(Source.Items.front());
    Source.Items.erase(Source.Items.begin());
    if (c->GroupIndex == 0) {
      Target.Items.push_back(std::move(c));
      continue;
    }
    const std::size_t count = Target.Items.size();
    for (std::size_t k = 0; k < count; ++k) {
      TZefaMenuItem& t = *Target.Items[k];
      if (t.GroupIndex > c->GroupIndex) {
        Target.Items.insert(Target.Items.begin() + static_cast<std::ptrdiff_t>(k), std::move(c));
        // The insertion invalidates t and shifts the entries, so the loop has to end right here.
        break;
      }
      if (t.GroupIndex == c->GroupIndex) {
        if (t.Caption == c->Caption) {
          MergeItems(t, *c);
          break;
        }
        if (t.Caption.compare(c->Caption) > 0) {
          Target.Items.insert(Target.Items.begin() + static_cast<std::ptrdiff_t>(k), std::move(c));
          break;
        }
      }
    }
    // An item that found no place (still held by c) is dropped here.
  }
}

namespace {
void GiveImages(TZefaMenuItem& item, const void* images) {
  for (auto& c : item.Items) {
    // An image list an item already has is kept; only the gaps are filled.
    if (!c->SubMenuImages) c->SubMenuImages = images;
    GiveImages(*c, images);
  }
}
}  // namespace

void MergeMainMenu(TZefaMenu& MainMenu, TZefaMenu& Menu) {
  // Has to happen before the merge: afterwards the items sit in the main menu, and nothing shows
  // which image list their numbers refer to.
  if (Menu.Images) GiveImages(Menu.Items, Menu.Images);
  MergeItems(MainMenu.Items, Menu.Items);
}

// ---- Optional dialog ------------------------------------------------------------------------

namespace {

class DefaultOptionalDialogService : public IOptionalDialogService {
 public:
  // Without a user interface nothing is shown and the dialog record is unchanged, so the stored
  // choice stays as it is.
  void ShowModal(void*, TOptionalDialog&) override {}
};

std::unique_ptr<IOptionalDialogService>& CurrentDialogService() {
  // A local static is created on first use, so the service is ready even when another file asks
  // for it during start-up.
  static std::unique_ptr<IOptionalDialogService> s = std::make_unique<DefaultOptionalDialogService>();
  return s;
}

// 8-point Arial at 96 dpi: an em of 11 pixels.
constexpr double kDialogFontEm = 11.0;

}  // namespace

int IOptionalDialogService::TextWidth(const std::string& Line) {
  platform::FontRequest font{"Arial"};
  double w = 0;
  // Advances are added as fractions and rounded once at the end, which avoids an error that grows
  // with each character.
  for (std::size_t i = 0; i < Line.size(); i += CharLen(Line, i))
    w += platform::CharAdvance(font, CharAt(Line, i), kDialogFontEm);
  return static_cast<int>(std::lrint(w));
}

int IOptionalDialogService::TextHeight() {
  platform::FaceMetrics m = platform::FaceMetricsAt(platform::FontRequest{"Arial"}, kDialogFontEm);
  return static_cast<int>(std::lrint(m.ascent + m.descent));
}

IOptionalDialogService& OptionalDialogService() { return *CurrentDialogService(); }

std::unique_ptr<IOptionalDialogService> InstallOptionalDialogService(
    std::unique_ptr<IOptionalDialogService> s) {
  auto& cur = CurrentDialogService();
  std::unique_ptr<IOptionalDialogService> old = std::move(cur);
  // A null argument puts the default back, so OptionalDialogService always has an object to
  // return. The caller receives the previous service and can reinstall it later; references to it
  // are valid only while it is kept.
  cur = s ? std::move(s) : std::make_unique<DefaultOptionalDialogService>();
  return old;
}

std::string WrapOptionalMessage(std::string Message) {
  constexpr std::size_t kWidth = 80;
  // Byte offsets of the characters: positions below are 1-based characters.
  std::vector<std::size_t> at;
  // The message is UTF-8, so the width is counted in characters while replacements need byte
  // offsets.
  for (std::size_t i = 0; i < Message.size(); i += CharLen(Message, i)) at.push_back(i);
  const std::size_t len = at.size();
  if (len <= kWidth) return Message;
  std::size_t p = 1;
  for (;;) {
    std::size_t from = p;
    p += kWidth;
    if (p >= len) break;
    // Starts 80 characters on and walks back to the nearest blank, but not past the start of this
    // stretch.
    std::size_t q = p;
    while (q > 2 && q > from && Message[at[q - 1]] != ' ') --q;
    if (q > from && Message[at[q - 1]] == ' ') {
      // One byte replaces one byte, so the offsets collected above remain right for the following
      // stretches.
      Message[at[q - 1]] = '\r';
      // The next 80 characters are counted from the break and not from the place where the search
      // began.
      p = q;
    }
    // Otherwise the stretch holds no blank: it stays unbroken and the next
    // step starts after it.
  }
  return Message;
}

namespace {

// Lines end at CR or LF; a run of them counts max(#CR, #LF) breaks.
void MeasureLines(const std::string& text, IOptionalDialogService& svc, int& lines, int& longest) {
  lines = 1;
  longest = 0;
  std::size_t i = 0, start = 0;
  auto endLine = [&](std::size_t end) {
    longest = std::max(longest, svc.TextWidth(text.substr(start, end - start)));
  };
  while (i < text.size()) {
    if (text[i] != '\r' && text[i] != '\n') {
      ++i;
      continue;
    }
    endLine(i);
    int cr = 0, lf = 0;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) (text[i++] == '\r' ? cr : lf)++;
    // A CR LF pair is one break and two LFs are two, so "ab", CR LF, "cd" makes two lines while a
    // blank line in between adds a third.
    lines += std::max(cr, lf);
    start = i;
  }
  // The last line has no line end to trigger the measurement in the loop.
  endLine(text.size());
}

std::string DialogsKey() { return kZefaDialogsKey; }

}  // namespace

// Shows the message unless the user has switched it off, and answers whether it will be shown next
// time. False without a dialog means that it was switched off before or that no settings store is
// available.
bool ShowOptionalDialog(void* Owner, const std::string& Caption, const std::string& Message,
                        const std::string& ValueName) {
  TOptionalDialog dlg;
  dlg.FormCaption = Caption.empty() ? Trans("Message Dialog") : Caption;
  dlg.CheckCaption = Trans("Show this Message Next Time");
  dlg.ButtonCaption = Trans("&OK");
  // The inner panel is the form less 22 each way; the label fills it above
  // the 35-pixel button strip.
  dlg.LabelWidth = dlg.Width - 22;
  dlg.LabelHeight = dlg.Height - 22 - 35;

  platform::SettingsStore& store = platform::Settings();
  const std::string key = DialogsKey();
  if (!store.Available()) return false;
  std::optional<std::string> stored = store.ReadString(key, ValueName);
  // The first showing records "1", so the message has an entry in the settings even if the user
  // never touches the check box.
  if (!stored) {
    store.WriteString(key, ValueName, "1");
    store.Save();
    stored = "1";
  }
  // Anything other than "1" counts as switched off.
  dlg.Checked = *stored == "1";
  if (!dlg.Checked) return false;

  IOptionalDialogService& svc = OptionalDialogService();
  dlg.Message = WrapOptionalMessage(Message);
  MeasureLines(dlg.Message, svc, dlg.LineCount, dlg.LongestLineWidth);
  dlg.LineHeight = svc.TextHeight();
  if (dlg.LongestLineWidth > dlg.LabelWidth) dlg.Width += dlg.LongestLineWidth - dlg.LabelWidth;
  // The second term is the text height plus the fixed space around the label, 22 + 35 = 57. Twenty
  // lines of 14 pixels need 337; the dialog never becomes smaller than its initial height.
  dlg.Height = std::max(dlg.Height, dlg.LineHeight * dlg.LineCount + dlg.Height - dlg.LabelHeight);
  // Follows the width, so it has to be set after the widening above.
  dlg.ButtonLeft = dlg.Width - 105;

  const bool before = dlg.Checked;
  svc.ShowModal(Owner, dlg);
  // The service writes the user's choice back into the record, and the store is touched only when
  // that differs from before.
  if (dlg.Checked != before && store.Available()) {
    store.WriteString(key, ValueName, dlg.Checked ? "1" : "0");
    store.Save();
  }
  return dlg.Checked;
}

// ---- Tool-window placement --------------------------------------------------------------------

namespace {

bool Sizeable(TZefaFormBorderStyle b) { return b == TZefaFormBorderStyle::bsSizeable || b == TZefaFormBorderStyle::bsSizeToolWin; }

// The stored number, or nullopt when missing or not a 32-bit decimal number.
std::optional<int> StoredInt(platform::SettingsStore& store, const std::string& key, const char* name) {
  std::optional<std::string> s = store.ReadString(key, name);
  if (!s) return std::nullopt;
  std::string t = Trim(*s);
  int v = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // std::from_chars does not accept a leading plus, so it is stepped over.
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  // The whole text must be used up: "12px" counts as missing, not as 12.
  if (r.ec != std::errc() || r.ptr != e || b == e) return std::nullopt;
  return v;
}

}  // namespace

// Belongs before RestoreToolWin: a window with a stored place must use its own coordinates, or
// centring would override them. One never saved is centred.
void PrepareToolWin(IZefaToolWindow& Form) {
  bool stored = platform::Settings().KeyExists(DialogsKey() + Form.Name());
  Form.SetPosition(stored ? TZefaFormPosition::poDesigned : TZefaFormPosition::poScreenCenter);
}

void SaveToolWin(IZefaToolWindow& Form) {
  platform::SettingsStore& store = platform::Settings();
  const std::string key = DialogsKey() + Form.Name();
  store.WriteString(key, "Left", std::to_string(Form.Left()));
  store.WriteString(key, "Top", std::to_string(Form.Top()));
  // A window with a fixed border keeps its designed size, so only its position is stored.
  if (Sizeable(Form.BorderStyle())) {
    store.WriteString(key, "Height", std::to_string(Form.Height()));
    store.WriteString(key, "Width", std::to_string(Form.Width()));
  }
  store.Save();
}

void RestoreToolWin(IZefaToolWindow& Form) {
  platform::SettingsStore& store = platform::Settings();
  const std::string key = DialogsKey() + Form.Name();
  // Without a stored key the window is left exactly as PrepareToolWin set it up.
  if (!store.KeyExists(key)) return;
  // Keeps a strip of 32 within reach after a change to a smaller screen: a stored Left of 1900 on
  // a screen 1280 wide becomes 1248. A missing or malformed value leaves that coordinate alone.
  if (auto v = StoredInt(store, key, "Left")) Form.SetLeft(std::min(*v, Form.ScreenWidth() - 32));
  if (auto v = StoredInt(store, key, "Top")) Form.SetTop(std::min(*v, Form.ScreenHeight() - 32));
  if (Sizeable(Form.BorderStyle())) {
    if (auto v = StoredInt(store, key, "Width")) Form.SetWidth(*v);
    if (auto v = StoredInt(store, key, "Height")) Form.SetHeight(*v);
  }
}

}  // namespace zefa
