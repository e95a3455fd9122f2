// The number and date formatting functions against the reference table that
// scripts/regen_format_oracle.sh writes with Free Pascal's SysUtils. Every
// row must match, except two kinds where this library is deliberately sound:
// a scientific picture of a NaN or an infinity gives the general text (the
// reference prints a garbage exponent such as "0.00E+32766"), and a currency
// value keeps all of its digits (the reference passes it through 17 digits).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"

namespace zefa {
namespace {

struct TOracleRow {
  std::string Function, Settings, Format, Value, Result;
  int Line = 0;
};

std::vector<TOracleRow> ReadOracle() {
  std::ifstream in(std::string(ZF_TEST_DATA) + "/format_oracle.tsv");
  std::vector<TOracleRow> rows;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::vector<std::string> f;
    size_t s = 0;
    for (;;) {
      const size_t t = line.find('\t', s);
      f.push_back(line.substr(s, t == std::string::npos ? std::string::npos : t - s));
      if (t == std::string::npos) break;
      s = t + 1;
    }
    if (f.size() == 5) rows.push_back({f[0], f[1], f[2], f[3], f[4], n});
  }
  return rows;
}

TFormatSettings German() {
  TFormatSettings de = TFormatSettings::EnglishUS();
  de.ThousandSeparator = '.';
  de.DecimalSeparator = ',';
  de.DateSeparator = '.';
  de.ShortDateFormat = "dd.MM.yyyy";
  de.LongDateFormat = "dddd, d. MMMM yyyy";
  de.ShortTimeFormat = "hh:nn";
  de.LongTimeFormat = "hh:nn:ss";
  return de;
}

double Bits(const std::string& hex) { return std::bit_cast<double>(std::stoull(hex, nullptr, 16)); }

struct TExact {
  const char* Format;
  const char* Value;
  const char* Text;
};
const TExact kExactCurrency[] = {
    {"0.000", "9223372036854775807", "922337203685477.581"},
    {"0.000", "-9223372036854775808", "-922337203685477.581"},
    {"0.0000", "9223372036854775807", "922337203685477.5807"},
    {"0.0000", "-9223372036854775808", "-922337203685477.5808"},
};

bool ScientificPicture(const std::string& f) {
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if ((f[i] == 'E' || f[i] == 'e') && (f[i + 1] == '+' || f[i + 1] == '-')) return true;
  return false;
}

TEST(FormatOracle, EveryRowMatchesTheReferenceOrItsSoundCounterpart) {
  const auto rows = ReadOracle();
  ASSERT_GT(rows.size(), 5000u);
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = German();
  int compared = 0, deliberate = 0;
  for (const TOracleRow& r : rows) {
    const TFormatSettings& st = r.Settings == "us" ? us : de;
    std::string got, want = r.Result;
    if (r.Function == "FormatFloat") {
      const double v = Bits(r.Value);
      got = FormatFloat(r.Format, v, st);
      if (!std::isfinite(v) && ScientificPicture(r.Format)) {
        want = FloatToStr(v, st);
        ++deliberate;
      }
    } else if (r.Function == "FloatToStr") {
      got = FloatToStr(Bits(r.Value), st);
    } else if (r.Function == "FormatCurr") {
      const int64_t c = std::stoll(r.Value);
      got = FormatCurr(r.Format, c, st);
      for (const auto& [format, value, exact] : kExactCurrency)
        if (r.Format == format && r.Value == value) {
          want = exact;
          if (st.DecimalSeparator != '.') want[want.find('.')] = st.DecimalSeparator;
          ++deliberate;
        }
    } else if (r.Function == "CurrToStr") {
      got = CurrToStr(std::stoll(r.Value), st);
    } else if (r.Function == "FormatDateTime") {
      got = FormatDateTime(r.Format, Bits(r.Value), st);
    } else {
      continue;  // the parsers are compared where they live
    }
    ++compared;
    EXPECT_EQ(got, want) << "line " << r.Line << ": " << r.Function << " [" << r.Format << "] " << r.Value;
  }
  EXPECT_GT(compared, 5000);
  EXPECT_EQ(deliberate, 56);
}

}  // namespace
}  // namespace zefa
