// Format settings (separators, names, date and time formats) and the date-time
// formatter of the class library. One process-wide settings object, filled from
// the user's locale at start-up; tests pin it to `EnglishUS()`.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zefa {

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

struct TFormatSettings {
  std::string CurrencyString = "$";
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM dd, yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "h:mm AMPM";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
  int TwoDigitYearCenturyWindow = 0;

  static TFormatSettings EnglishUS();
  static TFormatSettings FromUserLocale();
};

// The process-wide settings.
TFormatSettings& FormatSettings();

TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime D, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec);
// 1 = Sunday.
int DayOfWeek(TDateTime D);
TDateTime Now();

// The class library's FormatDateTime: d dd ddd dddd ddddd dddddd, m mm mmm
// mmmm, yy yyyy, h hh, n nn, s ss, z zzz, t tt, am/pm a/p ampm, c, / and :,
// quoted text. A non-finite or out-of-range value formats as an empty text.
std::string FormatDateTime(const std::string& Format, TDateTime D,
                           const TFormatSettings& Settings = FormatSettings());

}  // namespace zefa
