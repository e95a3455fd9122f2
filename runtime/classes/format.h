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
// significant digits, the settings' decimal separator; "NAN", "INF", "-INF").
std::string FloatToStr(double Value, const TFormatSettings& Settings = FormatSettings());
// Fixed notation with Digits decimals ("NAN", "INF", "-INF" for those values).
std::string FloatToStrFixed(double Value, int Digits, const TFormatSettings& Settings = FormatSettings());

// Text to float: optional blanks around, the settings' decimal separator (or
// "."), an optional exponent. False for anything else, for "nan" and "inf",
// and for values outside the range of double.
bool TryStrToFloat(std::string_view Text, double& Value, const TFormatSettings& Settings = FormatSettings());
// Text to a 32-bit integer (optional sign, decimal or "$" hexadecimal).
bool TryStrToInt(std::string_view Text, int32_t& Value);

}  // namespace zefa
