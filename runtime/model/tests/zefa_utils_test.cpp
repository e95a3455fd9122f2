// Runtime utilities: tolerant comparisons, name and word helpers, number
// conversion under a point and a comma locale, menu merging, the optional
// dialog and tool-window placement against a throw-away settings store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/classes/component.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/zefa_utils.h"

using namespace zefa;
namespace fs = std::filesystem;

namespace {

// Starts from the US settings and swaps both separators together; changing just the decimal one
// would leave ',' with two meanings. Inside this function the local fs hides the namespace alias
// of the same name.
TFormatSettings CommaLocale() {
  TFormatSettings fs = TFormatSettings::EnglishUS();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.MM.yyyy";
  return fs;
}

// ---- Comparisons and geometry ----------------------------------------------

TEST(ZefaUtilsCompare, ToleranceTableHoldsInDoubleArithmetic) {
  struct Case {
    double a, b;
    bool eq, gt, lt;
  };
  // At exactly one tolerance apart two answers hold at once: 1.0 and 1.0001 are equal, yet 1.0 is
  // also less. Strictly inside it, as with 0.99995 and 1.0, the values are just equal.
  const Case cases[] = {
      {1.0, 1.0001, true, false, true},       // exactly one tolerance apart
      {1.0, 1.00011, false, false, true},
      {1.0001, 1.0, true, true, false},
      {0.99995, 1.0, true, false, false},
      {0.3001, 0.3, true, true, false},
      {10.0001, 10.0, true, true, false},
      {2.0, 2.0, true, false, false},
      {-1.0, -1.0002, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(FEQ(c.a, c.b), c.eq);
    EXPECT_EQ(FNE(c.a, c.b), !c.eq);
    EXPECT_EQ(FGT(c.a, c.b), c.gt);
    // FLE is the negation of FGT, not "less or equal" built from FEQ: for 1.0001 and 1.0 FEQ is
    // true and FLE is false. Code that mixes these helpers has to allow for that.
    EXPECT_EQ(FLE(c.a, c.b), !c.gt);
    EXPECT_EQ(FLT(c.a, c.b), c.lt);
    EXPECT_EQ(FGE(c.a, c.b), !c.lt);
  }
  // Ties give the first argument (told apart by the sign of zero).
  EXPECT_FALSE(std::signbit(MinF(0.0, -0.0)));
  EXPECT_TRUE(std::signbit(MaxF(-0.0, 0.0)));
  EXPECT_EQ(MinI(-3, 2), -3);
  EXPECT_EQ(MaxI(-3, 2), 2);
}

TEST(ZefaUtilsCompare, PointsAndRectanglesUseTheTolerance) {
  const TZefaRect r = ZefaRect(1, 1, 2, 2);
  // The point is 0.00005 past the right edge, half the tolerance of 0.0001 that the comparison
  // table shows, so it still counts as inside.
  EXPECT_TRUE(PointInRect(r, ZefaPoint(2.00005, 1.5)));
  EXPECT_TRUE(PointInRect(r, ZefaPoint(1, 1)));
  EXPECT_FALSE(PointInRect(r, ZefaPoint(2.001, 1.5)));
  EXPECT_FALSE(PointInRect(r, ZefaPoint(1.5, 0.99)));

  TZefaRect out;
  EXPECT_TRUE(RectIntersect(out, r, ZefaRect(2, 0, 3, 1)));  // touching at a corner
  // The larger of the lefts and tops and the smaller of the rights and bottoms: max(1, 2) = 2,
  // max(1, 0) = 1, min(2, 3) = 2, min(2, 1) = 1.
  EXPECT_EQ(out, ZefaRect(2, 1, 2, 1));
  EXPECT_TRUE(RectIntersect(out, r, ZefaRect(1.5, 1.5, 5, 5)));
  EXPECT_EQ(out, ZefaRect(1.5, 1.5, 2, 2));
  // A gap of 0.01 is beyond the tolerance. What out holds after a false result is not checked, so
  // callers should not rely on it.
  EXPECT_FALSE(RectIntersect(out, r, ZefaRect(2.01, 0, 3, 3)));
}

// ---- Strings and names --------------------------------------------------------

TEST(ZefaUtilsStrings, CutWordSkipsDelimitersInsideAngleBrackets) {
  struct Case {
    std::string in, delims, word, rest;
    char delim;
  };
  // The word and the rest both come back trimmed: " first ; second " gives "first" and "second". A
  // delimiter in first place gives an empty word but is still consumed, so a loop over the string
  // moves on.
  const Case cases[] = {
      {"a<b,c>,d", ",", "a<b,c>", "d", ','},
      {" first ; second ", ";,", "first", "second", ';'},
      {",lead", ",", "", "lead", ','},
      {"  alone  ", ",", "alone", "", '\0'},
      {"<a,b", ",", "<a,b", "", '\0'},       // never closed: all of it is skipped
      {"x>y,z", ",", "x>y", "z", ','},        // a stray ">" changes nothing
      {"", ",", "", "", '\0'},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    // Starts as a character that no row expects, so the '\0' rows prove that CutWord writes the
    // delimiter even when it finds none.
    char d = 'x';
    EXPECT_EQ(CutWord(s, d, c.delims), c.word) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
    EXPECT_EQ(d, c.delim) << c.in;
  }
}

TEST(ZefaUtilsStrings, BracketNamesAndTheirStripping) {
  // A blank or a letter outside ASCII calls for brackets, while digits and the underscore do not.
  // A name already in brackets is returned as it is, so a second call does not nest them.
  EXPECT_EQ(BracketName("Order Date"), "<Order Date>");
  EXPECT_EQ(BracketName("Order_1"), "Order_1");
  EXPECT_EQ(BracketName(""), "");
  EXPECT_EQ(BracketName("<Already>"), "<Already>");
  EXPECT_EQ(BracketName("Gr\xC3\xB6\xC3\x9F" "e"), "<Gr\xC3\xB6\xC3\x9F" "e>");
  EXPECT_EQ(StripBrackets("<Order Date>"), "Order Date");
  // The ">" that closes "<Order Date" is dropped, but the later one has no open bracket before it
  // and stays as a comparison sign.
  EXPECT_EQ(StripBrackets("Cust.<Order Date> > 3"), "Cust.Order Date > 3");
  EXPECT_EQ(StripBrackets("a<<b>c"), "abc");
}

TEST(ZefaUtilsStrings, ExtractQuotedHandlesDoubledAndMissingQuotes) {
  struct Case {
    std::string in;
    char quote;
    std::string result, rest;
  };
  // A doubled quote inside stands for one quote character, and blanks after the closing quote are
  // removed from the rest. Both "no quote" and "''" give an empty result; the rest tells them
  // apart, since it is left untouched when the text does not start with a quote.
  const Case cases[] = {
      {"'it''s' x", '\'', "it's", "x"},
      {"\"a\"\"\"   ", '"', "a\"", ""},
      {"'open ''end", '\'', "open 'end", ""},
      {"no quote", '\'', "", "no quote"},
      {"''", '\'', "", ""},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(ExtractQuoted(s, c.quote), c.result) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

TEST(ZefaUtilsStrings, WordIndexCountsWholeWordsCaseSensitively) {
  // Each word is introduced by a backquote and its position counts from 1, which leaves 0 free to
  // mean "not in the list".
  const std::string list = "`BEGIN`END`ENDIF`IF`THEN";
  EXPECT_EQ(WordIndex("BEGIN", list), 1);
  EXPECT_EQ(WordIndex("END", list), 2);    // not mistaken for the start of ENDIF
  EXPECT_EQ(WordIndex("ENDIF", list), 3);
  EXPECT_EQ(WordIndex("IF", list), 4);     // not the tail of ENDIF
  EXPECT_EQ(WordIndex("THEN", list), 5);   // last word, no closing backquote
  EXPECT_EQ(WordIndex("then", list), 0);
  // The start of THEN is not enough for a match: the word has to end where the list entry ends.
  EXPECT_EQ(WordIndex("THE", list), 0);
}

TEST(ZefaUtilsStrings, SameStrFoldsCaseAndTreatsEmptyApart) {
  EXPECT_TRUE(SameStr("Report1", "REPORT1"));
  // The two strings differ in case in every letter, including the two-byte first one, so folding
  // ASCII alone would fail here.
  EXPECT_TRUE(SameStr("\xC3\x84rger", "\xC3\xA4RGER"));              // Ärger
  EXPECT_TRUE(SameStr("\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD0\xA0\xD0\x98"));  // При
  EXPECT_FALSE(SameStr("Report1", "Report12"));
  EXPECT_FALSE(SameStr("", "a"));
  EXPECT_TRUE(SameStr("", ""));
}

TEST(ZefaUtilsStrings, NumbersOnlyKeepsDigitsOneSeparatorAndALeadingMinus) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  // The commas go, the first point stays and the second is dropped: 1,234.56.7 becomes 1234.567.
  // The minus counts as leading because no digit comes before it, although "$" does; in "1-2" it
  // comes too late.
  EXPECT_EQ(NumbersOnly("$-1,234.56.7", us), "-1234.567");
  EXPECT_EQ(NumbersOnly("1-2", us), "12");
  EXPECT_EQ(NumbersOnly("x-1,5,0", de), "-1,50");
  EXPECT_EQ(NumbersOnly("", us), "");
}

// ---- Numbers --------------------------------------------------------------------

TEST(ZefaUtilsNumbers, Flt2StrUnderPointAndCommaLocales) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  struct Case {
    double v;
    int digits;
    const char* point;
    const char* comma;  // nothing is stripped when the separator is not "."
  };
  // Under the point locale trailing zeros are stripped, so 2.5 with 3 digits is "2.5", while the
  // comma locale keeps "2,500". The row for one third asks for 20 digits: 15 significant ones are
  // produced and zeros fill up to 18 decimals, the most that appear.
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
    // The -1.5e16 row holds a comma in its point column and is skipped here; its US result is
    // checked by itself after the loop.
    if (std::string(c.point).find(',') == std::string::npos) {
      EXPECT_EQ(Flt2Str(c.v, static_cast<uint8_t>(c.digits), us), c.point);
    }
    EXPECT_EQ(Flt2Str(c.v, static_cast<uint8_t>(c.digits), de), c.comma);
  }
  EXPECT_EQ(Flt2Str(-1.5e16, 0, us), "-1.5E16");
  // Values that are not finite come back as words instead of an exception, whatever number of
  // digits is asked for.
  EXPECT_EQ(Flt2Str(std::nan(""), 2, us), "NAN");
  EXPECT_EQ(Flt2Str(-HUGE_VAL, 2, us), "-INF");
}

TEST(ZefaUtilsNumbers, StrToFloatDefAcceptsPointAndLocaleSeparatorOnly) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  // No valid row yields -99, so this result can only mean that the default was returned.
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
    // The default is finite, so even the "nan", "inf" and overflow rows have to give a finite
    // number.
    EXPECT_TRUE(std::isfinite(u) && std::isfinite(d));
    EXPECT_DOUBLE_EQ(u, c.us);
    EXPECT_DOUBLE_EQ(d, c.de);
  }
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", de), 1.5);
  // Stricter than StrToFloatDef, which reads "1.5" as 1.5 under the same comma locale: here a
  // point that is not the locale's decimal separator raises an error.
  EXPECT_THROW(StrToFloat("1.5", de), EConvertError);
}

TEST(ZefaUtilsNumbers, CurrencyAndDateConversions) {
  const TFormatSettings us = TFormatSettings::EnglishUS(), de = CommaLocale();
  // Value counts ten-thousandths. 1.23455 is 12345.5 of them and goes up to the even 12346;
  // 1.23465 is 12346.5 and goes down to the same number.
  EXPECT_EQ(StrToCurr("1.23455", us).Value, 12346);  // half to even at the fourth decimal
  EXPECT_EQ(StrToCurr("1.23465", us).Value, 12346);
  EXPECT_EQ(StrToCurr("-0.00005", us).Value, 0);
  EXPECT_EQ(StrToCurr("12,5", de).Value, 125000);
  // The limits are those of a 64-bit integer divided by 10000. They have 19 digits, more than a
  // double can hold, so a conversion by way of double would miss them. The negative side reaches
  // one step further, to .5808, which is why the positive .5808 below overflows.
  EXPECT_EQ(StrToCurr("922337203685477.5807", us).Value, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToCurr("-922337203685477.5808", us).Value, std::numeric_limits<int64_t>::min());
  EXPECT_THROW(StrToCurr("922337203685477.5808", us), EConvertError);
  EXPECT_THROW(StrToCurr("1e30", us), EConvertError);
  EXPECT_EQ(StrToCurrDef("x", Currency{7}, us).Value, 7);

  // A date-time is a count of days with the time as its fraction, so the expected value is simply
  // the sum of the two parts.
  EXPECT_DOUBLE_EQ(StrToDateTime("3/15/2024 2:30 PM", us), EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 0, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("15.03.2024 14:30:15", de), EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 15, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("12/31/1899", us), EncodeDate(1899, 12, 31));
  // A time without a date belongs to day zero, and midnight is the fraction zero.
  EXPECT_DOUBLE_EQ(StrToDateTime("12:00 AM", us), 0.0);
  // February 30 is refused rather than carried over into March, as is hour 25 in the next check;
  // both give the default.
  EXPECT_DOUBLE_EQ(StrToDateTimeDef("2/30/2024", -1, us), -1);
  EXPECT_DOUBLE_EQ(StrToDateTimeDef("3/15/2024 25:00", -1, us), -1);
  EXPECT_DOUBLE_EQ(StrToDateTimeDef("soon", -1, us), -1);
}

TEST(ZefaUtilsNumbers, SignedEncodingIsAZigZagOverTheWholeRange) {
  // Zero and positive values map to 2v and negative ones to -2v - 1, so small magnitudes of either
  // sign stay small: 3 gives 6 and -2 gives 3. INT32_MIN gives 4294967295, the top of the unsigned
  // range, which leaves no code unused.
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {3, 6},
      {INT32_MAX, 0xFFFFFFFEu}, {INT32_MIN, 0xFFFFFFFFu}};
  for (auto [v, u] : cases) {
    EXPECT_EQ(EncodeSigned(v), u) << v;
    EXPECT_EQ(DecodeSigned(u), v) << u;
  }
}

// ---- Lists and errors ------------------------------------------------------------------

struct Counted : TObject {
  // Counts live instances through a reference to the caller's variable, so that variable must
  // outlive every object created with it.
  explicit Counted(int& n) : n_(n) { ++n_; }
  ~Counted() override { --n_; }
  int& n_;
};

TEST(ZefaUtilsLists, ClearingFreesEveryObjectAndTheStackPeeksFromTheTop) {
  int alive = 0;
  std::vector<TObject*> list = {Create<Counted>(alive), nullptr, Create<Counted>(alive)};
  ClearObjectList(&list);
  EXPECT_TRUE(list.empty());
  // A null list is accepted, just as the null entries in the two lists are.
  ClearObjectList(nullptr);
  TStringList strings;
  strings.AddObject("a", Create<Counted>(alive));
  strings.AddObject("b", nullptr);
  ClearStringList(&strings);
  EXPECT_EQ(strings.Count(), 0);
  // Covers both lists: two objects from the vector and one from the string list must have been
  // destroyed by now.
  EXPECT_EQ(alive, 0);

  TZefaStackList stack;
  // The stack is given addresses of local integers, so it must hand back the same pointers and
  // must not free them.
  int a = 0, b = 0;
  EXPECT_EQ(stack.Pop(), nullptr);
  stack.Push(&a);
  stack.Push(&b);
  EXPECT_EQ(stack.Peek(), &b);
  // Depth counts down from the top, so 1 is the entry beneath it. A depth of 2 with two entries,
  // or a negative one, gives null.
  EXPECT_EQ(stack.PeekAt(1), &a);
  EXPECT_EQ(stack.PeekAt(2), nullptr);
  EXPECT_EQ(stack.PeekAt(-1), nullptr);
  EXPECT_EQ(stack.Pop(), &b);
  EXPECT_EQ(stack.Pop(), &a);
  EXPECT_TRUE(stack.IsEmpty());
}

TEST(ZefaUtilsErrors, ZefaErrorAndAbortReport) {
  try {
    ZefaError("Invalid Project Format");
    // Reached only if ZefaError returns, which it must not do.
    FAIL();
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "Invalid Project Format");
  }
  TComponent* c = Create<TComponent>(nullptr);
  AbortReport(c);  // no hook: nothing happens
  // Static, so that the lambda can use it without a capture.
  static int calls = 0;
  AbortReportProc = [](TComponent*) { return ++calls == 1; };
  EXPECT_THROW(AbortReport(c), EAbort);  // engine found: aborted, then the silent abort
  EXPECT_NO_THROW(AbortReport(c));       // no engine this time
  // Null returns before the hook is asked, which is why the count below is still 2.
  EXPECT_NO_THROW(AbortReport(nullptr));
  EXPECT_EQ(calls, 2);
  // The hook outlives this test, so it is cleared to keep later AbortReport calls from reaching
  // the lambda.
  AbortReportProc = nullptr;
  c->free();
}

// ---- Designer helpers -------------------------------------------------------------------

struct FakeControl : IZefaEnableControl {
  bool enabled = true, windowed = false;
  std::vector<IZefaEnableControl*> kids;
  void SetEnabled(bool v) override { enabled = v; }
  bool IsWindowed() const override { return windowed; }
  std::vector<IZefaEnableControl*> ChildControls() const override { return kids; }
};

TEST(ZefaUtilsDesigner, EnableControlsReachesChildrenOfWindowedControlsOnly) {
  FakeControl panel, inner, leaf, plain, plainChild;
  panel.windowed = inner.windowed = true;
  panel.kids = {&inner};
  inner.kids = {&leaf};
  plain.kids = {&plainChild};
  // Two levels below the panel are reached because panel and inner are both windowed. The plain
  // control is disabled itself, but its child is left alone, and the null entry is skipped.
  EnableControls(false, {&panel, nullptr, &plain});
  EXPECT_FALSE(panel.enabled || inner.enabled || leaf.enabled || plain.enabled);
  EXPECT_TRUE(plainChild.enabled);
}

// Writes the menu tree as one string, each item as caption, group and, after a colon, its
// children: File in group 1 with Open in group 0 is "File(1:Open(0))". One comparison then checks
// order and nesting.
std::string Captions(const TZefaMenuItem& m) {
  std::string s;
  for (const auto& i : m.Items) {
    s += i->Caption + "(" + std::to_string(i->GroupIndex);
    if (!i->Items.empty()) s += ":" + Captions(*i);
    s += ")";
  }
  return s;
}

TEST(ZefaUtilsDesigner, MergeMainMenuByGroupIndex) {
  TZefaMenu main, tool;
  int mainImages = 0, toolImages = 0, ownImages = 0;
  main.Images = &mainImages;
  main.Items.Add("File", 1)->Add("Open", 0);
  main.Items.Add("Edit", 3);
  main.Items.Add("Help", 9);

  // Differs from the main menu's list, so the checks at the end can tell which images a moved item
  // uses.
  tool.Images = &toolImages;
  tool.Items.Add("Extra", 0);
  TZefaMenuItem* file = tool.Items.Add("File", 1);
  file->Add("Export", 0);
  file->SubMenuImages = &ownImages;
  tool.Items.Add("Data", 2);
  tool.Items.Add("Tools", 3)->Add("Align", 0);
  tool.Items.Add("Dump", 3);  // sorts before "Edit"
  tool.Items.Add("Zed", 9);   // same group as "Help" but sorts after it: no place
  tool.Items.Add("Lost", 10); // beyond every group of the main menu

  // File exists in both menus under group 1, so its children are joined. Data takes the gap
  // between groups 1 and 3, Dump and Tools sort by caption around Edit, and Extra with group 0
  // goes to the end. Zed and Lost find no place and are dropped.
  MergeMainMenu(main, tool);
  EXPECT_EQ(Captions(main.Items),
            "File(1:Open(0)Export(0))Data(2)Dump(3)Edit(3)Tools(3:Align(0))Help(9)Extra(0)");
  // The tool menu ends up empty, including the items that found no place, so it cannot be merged a
  // second time.
  EXPECT_TRUE(tool.Items.Items.empty());
  // Export gets the tool menu's own images, not the ownImages list that its former parent carried.
  EXPECT_EQ(main.Items.Items[0]->Items[1]->SubMenuImages, &toolImages);
  EXPECT_EQ(main.Items.Items[1]->SubMenuImages, &toolImages);
}

TEST(ZefaUtilsDesigner, MessageWrappingBreaksAtBlanksAndMovesOnPastLongWords) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
  std::string wrapped = WrapOptionalMessage(words);
  std::size_t start = 0, lines = 0;
  for (std::size_t i = 0; i <= wrapped.size(); ++i) {
    // The end of the string closes the last line, which has no '\r' after it.
    if (i == wrapped.size() || wrapped[i] == '\r') {
      EXPECT_LE(i - start, 80u);
      start = i + 1;
      ++lines;
    }
  }
  EXPECT_GE(lines, 3u);
  EXPECT_EQ(wrapped.find('\n'), std::string::npos);

  // 200 characters without a blank: left unbroken (the loop must end).
  const std::string longWord(200, 'x');
  EXPECT_EQ(WrapOptionalMessage(longWord), longWord);
  // A long word in the middle: the text around it still wraps.
  std::string mixed = "short words here " + std::string(150, 'y') + " and then some more words" +
                      std::string(80, ' ') + "end";
  std::string m = WrapOptionalMessage(mixed);
  EXPECT_NE(m.find('\r'), std::string::npos);
  EXPECT_NE(m.find(std::string(150, 'y')), std::string::npos);

  // Positions count characters, not bytes: 79 two-byte letters and a blank
  // fit one line.
  std::string umlauts;
  for (int i = 0; i < 79; ++i) umlauts += "\xC3\xA4";
  umlauts += " tail of the message that goes on";
  // The break falls on the blank after 79 letters, which is byte 2 * 79 = 158. Counting bytes
  // would reach the limit of 80 after 40 letters, with no blank to break at.
  EXPECT_EQ(WrapOptionalMessage(umlauts).find('\r'), 158u);
}

// A store in a throw-away folder, installed as the process-wide one.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/zf-utils-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    previous_ = platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir_ + "/settings.ini"));
  }
  void TearDown() override {
    // The earlier store goes back first, which releases the temporary one before its folder is
    // deleted.
    platform::InstallSettingsStore(std::move(previous_));
    fs::remove_all(dir_);
  }
  std::string Stored(const std::string& key, const std::string& name) {
    // Opens the file anew, so a value is found only if it has reached the disk and not just the
    // installed store's memory.
    platform::SettingsStore fresh(dir_ + "/settings.ini");
    return fresh.ReadString(key, name).value_or("<missing>");
  }
  std::string dir_;
  std::unique_ptr<platform::SettingsStore> previous_;
};

struct FakeDialogs : IOptionalDialogService {
  int shown = 0;
  bool uncheck = false;
  TOptionalDialog last;
  void ShowModal(void*, TOptionalDialog& d) override {
    ++shown;
    if (uncheck) d.Checked = false;
    // Copied after the box is unchecked, so it records the dialog as the caller gets it back.
    last = d;
  }
  int TextWidth(const std::string& line) override { return static_cast<int>(line.size()) * 6; }
  int TextHeight() override { return 14; }
};

using ZefaUtilsOptionalDialog = StoreFixture;

TEST_F(ZefaUtilsOptionalDialog, RemembersWhetherToShowTheMessage) {
  auto owned = std::make_unique<FakeDialogs>();
  // The service takes ownership below; this pointer stays usable until the old service is
  // installed again.
  FakeDialogs* fake = owned.get();
  auto old = InstallOptionalDialogService(std::move(owned));
  const std::string dialogs = "Software\\Tolvane Designs\\Zefa4\\Dialogs";

  EXPECT_TRUE(ShowOptionalDialog(nullptr, "Note", "Defaults changed.", "DefaultsChange"));
  EXPECT_EQ(fake->shown, 1);
  EXPECT_EQ(Stored(dialogs, "DefaultsChange"), "1");
  EXPECT_EQ(fake->last.FormCaption, "Note");
  EXPECT_EQ(fake->last.Width, 336);  // a short message keeps the form's size
  EXPECT_EQ(fake->last.ButtonLeft, 336 - 105);

  fake->uncheck = true;
  EXPECT_FALSE(ShowOptionalDialog(nullptr, "", "Defaults changed.", "DefaultsChange"));
  EXPECT_EQ(fake->last.FormCaption, "Message Dialog");
  // The lower-case name finds the same entry, so names in the store are matched without regard to
  // case.
  EXPECT_EQ(Stored(dialogs, "defaultschange"), "0");
  EXPECT_FALSE(ShowOptionalDialog(nullptr, "", "Defaults changed.", "DefaultsChange"));
  EXPECT_EQ(fake->shown, 2);  // turned off: not shown again

  // A long message widens the form and takes as many lines as it wraps to.
  fake->uncheck = false;
  // The first 131 characters wrap at the blank, and the run of four control characters adds two
  // breaks. Three breaks make four lines, one of them empty.
  std::string text = std::string(60, 'a') + " " + std::string(70, 'b') + "\r\n\n\r" + "c";
  EXPECT_TRUE(ShowOptionalDialog(nullptr, "", text, "LanguageChange"));
  EXPECT_EQ(fake->last.LineCount, 4);  // one wrap, then a run counting two breaks
  EXPECT_EQ(fake->last.LongestLineWidth, 70 * 6);
  // The form grows by what the longest line needs beyond 314 pixels: 420 - 314 = 106, so 336
  // becomes 442.
  EXPECT_EQ(fake->last.Width, 336 + 70 * 6 - 314);
  EXPECT_EQ(fake->last.ButtonLeft, fake->last.Width - 105);
  // Four lines need 56 + 57 = 113 pixels, less than the minimum, so the height stays 121.
  EXPECT_EQ(fake->last.Height, std::max(121, 14 * 4 + 121 - 64));
  InstallOptionalDialogService(std::move(old));
}

TEST_F(ZefaUtilsOptionalDialog, AStoreThatCannotBeOpenedShowsNothing) {
  platform::InstallSettingsStore(std::make_unique<platform::SettingsStore>(dir_));  // a folder
  auto owned = std::make_unique<FakeDialogs>();
  FakeDialogs* fake = owned.get();
  auto old = InstallOptionalDialogService(std::move(owned));
  // The result is false, the same as for a message that was turned off, and no dialog appears.
  EXPECT_FALSE(ShowOptionalDialog(nullptr, "", "x", "DefaultsChange"));
  EXPECT_EQ(fake->shown, 0);
  InstallOptionalDialogService(std::move(old));
}

struct FakeForm : IZefaToolWindow {
  std::string name = "TZefaOptionsForm";
  TZefaFormBorderStyle border = TZefaFormBorderStyle::bsSizeable;
  TZefaFormPosition position = TZefaFormPosition::poDefault;
  int left = 10, top = 20, width = 300, height = 200;
  std::string Name() const override { return name; }
  TZefaFormBorderStyle BorderStyle() const override { return border; }
  void SetPosition(TZefaFormPosition v) override { position = v; }
  int Left() const override { return left; }
  int Top() const override { return top; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetLeft(int v) override { left = v; }
  void SetTop(int v) override { top = v; }
  void SetWidth(int v) override { width = v; }
  void SetHeight(int v) override { height = v; }
  int ScreenWidth() const override { return 1024; }
  int ScreenHeight() const override { return 768; }
};

using ZefaUtilsToolWin = StoreFixture;

TEST_F(ZefaUtilsToolWin, PlacementIsSavedClampedAndRestored) {
  const std::string key = "Software\\Tolvane Designs\\Zefa4\\Dialogs\\TZefaOptionsForm";
  FakeForm f;
  PrepareToolWin(f);
  // Nothing is stored under this form's name yet, so it is centred; once a placement has been
  // saved, the second form below gets poDesigned instead.
  EXPECT_EQ(f.position, TZefaFormPosition::poScreenCenter);
  f.left = 2000;
  f.top = -5;
  SaveToolWin(f);
  // Saved as it is, even though it lies off the screen; the limit is applied on restoring, against
  // the screen of that moment.
  EXPECT_EQ(Stored(key, "Left"), "2000");
  EXPECT_EQ(Stored(key, "Top"), "-5");
  EXPECT_EQ(Stored(key, "Width"), "300");

  FakeForm g;
  PrepareToolWin(g);
  EXPECT_EQ(g.position, TZefaFormPosition::poDesigned);
  RestoreToolWin(g);
  EXPECT_EQ(g.left, 1024 - 32);  // kept 32 pixels inside the screen
  EXPECT_EQ(g.top, -5);
  EXPECT_EQ(g.width, 300);

  FakeForm fixed;
  fixed.name = "TFixed";
  fixed.border = TZefaFormBorderStyle::bsDialog;
  SaveToolWin(fixed);
  // A form whose border cannot be resized keeps its designed size, so no width is written for it.
  EXPECT_EQ(Stored("Software\\Tolvane Designs\\Zefa4\\Dialogs\\TFixed", "Width"), "<missing>");
}

TEST_F(ZefaUtilsToolWin, ValuesThatAreNotNumbersAreIgnored) {
  platform::SettingsStore& s = platform::Settings();
  // The constant already ends in a separator, so the form's name is appended directly.
  const std::string key = std::string(kZefaDialogsKey) + "TZefaOptionsForm";
  const char* bad[] = {"abc", "12px", "", "1e10", "2147483648", "nan", "0x20"};
  for (const char* v : bad) {
    // Left and Width are unusable while Top is good: each value is judged by itself, and a bad one
    // leaves the form's own number in place without stopping the others. 2147483648 is one more
    // than a 32-bit int holds.
    s.WriteString(key, "Left", v);
    s.WriteString(key, "Top", "33");
    s.WriteString(key, "Width", v);
    FakeForm f;
    EXPECT_NO_THROW(RestoreToolWin(f)) << v;
    EXPECT_EQ(f.left, 10) << v;
    EXPECT_EQ(f.width, 300) << v;
    EXPECT_EQ(f.top, 33) << v;
  }
  // Blanks around the number and a leading plus are accepted.
  s.WriteString(key, "Height", " +250 ");
  FakeForm f;
  RestoreToolWin(f);
  EXPECT_EQ(f.height, 250);
}

}  // namespace
