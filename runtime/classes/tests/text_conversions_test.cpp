// Number, currency and date conversions under a point and a comma locale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/text_conversions.h"

using namespace zefa;

namespace {

TFormatSettings CommaLocale() {
  TFormatSettings fs = TFormatSettings::EnglishUS();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.MM.yyyy";
  return fs;
}

TEST(TextConversions, NumbersOnlyKeepsDigitsOneSeparatorAndALeadingMinus) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  EXPECT_EQ(NumbersOnly("$-1,234.56.7", us), "-1234.567");
  EXPECT_EQ(NumbersOnly("1-2", us), "12");
  EXPECT_EQ(NumbersOnly("x-1,5,0", de), "-1,50");
  EXPECT_EQ(NumbersOnly("", us), "");
}

TEST(TextConversions, Flt2StrUnderPointAndCommaLocales) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  struct Case {
    double v;
    int digits;
    const char* point;
    const char* comma;  // nothing is stripped when the separator is not "."
  };
  const Case cases[] = {
      {2.5, 3, "2.5", "2,500"},
      {3, 2, "3", "3,00"},
      {2.125, 2, "2.13", "2,13"},   // an exact tie rounds away from zero
      {1.005, 2, "1", "1,00"},      // stored just below 1.005
      {0.15, 1, "0.1", "0,1"},
      {-2.5, 0, "-3", "-3"},
      {-0.0001, 2, "0", "0,00"},    // no "-0"
      {0.1, 18, "0.1", "0,100000000000000000"},
      {123456.789, 1, "123456.8", "123456,8"},
      {1.0 / 3.0, 20, "0.333333333333333", "0,333333333333333000"},
      {1e20, 2, "1E20", "1E20"},
      {-1.5e16, 0, "-1,5E16", "-1,5E16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " digits " << c.digits);
    if (std::string(c.point).find(',') == std::string::npos) {
      EXPECT_EQ(Flt2Str(c.v, static_cast<uint8_t>(c.digits), us), c.point);
    }
    EXPECT_EQ(Flt2Str(c.v, static_cast<uint8_t>(c.digits), de), c.comma);
  }
  EXPECT_EQ(Flt2Str(-1.5e16, 0, us), "-1.5E16");
  EXPECT_EQ(Flt2Str(std::nan(""), 2, us), "NAN");
  EXPECT_EQ(Flt2Str(-HUGE_VAL, 2, us), "-INF");
}

TEST(TextConversions, StrToFloatDefAcceptsPointAndLocaleSeparatorOnly) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  const double D = -99;
  struct Case {
    const char* text;
    double us, de;
  };
  const Case cases[] = {
      {"1.5", 1.5, 1.5},
      {"1,5", D, 1.5},
      {" -2.25 ", -2.25, -2.25},
      {"+4", 4, 4},
      {".5", 0.5, 0.5},
      {"5.", 5, 5},
      {"1e3", 1000, 1000},
      {"2,5e-1", D, 0.25},
      {"1.5.2", D, D},
      {"1,5,2", D, D},
      {"abc", D, D},
      {"", D, D},
      {"-", D, D},
      {"1e", D, D},
      {"0x10", D, D},
      {"nan", D, D},
      {"inf", D, D},
      {"-Infinity", D, D},
      {"1e400", D, D},        // beyond double range
      {"-1e309", D, D},
      {"1e-400", 0, 0},       // below it: zero, as the class library gives
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double u = StrToFloatDef(c.text, D, us), d = StrToFloatDef(c.text, D, de);
    EXPECT_TRUE(std::isfinite(u) && std::isfinite(d));
    EXPECT_DOUBLE_EQ(u, c.us);
    EXPECT_DOUBLE_EQ(d, c.de);
  }
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", de), 1.5);
  EXPECT_THROW(StrToFloat("1.5", de), EConvertError);
}

TEST(TextConversions, CurrencyAndDateConversions) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  EXPECT_EQ(StrToCurr("1.23455", us).Value, 12346);  // half to even at the fourth decimal
  EXPECT_EQ(StrToCurr("1.23465", us).Value, 12346);
  EXPECT_EQ(StrToCurr("-0.00005", us).Value, 0);
  EXPECT_EQ(StrToCurr("12,5", de).Value, 125000);
  EXPECT_EQ(StrToCurr("922337203685477.5807", us).Value, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToCurr("-922337203685477.5808", us).Value, std::numeric_limits<int64_t>::min());
  EXPECT_THROW(StrToCurr("922337203685477.5808", us), EConvertError);
  EXPECT_THROW(StrToCurr("1e30", us), EConvertError);
  EXPECT_EQ(StrToCurrDef("x", Currency{7}, us).Value, 7);

  EXPECT_DOUBLE_EQ(StrToDateTime("3/15/2024 2:30 PM", us), EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 0, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("15.03.2024 14:30:15", de), EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 15, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("12/31/1899", us), EncodeDate(1899, 12, 31));
  EXPECT_DOUBLE_EQ(StrToDateTime("12:00 AM", us), 0.0);
  EXPECT_DOUBLE_EQ(StrToDateTimeDef("2/30/2024", -1, us), -1);
  EXPECT_DOUBLE_EQ(StrToDateTimeDef("3/15/2024 25:00", -1, us), -1);
  EXPECT_DOUBLE_EQ(StrToDateTimeDef("soon", -1, us), -1);
}

}  // namespace
