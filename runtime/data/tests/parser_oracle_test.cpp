// The text parsers against the reference table (see the classes' format
// oracle). A parser here answers every valid text as the reference does; it
// refuses on purpose what the reference takes wrongly: integers that do not
// fit (the reference wraps them), hexadecimal forms in the decimal parsers,
// "nan" and "inf", currency values beyond range (the reference gives the
// smallest value), and date texts without a year (the reference fills in
// the current one, so they are not compared). Under a comma separator a "."
// is taken as a decimal point too, where the reference refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>

#include "runtime/classes/format.h"
#include "runtime/data/data_field.h"

namespace zefa {
namespace {

TFormatSettings Settings(const std::string& name) {
  TFormatSettings s = TFormatSettings::EnglishUS();
  if (name == "de") {
    s.ThousandSeparator = '.';
    s.DecimalSeparator = ',';
    s.DateSeparator = '.';
    s.ShortDateFormat = "dd.MM.yyyy";
    s.LongDateFormat = "dddd, d. MMMM yyyy";
    s.ShortTimeFormat = "hh:nn";
    s.LongTimeFormat = "hh:nn:ss";
  }
  return s;
}

TEST(ParserOracle, ValidTextsParseAsTheReferenceDoes) {
  std::ifstream in(std::string(ZF_SOURCE_DIR) + "/runtime/classes/tests/data/format_oracle.tsv");
  ASSERT_TRUE(in);
  std::string line;
  int compared = 0;
  const std::string refusedInts[] = {"$FF", "0x1F", "2147483648", "-2147483649", "9223372036854775807", " 12 "};
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t s = 0;
    for (;;) {
      const size_t t = line.find('\t', s);
      f.push_back(line.substr(s, t == std::string::npos ? std::string::npos : t - s));
      if (t == std::string::npos) break;
      s = t + 1;
    }
    if (f.size() != 5 || f[0].rfind("StrTo", 0) != 0) continue;
    const TFormatSettings st = Settings(f[1]);
    const std::string& text = f[2];
    const bool ok = f[4] == "OK";
    const std::string where = f[0] + " " + f[1] + " [" + text + "]";
    if (f[0] == "StrToFloat") {
      double v = 0;
      const bool got = TryStrToFloat(text, v, st);
      if (text == "nan" || text == "inf" || text == "1e400") {
        EXPECT_FALSE(got) << where;
        continue;
      }
      if (st.DecimalSeparator != '.' && text.find('.') != std::string::npos) continue;
      EXPECT_EQ(got, ok) << where;
      if (ok && got) {
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::stoull(f[3], nullptr, 16)) << where;
      }
    } else if (f[0] == "StrToCurr") {
      Currency c{-1};
      bool got = true;
      try {
        c = StrToCurr(text, st);
      } catch (const EConvertError&) {
        got = false;
      }
      if (ok && std::stoll(f[3]) == INT64_MIN) {
        EXPECT_FALSE(got) << where;  // beyond range, or no number at all
        continue;
      }
      EXPECT_EQ(got, ok) << where;
      if (ok && got) {
        EXPECT_EQ(c.Value, std::stoll(f[3])) << where;
      }
    } else if (f[0] == "StrToInt" || f[0] == "StrToInt64") {
      int64_t v = 0;
      bool got;
      if (f[0] == "StrToInt") {
        int32_t i = 0;
        got = TryStrToIntDec(text, i);
        v = i;
      } else {
        got = TryStrToInt64Dec(text, v);
      }
      bool refused = false;
      for (const std::string& r : refusedInts)
        refused |= text == r && (f[0] == "StrToInt" || r.size() < 5 || r == " 12 ");
      if (refused) {
        // Blanks around a number are taken; the rest is refused.
        EXPECT_EQ(got, text == " 12 ") << where;
        continue;
      }
      EXPECT_EQ(got, ok) << where;
      if (ok && got) {
        EXPECT_EQ(v, std::stoll(f[3])) << where;
      }
    } else if (f[0] == "StrToDateTime") {
      // A bare number is a day of the current month and year there.
      if (text.find(':') == std::string::npos &&
          std::count(text.begin(), text.end(), st.DateSeparator) < 2)
        continue;
      const double none = -12345;
      const double v = StrToDateTimeDef(text, none, st);
      if (!ok) {
        EXPECT_EQ(v, none) << where;
        continue;
      }
      EXPECT_NEAR(v, std::bit_cast<double>(std::stoull(f[3], nullptr, 16)), 1e-9) << where;
    } else {
      continue;
    }
    ++compared;
  }
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace zefa
