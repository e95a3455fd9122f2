// RTF import: the groups it writes, how braces keep and restore formatting,
// the tables, text decoding, hostile input, and documents made by other
// programs compared with the plain text those programs read from them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/output/output_enums.h"
#include "runtime/output/tests/rtf_fixtures.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/text/rtf_import.h"
#include "runtime/output/text/text_format.h"

namespace zefa {
namespace {

std::string Readable(std::string s) {
  for (char& c : s) {
    if (c == '\x01') c = '[';
    else if (c == '\x02') c = '|';
    else if (c == '\x04') c = ']';
  }
  return s;
}

std::string Import(std::string_view rtf) { return Readable(RTFToPKTF(rtf)); }

// The text without its groups.
std::string Plain(std::string_view coded) {
  std::string out, run, codes;
  std::size_t pos = 1;
  while (pos <= coded.size()) {
    NextPKTFRun(coded, pos, run, codes);
    out += run;
  }
  return out;
}

// The state in force where Needle (visible text) begins.
TPKTFState StateAt(std::string_view coded, std::string_view needle) {
  TPKTFState s;
  std::string run, codes;
  std::size_t pos = 1;
  while (pos <= coded.size()) {
    NextPKTFRun(coded, pos, run, codes);
    ParsePKTF(s, codes);
    if (run.find(needle) != std::string::npos) return s;
  }
  ADD_FAILURE() << "not found: " << needle;
  return s;
}

using testing::Words;

TEST(RTFImport, GroupsAreFullFirstThenShortest) {
  EXPECT_EQ(Import("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f1\\fs20 A\\b B\\b0 C\\par}"),
            "[R|NCourier New|Z10]A[B1]B[B0]C\r\n");
  // Braces restore: bold inside a group ends with it.
  EXPECT_EQ(Import("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f1\\fs20 A{\\b B}C}"),
            "[R|NCourier New|Z10]A[B1]B[B0]C");
  // Back to the default: the full form is shorter than the changes.
  EXPECT_EQ(Import("{\\rtf1 a{\\b b}c}"), "[R]a[B1]b[R]c");
  EXPECT_EQ(Import("{\\rtf1 a{\\b\\i\\ul\\strike b}c}"), "[R]a[B1|I1|U1|K1]b[R]c");
  // A tie goes to the changes.
  EXPECT_EQ(Import("{\\rtf1{\\colortbl;\\red10;}\\b\\cf1 x{\\i\\ul\\strike y}z}"),
            "[R|B1|C10]x[I1|U1|K1]y[I0|U0|K0]z");
  // Nothing written for a state that changed back before any text.
  EXPECT_EQ(Import("{\\rtf1 a\\b\\b0 b}"), "[R]ab");
}

TEST(RTFImport, ControlWords) {
  struct Case {
    const char* rtf;
    const char* coded;
  };
  const Case cases[] = {
      {"{\\rtf1 \\i x\\i0\\ul y\\ulnone\\sub z\\nosupersub\\super w}", "[R|I1]x[R|U1]y[R|S1]z[R|P1]w"},
      {"{\\rtf1\\qc\\li1440\\ri720\\fi-360 x\\par\\pard y}", "[R|F-0.25|L1|G0.5|JC]x\r\n[R]y"},
      {"{\\rtf1\\qr a\\qj b\\ql c}", "[R|JR]a[JB]b[R]c"},
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\cf1 r\\cf2 b\\cf9 x\\cf0 y}",
       "[R|C255]r[C16711680]b[R]xy"},
      {"{\\rtf1\\b\\fs30\\cf1 a\\plain b}", "[R|Z15|B1]a[R]b"},
      {"{\\rtf1\\b\\fs30 a\\pntext b}", "[R|Z15|B1]a[B0]b"},
      {"{\\rtf1 a\\tab b\\bullet\\endash\\emdash\\lquote\\rquote\\ldblquote\\rdblquote}",
       "[R]a\tb\u2022\u2013\u2014\u2018\u2019\u201C\u201D"},
      // A manual line break stays in the paragraph, a page break ends it.
      {"{\\rtf1 a\\line b\\page c}", "[R]a\vb\r\nc"},
      // Words that are not listed, \u among them, leave only their fallback text.
      {"{\\rtf1 a\\column b\\u8364\\'80 d\\~e}", "[R]ab\u20AC de"},
      {"{\\rtf1 \\b1 on\\b0 off\\b00 on}", "[R|B1]on[R]off[B1]on"},
      {"{\\rtf1{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier;}}\\deff0 x{\\f1 y}\\f5 z}",
       "[R|NHelvetica]x[NCourier]y[NHelvetica]z"},
      {"{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}} x}", "[R|NTimes New Roman] x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Import(c.rtf), Readable(c.coded)) << c.rtf;
}

TEST(RTFImport, LiteralsEscapesAndCodePages) {
  struct Case {
    std::string rtf;
    std::string coded;
  };
  const Case cases[] = {
      {"{\\rtf1 \\{a\\}b\\\\c}", "[R]{a}b\\c"},
      {"{\\rtf1 x\\{ \\}}", "[R]x{ }"},
      {"{\\rtf1 caf\\'e9 \\'80\\'93q\\'94}", "[R]caf\u00E9 \u20AC\u201Cq\u201D"},
      {"{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}", "[R]\u0414\u0430"},
      {"{\\rtf1\\ansicpg932 \\'e9}", "[R]\u00E9"},  // no table: Windows-1252
      // Raw bytes: Windows-1252 in a document that is not UTF-8 ...
      {"{\\rtf1 caf\xE9 \x80}", "[R]caf\u00E9 \u20AC"},
      // ... and as they stand in one that is.
      {"{\\rtf1 caf\u00E9 \u20AC \\'e9}", "[R]caf\u00E9 \u20AC \u00E9"},
      // Control characters, raw or escaped, never reach the text.
      {"{\\rtf1 a\r\nb\tc\\'01B1\\'04d\\'09e}", "[R]abcB1de"},
      // Bad escapes stop cleanly.
      {"{\\rtf1 a\\'zzb\\'4}", "[R]azzb"},
      {"{\\rtf1 a\\'", "[R]a"},
      {"\\'4", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Import(c.rtf), Readable(c.coded)) << c.rtf;
}

TEST(RTFImport, IgnorableDestinationsAreSkippedWhole) {
  EXPECT_EQ(Import("{\\rtf1{\\*\\generator x{\\b y}}{\\info{\\title T}{\\author A}}"
                   "{\\stylesheet{\\s0 Normal;}}{\\header h}{\\pict 0a0b}a{\\footnote{\\b f}}b}"),
            "[R]ab");
  // Skipping keeps the formatting of the enclosing group.
  EXPECT_EQ(Import("{\\rtf1\\b a{\\*\\x\\b0 c}b}"), "[R|B1]ab");
  // A destination word later in a group is no destination.
  EXPECT_EQ(Import("{\\rtf1{\\b \\info x}}"), "[R|B1]x");
}

TEST(RTFImport, MalformedInputStopsCleanly) {
  struct Case {
    std::string rtf;
    std::string coded;
  };
  const Case cases[] = {
      // Ends inside the tables.
      {"{\\rtf1{\\fonttbl{\\f0 Courier New;", ""},
      {"{\\rtf1{\\colortbl;\\red1", ""},
      // More closing braces than opening ones.
      {"}}{\\rtf1 \\b a}}}} b", "[R|B1]a[R] b"},
      // Indexes out of range, huge or negative.
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red9;}\\f-1\\cf-1 a\\f2000000000\\cf2000000000 b\\cf1 c}",
       "[R]ab[C9]c"},
      {"{\\rtf1{\\fonttbl{\\f2000000000 Big;}{\\f-3 Neg;}{\\f2 Two;}}\\f2 a\\f1 b}", "[R|NTwo]ab"},
      {"{\\rtf1\\deff-7{\\fonttbl{\\f0 Tahoma;}} a}", "[R] a"},
      // No font table: the one name "Arial".
      {"{\\rtf1\\b\\f0\\f3 a\\plain b}", "[R|B1]a[R]b"},
      // Parameters saturate; a lone minus is 0.
      {"{\\rtf1\\fs99999999999999999999 a\\fs- b\\li-99999999999999999999 c}",
       "[R|Z1073741823.5]ab[L-1491308.08888889]c"},
      {"{\\rtf1 \\b1234567890123456789012345678901234567890123456789012345678901234567890 x}", "[R|B1]x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Import(c.rtf), Readable(c.coded)) << c.rtf;
}

TEST(RTFImport, DeepNestingNeedsNoStack) {
  const std::string deep = "{\\rtf1 " + std::string(200000, '{') + "\\b x" + std::string(200000, '}') + " y}";
  EXPECT_EQ(Import(deep), "[R|B1]x[R] y");
  // Unclosed, and skipped.
  EXPECT_EQ(Import("{\\rtf1 a" + std::string(100000, '{')), "[R]a");
  EXPECT_EQ(Import("{\\rtf1 a{\\*" + std::string(100000, '{') + "b"), "[R]a");
}

TEST(RTFImport, WritesToAnyStream) {
  const std::string rtf = "{\\rtf1 \\b " + std::string(200000, 'x') + "\\par}";
  TMemoryStream out;
  out.WriteBuffer("pre", 3);
  RTFToPKTF(rtf.data(), rtf.size(), out);
  const std::string got(out.Bytes().begin(), out.Bytes().end());
  EXPECT_EQ(got.substr(0, 3), "pre");
  EXPECT_EQ(Readable(got.substr(3, 6)), "[R|B1]");
  EXPECT_EQ(got.size(), 3 + 6 + 200000 + 2);
  TMemoryStream empty;
  RTFToPKTF(nullptr, 0, empty);
  EXPECT_EQ(empty.Size(), 0);
}

// Documents written by other programs: the visible text equals what those
// programs read back from them (paragraph breaks aside), and formatting sits
// where they put it. Made once from the .html and .md beside them:
//   soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" x.html
//   soffice --headless --convert-to "txt:Text (encoded):UTF8" x.rtf   (byte-order mark removed)
//   pandoc -f markdown-smart -s -t rtf x.md;  pandoc -f rtf -t plain --wrap=none x.rtf
TEST(RTFImport, LibreOfficeDocument) {
  const std::string coded = RTFToPKTF(testing::ReadRtfFixture("libreoffice_formatted.rtf"));
  ASSERT_TRUE(IsValidUtf8Text(coded));
  EXPECT_EQ(Words(Plain(coded)), Words(testing::ReadRtfFixture("libreoffice_formatted.txt")));

  EXPECT_TRUE(StateAt(coded, "bold words").Bold);
  EXPECT_FALSE(StateAt(coded, ", ").Bold);
  EXPECT_TRUE(StateAt(coded, "italic words").Italic);
  EXPECT_TRUE(StateAt(coded, "underlined words").Underline);
  EXPECT_EQ(StateAt(coded, "red text").Color, 0x0000FF);
  EXPECT_EQ(StateAt(coded, "blue text").Color, 0xFF0000);
  EXPECT_EQ(StateAt(coded, "A centred").Color, 0);
  EXPECT_EQ(StateAt(coded, "Plain text").Justify, pjLeft);
  EXPECT_EQ(StateAt(coded, "A centred").Justify, pjCenter);
  EXPECT_EQ(StateAt(coded, "Right-aligned").Justify, pjRight);
  EXPECT_EQ(StateAt(coded, "A justified").Justify, pjBlock);
  EXPECT_EQ(StateAt(coded, "Courier New").Name, "Courier New");
  EXPECT_EQ(StateAt(coded, "large size").Size, 18);
  EXPECT_TRUE(StateAt(coded, "struck").StrikeOut);
  const TPKTFState indented = StateAt(coded, "An indented");
  EXPECT_EQ(indented.LeftIndent, 1);
  EXPECT_EQ(indented.RightIndent, 0.5);
  EXPECT_EQ(indented.FirstIndent, 0.5);
  const TPKTFState both = StateAt(coded, "bold italic");
  EXPECT_TRUE(both.Bold && both.Italic);
  EXPECT_FALSE(StateAt(coded, " then plain").Bold);
}

TEST(RTFImport, PandocDocument) {
  const std::string coded = RTFToPKTF(testing::ReadRtfFixture("pandoc_notes.rtf"));
  EXPECT_EQ(Words(Plain(coded)), Words(testing::ReadRtfFixture("pandoc_notes.txt")));
  EXPECT_EQ(StateAt(coded, "Release").Name, "Helvetica");
  EXPECT_TRUE(StateAt(coded, "bold figures").Bold);
  EXPECT_FALSE(StateAt(coded, " and ").Bold);
  EXPECT_TRUE(StateAt(coded, "italic remarks").Italic);
  const TPKTFState mixed = StateAt(coded, "mixed");
  EXPECT_TRUE(mixed.Bold && mixed.Italic);
  EXPECT_FALSE(StateAt(coded, " run").Italic);
  EXPECT_EQ(StateAt(coded, "code text").Name, "Courier");
  EXPECT_EQ(StateAt(coded, " and plain").Name, "Helvetica");
}

}  // namespace
}  // namespace zefa
