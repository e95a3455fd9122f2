// Name and word helpers.
#include <gtest/gtest.h>

#include <string>

#include "runtime/model/names.h"

using namespace zefa;

namespace {

TEST(Names, CutWordSkipsDelimitersInsideAngleBrackets) {
  struct Case {
    std::string in, delims, word, rest;
    char delim;
  };
  // Besides the word, each row gives what stays in the string and the delimiter that ended the
  // word, '\0' when the text ran out. In the first row the comma between b and c is passed over,
  // because the bracket is still open there.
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
    // Starts as a character no row expects, so a '\0' result shows that CutWord wrote it.
    char d = 'x';
    // This call must come first: it shortens s and sets d, which the next two checks read.
    EXPECT_EQ(CutWord(s, d, c.delims), c.word) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
    EXPECT_EQ(d, c.delim) << c.in;
  }
}

TEST(Names, BracketNamesAndTheirStripping) {
  EXPECT_EQ(BracketName("Order Date"), "<Order Date>");
  EXPECT_EQ(BracketName("Order_1"), "Order_1");
  EXPECT_EQ(BracketName(""), "");
  EXPECT_EQ(BracketName("<Already>"), "<Already>");
  // Letters outside ASCII call for brackets too. The literal is split before "e" because that
  // letter is a hex digit and would otherwise join the \x9F escape.
  EXPECT_EQ(BracketName("Gr\xC3\xB6\xC3\x9F" "e"), "<Gr\xC3\xB6\xC3\x9F" "e>");
  EXPECT_EQ(StripBrackets("<Order Date>"), "Order Date");
  // The last ">" closes nothing, so it stays as text.
  EXPECT_EQ(StripBrackets("Cust.<Order Date> > 3"), "Cust.Order Date > 3");
  EXPECT_EQ(StripBrackets("a<<b>c"), "abc");
}

TEST(Names, ExtractQuotedHandlesDoubledAndMissingQuotes) {
  struct Case {
    std::string in;
    char quote;
    std::string result, rest;
  };
  // A doubled quote yields one, and blanks after the closing quote are dropped from the rest.
  // Without a closing quote the result runs to the end; without an opening one it is empty and the
  // input stays whole.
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

TEST(Names, WordIndexCountsWholeWordsCaseSensitively) {
  const std::string list = "`BEGIN`END`ENDIF`IF`THEN";
  EXPECT_EQ(WordIndex("BEGIN", list), 1);
  EXPECT_EQ(WordIndex("END", list), 2);    // not mistaken for the start of ENDIF
  EXPECT_EQ(WordIndex("ENDIF", list), 3);
  EXPECT_EQ(WordIndex("IF", list), 4);     // not the tail of ENDIF
  EXPECT_EQ(WordIndex("THEN", list), 5);   // last word, no closing backquote
  EXPECT_EQ(WordIndex("then", list), 0);
  // Positions count from 1, so 0 means not found, here for a mere prefix of THEN.
  EXPECT_EQ(WordIndex("THE", list), 0);
}

TEST(Names, SameStrFoldsCaseAndTreatsEmptyApart) {
  EXPECT_TRUE(SameStr("Report1", "REPORT1"));
  EXPECT_TRUE(SameStr("\xC3\x84rger", "\xC3\xA4RGER"));              // Ärger
  // The second letter changes its lead byte as well, D1 80 against D0 A0, so folding has to work
  // on whole characters and not on single bytes.
  EXPECT_TRUE(SameStr("\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD0\xA0\xD0\x98"));  // При
  EXPECT_FALSE(SameStr("Report1", "Report12"));
  EXPECT_FALSE(SameStr("", "a"));
  EXPECT_TRUE(SameStr("", ""));
}

// The hashing key must agree with SameStr on every pair, lone bytes and
// token bytes included, or a hashed lookup finds another page than the scan.
TEST(Names, SameStrKeyAgreesWithSameStr) {
  const char* texts[] = {"",           "a",          "A",         "Report1",      "REPORT1",       "Report12",
                         "\xC3\x84rger", "\xC3\xA4RGER", "\xC3",      "\xC3\x83",     "\xE3\x83",     "\xFB",
                         "\xFBx",      "\xC4\xB0",     "i",         "\xCF\x82",     "\xCF\x83",     "\xD0\x80",
                         "\xD1\x90",   "ss",         "\xC3\x9F"};
  // Runs through all pairs in both orders, a text with itself included. It checks only that the
  // two functions agree, not which texts count as equal.
  for (const char* a : texts)
    for (const char* b : texts) EXPECT_EQ(SameStr(a, b), SameStrKey(a) == SameStrKey(b)) << a << " / " << b;
}

}  // namespace
