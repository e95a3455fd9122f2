// FormatFloat finds the digits of most fixed pictures straight from the
// binary value; FormatFloatExpanded takes every value through its 17-digit
// expansion. Both must give the same text for every value and format.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"

using namespace zefa;

namespace {

// Values where rounding is close: halfway at some shown place in decimal
// (stored just above or below), the neighbours of such values, and the edges
// of the double range.
std::vector<double> Values() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0,
                           -0.0,
                           0.125,
                           2.125,
                           2.675,
                           1.005,
                           0.15,
                           9.995,
                           0.995,
                           99.995,
                           0.5,
                           1.5,
                           2.5,
                           0.05,
                           0.005,
                           0.0049999999999999999,
                           0.045,
                           1e15 + 0.5,
                           1e15 - 0.5,
                           999999999999999.5,
                           99999999999999.95,
                           9999999999999.995,
                           1e16,
                           1e17,
                           1e17 - 16,
                           123456789012345.675,
                           1234567890123456.25,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::epsilon(),
                           std::pow(2.0, -47),
                           std::pow(2.0, -48),
                           std::pow(2.0, 53),
                           std::pow(2.0, 63),
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(20261213);
  // Any bit pattern: every magnitude, subnormals, NaNs.
  for (int i = 0; i < 4000; ++i) v.push_back(std::bit_cast<double>(rng()));
  // Uniform exponents over the range a report shows.
  std::uniform_real_distribution<double> exponent(-20, 18);
  for (int i = 0; i < 4000; ++i) v.push_back(std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1));
  // Decimals with a few places (money, measures), midpoints one place
  // further, and the doubles on either side of both.
  for (int i = 0; i < 6000; ++i) {
    const int places = static_cast<int>(rng() % 9);
    const double scale = std::pow(10.0, places);
    const double n = static_cast<double>(rng() % 2000000000000ull >> (rng() % 40));
    for (double x : {n / scale, (n + 0.5) / scale}) {
      v.push_back(x);
      v.push_back(std::nextafter(x, inf));
      v.push_back(std::nextafter(x, -inf));
    }
  }
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

TEST(FormatFloatDigits, SameTextAsTheFullExpansion) {
  // The report pictures, places 0 to 16 (the shortcut takes at most 15),
  // sections, literals, grouping and the forms that always take the
  // expansion (scientific, general).
  const char* formats[] = {"0.00",
                           "#,##0.00",
                           "#,##0.00;(#,##0.00);\"nil\"",
                           "0",
                           "#,##0",
                           "#",
                           "0.0",
                           "#.#",
                           "0.###",
                           "#,##0.000000",
                           "0.000000000",
                           "#.###############",
                           "0.000000000000000",
                           "0.0000000000000000",
                           "00000.00",
                           ".00",
                           "\"$\"#,##0.00\" net\"",
                           "0.00E+00",
                           "#.###e-0000",
                           ""};
  const TFormatSettings us = TFormatSettings::EnglishUS();
  TFormatSettings comma = us;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  const std::vector<double> values = Values();
  int failures = 0;
  auto compare = [&](const char* f, const TFormatSettings& st) {
    for (double x : values) {
      const std::string want = FormatFloatExpanded(f, x, st), got = FormatFloat(f, x, st);
      if (got != want && ++failures <= 20)
        ADD_FAILURE() << "format \"" << f << "\" value " << std::hexfloat << x << std::defaultfloat << " (" << x
                      << "): " << got << " instead of " << want;
    }
  };
  for (const char* f : formats) compare(f, us);
  // Other separators, on the report pictures.
  compare("#,##0.00", comma);
  compare("#,##0.00;(#,##0.00);\"nil\"", comma);
  EXPECT_EQ(failures, 0);
}

TEST(FormatFloatDigits, HalfwayCasesFollowTheExpansion) {
  // Exact halves round away from zero; values stored just below a half keep
  // the lower digit, unless their 17-digit expansion already reads the half.
  struct Case {
    const char* format;
    double value;
    const char* want;
  } const cases[] = {
      {"0.00", 2.125, "2.13"},
      {"0.00", -2.125, "-2.13"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 2.675, "2.67"},
      {"0.00", 1.005, "1.00"},
      {"0.0", 0.15, "0.1"},
      {"0.00", 9.995, "9.99"},
      {"0.00", 0.005, "0.01"},
      {"#,##0.00", 1234567.125, "1,234,567.13"},
      {"0", 1e15 + 0.5, "1000000000000001"},
      {"0", 0.49999999999999994, "0"},
      {"0.0", 1234567890123456.25, "1234567890123456.2"},
      {"0.00", -0.0, "0.00"},
      {"0.00", 0.001, "0.00"},
      {"#.##", 0.001, ".00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, c.value), c.want) << c.format << " " << c.value;
    EXPECT_EQ(FormatFloatExpanded(c.format, c.value), c.want) << c.format << " " << c.value;
  }
}

}  // namespace
