// Embedded formatting codes: the readers, the state, the builder and its
// order, numbers under both decimal separators, and the report side (font
// state, widths with the tab grid, line height, the report's own measuring of
// coded text).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/recording_canvas.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/testing/simple_canvas_report.h"
#include "runtime/output/text/text_format.h"

namespace zefa {
namespace {

// Groups written readably: '[' is byte 1, '|' byte 2, ']' byte 4, '~' byte 3.
std::string G(std::string s) {
  // The four marks are swapped in place and bytes of 0x80 and up pass through, so UTF-8 text
  // survives. The price is that a test text can't hold a literal bracket, bar or tilde.
  for (char& c : s) {
    if (c == '[') c = '\x01';
    else if (c == '|') c = '\x02';
    else if (c == ']') c = '\x04';
    else if (c == '~') c = '\x03';
  }
  return s;
}

// Inverse of G, so expectations and failure messages show groups as text. A byte 4 that stands
// outside a group also comes back as ']'.
std::string Readable(std::string s) {
  for (char& c : s) {
    if (c == '\x01') c = '[';
    else if (c == '\x02') c = '|';
    else if (c == '\x04') c = ']';
    else if (c == '\x03') c = '~';
  }
  return s;
}

// ---- Readers ------------------------------------------------------------------

TEST(PKTFCodes, ReadCodeWalksAcrossGroupsAndText) {
  // The byte 3 inside the name is dropped from the argument, giving "Nname". The lone opening byte
  // at the end is an open, empty group: it yields code 0 once before the reader reports the end.
  const std::string text = G("ab[B1|Nna~me]cd[JC|r]e[");
  std::vector<std::string> seen;
  std::size_t pos = 0;
  // The position is passed by reference and carries the reader from one code to the next, skipping
  // the plain text between groups. Code ' ' is the only way out of this loop.
  for (;;) {
    char code;
    std::string arg;
    ReadPKTFCode(text, pos, code, arg);
    if (code == ' ') break;
    seen.push_back(code == '\0' ? std::string("<0>") + arg : std::string(1, code) + arg);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"B1", "Nname", "JC", "r", "<0>"}));
}

TEST(PKTFCodes, NextRunSplitsGroupsFromText) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> runs;  // codes, text
  };
  // Each run is a stretch of text with the codes that come before it. Adjacent groups are joined
  // into one codes string, codes at the end give a run with empty text, and a closing byte with no
  // open group is ordinary text.
  const Case cases[] = {
      {"plain text", {{"", "plain text"}}},
      {"[B1]bold[B0]", {{"[B1]", "bold"}, {"[B0]", ""}}},
      {"a[I1][U1]b", {{"", "a"}, {"[I1][U1]", "b"}}},
      {"[Z10|B1", {{"[Z10|B1", ""}}},  // an open group runs to the end
      {"x[B1]]y", {{"", "x"}, {"[B1]", "]y"}}},
  };
  for (const Case& c : cases) {
    const std::string text = G(c.text);
    std::vector<std::pair<std::string, std::string>> runs;
    // Unlike ReadPKTFCode above, which starts from 0, this reader counts positions from 1. The
    // loop therefore includes text.size(), or a last run of one character would be missed.
    std::size_t pos = 1;
    while (pos <= text.size()) {
      std::string run, codes;
      NextPKTFRun(text, pos, run, codes);
      runs.emplace_back(Readable(codes), Readable(run));
    }
    EXPECT_EQ(runs, c.runs) << c.text;
  }
}

TEST(PKTFCodes, VisibleLengthCountsCharactersOutsideGroups) {
  EXPECT_EQ(PKTFVisibleLength(G("")), 0u);
  EXPECT_EQ(PKTFVisibleLength(G("abc")), 3u);
  EXPECT_EQ(PKTFVisibleLength(G("[B1]ab[B0]c")), 3u);
  // Nine bytes outside the group make six characters: the accented letter takes two bytes and the
  // euro sign three.
  EXPECT_EQ(PKTFVisibleLength(G("caf\xC3\xA9 \xE2\x82\xAC[B1]")), 6u);  // "café €"
  // A group that is never closed hides everything to the end, so "xyz" belongs to the name
  // argument and only "ab" is counted.
  EXPECT_EQ(PKTFVisibleLength(G("ab[B1|Nxyz")), 2u);
  const std::string s = G("[R]\xC3\xBC");
  EXPECT_EQ(PKTFVisibleLength(s.data(), s.size()), 1u);
}

// ---- State ----------------------------------------------------------------------

TEST(PKTFState, ParseAppliesEveryCode) {
  struct Case {
    std::string codes;
    // A plain function pointer, so the lambdas below can't capture locals; each one judges nothing
    // but the state it is handed.
    void (*check)(const TPKTFState&);
  };
  const std::string name50(50, 'n');
  // Flag codes never raise here: B with no argument, with "x" or with "0" just clears the flag.
  // Number codes are stricter, as the next test shows.
  const Case cases[] = {
      {"[B1|I1|U1|K1|S1|P1]", [](const TPKTFState& s) {
         // The state holds subscript and superscript as separate flags, so both can be on. The
         // choice between them is made when the codes are applied to a report font.
         EXPECT_TRUE(s.Bold && s.Italic && s.Underline && s.StrikeOut && s.Subscript && s.Superscript);
       }},
      {"[B1|B]", [](const TPKTFState& s) { EXPECT_FALSE(s.Bold); }},
      {"[B1|Bx]", [](const TPKTFState& s) { EXPECT_FALSE(s.Bold); }},
      {"[B1|B0]", [](const TPKTFState& s) { EXPECT_FALSE(s.Bold); }},
      {"[C255|Z10.5|F0.25|L1|G-0.5]", [](const TPKTFState& s) {
         EXPECT_EQ(s.Color, 255);
         EXPECT_EQ(s.Size, 10.5);
         EXPECT_EQ(s.FirstIndent, 0.25);
         EXPECT_EQ(s.LeftIndent, 1);
         EXPECT_EQ(s.RightIndent, -0.5);
       }},
      {"[Z1~2]", [](const TPKTFState& s) { EXPECT_EQ(s.Size, 12); }},
      {"[HF|JR]", [](const TPKTFState& s) {
         EXPECT_EQ(s.Pitch, fpFixed);
         EXPECT_EQ(s.Justify, pjRight);
       }},
      {"[HV|HX|JB|J?|J]", [](const TPKTFState& s) {
         // An unknown or absent letter leaves the earlier choice alone: HX keeps the pitch from
         // HV, and both J? and J keep the block setting from JB.
         EXPECT_EQ(s.Pitch, fpVariable);
         EXPECT_EQ(s.Justify, pjBlock);
       }},
      {"[NCourier New|Z20|B1|JC|L1|R]", [](const TPKTFState& s) { EXPECT_EQ(s, TPKTFState{}); }},
      {"[NCourier New|Z20|B1|C5|HF|JC|L1|r]", [](const TPKTFState& s) {
         // Lower-case r clears the style flags, colour and pitch but keeps name, size,
         // justification and indents. Upper-case R in the case before returns every field to its
         // default.
         EXPECT_EQ(s.Name, "Courier New");
         EXPECT_EQ(s.Size, 20);
         EXPECT_FALSE(s.Bold);
         EXPECT_EQ(s.Color, 0);
         EXPECT_EQ(s.Pitch, fpDefault);
         EXPECT_EQ(s.Justify, pjCenter);
         EXPECT_EQ(s.LeftIndent, 1);
       }},
      {"[X9|b1|B1|", [](const TPKTFState& s) { EXPECT_TRUE(s.Bold); }},  // unknown letters, code 0 at the end
  };
  for (const Case& c : cases) {
    TPKTFState s;
    ParsePKTF(s, G(c.codes));
    // The checks run inside lambdas that don't know their case, so the trace is what names the
    // failing codes.
    SCOPED_TRACE(c.codes);
    c.check(s);
  }
  TPKTFState s;
  ParsePKTF(s, G("[N") + name50 + G("]"));
  EXPECT_EQ(s.Name, std::string(40, 'n'));
  // 39 letters and two accented ones are 41 characters in 43 bytes. The limit of 40 characters
  // keeps 41 bytes; a cut at 40 bytes would split the first accented letter.
  ParsePKTF(s, G("[N") + std::string(39, 'x') + "\xC3\xA9\xC3\xA9" + G("]"));
  EXPECT_EQ(s.Name, std::string(39, 'x') + "\xC3\xA9");  // cut by characters
}

TEST(PKTFState, ParseFailsOnNonNumbersAfterApplyingEarlierCodes) {
  // C takes whole numbers within 32 bits, so both 1.5 and 99999999999 fail, while F fails for
  // having no argument at all.
  for (const char* bad : {"[B1|Zbig]", "[B1|C1.5]", "[B1|F]", "[B1|L1.2.3]", "[B1|G1e]", "[B1|C99999999999]"}) {
    TPKTFState s;
    EXPECT_THROW(ParsePKTF(s, G(bad)), EConvertError) << bad;
    // Parsing isn't rolled back on failure. A caller that needs all or nothing has to parse into a
    // copy.
    EXPECT_TRUE(s.Bold) << bad;
  }
}

TEST(PKTFState, BuildEmitsDifferencesInFixedOrder) {
  TPKTFState s;
  s.Bold = true;
  s.Size = 10;
  s.LeftIndent = 0.5;
  std::string codes, result;
  // Only fields that differ from the reference state are written, and the group is left open so
  // that more codes can follow.
  BuildPKTF(codes, TPKTFState{}, s, result);
  EXPECT_EQ(Readable(result), "[L0.5|Z10|B1");

  TPKTFState all;
  all.FirstIndent = 0.25;
  all.LeftIndent = 1;
  all.RightIndent = 2;
  all.Name = "Times New Roman";
  all.Size = 9.5;
  all.Bold = all.Italic = all.Underline = all.StrikeOut = all.Subscript = all.Superscript = true;
  all.Pitch = fpFixed;
  all.Color = -2147483633;  // a system colour
  all.Justify = pjBlock;
  // The full form starts with R and closes its group, so its meaning doesn't depend on the state
  // before it. Pitch is set above but no H code is written for it.
  EXPECT_EQ(Readable(PKTFStateToCodes(all)),
            "[R|F0.25|L1|G2|NTimes New Roman|Z9.5|B1|I1|U1|K1|S1|P1|C-2147483633|JB]");

  // Appends to what is there; the reference decides what differs.
  codes = G("[Z8");
  // The existing "[Z8" is continued with a separator instead of a new group. Bold is on in both
  // states and so gets no code, whereas fields that return to their defaults must be spelled out,
  // such as F0 and NArial.
  BuildPKTF(codes, all, s, result);
  EXPECT_EQ(Readable(codes), "[Z8|F0|L0.5|G0|NArial|Z10|I0|U0|K0|S0|P0|C0|JL");
  EXPECT_EQ(result, codes);
}

TEST(PKTFState, StateToCodesRoundTrips) {
  EXPECT_EQ(Readable(PKTFStateToCodes(TPKTFState{})), "[R]");
  TPKTFState pitch;
  pitch.Pitch = fpFixed;
  EXPECT_EQ(Readable(PKTFStateToCodes(pitch)), "[R]");

  std::vector<TPKTFState> states(6);
  states[1].Bold = states[1].Underline = true;
  states[2].Name = "Courier New";
  states[2].Size = 1.0 / 3;  // needs all 15 digits
  states[3].Color = 0xFF8000;
  states[3].Justify = pjCenter;
  states[4].FirstIndent = -0.125;
  states[4].LeftIndent = 1e-7;
  states[4].RightIndent = 123456789012345.0;
  states[5].Superscript = states[5].StrikeOut = true;
  states[5].Justify = pjRight;
  for (const TPKTFState& want : states) {
    TPKTFState got;
    // The target starts out dirty on purpose: the comparisons hold only if the leading R clears
    // what was there. Pitch isn't compared, since the codes don't carry it.
    got.Bold = got.Italic = true;
    got.Name = "Other";
    ParsePKTF(got, PKTFStateToCodes(want));
    EXPECT_EQ(got.Name, want.Name);
    // 15 digits of 1/3 are off by about 3.3E-16. EXPECT_DOUBLE_EQ allows four steps of the double,
    // here about 2.2E-16, and would reject that.
    EXPECT_NEAR(got.Size, want.Size, 1e-14);
    EXPECT_EQ(got.Bold, want.Bold);
    EXPECT_EQ(got.Italic, want.Italic);
    EXPECT_EQ(got.Underline, want.Underline);
    EXPECT_EQ(got.StrikeOut, want.StrikeOut);
    EXPECT_EQ(got.Superscript, want.Superscript);
    EXPECT_EQ(got.Color, want.Color);
    EXPECT_EQ(got.Justify, want.Justify);
    EXPECT_DOUBLE_EQ(got.FirstIndent, want.FirstIndent);
    EXPECT_DOUBLE_EQ(got.LeftIndent, want.LeftIndent);
    EXPECT_DOUBLE_EQ(got.RightIndent, want.RightIndent);
  }
}

TEST(PKTFState, JustifyFromCodes) {
  struct Case {
    std::string text;
    TPrintJustify expected;
  };
  const Case cases[] = {
      {"no codes", pjRight},       {"[R|JC]x", pjCenter},   {"[R]x", pjLeft},
      {"[JX]x", pjRight},          {"[JB]a[JC]b", pjBlock}, {"[JX]a[JC]b", pjRight},
      {"a[B1|JL]b[R]", pjLeft},    {"[B1]a[R]b", pjLeft},
  };
  // The second argument is the fallback for texts that settle nothing. An unknown letter gives the
  // fallback even when a valid J code follows later, as in "[JX]a[JC]b", while a B1 group is
  // passed over and the later R gives left.
  for (const Case& c : cases) EXPECT_EQ(PKTFJustify(G(c.text), pjRight), c.expected) << c.text;
}

// ---- Numbers -------------------------------------------------------------------

class PKTFNumbers : public ::testing::Test {
 protected:
  // The format settings are shared by the whole process, so a separator changed in one test would
  // leak into the next without this reset.
  void TearDown() override { FormatSettings() = TFormatSettings::EnglishUS(); }
};

TEST_F(PKTFNumbers, GeneralFormatWithFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain notation runs from 0.0001 up to 1e14; 0.00001 and 1e15 already use an exponent, written
  // without a plus sign or padding zeros. Rounding to 15 digits also turns 0.1 + 0.2 into "0.3".
  const Case cases[] = {
      {0, "0"},         {12, "12"},         {0.5, "0.5"},        {-0.125, "-0.125"},
      {10.25, "10.25"}, {1.0 / 3, "0.333333333333333"},          {2.0 / 3, "0.666666666666667"},
      {0.0001, "0.0001"}, {0.00001, "1E-5"}, {1.5e-7, "1.5E-7"}, {1e14, "100000000000000"},
      {1e15, "1E15"},   {123456789012345678.0, "1.23456789012346E17"}, {0.1 + 0.2, "0.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PKTFFloatToStr(c.value), c.text);
    // The tolerance scales with the value, so for 0 it is 0 and the match must be exact.
    EXPECT_NEAR(PKTFStrToFloat(c.text), c.value, std::fabs(c.value) * 1e-14) << c.text;
  }
  // The largest doubles would round past the range at 15 digits; they are
  // written so that they still read back.
  const double big = std::numeric_limits<double>::max();
  // The limit is about 1.79769313486231571E308; at 15 digits it would become 1.79769313486232E308,
  // which is above the range and would raise on reading.
  EXPECT_NEAR(PKTFStrToFloat(PKTFFloatToStr(big)), big, big * 1e-14);
  EXPECT_NEAR(PKTFStrToFloat(PKTFFloatToStr(-big)), -big, big * 1e-14);
}

TEST_F(PKTFNumbers, LocaleSeparatorWrittenBothRead) {
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(PKTFFloatToStr(10.5), "10,5");
  EXPECT_EQ(PKTFFloatToStr(1.5e-7), "1,5E-7");
  TPKTFState s;
  s.Size = 10.5;
  s.LeftIndent = 0.75;
  EXPECT_EQ(Readable(PKTFStateToCodes(s)), "[R|L0,75|Z10,5]");
  // Texts written under either locale read under either.
  for (const char* t : {"10,5", "10.5", " 10.5 ", "+10.5", "1.05e1", "1,05E+1", "105E-1"})
    EXPECT_EQ(PKTFStrToFloat(t), 10.5) << t;
  FormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(PKTFStrToFloat("10,5"), 10.5);
  TPKTFState back;
  ParsePKTF(back, G("[R|L0,75|Z10,5]"));
  EXPECT_EQ(back, s);
}

TEST_F(PKTFNumbers, MalformedNumbersRaise) {
  // The two separators count as one kind, so "1,2.3" has one too many. Infinity, NaN and
  // hexadecimal are refused although the C library's own parser takes them.
  for (const char* t : {"", " ", "-", ".", "1.2.3", "1,2.3", "1e", "1e+", "e5", "1x", "inf", "nan", "1e400", "0x10"})
    EXPECT_THROW(PKTFStrToFloat(t), EConvertError) << t;
  // Too small is not an error: the value underflows to 0, while 1e400 above raises.
  EXPECT_EQ(PKTFStrToFloat("1e-400"), 0.0);
  EXPECT_EQ(PKTFStrToInt("-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(PKTFStrToInt(" 16777215"), 16777215);
  for (const char* t : {"", "-", "2147483648", "1.0", "12a", "99999999999999999999"})
    EXPECT_THROW(PKTFStrToInt(t), EConvertError) << t;
}

// ---- Report side ------------------------------------------------------------------

class CodesReport;

// A device that draws on a recording canvas and measures plain text as the
// report below does.
class CodesDevice : public TPKBaseDevice {
 public:
  explicit CodesDevice(int32_t dpi) : dpi_(dpi), canvas(dpi, dpi) {
    Printing = true;
    FPageWidth = static_cast<int32_t>(8.5 * dpi);
    FPageHeight = 11 * dpi;
  }
  TCanvas* GetCanvas() override { return &canvas; }
  int32_t XDPI() override { return dpi_; }
  int32_t YDPI() override { return dpi_; }
  // Defined further down, because CodesReport is only declared at this point and its members can't
  // be called yet.
  int32_t TextWidth(const std::string& text) override;
  void BeginDoc() override {}
  void EndDoc() override {}
  void AbortDoc() override {}
  void NextPage(bool) override {}

  int32_t dpi_;
  RecordingCanvas canvas;
  // Not owned. It must be set before TextWidth is called, which uses it without a check.
  CodesReport* report = nullptr;
};

// Text extents from a simple rule, so widths are known exactly: every
// character is as wide as the font's size in points, twice that when bold;
// a tab is one unit.
class CodesReport : public SimpleCanvasReport {
 public:
  explicit CodesReport(TComponent* owner) : SimpleCanvasReport(owner) {}
  TSize GetTextExtent(const std::string& Text) override {
    extents.push_back(Text);
    const TPKFontRecord& f = FontRecord();
    // The size is cut to a whole number first, so a 9.5 point font would measure as 9 units per
    // character.
    const int32_t per = static_cast<int32_t>(f.Size) * (f.Bold ? 2 : 1);
    return TSize{static_cast<int32_t>(CharCount(Text)) * per, 10};
  }
  std::vector<std::string> extents;
};

int32_t CodesDevice::TextWidth(const std::string& text) { return report->GetTextExtent(text).cx; }

struct CodesRig {
  explicit CodesRig(int32_t dpi = 100) : dev(dpi) {
    report = Create<CodesReport>(nullptr);
    report->SetLocalDevice(&dev);
    // Report and device point at each other; this second link has to be in place before Run, or
    // the device can't measure.
    dev.report = report;
  }
  // The destructor body runs before members are destroyed, so the report is freed while its device
  // still exists.
  ~CodesRig() { report->free(); }
  // The body runs inside OnPrint, during Execute, so its checks see a report that is printing on
  // the rig's device.
  void Run(const std::function<void(CodesReport&)>& body) {
    report->OnPrint = [this, body](TObject*) { body(*report); };
    report->Execute();
  }
  CodesDevice dev;
  CodesReport* report;
};

TEST(PKTFReport, ApplySetsTheReportFont) {
  CodesRig rig;
  rig.Run([](CodesReport& r) {
    r.SetFont("Times New Roman", 9);
    r.SetFontRotation(90);
    // The report font keeps 60 characters of the name, not the 40 of TPKTFState. The justification
    // and indent codes are accepted but have no place in the font checks below.
    ApplyPKTF(r, G("[B1|I1|U1|K1|S1|C255|Z20|HF|JC|F1|L1|G1|N") + std::string(70, 'x') + G("]"));
    // This is a copy, so it has to be fetched again after each later ApplyPKTF.
    TPKFontRecord f = r.FontRecord();
    EXPECT_TRUE(f.Bold && f.Italic && f.Underline && f.StrikeOut && f.Subscript);
    EXPECT_EQ(f.Color, 255);
    EXPECT_EQ(f.Size, 20);
    EXPECT_DOUBLE_EQ(f.Height, 20.0 / 72);
    EXPECT_EQ(f.Pitch, 2);
    EXPECT_EQ(f.Name, std::string(60, 'x'));
    EXPECT_EQ(f.Rotation, 90);

    ApplyPKTF(r, G("[P1]"));  // superscript replaces subscript
    EXPECT_TRUE(r.FontRecord().Superscript);
    EXPECT_FALSE(r.FontRecord().Subscript);

    ApplyPKTF(r, G("[r]"));
    f = r.FontRecord();
    EXPECT_FALSE(f.Bold || f.Italic || f.Underline || f.StrikeOut || f.Subscript || f.Superscript);
    EXPECT_EQ(f.Color, 0);
    EXPECT_EQ(f.Pitch, 0);
    // The reset reaches the rotation set through SetFontRotation too, which the codes applied
    // earlier had left at 90.
    EXPECT_EQ(f.Rotation, 0);
    EXPECT_EQ(f.Size, 20);  // r keeps name and size
    EXPECT_EQ(f.Name, std::string(60, 'x'));

    ApplyPKTF(r, G("[B1|R]"));
    f = r.FontRecord();
    EXPECT_EQ(f.Name, "Arial");
    EXPECT_EQ(f.Size, 12);
    EXPECT_DOUBLE_EQ(f.Height, 1.0 / 6);
    EXPECT_FALSE(f.Bold);

    // Sizes of 0 or less are no size; huge ones are held to a bound.
    ApplyPKTF(r, G("[Z0]"));
    EXPECT_EQ(r.FontRecord().Size, 12);
    ApplyPKTF(r, G("[Z-5]"));
    EXPECT_EQ(r.FontRecord().Size, 12);
    ApplyPKTF(r, G("[Z1e300]"));
    EXPECT_LE(r.FontRecord().Size, 16384);

    // An unreadable number stops the codes; those before it stay applied.
    EXPECT_THROW(ApplyPKTF(r, G("[I1|Zx|U1]")), EConvertError);
    EXPECT_TRUE(r.FontRecord().Italic);
    EXPECT_FALSE(r.FontRecord().Underline);
    // Indents aren't part of the font, yet their numbers are still parsed, so a bad one raises
    // here as well.
    EXPECT_THROW(ApplyPKTF(r, G("[Lwide]")), EConvertError);
  });
}

TEST(PKTFReport, TabGridWidths) {
  // 100 dpi and a tab spacing of 0.5 inch: the grid is 50 units.
  CodesRig rig(100);
  rig.Run([](CodesReport& r) {
    r.SetFont("Arial", 10);  // 10 units per character
    struct Case {
      std::string text;
      // Both values are in device units, and the result is the position where the text ends, start
      // included. From 45, "x" ends at 55 and the tab moves on to 100, so the result is 100 and
      // not 55.
      int32_t start, width;
    };
    const Case cases[] = {
        {"", 0, 0},          {"abc", 0, 30},        {"\t", 0, 50},    {"\tx", 0, 60},
        {"abcde\t", 0, 50},  // a tab that ends on a grid line adds nothing
        {"abcdef\t", 0, 100}, {"a\t\tb", 0, 60},    {"\t", 7, 50},    {"x\t", 45, 100},
        {"\t", 101, 150},
    };
    for (const Case& c : cases) EXPECT_EQ(PKTFTabTextWidth(r, c.text, c.start), c.width) << c.text;
    r.TabCharWidth = 0.001;  // a grid below one unit leaves tabs in place
    EXPECT_EQ(PKTFTabTextWidth(r, "ab\tc", 0), 30);
    r.TabCharWidth = 0;
    // With no spacing the tabs add no width: three characters make 30, plus the start of 3.
    EXPECT_EQ(PKTFTabTextWidth(r, "ab\t\tc", 3), 33);
  });
}

TEST(PKTFReport, CodedWidthIsMeasuredRunByRun) {
  CodesRig rig(100);
  rig.Run([](CodesReport& r) {
    r.SetFont("Arial", 10);
    // Text with nothing visible measures 1, not 0, and the same goes for a text of codes alone.
    EXPECT_EQ(PKTFTextWidth(r, ""), 1);
    EXPECT_EQ(PKTFTextWidth(r, G("[B1]")), 1);
    EXPECT_EQ(PKTFTextWidth(r, "abc"), 30);
    // 2 x 10, then 2 bold at 20, then 1 at 10 again; tabs run on across runs.
    EXPECT_EQ(PKTFTextWidth(r, G("ab[B1]cd[B0]e")), 20 + 40 + 10);
    // "ab" ends at 20, the tab in the next run continues from there to 50, and "c" adds 30 at the
    // new size.
    EXPECT_EQ(PKTFTextWidth(r, G("ab[Z30]\tc")), 50 + 30);
    EXPECT_EQ(PKTFTextWidth(r, G("[R]x")), 12);
    // The report's font is left as it was.
    EXPECT_EQ(r.FontRecord().Size, 10);
    EXPECT_FALSE(r.FontRecord().Bold);
    // The report measures coded text the same way (the coded-text seam).
    EXPECT_DOUBLE_EQ(r.TextWidth(G("ab[B1]cd")), 60.0 / 100);
    // A malformed group fails the measurement but leaves the font alone.
    EXPECT_THROW(PKTFTextWidth(r, G("a[Zbig]b")), EConvertError);
    EXPECT_EQ(r.FontRecord().Size, 10);
  });
}

TEST(PKTFReport, TruncateDropsTrailingGroupsWhole) {
  CodesRig rig(100);
  rig.Run([](CodesReport& r) {
    r.SetFont("Arial", 10);
    // 0.2 inch is 20 units, room for two characters of 10. The group after the cut goes with the
    // dropped text.
    EXPECT_EQ(r.TruncateText(G("Total[B1]"), 0.2), "To");
    // The width is exactly 20 + 40 = 60 units, so a text that just fits is kept whole, closing
    // codes included.
    EXPECT_EQ(r.TruncateText(G("ab[B1]cd[B0]"), 0.6), G("ab[B1]cd[B0]"));
    // 40 units hold "ab" at 20 and one bold character at 20. The group before the "c" stays
    // because it shapes text that is kept.
    EXPECT_EQ(r.TruncateText(G("ab[B1]cd[B0]"), 0.4), G("ab[B1]c"));
    EXPECT_EQ(r.TruncateText(G("[B1]\xC3\xA9\xC3\xA9"), 0.2), G("[B1]\xC3\xA9"));
  });
}

TEST(PKTFReport, LineHeightOfTheTallestRun) {
  CodesRig rig(100);
  rig.Run([](CodesReport& r) {
    r.SetFont("Arial", 36);
    // Text that starts with codes: the font before them does not count.
    EXPECT_DOUBLE_EQ(PKTFLineHeight(r, G("[Z10]a[Z18]b[Z9]c")), 18.0 / 72);
    // Here "a" comes before the first group, so the report's own 36 points count and outweigh the
    // 10.
    EXPECT_DOUBLE_EQ(PKTFLineHeight(r, G("a[Z10]b")), 36.0 / 72);
    EXPECT_DOUBLE_EQ(PKTFLineHeight(r, ""), 36.0 / 72);
    // Runs without text count too.
    EXPECT_DOUBLE_EQ(PKTFLineHeight(r, G("[Z10]a[Z48]")), 48.0 / 72);
    EXPECT_EQ(r.FontRecord().Size, 36);
    r.SetUnitsFactor(25.4);
    // 72 points are one inch, and the factor of 25.4 units per inch turns that into 25.4.
    EXPECT_DOUBLE_EQ(PKTFLineHeight(r, G("[Z72]")), 25.4);
  });
}

}  // namespace
}  // namespace zefa
