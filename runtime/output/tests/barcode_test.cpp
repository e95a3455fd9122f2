// Bar codes: text filtering and check characters, the Code 128 encoder, the
// geometry in four rotations and three anchorings through the bar hook, and
// drawing on a report (brush and pen, readable text, UPC/EAN digit groups)
// checked on the recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/canvas_fonts.h"
#include "platform/recording_canvas.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/output/barcode/barcode.h"
#include "runtime/output/barcode/barcode_upc.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace zefa {
namespace {

// ---- Helpers -------------------------------------------------------------------

struct DrawnBar {
  // Corners stay in the order the hook passes them, so X1 may exceed X2 in a turned symbol. Along
  // and the min/max loops put them in order where that matters.
  double X1, Y1, X2, Y2;
};

// Sends the bars to the hook in place of a report and returns them in drawing order. The hook
// holds a reference to the local vector, so it is cleared before the vector goes out of scope.
std::vector<DrawnBar> HookDrawnBars(TPKBarsBase& b) {
  std::vector<DrawnBar> bars;
  b.OnDrawBar = [&bars](double x1, double y1, double x2, double y2) { bars.push_back({x1, y1, x2, y2}); };
  b.DrawBars();
  b.OnDrawBar = nullptr;
  return bars;
}

// A bar's extent along the code, as a coordinate that grows in the code's
// direction.
std::pair<double, double> Along(const DrawnBar& b, TBarCodeRotation r) {
  double a, c;
  switch (r) {
    case Rot0: a = b.X1, c = b.X2; break;
    // A 90 degree code runs toward smaller Y, so the sign is turned: a bar from Y 5 to 4.98
    // becomes the span -5 to -4.98, and a later bar gets a larger coordinate.
    case Rot90: a = -b.Y1, c = -b.Y2; break;
    case Rot180: a = -b.X1, c = -b.X2; break;
    default: a = b.Y1, c = b.Y2; break;
  }
  return {std::min(a, c), std::max(a, c)};
}

// DrawnBar and space widths in the code's order, starting with a bar.
std::vector<double> Elements(const std::vector<DrawnBar>& bars, TBarCodeRotation r) {
  std::vector<std::pair<double, double>> spans;
  for (const DrawnBar& b : bars) spans.push_back(Along(b, r));
  // Sorting makes the result independent of the drawing order. The order itself is checked in
  // AnchorsAndRotationsPlaceTheBars.
  std::sort(spans.begin(), spans.end());
  std::vector<double> out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // The gap is measured from the end of the bar before, so n bars give 2n - 1 entries, with bars
    // at even indexes and spaces at odd ones.
    if (i > 0) out.push_back(spans[i].first - spans[i - 1].second);
    out.push_back(spans[i].second - spans[i].first);
  }
  return out;
}

// Elements written as modules, "1" bar and "0" space.
std::string Modules(const std::vector<double>& e, double bw) {
  std::string s;
  // Rounding to whole modules absorbs the floating-point error of subtracted coordinates:
  // 0.0199999 at a module of 0.01 still gives two characters.
  for (std::size_t i = 0; i < e.size(); ++i) s.append(static_cast<std::size_t>(std::lround(e[i] / bw)), i % 2 ? '0' : '1');
  return s;
}

// The returned TOwned holds the object, so tests using this helper have no free() call. Tests that
// go through Create hold a raw pointer and free it themselves.
template <class T>
TOwned<T> MakeBars() {
  return MakeOwned<T>(nullptr);
}

// ---- Text and check characters -------------------------------------------------------

TEST(BarCodeText, KeepsValidCharactersPadsAndAddsCheckCharacters) {
  // Here text is what Text() returns after filtering, while code is what GetCodeText() returns
  // with padding, expansion and check character added.
  struct Case {
    const char* name;
    std::function<TPKBarsBase*()> make;
    const char* input;
    const char* text;
    const char* code;
  };
  // PostNet's check digit brings the digit sum to a multiple of 10: 00123 sums to 6 and gets 4,
  // and 12345678901 sums to 46 and also gets 4.
  auto postnet = [] { return Create<TPKBarsPostNet>(nullptr); };
  // The digits are weighted 3, 1, 3, ... from the right: 1234 gives 12 + 3 + 6 + 1 = 22, so the
  // check digit is 8. That makes five digits, and a leading zero completes the pairs as 012348.
  // For 55 the sum is 20 and the check digit 0.
  auto i2of5 = [](bool check) {
    // The flag is captured by value because the returned lambda is called after i2of5 has ended.
    return [check] {
      auto* b = Create<TPKBars2of5>(nullptr);
      b->SetUseChecksum(check);
      return b;
    };
  };
  // The check character is the sum of the character values mod 43: CODE39 gives 12+24+13+14+3+9 =
  // 75, and 75 mod 43 = 32, which is W. In full ASCII the sum runs over the expanded pairs: +A+B
  // gives 41+10+41+11 = 103, and 103 mod 43 = 17, which is H.
  auto code39 = [](bool ext, bool check) {
    return [ext, check] {
      auto* b = Create<TPKBarsCode39>(nullptr);
      b->Extended = ext;
      b->SetUseChecksum(check);
      return b;
    };
  };
  // UPC-A weights the odd positions by 3: 03600029145 gives 3 * 14 + 16 = 58, so the check digit
  // is 2.
  auto upc = [] { return Create<TPKBarsUPC>(nullptr); };
  // EAN-13 weights the even positions by 3: 400638133393 gives 20 + 3 * 23 = 89, so the check
  // digit is 1.
  auto ean = [] { return Create<TPKBarsEAN>(nullptr); };
  const Case cases[] = {
      {"PostNet padded to 5, check digit", postnet, "1-2-3", "00123", "001234"},
      {"PostNet cut to 11", postnet, "123456789012", "12345678901", "123456789014"},
      {"2 of 5 check digit, odd length padded", i2of5(true), "1234", "1234", "012348"},
      {"2 of 5 weighted sum a multiple of 10", i2of5(true), "55", "55", "0550"},
      {"2 of 5 without check", i2of5(false), "a12b3", "123", "0123"},
      {"Code 39 drops what the basic set lacks", code39(false, false), "ab+C", "+C", "+C"},
      {"Code 39 mod 43", code39(false, true), "CODE39", "CODE39", "CODE39W"},
      {"Code 39 full ASCII", code39(true, false), "ab+C", "ab+C", "+A+B/KC"},
      {"Code 39 full ASCII with check", code39(true, true), "ab", "ab", "+A+BH"},
      {"Code 39 full ASCII controls", code39(true, false), "\x01\x7F", "\x01\x7F", "$A%T"},
      {"UPC-A padded to 11", upc, "12345", "00000012345", "000000123457"},
      {"UPC-A check digit", upc, "03600029145", "03600029145", "036000291452"},
      {"EAN-13 cut to 12", ean, "40063813339399", "400638133393", "4006381333931"},
      {"non-Windows-1252 characters are invalid", code39(true, false), "A\xE2\x98\x83\xC3\xA9Z", "AZ", "AZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPKBarsBase* b = c.make();
    // Text() gives back the filtered text and not the input. For PostNet, UPC and EAN it is
    // already padded or cut, whereas the zero that 2 of 5 adds shows in the code text alone.
    b->SetText(c.input);
    EXPECT_EQ(b->Text(), c.text);
    EXPECT_EQ(b->GetCodeText(), c.code);
    b->free();
  }
}

// A UPC symbol has no form without its check digit, so turning the checksum off must leave both
// the property and the code text as they were.
TEST(BarCodeText, UPCCheckDigitStaysWhateverIsAsked) {
  auto b = MakeBars<TPKBarsUPC>();
  b->SetText("03600029145");
  b->SetUseChecksum(false);
  EXPECT_TRUE(b->UseChecksum());
  EXPECT_EQ(b->GetCodeText(), "036000291452");
  // A text never set still gives a full symbol.
  auto e = MakeBars<TPKBarsEAN>();
  // The empty text is padded to twelve zeros, whose weighted sum is 0, so the check digit is a
  // zero as well.
  EXPECT_EQ(e->GetCodeText(), "0000000000000");
  // Thirty bars are two in each of the three guards plus two in each of the twelve digits drawn as
  // bars. The first of the thirteen digits has no bars of its own.
  EXPECT_EQ(HookDrawnBars(*e).size(), 30u);
}

// Every pattern table: element counts and module sums of the symbologies,
// and no two characters alike.
TEST(BarCodeText, PatternTablesAreWellFormed) {
  auto c128 = MakeBars<TPKBarsCode128>();
  std::set<std::string> seen;
  // Values 0 to 102 are data and function characters, and 103 to 105 are the three start
  // characters. They share the six-element shape, while the stop character, 106, has a seventh
  // element and is checked apart.
  for (int v = 0; v <= 105; ++v) {
    const std::string p(c128->GetCharPattern(static_cast<uint8_t>(v)));
    ASSERT_EQ(p.size(), 6u) << v;
    int sum = 0, bars = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      sum += p[i] - '0';
      // A pattern's digits are module widths that alternate bar and space, starting with a bar, so
      // even indexes are the bars.
      if (i % 2 == 0) bars += p[i] - '0';
    }
    EXPECT_EQ(sum, 11) << v;
    EXPECT_EQ(bars % 2, 0) << v;  // even bar modules: the symbology's parity
    EXPECT_TRUE(seen.insert(p).second) << v;
  }
  // The stop pattern ends on an extra bar: 2+3+3+1+1+1+2 = 13 modules, the 13 that the width tests
  // count.
  EXPECT_EQ(c128->GetCharPattern(106), "2331112");
  EXPECT_TRUE(c128->GetCharPattern(107).empty());

  auto c39 = MakeBars<TPKBarsCode39>();
  seen.clear();
  // The 43 data characters and the asterisk, which is the start and stop character.
  for (char ch : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*")) {
    const std::string p(c39->GetCharPattern(static_cast<uint8_t>(ch)));
    ASSERT_EQ(p.size(), 9u) << ch;
    // Three of the nine elements are wide, written as 2 in the table.
    EXPECT_EQ(std::count(p.begin(), p.end(), '2'), 3) << ch;
    EXPECT_TRUE(seen.insert(p).second) << ch;
  }
  // Lower case has no pattern of its own: in extended mode it is spelled as a pair such as +A
  // before the patterns are looked up.
  EXPECT_TRUE(c39->GetCharPattern('a').empty());

  auto upc = MakeBars<TPKBarsUPC>();
  auto i25 = MakeBars<TPKBars2of5>();
  auto post = MakeBars<TPKBarsPostNet>();
  for (char d = '0'; d <= '9'; ++d) {
    const std::string u(upc->GetCharPattern(static_cast<uint8_t>(d)));
    ASSERT_EQ(u.size(), 4u);
    // A digit is two bars and two spaces that fill seven modules, so twelve digits take 84 of the
    // symbol's 95 modules.
    EXPECT_EQ((u[0] - '0') + (u[1] - '0') + (u[2] - '0') + (u[3] - '0'), 7) << d;
    const std::string i(i25->GetCharPattern(static_cast<uint8_t>(d)));
    // Two wide elements out of five, which is where the symbology gets its name.
    EXPECT_EQ(std::count(i.begin(), i.end(), '2'), 2) << d;
    const std::string p(post->GetCharPattern(static_cast<uint8_t>(d)));
    // In PostNet the pattern gives heights and not widths: 2 is a full bar and 1 a half bar, so a
    // digit has two full and three half bars.
    EXPECT_EQ(std::count(p.begin(), p.end(), '2'), 2) << d;
    EXPECT_EQ(std::count(p.begin(), p.end(), '1'), 3) << d;
  }
}

// ---- Code 128 encoder --------------------------------------------------------------

TEST(BarCode128, EncodesWithTheShortestStartSet) {
  // page is the set asked for through CodePage, used is what CodePageUsed reports after encoding,
  // and values are the data values alone, without start, check or stop.
  struct Case {
    const char* text;
    bool optimize;
    TCodePage128 page;
    TCodePage128 used;
    std::vector<uint8_t> values;
  };
  // In sets A and B a printable character's value is its code minus 32, so H is 72 - 32 = 40.
  // Control characters exist in A alone, as code plus 64, so a tab is 73. In C a value is a pair
  // of digits. Values 99, 100 and 101 switch to C, B and A, and 98 is SHIFT. Literals are split
  // after an escape where a following digit or letter would be read as part of the hex number.
  const Case cases[] = {
      {"123456", true, cpCodeA, cpCodeC, {12, 34, 56}},
      // Five digits never switch to C from A or B; from C the lone digit goes through B.
      {"12345", true, cpCodeA, cpCodeC, {12, 34, 100, 21}},
      {"Hello 123456", true, cpCodeA, cpCodeB, {40, 69, 76, 76, 79, 0, 99, 12, 34, 56}},
      {"A\tB", true, cpCodeA, cpCodeA, {33, 73, 34}},
      {"AB1234CD", true, cpCodeA, cpCodeA, {33, 34, 17, 18, 19, 20, 35, 36}},
      // In C, another character returns to C when four digits follow.
      {"12X3456", true, cpCodeA, cpCodeC, {12, 100, 56, 99, 34, 56}},
      // FNC1 (U+00F1) then digits.
      {"\xC3\xB1" "0101234567", true, cpCodeA, cpCodeC, {102, 1, 1, 23, 45, 67}},
      // The code-set characters are dropped by the optimiser...
      {"\xC3\xB6" "abc", true, cpCodeA, cpCodeB, {65, 66, 67}},
      // ... and obeyed without it.
      {"abc", false, cpCodeB, cpCodeB, {65, 66, 67}},
      {"abc", false, cpCodeA, cpCodeA, {100, 65, 66, 67}},
      {"a\xC3\xB5" "B", false, cpCodeB, cpCodeB, {65, 101, 34}},
      {"12\xC3\xB6" "a", false, cpCodeC, cpCodeC, {12, 100, 65}},
      // SHIFT takes the one character after it into the other set.
      {"A\xC3\xB8" "bC\x01", false, cpCodeA, cpCodeA, {33, 98, 66, 35, 65}},
      {"b\xC3\xB8\x01" "c", false, cpCodeB, cpCodeB, {66, 98, 65, 67}},
      // A SHIFT with nothing it can shift is left out.
      {"A\xC3\xB8", false, cpCodeA, cpCodeA, {33}},
      {"A\xC3\xB8\xC3\xB1", false, cpCodeA, cpCodeA, {33, 102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto b = MakeBars<TPKBarsCode128>();
    b->Optimize = c.optimize;
    b->CodePage = c.page;
    b->SetText(c.text);
    // EncodeText comes before CodePageUsed is read, since the set in use is a result of encoding.
    EXPECT_EQ(b->EncodeText(), c.values);
    EXPECT_EQ(b->CodePageUsed, c.used);
    // The 35 modules are 11 for the start, 11 for the check value and 13 for the stop. Three data
    // values, as in 123456, give 33 + 35 = 68 modules.
    EXPECT_DOUBLE_EQ(b->GetWidth(), (11.0 * c.values.size() + 35) * b->BarWidth);
  }
}

TEST(BarCode128, CheckValueAndLimit) {
  auto b = MakeBars<TPKBarsCode128>();
  b->SetText("123456");
  // (105 + 1*12 + 2*34 + 3*56) mod 103 = 44, whatever UseChecksum says.
  b->SetUseChecksum(false);
  // SymbolValues has the start value in front and the check value at the end, but not the stop.
  // 105 is Start C.
  EXPECT_EQ(b->SymbolValues(), (std::vector<uint8_t>{105, 12, 34, 56, 44}));
  // The check text is one raw character whose code is the check value: 0x2C is 44.
  EXPECT_EQ(b->GetChecksumText(), std::string(1, '\x2C'));
  b->SetText("ABCDEF");
  b->StartCodePage = cpCodeB;
  // The argument is a ceiling on the number of values returned, and zero means no ceiling: the six
  // letters give two values, then all six.
  EXPECT_EQ(b->Encode(2).size(), 2u);
  EXPECT_EQ(b->Encode(0).size(), 6u);
  // Start value, every data value, the check value and the stop: 11 modules
  // each, 13 for the stop, bar first.
  b->SetText("Zz9");
  const auto e = Elements(HookDrawnBars(*b), Rot0);
  EXPECT_EQ(Modules(e, b->BarWidth).size(), (b->SymbolValues().size()) * 11 + 13);
}

TEST(BarCode128, LongTextsStayLinear) {
  auto b = MakeBars<TPKBarsCode128>();
  std::string text;
  // One x is followed by six digits, which forces a change of set again and again. With the digits
  // paired, seven characters take six values: switch to B, x, switch to C and three pairs.
  for (int i = 0; i < 20000; ++i) text += (i % 7 == 0) ? 'x' : static_cast<char>('0' + i % 10);
  b->SetText(text);
  // A value covers at most two digits and x needs one of its own, so 20,000 characters must give
  // more than 10,000 values. Time is not asserted: work that grew with the square of the length
  // would show as a very slow run.
  EXPECT_GT(b->EncodeText().size(), 10000u);
}

// ---- Geometry through the bar hook -----------------------------------------------

TEST(BarCodeGeometry, AnchorsAndRotationsPlaceTheBars) {
  struct Case {
    TPrintJustify justify;
    TBarCodeRotation rot;
    // Left and right follow the reading direction of the code and not the page, so with Rot90 and
    // Rot180 left is the larger coordinate.
    double left, right, center;
  };
  // UPC: 95 modules of 0.01, so W = 0.95, at Position 2.
  const Case cases[] = {
      {pjLeft, Rot0, 2, 2.95, 2.475},    {pjBlock, Rot0, 2, 2.95, 2.475},
      {pjCenter, Rot0, 1.525, 2.475, 2}, {pjRight, Rot0, 1.05, 2, 1.525},
      {pjLeft, Rot90, 2, 1.05, 1.525},   {pjCenter, Rot90, 2.475, 1.525, 2},
      {pjRight, Rot90, 2.95, 2, 2.475},  {pjRight, Rot180, 2.95, 2, 2.475},
      {pjLeft, Rot270, 2, 2.95, 2.475},  {pjRight, Rot270, 1.05, 2, 1.525},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "justify " << int(c.justify) << " rotation " << int(c.rot));
    auto b = MakeBars<TPKBarsUPC>();
    // Ten digits are padded to eleven. A UPC symbol has a fixed length, so the text has no effect
    // on the expected positions.
    b->SetText("1234567890");
    b->Position = 2;
    b->Top = 3;
    b->BarCodeJustify = c.justify;
    b->BarCodeRotation = c.rot;
    EXPECT_NEAR(b->GetLeft(), c.left, 1e-12);
    EXPECT_NEAR(b->GetRight(), c.right, 1e-12);
    EXPECT_NEAR(b->GetCenter(), c.center, 1e-12);
    // The bars run from GetLeft to GetRight, and across from Top by BarHeight
    // (toward smaller coordinates for Rot180 and Rot270).
    const auto bars = HookDrawnBars(*b);
    // The limits start reversed and far out, so the first bar replaces them all.
    double lo = 1e9, hi = -1e9, across_lo = 1e9, across_hi = -1e9;
    for (const DrawnBar& bar : bars) {
      const bool alongX = c.rot == Rot0 || c.rot == Rot180;
      // Both corners are taken into each limit because a turned bar may have its first corner at
      // the larger coordinate.
      for (double v : {alongX ? bar.X1 : bar.Y1, alongX ? bar.X2 : bar.Y2}) lo = std::min(lo, v), hi = std::max(hi, v);
      for (double v : {alongX ? bar.Y1 : bar.X1, alongX ? bar.Y2 : bar.X2})
        across_lo = std::min(across_lo, v), across_hi = std::max(across_hi, v);
    }
    EXPECT_NEAR(lo, std::min(c.left, c.right), 1e-9);
    EXPECT_NEAR(hi, std::max(c.left, c.right), 1e-9);
    // With Top at 3 and a height of 0.5, these two rotations cover 2.5 to 3 and the others 3 to
    // 3.5.
    const bool back = c.rot == Rot180 || c.rot == Rot270;
    EXPECT_NEAR(across_lo, back ? 2.5 : 3, 1e-12);
    EXPECT_NEAR(across_hi, back ? 3 : 3.5, 1e-12);
    // The first bar drawn is at the start of the code.
    const auto first = Along(bars.front(), c.rot);
    for (const DrawnBar& bar : bars) EXPECT_LE(first.first, Along(bar, c.rot).first);
  }
}

TEST(BarCodeGeometry, SettersAnchorAndMoveTop) {
  auto b = MakeBars<TPKBarsCode39>();
  // Each of these setters stores the coordinate in Position and also changes which point of the
  // symbol Position stands for, so the last call decides the anchor.
  b->SetRight(4);
  EXPECT_EQ(b->BarCodeJustify, pjRight);
  b->SetCenter(3);
  EXPECT_EQ(b->BarCodeJustify, pjCenter);
  b->SetLeft(1);
  EXPECT_EQ(b->BarCodeJustify, pjLeft);
  EXPECT_EQ(b->Position, 1);
  b->SetBottom(2);
  // SetBottom works back from the height: 2 - 0.5 = 1.5.
  EXPECT_DOUBLE_EQ(b->Top, 1.5);  // no report: no readable height
  b->SetBarTop(1);
  EXPECT_DOUBLE_EQ(b->GetBarTop(), 1);
  EXPECT_DOUBLE_EQ(b->GetHeight(), 0.5);
}

// Every symbology draws the same element sequence in each rotation.
TEST(BarCodeGeometry, RotationsKeepTheElementSequence) {
  std::vector<std::function<TPKBarsBase*()>> makers = {
      [] { return Create<TPKBarsPostNet>(nullptr); }, [] { return Create<TPKBars2of5>(nullptr); },
      [] { return Create<TPKBarsCode39>(nullptr); },  [] { return Create<TPKBarsCode128>(nullptr); },
      [] { return Create<TPKBarsUPC>(nullptr); },     [] { return Create<TPKBarsEAN>(nullptr); }};
  for (auto& make : makers) {
    std::vector<double> ref;
    for (TBarCodeRotation r : {Rot0, Rot90, Rot180, Rot270}) {
      TPKBarsBase* b = make();
      // Digits are valid in all six symbologies, so one text serves every maker.
      b->SetText("1234567");
      b->BarCodeRotation = r;
      b->Position = 5;
      b->Top = 5;
      const auto e = Elements(HookDrawnBars(*b), r);
      // Rot0 comes first in the list, so the reference is filled before another rotation is
      // compared with it.
      if (r == Rot0) ref = e;
      ASSERT_EQ(e.size(), ref.size());
      for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], ref[i], 1e-9) << i;
      b->free();
    }
  }
}

TEST(BarCodeGeometry, WidthMatchesWhatIsDrawn) {
  struct Case {
    std::function<TPKBarsBase*()> make;
    const char* text;
  };
  auto c39ext = [] {
    auto* b = Create<TPKBarsCode39>(nullptr);
    b->Extended = true;
    b->SetUseChecksum(true);
    return b;
  };
  auto i25 = [] {
    auto* b = Create<TPKBars2of5>(nullptr);
    b->SetUseChecksum(true);
    return b;
  };
  // The two 2 of 5 texts take different paths: 12345 and its check digit make six digits, while
  // 1234 and its check digit make five and need the leading zero. Both widths must count the
  // digits after padding.
  const Case cases[] = {{i25, "12345"},    {i25, "1234"},   {c39ext, "Az%"},
                        {[] { return Create<TPKBarsCode128>(nullptr); }, "Hello 123456"},
                        {[] { return Create<TPKBarsEAN>(nullptr); }, "4006381"},
                        {[] { return Create<TPKBarsPostNet>(nullptr); }, "123456789"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TPKBarsBase* b = c.make();
    b->SetText(c.text);
    const auto e = Elements(HookDrawnBars(*b), Rot0);
    double drawn = 0;
    // Bars and spaces are both added up, so the sum is the distance from the first bar's start to
    // the last bar's end.
    for (double w : e) drawn += w;
    // Code 39 ends on its last bar: the width counts no gap after it.
    EXPECT_NEAR(drawn, b->GetWidth(), 1e-9);
    b->free();
  }
}

TEST(BarCodeGeometry, PostNetSpacesAreFixedAndHalfBarsStandOnTheEdge) {
  for (TBarCodeRotation r : {Rot0, Rot90, Rot180, Rot270}) {
    SCOPED_TRACE(int(r));
    auto b = MakeBars<TPKBarsPostNet>();
    // 123 is padded to 00123 and gets check digit 4, so six digits are drawn between two frame
    // bars.
    b->SetText("123");
    b->BarWidth = 0.02;
    b->BarHeight = 0.125;
    b->Top = 4;
    b->BarCodeRotation = r;
    const auto bars = HookDrawnBars(*b);
    ASSERT_EQ(bars.size(), 2 + 6 * 5u);
    const auto e = Elements(bars, r);
    // Odd entries are the spaces. They stay at 0.0254 although the bar width is set to 0.02, so
    // the pitch here is 0.0454.
    for (std::size_t i = 1; i < e.size(); i += 2) EXPECT_NEAR(e[i], 0.0254, 1e-12);
    // The width is what is drawn: five bars and five fixed spaces a digit.
    EXPECT_NEAR(b->GetWidth(), 0.02 + 0.0254 + 6 * 5 * (0.02 + 0.0254) + 0.02, 1e-12);
    const bool back = r == Rot180 || r == Rot270;
    const double base = back ? 4 - 0.125 : 4 + 0.125;  // where the full bars end
    int half = 0;
    for (const DrawnBar& bar : bars) {
      const bool alongX = r == Rot0 || r == Rot180;
      const double a1 = alongX ? bar.Y1 : bar.X1, a2 = alongX ? bar.Y2 : bar.X2;
      const double len = std::fabs(a2 - a1);
      // The second corner lies on the base edge for full and half bars alike. A half bar is short
      // at its other end.
      EXPECT_NEAR(a2, base, 1e-12);
      // A half bar is 0.05 long whatever the rotation. A bar of any other length must have the
      // full BarHeight of 0.125.
      if (std::fabs(len - 0.05) < 1e-12)
        ++half;
      else
        EXPECT_NEAR(len, 0.125, 1e-12);
    }
    // The two frame bars are full height, so they add nothing to this count.
    EXPECT_EQ(half, 18);  // three half bars in each of the six digits
  }
}

// ---- Failures --------------------------------------------------------------------

std::string MarkTrans(const std::string& s) { return "<" + s + ">"; }

TEST(BarCodeFailures, NoReportAndNoHookRaisesTheTranslatedMessage) {
  auto b = MakeBars<TPKBarsCode128>();
  b->SetText("ABC");
  // The marks around the message show that it went through the hook. TransHook is shared by the
  // whole program, so it must be put back below before another test reads a message.
  TransHook = MarkTrans;
  try {
    b->DrawBars();
    // ADD_FAILURE does not leave the test, so the hook is restored even when no exception comes.
    ADD_FAILURE() << "no error";
  } catch (const EPrintwick& e) {
    EXPECT_STREQ(e.what(), "<TBaseReport object not defined.  Printing Aborted.>");
  }
  TransHook = DefaultTrans;
}

TEST(BarCodeFailures, NonFiniteGeometryIsRefusedBeforeDrawing) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    auto b = MakeBars<TPKBarsUPC>();
    b->SetText("1");
    b->BarWidth = bad;
    int bars = 0;
    b->OnDrawBar = [&](double, double, double, double) { ++bars; };
    EXPECT_THROW(b->DrawBars(), EPrintwick);
    // A good width is restored first, so the second exception can come from Top alone.
    b->BarWidth = 0.01;
    b->Top = bad;
    EXPECT_THROW(b->DrawBars(), EPrintwick);
    // The hook stays set over both calls, so a count of zero shows that the geometry is checked
    // before the first bar and not while drawing.
    EXPECT_EQ(bars, 0);
  }
}

// ---- On a report -----------------------------------------------------------------

class RecordingDevice : public TPKBaseDevice {
 public:
  // A page of 5100 by 6600 pixels at 600 dots per inch is 8.5 by 11 inches.
  RecordingDevice() : canvas(600, 600) {
    Printing = true;
    FPageWidth = 5100;
    FPageHeight = 6600;
  }
  TCanvas* GetCanvas() override { return &canvas; }
  // Empty text is answered here with a width of 0 and never reaches the canvas.
  int32_t TextWidth(const std::string& text) override { return text.empty() ? 0 : canvas.TextWidth(text); }
  int32_t XDPI() override { return 600; }
  int32_t YDPI() override { return 600; }
  RecordingCanvas canvas;
};

// Fails on the n-th rectangle.
class FailingReport : public SimpleCanvasReport {
 public:
  explicit FailingReport(TComponent* owner) : SimpleCanvasReport(owner) {}
  // Counted from 1 over the report's whole life. Count is raised before the comparison, so -1
  // never matches.
  int FailAt = -1;
  int Count = 0;
  std::vector<DrawnBar> Rects;  // user units, as asked
  void Rectangle(double X1, double Y1, double X2, double Y2) override {
    // The exception comes before the rectangle is stored or passed on, so a failed bar appears
    // neither in Rects nor on the canvas.
    if (++Count == FailAt) throw EPrintwick("disk full");
    Rects.push_back({X1, Y1, X2, Y2});
    SimpleCanvasReport::Rectangle(X1, Y1, X2, Y2);
  }
};

struct ReportRig {
  ReportRig() {
    report = Create<FailingReport>(nullptr);
    report->SetLocalDevice(&dev);
  }
  // The report is freed in the destructor's body, before the members are destroyed, so the device
  // it points to is still there.
  ~ReportRig() { report->free(); }
  // The body runs inside Execute, while the report is printing. Tests copy out what depends on the
  // report's state then, and read the recorded calls afterwards.
  void Run(const std::function<void(FailingReport&)>& body) {
    report->OnPrint = [&](TObject*) { body(*report); };
    report->Execute();
  }
  std::vector<TCanvasCall> Calls(TCanvasOp op) const { return dev.canvas.CallsOf(op); }
  RecordingDevice dev;
  FailingReport* report;
};

TEST(BarCodeOnReport, BarsAreSolidBlackAndBrushAndPenComeBack) {
  ReportRig rig;
  int bars = 0;
  TPenState penAfter, penAfterFailure;
  TBrushState brushAfter, brushAfterFailure;
  std::string error;
  rig.Run([&](FailingReport& r) {
    // Brush and pen are set to values that differ from the solid black the bars use, so a missed
    // restore shows in the states read back.
    r.SetBrush(clRed, bsDiagCross, nullptr);
    r.SetPen(clBlue, psDash, 3, pmXor);
    auto b = MakeBars<TPKBarsCode39>();
    b->BaseReport = &r;
    b->SetText("AB");
    b->SetPrintReadable(false);
    b->DrawBars();
    // Counted before the second DrawBars, which adds rectangles of its own.
    bars = static_cast<int>(rig.Calls(TCanvasOp::Rectangle).size());
    TCanvas* c = r.GetCanvas();
    // TPenState takes colour, style, mode, width, whereas SetPen takes the width before the mode.
    penAfter = {c->Pen().Color(), c->Pen().Style(), c->Pen().Mode(), c->Pen().Width()};
    brushAfter = {c->Brush().Color(), c->Brush().Style(), false};
    // The second symbol fails on its third bar, so the error strikes after the bar brush and pen
    // are in place. Two more bars reach the canvas.
    r.FailAt = r.Count + 3;
    try {
      b->DrawBars();
    } catch (const EPrintwick& e) {
      error = e.what();
    }
    penAfterFailure = {c->Pen().Color(), c->Pen().Style(), c->Pen().Mode(), c->Pen().Width()};
    brushAfterFailure = {c->Brush().Color(), c->Brush().Style(), false};
  });
  EXPECT_EQ(bars, 4 * 5);  // start, two characters, stop; five bars each
  // This covers both symbols, including the bars drawn before the failure.
  for (const TCanvasCall& call : rig.Calls(TCanvasOp::Rectangle)) {
    EXPECT_EQ(call.Brush, (TBrushState{clBlack, bsSolid, false}));
    EXPECT_EQ(call.Pen, (TPenState{clBlack, psInsideFrame, pmCopy, 1}));
  }
  const TPenState pen{clBlue, psDash, pmXor, 3};
  const TBrushState brush{clRed, bsDiagCross, false};
  EXPECT_EQ(penAfter, pen);
  EXPECT_EQ(brushAfter, brush);
  EXPECT_EQ(error, "disk full");
  EXPECT_EQ(penAfterFailure, pen);
  EXPECT_EQ(brushAfterFailure, brush);
}

// A bar's right edge gives up one device pixel of the report.
TEST(BarCodeOnReport, BarsLoseOnePixelOnTheRight) {
  ReportRig rig;
  rig.Run([&](FailingReport& r) {
    auto b = MakeBars<TPKBarsCode128>();
    b->BaseReport = &r;
    b->SetPrintReadable(false);
    b->Position = 1;
    b->Top = 1;
    b->SetText("1");
    b->DrawBars();
  });
  const auto& rects = rig.report->Rects;
  ASSERT_FALSE(rects.empty());
  // Start A begins with a bar of two modules.
  EXPECT_DOUBLE_EQ(rects[0].X1, 1);
  // Two modules of 0.01 from position 1 end at 1.02, and one pixel at 600 dots per inch is taken
  // off. Rects holds the values as asked, before rounding to pixels, so the comparison can be
  // exact.
  EXPECT_DOUBLE_EQ(rects[0].X2, 1.02 - 1.0 / 600);
  EXPECT_DOUBLE_EQ(rects[0].Y1, 1);
  EXPECT_DOUBLE_EQ(rects[0].Y2, 1.5);
}

// Turned, a bar still gives up its pixel on its width, never on its length,
// and never grows: in every rotation the first bar of Start A is two modules
// less one device pixel wide and the full height long.
TEST(BarCodeOnReport, BarsLoseOnePixelOfTheirWidthInEveryRotation) {
  for (TBarCodeRotation rot : {Rot0, Rot90, Rot180, Rot270}) {
    SCOPED_TRACE(int(rot) * 90);
    ReportRig rig;
    rig.Run([&](FailingReport& r) {
      auto b = MakeBars<TPKBarsCode128>();
      b->BaseReport = &r;
      b->SetPrintReadable(false);
      b->BarCodeRotation = rot;
      b->Position = 2;
      b->Top = 2;
      b->SetText("1");
      b->DrawBars();
    });
    const auto& rects = rig.report->Rects;
    ASSERT_FALSE(rects.empty());
    const auto& bar = rects[0];
    const bool alongX = rot == Rot0 || rot == Rot180;
    // The pixel belongs to the axis the code runs along: the horizontal resolution for Rot0 and
    // Rot180, the vertical one for the others.
    const double pixel = 1.0 / (alongX ? rig.report->XDPI : rig.report->YDPI);
    // The absolute value is needed because a turned bar's corners may come in falling order. A
    // pixel taken off the wrong end would make the bar wider and fail.
    EXPECT_NEAR(std::fabs(alongX ? bar.X2 - bar.X1 : bar.Y2 - bar.Y1), 0.02 - pixel, 1e-12);
    EXPECT_NEAR(std::fabs(alongX ? bar.Y2 - bar.Y1 : bar.X2 - bar.X1), 0.5, 1e-12);
  }
}

struct TextRun {
  std::string text;
  // Position in device pixels, escapement in tenths of a degree, and a negative font height giving
  // the character height in pixels.
  int32_t x, y, escapement, height;
  uint32_t align;
};

// Runs come back in the order they were drawn, which the tests for digit groups rely on.
std::vector<TextRun> TextRuns(const ReportRig& rig) {
  std::vector<TextRun> runs;
  for (const TCanvasCall& c : rig.Calls(TCanvasOp::TextOut))
    runs.push_back({c.Text, c.Args[0], c.Args[1], c.Font.Escapement, c.Font.Height, c.TextAlign});
  return runs;
}

TEST(BarCodeOnReport, ReadableTextFollowsJustifyPrintTopAndRotation) {
  struct Case {
    TBarCodeRotation rot;
    TPrintJustify justify;
    bool top;
  };
  const Case cases[] = {{Rot0, pjCenter, false}, {Rot0, pjLeft, true},  {Rot0, pjRight, false},
                        {Rot90, pjLeft, false},  {Rot180, pjLeft, true}, {Rot270, pjCenter, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rotation " << int(c.rot) << " justify " << int(c.justify) << " top "
                                    << c.top);
    ReportRig rig;
    double lh = 0, d = 0, left = 0, right = 0, center = 0, barTop = 0, barBottom = 0, tw = 0;
    int32_t rotationAfter = -1;
    rig.Run([&](FailingReport& r) {
      // 45 degrees matches none of the bar code rotations, so reading it back afterwards proves a
      // restore.
      r.SetFontRotation(45);
      auto b = MakeBars<TPKBarsCode128>();
      b->BaseReport = &r;
      b->Position = 4;
      b->Top = 4;
      b->BarCodeRotation = c.rot;
      b->TextJustify = c.justify;
      b->BarCodeJustify = pjCenter;
      b->PrintTop = c.top;
      b->PrintChecksum = false;
      b->SetText("\xC3\xB1" "AB12");  // FNC1 prints as nothing
      b->DrawBars();
      rotationAfter = r.GetFontRotation();
      lh = r.GetLineHeight();
      d = r.GetLineDescent();
      left = b->GetLeft(), right = b->GetRight(), center = b->GetCenter();
      barTop = b->GetBarTop(), barBottom = b->GetBarBottom();
      // The width is measured with unrotated text and after the symbol is drawn, so it does not
      // affect what was recorded.
      r.SetFontRotation(0);
      tw = r.TextWidth("AB12");
    });
    EXPECT_EQ(rotationAfter, 45);
    const auto runs = TextRuns(rig);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "AB12");
    // The enumerators count quarter turns, and a quarter turn is 900 tenths of a degree.
    EXPECT_EQ(runs[0].escapement, int(c.rot) * 900);
    auto px = [](double v) { return static_cast<int32_t>(std::nearbyint(v * 600)); };
    if (c.rot == Rot0) {
      // Under the bars the line starts at their bottom; on top it ends at their top.
      const double baseline = c.top ? barTop - d : barBottom + lh - d;
      EXPECT_NEAR(runs[0].y, px(baseline) + 1, 1);
      const double x = c.justify == pjCenter ? center : c.justify == pjRight ? right : left;
      EXPECT_NEAR(runs[0].x, px(x), 1);
    } else {
      // Rotated text is drawn from its start point along its baseline.
      const double along = c.justify == pjCenter ? center + (c.rot == Rot270 ? -tw / 2 : tw / 2) : left;
      // The baseline's coordinate across the code. With Rot90 the text's lower side faces larger
      // X, so the baseline lies a line height less the descent beyond the bars' far edge at 4.5.
      // With Rot270 it is the mirror image from 3.5. With Rot180 and text on top the letters hang
      // upside down, so the descent reaches back up to the bars' edge.
      double across;
      if (c.rot == Rot90) across = lh + 4 + 0.5 - d;
      else if (c.rot == Rot180) across = barTop + d;
      else across = 4 - 0.5 - lh + d;
      // With Rot180 the code runs along X, and with Rot90 and Rot270 along Y, so the recorded pair
      // is swapped accordingly.
      const int32_t ax = c.rot == Rot180 ? runs[0].x : runs[0].y;
      const int32_t cx = c.rot == Rot180 ? runs[0].y : runs[0].x;
      EXPECT_NEAR(ax, px(along), 2);
      EXPECT_NEAR(cx, px(across), 2);
    }
  }
}

TEST(BarCodeOnReport, PrintChecksumShowsTheCheckCharacterTheSymbolCarries) {
  struct Case {
    bool use, print;
    const char* shown;
  };
  // W appears only when the symbol carries a check character and printing it is asked for. With
  // use off and print on there is no character to show.
  for (const Case& c : {Case{true, true, "CODE39W"}, Case{true, false, "CODE39"}, Case{false, true, "CODE39"}}) {
    ReportRig rig;
    rig.Run([&](FailingReport& r) {
      auto b = MakeBars<TPKBarsCode39>();
      b->BaseReport = &r;
      b->SetUseChecksum(c.use);
      b->PrintChecksum = c.print;
      b->SetText("CODE39");
      b->DrawBars();
    });
    const auto runs = TextRuns(rig);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, c.shown);
  }
}

TEST(BarCodeOnReport, UPCDrawsShortDataBarsAndDigitGroups) {
  ReportRig rig;
  double size = 0, sizeAfter = 0, readable = 0, lh = 0;
  rig.Run([&](FailingReport& r) {
    r.SetFont("Arial", 12);
    size = r.GetFontSize();
    auto b = MakeBars<TPKBarsUPC>();
    b->BaseReport = &r;
    b->Position = 1;
    b->Top = 1;
    b->BarWidth = 0.013;
    b->SetText("03600029145");
    // Read before drawing, while the report still has the 12 point font from which the readable
    // size is worked out.
    readable = b->GetReadableFontSize();
    b->DrawBars();
    sizeAfter = r.GetFontSize();
    lh = r.GetLineHeight();
  });
  EXPECT_EQ(sizeAfter, size);
  const auto runs = TextRuns(rig);
  // Number system digit, left five, right five and check digit, in that order.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "0");
  EXPECT_EQ(runs[1].text, "36000");
  EXPECT_EQ(runs[2].text, "29145");
  EXPECT_EQ(runs[3].text, "2");
  // The outer digits are a third smaller than the groups, which use the readable size.
  EXPECT_NEAR(runs[1].height, -std::nearbyint(readable * 600 / 72), 1);
  EXPECT_NEAR(runs[0].height, -std::nearbyint(readable * 2 / 3 * 600 / 72), 1);
  EXPECT_EQ(runs[3].height, runs[0].height);
  // The first digit ends at its point and the last one starts there, so both grow away from the
  // symbol.
  EXPECT_EQ(runs[0].align & TA_HMASK, uint32_t(TA_RIGHT));
  EXPECT_EQ(runs[3].align & TA_HMASK, uint32_t(TA_LEFT));
  // Groups centred under their halves: modules 24 and 71 from the left edge.
  EXPECT_NEAR(runs[1].x, std::nearbyint((1 + 24 * 0.013) * 600), 1);
  EXPECT_NEAR(runs[2].x, std::nearbyint((1 + 71 * 0.013) * 600), 1);
  // The six guard bars full height, the 24 data bars half a line shorter.
  std::map<int32_t, int> heights;
  // Rectangle arguments are left, top, right, bottom, so this groups the bars by height. The map
  // is ordered, so its last entry is the tallest.
  for (const TCanvasCall& c : rig.Calls(TCanvasOp::Rectangle)) heights[c.Args[3] - c.Args[1]]++;
  ASSERT_EQ(heights.size(), 2u);
  EXPECT_EQ(heights.rbegin()->second, 6);
  EXPECT_EQ(heights.begin()->second, 24);
  // The two heights come from edges rounded to whole pixels, hence the wider tolerance.
  EXPECT_NEAR(heights.rbegin()->first - heights.begin()->first, lh / 2 * 600, 1.5);
}

TEST(BarCodeOnReport, EANPrintsThreeGroupsAtFullSize) {
  ReportRig rig;
  rig.Run([&](FailingReport& r) {
    auto b = MakeBars<TPKBarsEAN>();
    b->BaseReport = &r;
    b->Position = 1;
    b->Top = 1;
    b->BarWidth = 0.013;
    b->SetText("400638133393");
    b->DrawBars();
  });
  const auto runs = TextRuns(rig);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "4");
  EXPECT_EQ(runs[1].text, "006381");
  // The last group ends with the check digit 1, which was not in the text that was set.
  EXPECT_EQ(runs[2].text, "333931");
  // The digit before the bars keeps the size of the groups, unlike the smaller outer digits of
  // UPC.
  EXPECT_EQ(runs[0].height, runs[1].height);
}

// The box a recorded text covers on the device, from its start point, its
// alignment, its escapement (a multiple of 90 degrees) and its font's
// ascent and descent: left, top, right, bottom.
std::array<double, 4> TextBox(const TCanvasCall& c) {
  const TTextMetric tm = TextMetricOf(c.Font, 600);
  const double w = c.TextWidth;
  double u0 = 0, u1 = w;  // along the baseline
  // Without a right or centre flag the text starts at its point. Likewise, without a top or bottom
  // flag the point lies on the baseline.
  if ((c.TextAlign & TA_HMASK) == TA_RIGHT) u0 = -w, u1 = 0;
  if ((c.TextAlign & TA_HMASK) == TA_CENTER) u0 = -w / 2, u1 = w / 2;
  double v0 = -tm.Ascent, v1 = tm.Descent;  // across it, downwards
  if ((c.TextAlign & TA_VMASK) == TA_TOP) v0 = 0, v1 = tm.Ascent + tm.Descent;
  if ((c.TextAlign & TA_VMASK) == TA_BOTTOM) v0 = -tm.Ascent - tm.Descent, v1 = 0;
  const double a = c.Font.Escapement / 10.0 * std::acos(-1.0) / 180;
  // Rounding turns the tiny cosine of 90 degrees into an exact 0. Device Y grows downwards, hence
  // the minus: an escapement of 900 gives the direction (0, -1), text running up the page, with
  // its lower side toward larger X.
  const double dx = std::round(std::cos(a)), dy = -std::round(std::sin(a));  // the baseline's direction
  const double nx = -dy, ny = dx;                                          // downwards from the text
  std::array<double, 4> box{1e9, 1e9, -1e9, -1e9};
  for (double u : {u0, u1})
    for (double v : {v0, v1}) {
      // Each of the four corners is turned about the start point. With left-aligned text 100 wide
      // at 90 degrees, the box runs from y - 100 to y and from x - ascent to x + descent.
      const double x = c.Args[0] + u * dx + v * nx, y = c.Args[1] + u * dy + v * ny;
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
  return box;
}

// The readable digits of EAN and UPC stand beside or under the guard bars,
// never on them, whichever way the symbol is turned: the guard bars are the
// longest bars, and no digit's box crosses one.
TEST(BarCodeOnReport, UPCAndEANDigitsClearTheGuardBarsInEveryRotation) {
  struct Symbol {
    const char* name;
    // Both makers return the base type, so one body can drive UPC and EAN. release() hands the
    // object to the new owner.
    std::function<TOwned<TPKBarsUPC>()> make;
    const char* text;
    size_t pieces;
  };
  const Symbol symbols[] = {
      {"UPC", [] { return TOwned<TPKBarsUPC>(MakeBars<TPKBarsUPC>().release()); }, "03600029145", 4},
      {"EAN", [] { return TOwned<TPKBarsUPC>(MakeBars<TPKBarsEAN>().release()); }, "590123412345", 3},
  };
  for (const Symbol& s : symbols)
    for (TBarCodeRotation rot : {Rot0, Rot90, Rot180, Rot270})
      for (double bw : {0.010, 0.013, 0.015}) {
        SCOPED_TRACE(::testing::Message() << s.name << " rotation " << int(rot) * 90 << " bar width " << bw);
        ReportRig rig;
        rig.Run([&](FailingReport& r) {
          r.SetFont("Arial", 10);
          auto b = s.make();
          b->BaseReport = &r;
          b->Position = 3;
          b->Top = 3;
          b->BarWidth = bw;
          b->BarCodeRotation = rot;
          b->SetText(s.text);
          b->DrawBars();
        });
        const auto texts = rig.Calls(TCanvasOp::TextOut);
        ASSERT_EQ(texts.size(), s.pieces);
        const bool alongX = rot == Rot0 || rot == Rot180;
        // A bar's length is its extent across the code, which is vertical on the page for Rot0 and
        // Rot180 and horizontal otherwise.
        auto length = [&](const TCanvasCall& c) { return alongX ? c.Args[3] - c.Args[1] : c.Args[2] - c.Args[0]; };
        const auto bars = rig.Calls(TCanvasOp::Rectangle);
        int32_t longest = 0;
        for (const TCanvasCall& c : bars) longest = std::max(longest, length(c));
        int guards = 0;
        for (const TCanvasCall& bar : bars) {
          // Rounding may make two guard bars differ by one pixel, so a bar that close to the
          // longest still counts as a guard.
          if (length(bar) < longest - 1) continue;
          ++guards;
          for (const TCanvasCall& t : texts) {
            const auto box = TextBox(t);
            // The comparisons are strict, so a digit that touches a bar's edge without covering
            // part of it passes.
            const bool crosses = box[0] < bar.Args[2] && bar.Args[0] < box[2] && box[1] < bar.Args[3] && bar.Args[1] < box[3];
            EXPECT_FALSE(crosses) << '"' << t.Text << "\" at " << box[0] << ',' << box[1] << '-' << box[2] << ','
                                  << box[3] << " on the guard bar " << bar.ToString();
          }
        }
        // Without this count the test could pass by comparing the digits with too few bars.
        EXPECT_EQ(guards, 6);
      }
}

TEST(BarCodeOnReport, ReadableFontSizeIsTheLargestThatFits) {
  ReportRig rig;
  rig.Run([&](FailingReport& r) {
    r.SetFont("Arial", 20);
    const double start = r.GetFontSize();
    TPKFontRecord font;
    // Kept to put the font back after each trial, since the next width must start its search from
    // 20 points again.
    r.GetFontRecord(font);
    for (double bw : {0.013, 0.0085}) {
      SCOPED_TRACE(bw);
      auto b = MakeBars<TPKBarsUPC>();
      b->BaseReport = &r;
      b->BarWidth = bw;
      // The method returns nine tenths of the size it found, so dividing by 0.9 gives the fitted
      // size itself.
      const double found = b->GetReadableFontSize() / 0.9;
      EXPECT_EQ(r.GetFontSize(), start);
      // The room is the two halves of 42 modules each, without the guards: 84 * 0.013 = 1.092.
      const double room = 84 * bw;
      r.SetFontSize(found);
      EXPECT_LE(r.TextWidth("0000000000"), room);
      // One step larger must no longer fit, which together with the check before it makes the
      // found size the largest.
      r.SetFontSize(found + 0.1);
      EXPECT_GT(r.TextWidth("0000000000"), room);
      // On the 0.1-point grid below the report's size.
      EXPECT_NEAR(std::fmod(start - found + 1e-9, 0.1), 0, 1e-6);
      r.SetFontRecord(font);
    }
    // Too narrow at any size: the report's size, times 0.9.
    auto b = MakeBars<TPKBarsEAN>();
    b->BaseReport = &r;
    // With no width there is no room for the digits at any size, so the search ends without a
    // result.
    b->BarWidth = 0;
    EXPECT_DOUBLE_EQ(b->GetReadableFontSize(), 0.9 * start);
    // Already fitting: the report's size.
    b->BarWidth = 0.1;
    EXPECT_DOUBLE_EQ(b->GetReadableFontSize(), 0.9 * start);
  });
}

TEST(BarCodeOnReport, ReadableHeightTakesTheLine) {
  ReportRig rig;
  rig.Run([&](FailingReport& r) {
    auto b = MakeBars<TPKBarsCode39>();
    b->BaseReport = &r;
    b->Top = 2;
    // The readable text takes one line of the report, a sixth of an inch here, and the next check
    // adds it to the bars' 0.5.
    EXPECT_DOUBLE_EQ(b->GetReadableHeight(), 1.0 / 6);
    EXPECT_DOUBLE_EQ(b->GetHeight(), 0.5 + 1.0 / 6);
    b->PrintTop = true;
    // With the text on top its line comes first, so the bars start one line beyond Top.
    EXPECT_DOUBLE_EQ(b->GetBarTop(), 2 + 1.0 / 6);
    b->BarCodeRotation = Rot180;
    // Rot180 grows toward smaller Y, so the line and the bars are subtracted from Top instead of
    // added.
    EXPECT_DOUBLE_EQ(b->GetBarTop(), 2 - 1.0 / 6);
    EXPECT_DOUBLE_EQ(b->GetBottom(), 2 - 0.5 - 1.0 / 6);
    b->SetPrintReadable(false);
    EXPECT_DOUBLE_EQ(b->GetReadableHeight(), 0);
  });
}

}  // namespace
}  // namespace zefa
