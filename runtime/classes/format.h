// The class library's `Format` and number conversions, safe for format texts
// that come from language files: a specifier that does not fit its argument,
// or a missing argument, raises EConvertError instead of reading garbage.
//
// Specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, with type
// d u e f g n m p s x (case ignored) and "%%"; index, width and precision may
// be "*" (taken from the next argument, which must be an integer). After an
// indexed specifier, unindexed ones continue with the following argument.
// Widths and string precisions count characters (code points), never bytes.
// Numbers use the decimal and thousand separators of the format settings.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/classes/format_settings.h"

namespace zefa {

class TObject;

// One argument of Format.
struct TVarRec {
  enum Kind : uint8_t { vtInteger, vtExtended, vtString, vtChar, vtBoolean, vtPointer } VType;
  int64_t I = 0;
  double F = 0;
  std::string S;
  const void* P = nullptr;

  TVarRec(int v) : VType(vtInteger), I(v) {}
  TVarRec(unsigned v) : VType(vtInteger), I(v) {}
  TVarRec(long v) : VType(vtInteger), I(v) {}
  TVarRec(unsigned long v) : VType(vtInteger), I(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : VType(vtInteger), I(v) {}
  TVarRec(unsigned long long v) : VType(vtInteger), I(static_cast<int64_t>(v)) {}
  TVarRec(short v) : VType(vtInteger), I(v) {}
  TVarRec(unsigned short v) : VType(vtInteger), I(v) {}
  TVarRec(unsigned char v) : VType(vtInteger), I(v) {}
  TVarRec(double v) : VType(vtExtended), F(v) {}
  TVarRec(float v) : VType(vtExtended), F(v) {}
  TVarRec(long double v) : VType(vtExtended), F(static_cast<double>(v)) {}
  TVarRec(const std::string& v) : VType(vtString), S(v) {}
  TVarRec(std::string_view v) : VType(vtString), S(v) {}
  TVarRec(const char* v) : VType(vtString), S(v ? v : "") {}
  TVarRec(char v) : VType(vtChar), S(1, v) {}
  TVarRec(bool v) : VType(vtBoolean), I(v) {}
  TVarRec(const void* v) : VType(vtPointer), P(v) {}
};

std::string Format(std::string_view Fmt, const std::vector<TVarRec>& Args,
                   const TFormatSettings& Settings = FormatSettings());
inline std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  return Format(Fmt, std::vector<TVarRec>(Args));
}

// Float to text as the class library's FloatToStr (general format, 15
// significant digits, the settings' decimal separator; "Nan", "+Inf", "-Inf").
std::string FloatToStr(double Value, const TFormatSettings& Settings = FormatSettings());
// Picture formats of the class library: up to three sections
// "positive;negative;zero" split at ";" outside quotes; "0" and "#" digit
// placeholders, the first "." the decimal point, a "," anywhere turns on
// thousands grouping, "E+" "E-" "e+" "e-" with up to four "0"s a scientific
// form, quoted text and any other character literal. An empty format or an
// empty chosen section gives the general form. Digits come from the value's
// 17-digit decimal expansion, rounded half away from zero at the last
// placeholder (2.125 with "0.00" is "2.13"). Values of 1E17 and above, and
// infinities, take the general form; a NaN formats as zero.
std::string FormatFloat(std::string_view Format, double Value,
                        const TFormatSettings& Settings = FormatSettings());
// FormatFloat with every value taken through its 17-digit expansion. FormatFloat
// finds most digits without it and gives the same text; this is the reference
// it is checked against.
std::string FormatFloatExpanded(std::string_view Format, double Value,
                                const TFormatSettings& Settings = FormatSettings());
// The same for a currency value held as a count of ten-thousandths; its
// digits are exact.
std::string FormatCurr(std::string_view Format, int64_t TenThousandths,
                       const TFormatSettings& Settings = FormatSettings());
// A currency value exactly, trailing zeros of the four decimals dropped.
std::string CurrToStr(int64_t TenThousandths, const TFormatSettings& Settings = FormatSettings());

// Fixed notation with Digits decimals ("NAN", "INF", "-INF" for those values).
std::string FloatToStrFixed(double Value, int Digits, const TFormatSettings& Settings = FormatSettings());

// Text to float: optional blanks around, the settings' decimal separator (or
// "."), an optional exponent. False for anything else, for "nan" and "inf",
// and for values outside the range of double.
bool TryStrToFloat(std::string_view Text, double& Value, const TFormatSettings& Settings = FormatSettings());
// Text to a 32-bit integer as the class library converts it: leading blanks,
// an optional sign, then decimal digits or "$" and hexadecimal digits (up
// to $FFFFFFFF, taken as the value's 32 bits), and nothing after them.
bool TryStrToInt(std::string_view Text, int32_t& Value);
// Decimal only: optional blanks around, an optional sign, digits; false for
// anything else ("$FF" is no number here) and for values out of range.
bool TryStrToIntDec(std::string_view Text, int32_t& Value);
bool TryStrToInt64Dec(std::string_view Text, int64_t& Value);

}  // namespace zefa
