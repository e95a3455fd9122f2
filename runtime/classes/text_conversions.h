// The class library's conversions between texts and numbers, currency and
// dates, with the separators of the format settings.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/classes/format_settings.h"

namespace zefa {

// The digits of S, the first decimal separator and a leading "-".
std::string NumbersOnly(std::string_view S, const TFormatSettings& Settings = FormatSettings());

// Fixed notation with 15 significant digits and Digits decimals; with "." as
// separator, trailing zeros and then a trailing "." are dropped. A non-finite
// value gives "NAN", "INF" or "-INF".
std::string Flt2Str(double Value, uint8_t Digits, const TFormatSettings& Settings = FormatSettings());
// Accepts "." and the locale's decimal separator. Default for anything that
// does not convert, for "nan"/"inf" texts and for values beyond double range.
double StrToFloatDef(std::string_view S, double Default,
                     const TFormatSettings& Settings = FormatSettings());

// Currency: a 64-bit count of ten-thousandths (four fixed decimals).
struct Currency {
  int64_t Value = 0;  // units of 0.0001
  static Currency FromDouble(double d);
  double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
  bool operator==(const Currency&) const = default;
};
// The class library's text conversions; they raise EConvertError.
double StrToFloat(std::string_view S, const TFormatSettings& Settings = FormatSettings());
Currency StrToCurr(std::string_view S, const TFormatSettings& Settings = FormatSettings());
// Date in the order of ShortDateFormat with DateSeparator, optionally
// followed by a time "h[:n[:s[.zzz]]]" with AM/PM; or a time alone.
TDateTime StrToDateTime(std::string_view S, const TFormatSettings& Settings = FormatSettings());
Currency StrToCurrDef(std::string_view S, Currency Default,
                      const TFormatSettings& Settings = FormatSettings());
TDateTime StrToDateTimeDef(std::string_view S, TDateTime Default,
                           const TFormatSettings& Settings = FormatSettings());

}  // namespace zefa
