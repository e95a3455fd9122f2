// The native registry, the native table and its generated adapters, the
// general functions and the class natives, called through the interpreter.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/services.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "runtime/model/bands.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "script/cpu_module.h"
#include "script/runner.h"
#include "script/cpu_module.h"
#include "script/runner.h"
#include "script/tests/native_rig.h"

namespace zefa {
namespace {

using namespace zefa::testing;

// Renders a native's outcome as one string so that a table row can expect a value or a failure
// alike. An error wins over any result and is marked with "!". Strings are quoted, which keeps an
// empty result ('') apart from no result at all. Characters and Booleans fall to the default
// branch and show as numbers, so CHR of 321 reads "65".
std::string Show(const TNativeResult& R, uint8_t Kind) {
  if (!R.Error.empty()) return "!" + R.Error;
  char buf[64];
  switch (Kind) {
    case tkStr: return "'" + R.Str + "'";
    case tkDbl: case tkExt:
      // Fifteen significant digits hide the last bits of an extended result, and %g drops trailing
      // zeros: a quarter to six in the evening's kind of fraction, 0.75, stays "0.75" and a third
      // becomes 0.333333333333333.
      std::snprintf(buf, sizeof buf, "%.15Lg", R.Float);
      return buf;
    // Kind 255 is what this file passes for procedures: there is no result to show, so only an
    // error can make the text differ from "".
    case 255: return "";
    default: return std::to_string(R.Ord);
  }
}

// Fixes the global format settings to US English for a test's scope. The member is initialised
// before the constructor body runs, so it captures the earlier settings and not the ones assigned
// below.
struct TPinned {
  TRestoreOnExit<TFormatSettings> keep{FormatSettings()};
  TPinned() { FormatSettings() = TFormatSettings::EnglishUS(); }
};

// One call and its outcome. Kind tells CallNative which result to ask for and Show which field to
// read, so it has to match the native's result type; Expect is written in Show's notation, quotes
// and "!" included.
struct TCase {
  const char* Name;
  std::vector<TArg> Args;
  uint8_t Kind;
  std::string Expect;
};

// Uses EXPECT, so one failing row doesn't hide the rows after it. The argument list is built only
// for the failure message.
void RunCases(const std::vector<TCase>& Cases) {
  for (const TCase& c : Cases) {
    std::string args;
    for (const TArg& a : c.Args) args += (a.Kind == TArg::Str ? "'" + a.S + "'" : std::to_string(a.I)) + " ";
    EXPECT_EQ(Show(CallNative(c.Name, c.Args, c.Kind), c.Kind), c.Expect) << c.Name << " " << args;
  }
}

const double kNaN = std::nan("");

// An extended argument reads as the codec reads its ten bytes, for every
// kind of encoding: finite values from both ends of the range, zeros,
// denormals and pseudo-denormals, infinities, NaNs, and the encodings the
// x87 refuses (unnormals, pseudo-infinities, pseudo-NaNs); staged short,
// it raises as every reader does.
TEST(NativeCall, ExtendedArgumentsReadAsTheCodecReadsThem) {
  // The ten bytes as two integers. The significand carries its integer bit explicitly at the top;
  // the other word holds the sign in bit 15 and an exponent biased by 16383. So 0x8000000000000000
  // with 0x3FFF is 1.0, and 0xC000000000000000 with 0xC000 is -3.0: 1.5 times 2 to the power 1,
  // negative.
  struct TEncoding {
    uint64_t Significand;
    uint16_t SignExponent;
  };
  // The top significand bit and the exponent decide the kind. A set bit with exponent 0 is a
  // pseudo-denormal, a clear bit with a nonzero exponent is an unnormal (0x4000000000000000 with
  // 0x3FFF), and with exponent 0x7FFF a clear bit makes a pseudo-infinity or pseudo-NaN.
  const TEncoding encodings[] = {
      {0x8000000000000000u, 0x3FFF},  {0xC000000000000000u, 0xC000},  {0xFFFFFFFFFFFFFFFFu, 0x7FFE},
      {0x8000000000000000u, 0x0001},  {0, 0},                          {0, 0x8000},
      {0x0000000000000001u, 0},       {0x8000000000000001u, 0x8000},  {0x8000000000000000u, 0x7FFF},
      {0x8000000000000000u, 0xFFFF},  {0xC000000000000001u, 0x7FFF},  {0x8000000000000001u, 0x7FFF},
      {0x4000000000000000u, 0x3FFF},  {0, 0x7FFF},                     {0x7FFFFFFFFFFFFFFFu, 0xC001},
  };
  // No script runs here: the empty module and its runner exist because a TNativeCall has to be
  // given a runner.
  TZCPUModule module;
  TZCPURunner runner(&module);
  for (const TEncoding& e : encodings) {
    uint8_t b[kExtendedSize];
    std::memcpy(b, &e.Significand, 8);
    std::memcpy(b + 8, &e.SignExponent, 2);
    // Staged as a call stages it: the top dword, then the significand's
    // high and low dwords; an integer argument before it.
    uint32_t lo, hi, top = 0;
    std::memcpy(&lo, b, 4);
    std::memcpy(&hi, b + 4, 4);
    // Fills two of top's four bytes; the zero it starts with keeps the other two defined.
    std::memcpy(&top, b + 8, 2);
    // The 7 is the integer argument in slot 0, which is why reading starts at position 1.
    const uint32_t staged[] = {7, top, hi, lo};
    TNativeCall call{runner, staged, 4};
    // Ext takes the position by reference and moves it past what it read: three dwords, from 1 to
    // 4.
    int pos = 1;
    const long double got = call.Ext(pos), want = ExtendedToLongDouble(b);
    EXPECT_EQ(pos, 4);
    // A NaN compares unequal even to itself, so only being a NaN is checked, not its sign or
    // payload.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << std::hex << e.Significand << " " << e.SignExponent;
    } else {
      // The sign is compared separately because 0.0 == -0.0 holds, and a lost sign on the negative
      // zero row would go unnoticed.
      EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
          << std::hex << e.Significand << " " << e.SignExponent << ": " << got << " for " << want;
    }
    // Starting at position 1, these counts leave none, one or two of the three dwords needed. The
    // array itself still holds all four, so it is the count alone that must stop the read.
    for (int count : {1, 2, 3}) {
      TNativeCall short_{runner, staged, count};
      int at = 1;
      EXPECT_THROW(short_.Ext(at), EPrintwick) << count;
    }
  }
}

TEST(Sysfunc, EdgeCasesAndErrorTexts) {
  // Several rows depend on the decimal point, the date order and the AM/PM clock, so the settings
  // are fixed before the calls.
  TPinned pin;
  // Positions are 1-based and count characters, not bytes: COPY from 2 for 2 in "äöüx" gives "öü".
  // CHR keeps the low byte, 321 - 256 = 65. Currency is an integer scaled by 10000, so 12345 shows
  // as 1.2345. Day 36526 is 1 January 2000 and the fraction is the time, .75 being 18:00. STRTOINT
  // takes leading blanks but not trailing ones, while STRTOFLOAT takes both. ABS of INT32_MIN
  // returns it unchanged, as its positive counterpart doesn't fit 32 bits.
  RunCases({
      {"COPY", {AStr("abcdef"), AInt(3), AInt(2)}, tkStr, "'cd'"},
      {"COPY", {AStr("abc"), AInt(0), AInt(2)}, tkStr, "'ab'"},
      {"COPY", {AStr("abc"), AInt(5), AInt(1)}, tkStr, "''"},
      {"COPY", {AStr("abc"), AInt(2), AInt(-1)}, tkStr, "''"},
      {"COPY", {AStr("äöüx"), AInt(2), AInt(2)}, tkStr, "'öü'"},
      {"POS", {AStr(""), AStr("abc")}, tkInt, "0"},
      {"POS", {AStr("c"), AStr("abc")}, tkInt, "3"},
      {"POS", {AStr("ü"), AStr("äüb")}, tkInt, "2"},
      {"LENGTH", {AStr("äb€")}, tkInt, "3"},
      {"COMPARE", {AStr("abc"), AStr("ABC")}, tkInt, "0"},
      {"COMPARECASE", {AStr("abc"), AStr("ABC")}, tkInt, "1"},
      {"COMPARECASE", {AStr("a"), AStr("b")}, tkInt, "-1"},
      {"TRIM", {AStr(" \t\x01x y \n")}, tkStr, "'x y'"},
      {"TRIMLEFT", {AStr("  x ")}, tkStr, "'x '"},
      {"TRIMRIGHT", {AStr("  x ")}, tkStr, "'  x'"},
      {"MAKESTR", {AByte('x'), AInt(0)}, tkStr, "''"},
      {"MAKESTR", {AByte('x'), AInt(3)}, tkStr, "'xxx'"},
      {"MAKESTR", {AByte(0xE9), AInt(2)}, tkStr, "'éé'"},
      {"UPPERCASE", {AStr("abzä")}, tkStr, "'ABZä'"},
      {"LOWERCASE", {AStr("ABZÄ")}, tkStr, "'abzÄ'"},
      {"CHR", {AInt(321)}, tkChr, "65"},
      {"INTTOSTR", {AInt(-5)}, tkStr, "'-5'"},
      {"STRTOINT", {AStr(" 42")}, tkInt, "42"},
      {"STRTOINT", {AStr("$1F")}, tkInt, "31"},
      {"STRTOINT", {AStr("12a")}, tkInt, "!'12a' is not a valid integer value"},
      {"STRTOINTDEF", {AStr("12a"), AInt(7)}, tkInt, "7"},
      {"STRTOINT", {AStr("12 ")}, tkInt, "!'12 ' is not a valid integer value"},
      {"STRTOINT", {AStr("0x10")}, tkInt, "!'0x10' is not a valid integer value"},
      {"STRTOINT", {AStr(" -$10")}, tkInt, "-16"},
      {"STRTOINTDEF", {AStr("12 "), AInt(5)}, tkInt, "5"},
      {"STRTOFLOAT", {AStr(" 1.5e3 ")}, tkExt, "1500"},
      {"STRTOFLOAT", {AStr("1,5")}, tkExt, "!'1,5' is not a valid floating point value"},
      {"FLOATTOSTR", {AExt(1.0L / 3)}, tkStr, "'0.333333333333333'"},
      {"FLOATTOSTR", {AExt(1e20L)}, tkStr, "'1E20'"},
      {"CURRTOSTR", {ACur(12345)}, tkStr, "'1.2345'"},
      {"STRTOCURR", {AStr("x")}, tkCur, "!'x' is not a valid floating point value"},
      {"DATETIMETOSTR", {ADbl(36526.5)}, tkStr, "'1/1/2000 12:00:00 PM'"},
      {"DATETIMETOSTR", {ADbl(36526)}, tkStr, "'1/1/2000'"},
      {"DATETOSTR", {ADbl(36526.75)}, tkStr, "'1/1/2000'"},
      {"TIMETOSTR", {ADbl(0.75)}, tkStr, "'6:00:00 PM'"},
      {"STRTODATETIME", {AStr("1/1/2000 12:00")}, tkDbl, "36526.5"},
      {"STRTODATETIME", {AStr("soon")}, tkDbl, "!'soon' is not a valid date and time"},
      {"STRTODATE", {AStr("1/1/2000")}, tkDbl, "36526"},
      {"STRTODATE", {AStr("12:00")}, tkDbl, "!'12:00' is not a valid date"},
      {"STRTOTIME", {AStr("6:00 PM")}, tkDbl, "0.75"},
      {"STRTOTIME", {AStr("1/1/2000")}, tkDbl, "!'1/1/2000' is not a valid time"},
      {"ABS", {AInt(-3)}, tkInt, "3"},
      {"ABS", {AInt(INT32_MIN)}, tkInt, std::to_string(INT32_MIN)},
      {"FRAC", {AExt(-2.5L)}, tkExt, "-0.5"},
      {"ODD", {AInt(-3)}, tkBol, "1"},
      {"SQR", {AExt(3)}, tkExt, "9"},
      {"SQRT", {AExt(4)}, tkExt, "2"},
      {"SQRT", {AExt(-1)}, tkExt, "!Invalid floating point operation"},
      {"LN", {AExt(0)}, tkExt, "!Invalid floating point operation"},
      {"EXP", {AExt(100000)}, tkExt, "!Floating point overflow"},
      {"ROUND", {AExt(2.5L)}, tkInt, "2"},
      {"ROUND", {AExt(3.5L)}, tkInt, "4"},
      {"ROUND", {AExt(-2.5L)}, tkInt, "-2"},
      {"TRUNC", {AExt(-2.7L)}, tkInt, "-2"},
      // Past 32 bits the low 32 bits are kept; past 64 bits, or NaN, raises.
      {"ROUND", {AExt(4294967301.0L)}, tkInt, "5"},
      {"TRUNC", {AExt(-4294967296.5L)}, tkInt, "0"},
      {"ROUND", {AExt(1e19L)}, tkInt, "!Invalid floating point operation"},
      {"TRUNC", {AExt(kNaN)}, tkInt, "!Invalid floating point operation"},
      {"CREATEDATE", {AWord(2001), AWord(2), AWord(29)}, tkDbl, "!Invalid argument to date encode"},
      {"CREATEDATE", {AWord(2001), AWord(13), AWord(1)}, tkDbl, "!Invalid argument to date encode"},
      {"CREATETIME", {AWord(24), AWord(0), AWord(0), AWord(0)}, tkDbl, "!Invalid argument to time encode"},
      {"CREATETIME", {AWord(18), AWord(0), AWord(0), AWord(0)}, tkDbl, "0.75"},
      {"PI", {}, tkExt, "3.14159265358979"},
  });
  // Checked apart from the table because it reads Error directly, without Show's "!" prefix. A
  // request for INT32_MAX characters has to end in this orderly error.
  const TNativeResult big = CallNative("MAKESTR", {AByte('x'), AInt(INT32_MAX)}, tkStr);
  EXPECT_EQ(big.Error, "String too long");
}

// ROUND and TRUNC round through a 64-bit integer and keep its low 32 bits:
// ROUND as nearbyint rounds (the control word's mode, half to even in the
// default one), TRUNC toward zero; what rounds outside the 64-bit range,
// NaN and the infinities raise. Checked against that rule in every
// rounding mode, on ties, both sides of each range end, zeros and
// denormals.
TEST(Sysfunc, RoundAndTruncAgreeWithRoundingThroughLibm) {
  // These bounds are exact powers of two, so the neighbours derived from them below involve no
  // rounding of their own.
  const long double two62 = 0x1p62L, two63 = 0x1p63L, inf = INFINITY;
  // With a 64-bit significand, values just under 2^63 are spaced 0.5 apart, so 2^63 - 0.5 is
  // exact. To nearest it is a tie that goes to the even 2^63 and raises; rounding downward gives
  // 2^63 - 1, which fits and leaves -1 in the low 32 bits. The table is built before the loop
  // changes the mode.
  const long double values[] = {
      0.0L, -0.0L, 0.5L, 1.5L, 2.5L, -0.5L, -1.5L, -2.5L, 0.7L, -0.7L,
      std::nextafter(0.5L, 0.0L), std::nextafter(-0.5L, 0.0L), std::nextafter(2.5L, 3.0L),
      LDBL_TRUE_MIN, -LDBL_TRUE_MIN, LDBL_MIN, 2147483647.5L, 2147483648.5L, -2147483648.5L,
      -2147483649.5L, 4294967295.5L, two62 - 0.5L, -two62 + 0.5L, two62, -two62, two62 + 1,
      two63 - 1, two63 - 0.5L, -two63 + 0.5L, -two63, -two63 - 1, two63, two63 + 2, 1e19L,
      -1e19L, LDBL_MAX, -LDBL_MAX, inf, -inf, static_cast<long double>(kNaN),
      -static_cast<long double>(kNaN)};
  // Takes a value that is already rounded. The range is half open because -2^63 fits a signed
  // 64-bit integer and 2^63 doesn't, and it is tested first because converting a value outside it
  // is undefined. The casts then keep the low 32 bits: 2147483648 comes out as -2147483648.
  const auto expected = [](long double R) -> std::string {
    if (std::isnan(R) || R < -0x1p63L || R >= 0x1p63L) return "!Invalid floating point operation";
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(R)))));
  };
  // The rounding mode belongs to the thread's floating-point environment, not to this function, so
  // the current one is noted for restoring at the end.
  const int saved = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const long double v : values) {
      char shown[64];
      // Hexadecimal form shows the exact value, so 0.5 and its nearest neighbour stay distinct in
      // a failure message.
      std::snprintf(shown, sizeof shown, "%La in mode %d", v, mode);
      // nearbyint runs under the same mode as the native, so the expected value follows the mode;
      // trunc on the next line is independent of it.
      EXPECT_EQ(Show(CallNative("ROUND", {AExt(v)}, tkInt), tkInt), expected(std::nearbyint(v))) << shown;
      EXPECT_EQ(Show(CallNative("TRUNC", {AExt(v)}, tkInt), tkInt), expected(std::trunc(v))) << shown;
    }
  }
  // Without this, code run later on the same thread would go on rounding toward zero, the last
  // mode of the loop.
  std::fesetround(saved);
}

// Text is counted eight ASCII bytes at a time: units on either side of a
// word's end, inside a long run, and a token byte or a lone lead byte
// (one unit each) between runs.
TEST(Sysfunc, UnitsAroundLongAsciiRuns) {
  TPinned pin;
  // 9 + 1 + 8 + 1 + 7 + 1 + 1 units.
  const std::string s = std::string(9, 'a') + "é" + std::string(8, 'b') + "\xFB" + std::string(7, 'c') + "€d";
  // 0xC3 announces a two-byte character, but an 'x' is no continuation byte, so it stands as a
  // unit of its own: 1 + 10 = 11.
  const std::string lone = "\xC3" + std::string(10, 'x');
  // In s the units fall as follows: a at 1 to 9, é at 10, b at 11 to 18, the 0xFB byte at 19, c at
  // 20 to 26, € at 27 and d at 28. COPY from 20 for 8 therefore takes the seven c's and the €, and
  // POS finds the € at 27 although its byte offset is higher.
  RunCases({
      {"LENGTH", {AStr(s)}, tkInt, "28"},
      {"LENGTH", {AStr(lone)}, tkInt, "11"},
      {"LENGTH", {AStr(std::string(16, 'q'))}, tkInt, "16"},
      {"COPY", {AStr(s), AInt(9), AInt(2)}, tkStr, "'aé'"},
      {"COPY", {AStr(s), AInt(10), AInt(9)}, tkStr, "'ébbbbbbbb'"},
      {"COPY", {AStr(s), AInt(19), AInt(2)}, tkStr, "'\xFB" "c'"},
      {"COPY", {AStr(s), AInt(20), AInt(8)}, tkStr, "'ccccccc€'"},
      {"COPY", {AStr(s), AInt(28), AInt(5)}, tkStr, "'d'"},
      {"COPY", {AStr(s), AInt(29), AInt(1)}, tkStr, "''"},
      {"COPY", {AStr(lone), AInt(2), AInt(3)}, tkStr, "'xxx'"},
      // Units in a text's last eight bytes: all ASCII there, or not.
      {"COPY", {AStr("xy\xC3\xA9" "abcdefghij"), AInt(5), AInt(20)}, tkStr, "'bcdefghij'"},
      {"COPY", {AStr("xy\xC3\xA9" "abcdefghij"), AInt(6), AInt(3)}, tkStr, "'cde'"},
      {"COPY", {AStr("abcdefghi\xC3\xA9"), AInt(10), AInt(5)}, tkStr, "'\xC3\xA9'"},
      {"COPY", {AStr("abcdefghi\xC3\xA9" "z"), AInt(9), AInt(2)}, tkStr, "'i\xC3\xA9'"},
      {"COPY", {AStr("ab\xC3\xA9" "cd"), AInt(2), AInt(2)}, tkStr, "'b\xC3\xA9'"},
      {"POS", {AStr("€"), AStr(s)}, tkInt, "27"},
      {"POS", {AStr("b"), AStr(s)}, tkInt, "11"},
  });
}

// A short text is counted by two words: every length up to 17 bytes, all
// ASCII, and with a two-byte unit or a lone byte of 0x80 and above at each
// place.
TEST(Sysfunc, UnitsOfShortTexts) {
  TPinned pin;
  std::vector<TCase> cases;
  // Lengths 0 to 17 cover an empty text, both sides of 8 and of 16 bytes, and one byte beyond two
  // full words.
  for (int n = 0; n <= 17; ++n) {
    cases.push_back({"LENGTH", {AStr(std::string(static_cast<size_t>(n), 'k'))}, tkInt, std::to_string(n)});
    for (int at = 0; at < n; ++at) {
      std::string s(static_cast<size_t>(n), 'k');
      // 0xFB replaces one byte and counts as one unit, so the expected length stays n.
      s[static_cast<size_t>(at)] = '\xFB';
      cases.push_back({"LENGTH", {AStr(s)}, tkInt, std::to_string(n)});
      if (at + 1 < n) {
        // Overwrites the same place with the two bytes of é, which count as one unit, so the
        // length drops to n - 1. The check above keeps the second byte inside the text.
        s[static_cast<size_t>(at)] = '\xC3', s[static_cast<size_t>(at) + 1] = '\xA9';
        cases.push_back({"LENGTH", {AStr(s)}, tkInt, std::to_string(n - 1)});
      }
    }
  }
  // The rows are collected first and run together: 18 plain texts, 153 with a lone byte and 136
  // with a two-byte unit.
  RunCases(cases);
}

// Letters change case eight bytes at a time and units are passed over a
// byte each within eight ASCII bytes: the characters next to the letters,
// bytes of 0x80 and above whose low seven bits are letters (they stay),
// UTF-8 units inside and after the eight bytes, texts of exactly eight.
TEST(Sysfunc, LettersAndUnitsAroundEightByteWords) {
  TPinned pin;
  // These are a, A, z and Z with the top bit set (0x61 + 0x80 = 0xE1), twice over to fill eight
  // bytes. A conversion that looked at the low seven bits alone would change them; the plain
  // letter appended in the rows shows that conversion still goes on after them.
  const std::string high = "\xE1\xC1\xFA\xDA\xE1\xC1\xFA\xDA";
  // The backquote and brace sit next to a and z in ASCII, @ and [ next to A and Z, so a range test
  // off by one changes them. The COPY pairs end just at the eighth byte and just past it: from 2,
  // seven units stop at h and eight take in the é.
  RunCases({
      {"UPPERCASE", {AStr("`abcdefghijklmnopqrstuvwxyz{@AZ[")}, tkStr, "'`ABCDEFGHIJKLMNOPQRSTUVWXYZ{@AZ['"},
      {"LOWERCASE", {AStr("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[`az{")}, tkStr, "'@abcdefghijklmnopqrstuvwxyz[`az{'"},
      {"UPPERCASE", {AStr("a\xC3\xA9" "bcdefgh\xE2\x82\xACz")}, tkStr, "'A\xC3\xA9" "BCDEFGH\xE2\x82\xACZ'"},
      {"UPPERCASE", {AStr(high + "a")}, tkStr, "'" + high + "A'"},
      {"LOWERCASE", {AStr(high + "A")}, tkStr, "'" + high + "a'"},
      {"COPY", {AStr("abcdefgh\xC3\xA9"), AInt(2), AInt(7)}, tkStr, "'bcdefgh'"},
      {"COPY", {AStr("abcdefgh\xC3\xA9"), AInt(2), AInt(8)}, tkStr, "'bcdefgh\xC3\xA9'"},
      {"COPY", {AStr("abcdefg\xC3\xA9x"), AInt(3), AInt(6)}, tkStr, "'cdefg\xC3\xA9'"},
      {"COPY", {AStr("abcdefgh"), AInt(8), AInt(5)}, tkStr, "'h'"},
      {"COPY", {AStr("abcdefgh"), AInt(9), AInt(1)}, tkStr, "''"},
      {"LENGTH", {AStr("abcdefghij")}, tkInt, "10"},
      {"LENGTH", {AStr("abcdefgh\xC3\xA9")}, tkInt, "9"},
      {"LENGTH", {AStr("\xC3\xA9" "abcdefgh")}, tkInt, "9"},
      {"LENGTH", {AStr("abcdefgh\xFBxyz")}, tkInt, "12"},
      {"POS", {AStr("\xC3\xA9"), AStr("abcdefgh\xC3\xA9")}, tkInt, "9"},
  });
}

// Serials and weekdays from Python's datetime: (d - date(1899, 12, 30)).days
// and d.isoweekday() % 7 + 1.
TEST(Sysfunc, DateSerialsAndWeekdays) {
  // Serials count days from 30 December 1899 and weekdays run from 1 for Sunday to 7 for Saturday.
  // The last row makes -1 - 0.25 = -1.25, which still belongs to day -1: the day is found by
  // cutting toward zero, where a floor would give -2 and the wrong date.
  const struct {
    uint16_t y, m, d;
    double serial;
    int weekday;
    double time;  // a time of day BREAKUPDATE must ignore; a negative serial carries it away from zero
  } cases[] = {{2000, 1, 1, 36526, 7, 0.25},    {1900, 3, 1, 61, 5, 0.25},     {2024, 2, 29, 45351, 5, 0.99},
               {9999, 12, 31, 2958465, 6, 0.5}, {1, 1, 1, -693593, 2, 0},      {1899, 12, 29, -1, 6, -0.25}};
  for (const auto& c : cases) {
    const TNativeResult d = CallNative("CREATEDATE", {AWord(c.y), AWord(c.m), AWord(c.d)}, tkDbl);
    // Whole day numbers of this size are exact in a double, so plain equality is enough.
    EXPECT_EQ(d.Float, c.serial) << c.y << "-" << c.m << "-" << c.d << d.Error;
    EXPECT_EQ(CallNative("DAYOFWEEK", {ADbl(c.serial)}, tkInt).Ord, c.weekday) << c.serial;
    // The three var words come back in Words in argument order: year, month, day.
    const TNativeResult parts = CallNative("BREAKUPDATE", {ADbl(c.serial + c.time), AVarWord(), AVarWord(), AVarWord()}, 255);
    EXPECT_EQ(parts.Words, (std::vector<int64_t>{c.y, c.m, c.d})) << c.serial;
  }
  // The time 18:05:07.25 is added to a day number, which the native has to disregard. The fraction
  // has no exact double, so simply cutting it off could give 249 milliseconds in place of 250.
  const TNativeResult t =
      CallNative("BREAKUPTIME", {ADbl(36526 + (18 * 3600 + 5 * 60 + 7.25) / 86400), AVarWord(), AVarWord(), AVarWord(), AVarWord()}, 255);
  EXPECT_EQ(t.Words, (std::vector<int64_t>{18, 5, 7, 250}));
}

// Expected values from Python's decimal: quantize(Decimal("0.0001"), ROUND_HALF_EVEN).
TEST(Sysfunc, CurrencyTextRoundsHalfToEvenOnItsDecimalDigits) {
  TPinned pin;
  // The values are scaled by 10000, and the fifth decimal makes the tie: 1.23455 is 12345.5 and
  // goes up to the even 12346, 1.23465 is 12346.5 and goes down to the same number. Neither text
  // has an exact binary fraction, so the tie is visible only in the decimal digits. The last row
  // is the largest amount that fits.
  const std::pair<const char*, int64_t> cases[] = {{"1.23455", 12346},  {"1.23465", 12346}, {"-2.50005", -25000},
                                                   {"0.00015", 2},       {"12.3", 123000},   {" 1e2 ", 1000000},
                                                   {"922337203685477.5807", INT64_MAX}};
  for (const auto& [text, value] : cases) {
    const TNativeResult r = CallNative("STRTOCURR", {AStr(text)}, tkCur);
    EXPECT_EQ(r.Ord, value) << text << r.Error;
  }
  // One ten-thousandth above the largest amount: it must be refused, not wrapped to a negative
  // value or clamped.
  EXPECT_EQ(CallNative("STRTOCURR", {AStr("922337203685477.5808")}, tkCur).Error,
            "'922337203685477.5808' is not a valid floating point value");
}

TEST(Sysfunc, GermanSeparators) {
  TRestoreOnExit<TFormatSettings> keep(FormatSettings());
  const char* old = std::getenv("LC_ALL");
  // The text is copied because setenv may invalidate the pointer from getenv. From here on old is
  // only tested for null, which tells a variable that was unset from one that was set but empty.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  FormatSettings() = TFormatSettings::FromUserLocale();
  // The environment is put back as soon as the settings are read, and before the skip below can
  // leave the test.
  old ? setenv("LC_ALL", saved.c_str(), 1) : unsetenv("LC_ALL");
  // The comma serves as proof that the German locale was really loaded; without it the rows would
  // fail for reasons that have nothing to do with the natives.
  if (FormatSettings().DecimalSeparator != ',') GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  // The mirror of the US rows: "1,5" is now a number. Ties in currency texts still go to even,
  // 12345.5 becoming 12346, and the clock has 24 hours.
  RunCases({
      {"STRTOFLOAT", {AStr("1,5")}, tkExt, "1.5"},
      {"STRTOFLOAT", {AStr("1;5")}, tkExt, "!'1;5' is not a valid floating point value"},
      {"FLOATTOSTR", {AExt(1.5L)}, tkStr, "'1,5'"},
      {"CURRTOSTR", {ACur(15000)}, tkStr, "'1,5'"},
      {"STRTOCURR", {AStr("1,23455")}, tkCur, "12346"},
      {"DATETOSTR", {ADbl(36526)}, tkStr, "'01.01.2000'"},
      {"STRTODATE", {AStr("01.01.2000")}, tkDbl, "36526"},
      {"TIMETOSTR", {ADbl(0.75)}, tkStr, "'18:00:00'"},
      {"STRTOTIME", {AStr("18:00")}, tkDbl, "0.75"},
  });
}

TEST(Sysfunc, VarStringsAndTheLengthCap) {
  // These natives change their var string in place, so after is the argument's text once the call
  // returns. DELETE with a start of 0 or past the end changes nothing, and too large a count stops
  // at the end. INSERT moves its position into range instead: 9 appends to "abc" and -1 puts the
  // text in front.
  const struct {
    const char* name;
    std::vector<TArg> args;
    const char* after;
  } cases[] = {
      {"DELETE", {AVarStr("abcdef"), AInt(2), AInt(3)}, "aef"},
      {"DELETE", {AVarStr("abc"), AInt(0), AInt(1)}, "abc"},
      {"DELETE", {AVarStr("abc"), AInt(4), AInt(1)}, "abc"},
      {"DELETE", {AVarStr("aäb"), AInt(2), AInt(9)}, "a"},
      {"INSERT", {AStr("X"), AVarStr("abc"), AInt(2)}, "aXbc"},
      {"INSERT", {AStr("X"), AVarStr("abc"), AInt(9)}, "abcX"},
      {"INSERT", {AStr("X"), AVarStr("äbc"), AInt(-1)}, "Xäbc"},
      {"INSERT", {AStr("X"), AVarStr("äbc"), AInt(2)}, "äXbc"},
  };
  for (const auto& c : cases) {
    const TNativeResult r = CallNative(c.name, c.args, 255);
    // Stops the test on an error, since reading the returned string makes sense only after a call
    // that succeeded.
    ASSERT_EQ(r.Error, "") << c.name;
    EXPECT_EQ(r.Strs.at(0), c.after) << c.name;
  }
  // The cap sits in the pool singleton and applies beyond this test, so its value is captured
  // before it is lowered. With a cap of 4, inserting "xy" into "abc" would make 5.
  TRestoreOnExit<size_t> cap(TStringPool::Instance().MaxLength);
  TStringPool::Instance().MaxLength = 4;
  EXPECT_EQ(CallNative("INSERT", {AStr("xy"), AVarStr("abc"), AInt(1)}, 255).Error, "String too long");
}

// Replaces the user interface, so the natives under test write to a log in place of showing a box
// or sounding a beep. The log is borrowed and has to outlive the installed object.
struct TRecordingServices : platform::UiServices {
  std::vector<std::string>* log;
  explicit TRecordingServices(std::vector<std::string>* Log) : log(Log) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int d) override {
    log->push_back("message " + text);
    // Answers with the default button at once, so no call waits for a user.
    return d;
  }
  void Beep() override { log->push_back("beep"); }
};

TEST(Sysfunc, MessagesBeepsAndRandomNumbers) {
  std::vector<std::string> log;
  auto previous = platform::InstallServices(std::make_unique<TRecordingServices>(&log));
  // Declared after both log and previous, so it runs before either is destroyed: the earlier
  // services are back before the log goes away.
  TScopeGuard restore([&] { platform::InstallServices(std::move(previous)); });
  EXPECT_EQ(CallNative("SHOWMESSAGE", {AStr("Hello")}, 255).Error, "");
  EXPECT_EQ(CallNative("BEEP", {}, 255).Error, "");
  EXPECT_EQ(log, (std::vector<std::string>{"message Hello", "beep"}));

  // Fifty draws from 0 to 6, enough to compare sequences and to see which values occur.
  auto draw = [] {
    std::vector<int64_t> v;
    for (int i = 0; i < 50; ++i) v.push_back(CallNative("RANDOM", {AInt(7)}, tkInt).Ord);
    return v;
  };
  SeedScriptRandom(42);
  const auto first = draw();
  SeedScriptRandom(42);
  EXPECT_EQ(draw(), first);
  // Equality of the sets checks two things: no draw falls outside 0 to 6, and all seven values
  // turn up. The fixed seed makes this repeatable and not a matter of luck.
  EXPECT_EQ(std::set<int64_t>(first.begin(), first.end()), (std::set<int64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(CallNative("RANDOM", {AInt(0)}, tkInt).Ord, 0);
  // Both are day serials, and NOW adds the time of day as a fraction, so its floor is the DATE.
  const double today = CallNative("DATE", {}, tkDbl).Float, now = CallNative("NOW", {}, tkDbl).Float;
  EXPECT_EQ(today, std::floor(now));
}

// ---- Registry ----

void NativeOne(TNativeCall& C) { C.OrdinalResult = 1; }
// Differs from NativeOne only in its result, which is how the tests tell which function a call
// reached.
void NativeTwo(TNativeCall& C) { C.OrdinalResult = 2; }

// Builds and runs a minimal program with one external call, and returns what the native gave. The
// address of data offset 0 is pushed as the place for the result, the call stores through it, and
// the four bytes are popped before the program ends. Any run error becomes -1, which neither
// native returns.
int32_t CallBound(const char* Module, const char* Name) {
  TProgram p;
  p.Module->ModuleName = Module;
  p.Code.EmitPushAddr(Data(0));
  // What the emitter returns for the call is handed on to AddExternal, tying the name to this very
  // instruction; binding therefore has to come after the code is emitted.
  p.Module->AddExternal(Name, p.Code.EmitCallExternalFunc(tkInt, Stack(0)));
  p.Code.EmitPop(4);
  p.Code.EmitTerminate();
  p.Code.Trim();
  BindModuleExternals(p.Module.get());
  const std::string error = p.RunError();
  return error.empty() ? p.Int(0) : -1;
}

TEST(NativeRegistry, NamesIgnoreCaseAndAReplacementKeepsOldSlots) {
  TZefaHookScope hooks;
  RegisterFunc(NativeOne, "length", "sysfunc_t");
  EXPECT_EQ(CallBound("SysFunc_T", "LENGTH"), 1);

  // A module bound before the replacement keeps calling what it was bound to.
  TProgram kept;
  // The same program as in CallBound, but kept alive so that it can run again after the registry
  // has changed. It is bound while NativeOne is registered and isn't bound again.
  kept.Module->ModuleName = "SYSFUNC_T";
  kept.Code.EmitPushAddr(Data(0));
  kept.Module->AddExternal("LENGTH", kept.Code.EmitCallExternalFunc(tkInt, Stack(0)));
  kept.Code.EmitPop(4);
  kept.Code.EmitTerminate();
  kept.Code.Trim();
  BindModuleExternals(kept.Module.get());
  RegisterFunc(NativeTwo, "LENGTH", "SYSFUNC_T");
  EXPECT_EQ(CallBound("SYSFUNC_T", "Length"), 2);
  // The name now leads to NativeTwo for new bindings, yet this program still gets 1.
  kept.Run();
  EXPECT_EQ(kept.Int(0), 1);

  // LENGTH was the only name registered in this module, so removing it takes the module away as
  // well.
  UnregisterFunc("LENGTH", "sysfunc_t");
  EXPECT_FALSE(TNativeTable::Instance().HasModule("SYSFUNC_T"));
  EXPECT_EQ(CallBound("SYSFUNC_T", "LENGTH"), -1);  // unbound: an orderly error
  // Even with the name gone, the program bound earlier still reaches NativeOne: a slot stays
  // usable after its name is unregistered.
  kept.Run();
  EXPECT_EQ(kept.Int(0), 1);
}

// ---- The table ----

TEST(NativeTable, RowsInModuleOrderAndEveryRowDeclared) {
  ASSERT_EQ(ZefaNativeCount, 470);
  // The counts add up to 470. A native added to the table needs its module's count raised here
  // along with the totals in this test and the next.
  const std::vector<std::pair<std::string, int>> expected = {
      {"SYSFUNC", 52}, {"ZFCLASS", 87}, {"ZFCSBARS", 38}, {"ZFCSDATA", 97}, {"ZFCSDRAW", 22},
      {"ZFCSRPT", 63}, {"ZFCSSTD", 44}, {"ZFDATA", 42},   {"ZFPROJ", 25}};
  std::vector<std::pair<std::string, int>> runs;
  std::set<std::string> names;
  for (int i = 0; i < ZefaNativeCount; ++i) {
    const TZefaFuncItem& r = ZefaNativeTable[i];
    // A new run starts whenever the module changes, so rows of one module that aren't adjacent
    // would give it two runs and fail the comparison below.
    if (runs.empty() || runs.back().first != r.Module) runs.push_back({r.Module, 0});
    ++runs.back().second;
    // insert reports false for a key already present. The key includes the module, so two modules
    // may share a native's name.
    EXPECT_TRUE(names.insert(std::string(r.Module) + ":" + r.Name).second) << r.Name;
  }
  EXPECT_EQ(runs, expected);

  // Each generated library module source declares exactly its rows EXTERNAL.
  std::map<std::string, std::set<std::string>> declared;
  for (const auto& [module, count] : expected) {
    std::ifstream in(std::string(ZF_SCRIPT_MODULES) + "/library/" + module + ".ZAM");
    ASSERT_TRUE(in) << module;
    // A declaration has to begin its line with "FUNCTION " and carry "; EXTERNAL;" on that same
    // line. The name starts after those nine characters and ends at the first colon or semicolon.
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("FUNCTION ", 0) == 0 && line.find("; EXTERNAL;") != std::string::npos)
        declared[module].insert(line.substr(9, line.find_first_of(":;") - 9));
  }
  for (int i = 0; i < ZefaNativeCount; ++i)
    EXPECT_EQ(declared[ZefaNativeTable[i].Module].count(ZefaNativeTable[i].Name), 1u) << ZefaNativeTable[i].Name;
  // The loop above shows that each table row is declared; the equal total shows that nothing else
  // is. Together they make the two sets identical.
  size_t total = 0;
  for (const auto& [module, set] : declared) total += set.size();
  EXPECT_EQ(total, 470u);
}

TEST(NativeTable, RegisterNativesRunsWithTheZFCLQueue) {
  TZefaHookScope hooks;
  std::vector<std::string> seen;
  // The hook takes the place of real registration and only notes the names, in the order in which
  // the queue delivers them.
  RegisterZefaFuncProc = [&](TZefaNativeFunc, const std::string& Name, const std::string& Module) {
    seen.push_back(Module + ":" + Name);
  };
  CallRegisters("ZFCL");
  ASSERT_EQ(seen.size(), 470u);
  // The first and last names tie the order of registration to the table's: SYSFUNC is the first
  // module there and ZFPROJ the last.
  EXPECT_EQ(seen.front(), "SYSFUNC:SHOWMESSAGE");
  EXPECT_EQ(seen.back(), "ZFPROJ:TZEFAPROJECTMANAGER.GETPARAM");
}

// ---- Class natives ----

TOwned<TZefaProjectManager> NewProject() {
  // A static initialiser runs once per process, so the natives and classes are registered by the
  // first test that needs a project and not again by later ones. The comma expression only turns
  // the call into a value to store.
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  return pm;
}

TEST(ClassNatives, PropertyFamiliesReachTheComponent) {
  // The project manager has to stay in scope for the whole test, because the report and its page
  // are reached through it.
  auto pm = NewProject();
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  text->SetName("Text1");

  // Floating, string, colour, Boolean (member and published) and integer properties: SET, then GET
  // through the native and on the component.
  EXPECT_EQ(CallNative("TZEFACONTROL.SETLEFT", {AObj(text), ADbl(1.25)}, 255).Error, "");
  // Each value is checked on the component as well as through the getter, so a setter and getter
  // that were wrong in the same way wouldn't pass. 1.25 is exact in binary, so equality holds.
  EXPECT_EQ(text->GetLeft(), 1.25);
  EXPECT_EQ(CallNative("TZEFACONTROL.GETLEFT", {AObj(text)}, tkDbl).Float, 1.25);
  EXPECT_EQ(CallNative("TZEFACONTROL.SETTEXT", {AObj(text), AStr("Hällo")}, 255).Error, "");
  EXPECT_EQ(text->GetText(), "Hällo");
  EXPECT_EQ(CallNative("TZEFACONTROL.GETTEXT", {AObj(text)}, tkStr).Str, "Hällo");
  EXPECT_EQ(CallNative("TZEFACONTROL.SETFORECOLOR", {AObj(text), AInt(0x00FF00)}, 255).Error, "");
  EXPECT_EQ(CallNative("TZEFACONTROL.GETFORECOLOR", {AObj(text)}, tkInt).Ord, 0x00FF00);
  // A method and not a property, but its effect must show both in the component and in the native
  // getter.
  EXPECT_EQ(CallNative("TZEFACOMPONENT.HIDE", {AObj(text)}, 255).Error, "");
  EXPECT_FALSE(text->Visible());
  EXPECT_EQ(CallNative("TZEFACOMPONENT.GETVISIBLE", {AObj(text)}, tkBol).Ord, 0);
  // A Boolean argument is passed as a byte, and comes back as the ordinal 1.
  EXPECT_EQ(CallNative("TZEFACOMPONENT.SETLOCKED", {AObj(text), AByte(1)}, 255).Error, "");
  EXPECT_TRUE(text->GetLocked());
  EXPECT_EQ(CallNative("TZEFACOMPONENT.GETLOCKED", {AObj(text)}, tkBol).Ord, 1);
  EXPECT_EQ(CallNative("TZEFATEXT.SETROTATION", {AObj(text), AInt(90)}, 255).Error, "");
  EXPECT_EQ(text->GetRotation(), 90);
  EXPECT_EQ(CallNative("TZEFATEXT.GETROTATION", {AObj(text)}, tkInt).Ord, 90);

  // The bounds record: written as left, top, width and height.
  EXPECT_EQ(CallNative("TZEFACONTROL.SETBOUNDSRECT", {AObj(text), ABounds({0.5, 1, 2.5, 1.75})}, 255).Error, "");
  EXPECT_EQ(text->GetLeft(), 0.5);
  // The record carries edges while the component keeps a size: 2.5 - 0.5 = 2.0.
  EXPECT_EQ(text->GetWidth(), 2.0);
  const TNativeResult b = CallNative("TZEFACONTROL.GETBOUNDSRECT", {AObj(text)}, tkCpx);
  EXPECT_EQ(b.Rec.Left, 0.5);
  EXPECT_EQ(b.Rec.Top, 1.0);
  EXPECT_EQ(b.Rec.Right, 2.5);
  // Compared with the component's own bottom edge, not with the 1.75 passed in: what counts here
  // is that the getter agrees with the component.
  EXPECT_EQ(b.Rec.Bottom, text->GetBottom());

  // Object results come through the hidden reference.
  auto* region = Create<TZefaRegion>(page);
  // The parent set here and for the band below gives the chain page, region, band, from which
  // GETREGION has its answer.
  region->SetParent(page);
  auto* band = Create<TZefaBand>(page);
  band->SetParent(region);
  const TNativeResult r = CallNative("TZEFABAND.GETREGION", {AObj(band)}, tkCpx);
  // A script sees an object as a handle, so the handle is turned back into a pointer through the
  // object table and compared by identity.
  EXPECT_EQ(TObjectTable::Instance().Get(r.Handle), region) << r.Error;
  EXPECT_EQ(CallNative("TZEFAPROJECTMANAGER.SETPARAM", {AObj(pm.get()), AStr("Who"), AStr("Ann")}, 255).Error, "");
  EXPECT_EQ(CallNative("TZEFAPROJECTMANAGER.GETPARAM", {AObj(pm.get()), AStr("Who")}, tkStr).Str, "Ann");
}

TEST(ClassNatives, BadObjectsAreRefusedByName) {
  auto pm = NewProject();
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  auto* text = Create<TZefaText>(page);
  text->SetParent(page);
  // The handle is taken while the object is alive, to be used again after it has been freed.
  const uint32_t stale = TObjectTable::Instance().HandleOf(text);
  // Handle 0 is the script's nil and has a message of its own, distinct from that of a stale
  // handle.
  EXPECT_EQ(CallNative("TZEFACONTROL.GETLEFT", {AHandle(0)}, tkDbl).Error, "TZEFACONTROL.GETLEFT called on a nil object");
  // The object is alive but of the wrong class. The native has to check this before touching it,
  // and names both itself and the actual class.
  EXPECT_EQ(CallNative("TZEFABAND.GETREGION", {AObj(text)}, tkCpx).Error,
            "TZEFABAND.GETREGION called on an object of class TZefaText");
  EXPECT_EQ(CallNative("TZEFALINE.GETCOLOR", {AObj(text)}, tkInt).Error,
            "TZEFALINE.GETCOLOR called on an object of class TZefaText");
  EXPECT_EQ(CallNative("TZEFAGRAPHICIMAGE.IMAGENAME", {AObj(text)}, tkStr).Error,
            "TZEFAGRAPHICIMAGE.IMAGENAME called on an object of class TZefaText");
  // From here on the handle no longer resolves to an object, and the call must report that instead
  // of following a dangling pointer.
  text->free();
  EXPECT_EQ(CallNative("TZEFACONTROL.GETLEFT", {AHandle(stale)}, tkDbl).Error,
            "TZEFACONTROL.GETLEFT called on an object that no longer exists");
}

}  // namespace
}  // namespace zefa
