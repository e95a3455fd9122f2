// The tokenizer and the compile errors: token tables, positions, numbered
// errors with their frames, and the event that holds an error line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_event.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/parser.h"

namespace zefa {
namespace {

// What the parser's public fields hold after one NextToken, copied out so that a whole text can be
// compared with a table.
struct Tok {
  uint8_t kind;
  std::string text;
  // Currency is held in ten-thousandths: $12.50 is 125000 here.
  long double value;  // integer, float or currency value; ignored for others
  int32_t line;
  int32_t column;
};

// Reads Source to its end, with the end-of-text token as the last entry, and checks on the way
// that the global error position follows each token.
std::vector<Tok> Tokens(const std::string& Source) {
  TZefaParser p;
  p.LoadFromString(Source);
  std::vector<Tok> out;
  // The bound turns a tokenizer that never reaches the end into a failed comparison instead of a
  // hang.
  for (int guard = 0; guard < 1000; ++guard) {
    p.NextToken();
    long double v = 0;
    if (p.TokenKind == ttInteger) v = p.IntValue;
    if (p.TokenKind == ttFloat) v = p.FloatValue;
    if (p.TokenKind == ttCurrency) v = static_cast<long double>(p.CurrencyValue);
    out.push_back({p.TokenKind, p.TokenText, v, p.TokenLine, p.TokenColumn});
    // Error messages take their position from these globals, not from the parser, so both must
    // agree after every token read without an error.
    EXPECT_EQ(ErrorLine, p.TokenLine);
    EXPECT_EQ(ErrorColumn, p.TokenColumn);
    if (p.TokenKind == ttEndOfText) break;
  }
  return out;
}

// One-letter names keep each expected token short enough for the table below.
constexpr uint8_t I = ttIdentifier, S = ttString, N = ttInteger, F = ttFloat, C = ttCurrency, Y = ttSymbol,
                  E = ttEndOfText;

// Each case lists every token of its source, the end included. Among the rules pinned here:
// hexadecimal keeps its low 32 bits, so #FFFFFFFF is -1 and #100000001 is 1; currency ties round
// to the even ten-thousandth, so $0.00005 (half a unit) gives 0 and $0.00015 (one and a half)
// gives 2; and "1..5" is an integer, a range symbol and an integer, while "1. x" starts with a
// float.
TEST(ScriptParser, TokenTable) {
  const struct {
    std::string source;
    std::vector<Tok> tokens;
  } cases[] = {
      {"x:=1", {{I, "x", 0, 1, 0}, {Y, ":=", 0, 1, 1}, {N, "1", 1, 1, 3}, {E, "", 0, 1, 4}}},
      {"a.b", {{I, "a", 0, 1, 0}, {Y, ".", 0, 1, 1}, {I, "b", 0, 1, 2}, {E, "", 0, 1, 3}}},
      {"a->b", {{I, "a", 0, 1, 0}, {Y, "-", 0, 1, 1}, {Y, ">", 0, 1, 2}, {I, "b", 0, 1, 3}, {E, "", 0, 1, 4}}},
      {"!= += -= *= /= <> << <= >= >> .. ^ ;",
       {{Y, "!=", 0, 1, 0}, {Y, "+=", 0, 1, 3}, {Y, "-=", 0, 1, 6}, {Y, "*=", 0, 1, 9}, {Y, "/=", 0, 1, 12},
        {Y, "<>", 0, 1, 15}, {Y, "<<", 0, 1, 18}, {Y, "<=", 0, 1, 21}, {Y, ">=", 0, 1, 24}, {Y, ">>", 0, 1, 27},
        {Y, "..", 0, 1, 30}, {Y, "^", 0, 1, 33}, {Y, ";", 0, 1, 35}, {E, "", 0, 1, 36}}},
      {"1..5", {{N, "1", 1, 1, 0}, {Y, "..", 0, 1, 1}, {N, "5", 5, 1, 3}, {E, "", 0, 1, 4}}},
      {"1. x", {{F, "1.", 1, 1, 0}, {I, "x", 0, 1, 3}, {E, "", 0, 1, 4}}},
      {"1.5e+3 2.5E-1 7.25", {{F, "1.5e+3", 1500, 1, 0}, {F, "2.5E-1", 0.25L, 1, 7}, {F, "7.25", 7.25L, 1, 14},
                              {E, "", 0, 1, 18}}},
      // No exponent without a decimal point: the letter starts an identifier.
      {"1e5", {{N, "1", 1, 1, 0}, {I, "e5", 0, 1, 1}, {E, "", 0, 1, 3}}},
      {"#ff #FF # #FFFFFFFF #100000001",
       {{N, "#ff", 255, 1, 0}, {N, "#FF", 255, 1, 4}, {N, "#", 0, 1, 8}, {N, "#FFFFFFFF", -1, 1, 10},
        {N, "#100000001", 1, 1, 20}, {E, "", 0, 1, 30}}},
      {"2147483647 0", {{N, "2147483647", 2147483647, 1, 0}, {N, "0", 0, 1, 11}, {E, "", 0, 1, 12}}},
      {"$12.50 $3 $0.00005 $0.00015",
       {{C, "12.50", 125000, 1, 0}, {C, "3", 30000, 1, 7}, {C, "0.00005", 0, 1, 10}, {C, "0.00015", 2, 1, 19},
        {E, "", 0, 1, 27}}},
      {"{ a { b } c } x", {{I, "x", 0, 1, 14}, {E, "", 0, 1, 15}}},
      {"a // note\nb // last", {{I, "a", 0, 1, 0}, {I, "b", 0, 2, 1}, {E, "", 0, 2, 10}}},
      {"a / b", {{I, "a", 0, 1, 0}, {Y, "/", 0, 1, 2}, {I, "b", 0, 1, 4}, {E, "", 0, 1, 5}}},
      // Columns: the first line counts from 0, later ones from 1; a comment's
      // line feeds count as lines; carriage returns and tabs are blanks.
      {"ab\r\n\tcd\n{\n}\n  e",
       {{I, "ab", 0, 1, 0}, {I, "cd", 0, 2, 2}, {I, "e", 0, 5, 3}, {E, "", 0, 5, 4}}},
      {"'it''s' 'a'\\13\\10'b' \\65\\66 '' \\",
       {{S, "it's", 0, 1, 0}, {S, "a\r\nb", 0, 1, 8}, {S, "AB", 0, 1, 21}, {S, "", 0, 1, 28},
        {S, std::string(1, '\0'), 0, 1, 31}, {E, "", 0, 1, 32}}},
      // \321 is 321 mod 256 = 65; codes above 127 are Latin-1 in UTF-8.
      {"\\321 \\233", {{S, "A", 0, 1, 0}, {S, "\xC3\xA9", 0, 1, 5}, {E, "", 0, 1, 9}}},
      // UTF-8: a non-ASCII character is one symbol, strings keep their bytes,
      // columns count code points.
      {"'\xC3\xA9t\xC3\xA9' \xE2\x82\xAC x",
       {{S, "\xC3\xA9t\xC3\xA9", 0, 1, 0}, {Y, "\xE2\x82\xAC", 0, 1, 6}, {I, "x", 0, 1, 8}, {E, "", 0, 1, 9}}},
      {"MixedCase_1", {{I, "MixedCase_1", 0, 1, 0}, {E, "", 0, 1, 11}}},
      // A zero byte ends the text.
      {std::string("a\0b", 3), {{I, "a", 0, 1, 0}, {E, "", 0, 1, 1}}},
      {"", {{E, "", 0, 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::vector<Tok> got = Tokens(c.source);
    // Must be fatal: the loop below indexes both lists with the same k.
    ASSERT_EQ(got.size(), c.tokens.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].kind, c.tokens[k].kind);
      EXPECT_EQ(got[k].text, c.tokens[k].text);
      // Exact comparison of floats works because the expected values, such as 0.25 and 7.25, have
      // exact binary forms.
      EXPECT_EQ(got[k].value, c.tokens[k].value);
      EXPECT_EQ(got[k].line, c.tokens[k].line);
      EXPECT_EQ(got[k].column, c.tokens[k].column);
    }
  }
}

// UpperText serves comparisons that ignore case, PushBack repeats one token, and the end of the
// text can be read again and again.
TEST(ScriptParser, UpperTextEndOfTextAndPushBack) {
  TZefaParser p;
  p.LoadFromString("someName 'str'");
  p.NextToken();
  EXPECT_EQ(p.TokenText, "someName");
  EXPECT_EQ(p.UpperText, "SOMENAME");
  // The flag makes the next NextToken give the current token once more; the call after that moves
  // on to the string.
  p.PushBack = true;
  p.NextToken();
  EXPECT_EQ(p.TokenText, "someName");
  p.NextToken();
  EXPECT_EQ(p.TokenKind, ttString);
  // A string leaves UpperText empty, so quoted text cannot pass for a name when that field is
  // compared.
  EXPECT_EQ(p.UpperText, "");
  // Reading past the end keeps giving the end token at the same column, 14, the length of the
  // text.
  for (int k = 0; k < 3; ++k) {
    p.NextToken();
    EXPECT_EQ(p.TokenKind, ttEndOfText);
    EXPECT_EQ(p.TokenColumn, 14);
  }
}

TEST(ScriptParser, StreamLoadStartsAtTheStreamPosition) {
  TMemoryStream s;
  const std::string text = "skip\nkeep";
  s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // Five bytes cover "skip" and its line feed.
  s.SetPosition(5);
  TZefaParser p;
  p.LoadFromStream(s);
  EXPECT_EQ(p.ReadIdent(), "keep");
  EXPECT_EQ(p.TokenLine, 1);
  EXPECT_EQ(p.TokenColumn, 0);
}

// Reads Source until the first error and returns its message, or an empty string when the text
// reads through. The "convert: " prefix marks a failed number conversion, which is a different
// exception class from a compile error.
std::string ErrorOf(const std::string& Source, int32_t* Line = nullptr, int32_t* Column = nullptr) {
  // Stale positions from an earlier text must not show.
  ErrorLine = ErrorColumn = -1;
  TZefaParser p;
  p.LoadFromString(Source);
  try {
    for (int guard = 0; guard < 1000; ++guard) {
      p.NextToken();
      if (p.TokenKind == ttEndOfText) break;
    }
  } catch (const EZefaCompiler& e) {
    if (Line) *Line = ErrorLine;
    if (Column) *Column = ErrorColumn;
    return e.Message();
  } catch (const EConvertError& e) {
    // Conversion errors have no number and no position, even while ShowErrorPosition is on.
    return "convert: " + e.Message();
  }
  return "";
}

TEST(ScriptParser, ErrorsCarryThePreviousTokensPosition) {
  ShowErrorPosition = true;
  const struct {
    std::string source;
    std::string message;
  } cases[] = {
      {"a\n  b }", "Error #7 - [}] encountered without matching [{]. (line 2 col 3)"},
      {"a\n  b $x", "Error #8 - Numeric constant expected. (line 2 col 3)"},
      {"a $", "Error #8 - Numeric constant expected. (line 1 col 0)"},
      {"a\n  b 'abc\nd'", "Error #12 - String constant exceeds end of line. (line 2 col 3)"},
      {"a 'abc\r'", "Error #12 - String constant exceeds end of line. (line 1 col 0)"},
      {"a 'abc", "Error #12 - String constant exceeds end of line. (line 1 col 0)"},
      {"a\n  b { x { y }", "Error #13 - Comment exceeds end of file. (line 2 col 3)"},
      // No token yet: the position the text starts with.
      {"}", "Error #7 - [}] encountered without matching [{]. (line 1 col 0)"},
      // A name past the 255 characters of a token is shown by its first 255.
      {"x " + std::string(256, 'a'), "Error #4 - Invalid identifier [" + std::string(255, 'a') + "...]. (line 1 col 2)"},
      {"2147483648", "convert: '2147483648' is not a valid integer value"},
      {"1.5e99999", "convert: '1.5e99999' is not a valid floating point value"},
      {"1.e", "convert: '1.e' is not a valid floating point value"},
      {"$99999999999999999999", "convert: Currency value out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.source), c.message) << c.source;
  // The flag is global and other tests compare messages without a position, so it must be off
  // again; the checks above are non-fatal, so this line is reached even when one fails.
  ShowErrorPosition = false;
  // 255 characters is still an identifier, and strings have no limit.
  EXPECT_EQ(ErrorOf(std::string(255, 'a') + " '" + std::string(1000, 'b') + "'"), "");
}

// The first part walks one text through calls that succeed, the second makes each call fail on a
// text of its own, and the last checks what the parser can still read after a failure.
TEST(ScriptParser, ExpectationsAndSkipTo) {
  TZefaParser p;
  p.LoadFromString("tfoo . bar ; if x end 3");
  // A dotted name is matched as separate tokens without regard to case, so "tfoo . bar" with its
  // blanks satisfies it.
  p.ExpectName("TFoo.Bar");
  EXPECT_TRUE(p.ExpectSymbol(";"));
  p.ExpectName("IF");
  // SkipTo passes over x and stops with the match as the current token, not behind it.
  p.SkipTo("end");
  EXPECT_EQ(p.TokenText, "end");
  // A name that does not occur uses up the rest of the text and ends without an error.
  p.SkipTo("never");
  EXPECT_EQ(p.TokenKind, ttEndOfText);

  // Here the token was read in full before it was refused, so the position is that of the refused
  // token itself: in "TFoo Bar" it is Bar at column 5, where a dot was expected.
  const struct {
    std::string source;
    std::function<void(TZefaParser&)> call;
    std::string message;
  } errors[] = {
      {"  3", [](TZefaParser& q) { q.ReadIdent(); }, "Error #1 - Identifier expected. (line 1 col 2)"},
      {"'x'", [](TZefaParser& q) { q.ReadIdent(); }, "Error #1 - Identifier expected. (line 1 col 0)"},
      {"THEN", [](TZefaParser& q) { q.ExpectName("DO"); }, "Error #2 - [DO] expected. (line 1 col 0)"},
      // A dotted name not followed by "." leaves the next token to be read again.
      {"TFoo Bar", [](TZefaParser& q) { q.ExpectName("TFoo.Bar"); }, "Error #2 - [TFoo.Bar] expected. (line 1 col 5)"},
      {"TFoo.Baz", [](TZefaParser& q) { q.ExpectName("TFoo.Bar"); }, "Error #2 - [TFoo.Bar] expected. (line 1 col 5)"},
      {"\n  :", [](TZefaParser& q) { q.ExpectSymbol(";"); }, "Error #2 - [;] expected. (line 2 col 3)"},
      // Symbols compare exactly and only symbols match.
      {"'('", [](TZefaParser& q) { q.ExpectSymbol("("); }, "Error #2 - [(] expected. (line 1 col 0)"},
  };
  ShowErrorPosition = true;
  for (const auto& e : errors) {
    TZefaParser q;
    q.LoadFromString(e.source);
    try {
      e.call(q);
      // Reached only when the call accepted the text and threw nothing.
      ADD_FAILURE() << e.source;
    } catch (const EZefaCompiler& x) {
      EXPECT_EQ(x.Message(), e.message) << e.source;
    }
  }
  ShowErrorPosition = false;

  TZefaParser q;
  q.LoadFromString("TFoo ;");
  EXPECT_THROW(q.ExpectName("TFoo.Bar"), EZefaCompiler);
  // The semicolon stood where the dot was expected, so it is pushed back, and the next call still
  // finds it.
  EXPECT_TRUE(q.PushBack);
  EXPECT_TRUE(q.ExpectSymbol(";"));
}

// The argument goes only into texts that have a place for it: error 10 drops its "x", while for
// error 36 the argument is the whole text. Codes 0 and 53 have no text and give the bare frame.
// These rows need ShowErrorPosition to be off.
TEST(ScriptCompileErrors, TextsAndFrames) {
  const struct {
    int code;
    std::string argument;
    std::string message;
  } cases[] = {
      {2, ";", "Error #2 - [;] expected."},
      {22, "", "Error #22 - Unknown identifier []."},
      {10, "x", "Error #10 - Invalid constant defintion."},
      {11, "**", "Error #11 - Unknown operator [**]"},
      {15, "A", "Error #15 - Duplicate identifier [A]"},
      {29, "A", "Error #29 - Duplicate identifier [A]."},
      {24, "", "Error #24 - Type mismatch."},
      {28, "", "Error #28 - Invalid use of assignement operator."},
      {36, "CalcStack has 2 items.", "Error #36 - CalcStack has 2 items."},
      {45, "101", "Error #45 - Internal Error [101]."},
      {52, "", "Error #52 - Write function must not return a result"},
      // Arguments and texts are never formats.
      {2, "%s%d%n", "Error #2 - [%s%d%n] expected."},
      {0, "x", "Error #0 - "},
      {53, "x", "Error #53 - "},
  };
  for (const auto& c : cases) EXPECT_EQ(CompileErrorText(c.code, c.argument), c.message) << c.code;

  // The position is read from the globals when the message is built, so setting them by hand is
  // enough; no parser takes part.
  ErrorLine = 3;
  ErrorColumn = 10;
  ShowErrorPosition = true;
  EXPECT_EQ(CompileErrorText(2, ";"), "Error #2 - [;] expected. (line 3 col 10)");
  ShowErrorPosition = false;

  // The text is translated, then the framed message.
  const TTransFunc saved = TransHook;
  // The marks show how often and in which order the hook is called: the inner pair encloses the
  // bare text, the outer pair the finished message with its number.
  TransHook = [](const std::string& Text) { return "<" + Text + ">"; };
  EXPECT_EQ(CompileErrorText(1), "<Error #1 - <Identifier expected.>>");
  // The hook is global; left in place, it would put marks around the messages other tests compare.
  TransHook = saved;
}

// RaiseCompileError looks up ErrorLine among the events in CompileModule's SourceRefs and leaves
// the result in ErrorEvent before it throws.
TEST(ScriptCompileErrors, ErrorEventIsTheLastFunctionStartingAtOrBeforeTheLine) {
  TOwned<TZCPUModule> module = MakeOwned<TZCPUModule>();
  TOwned<TZefaEvent> first = MakeOwned<TZefaEvent>();
  TOwned<TZefaEvent> second = MakeOwned<TZefaEvent>();
  first->FirstLine = 10;
  second->FirstLine = 20;
  // The events are listed by rising FirstLine, the order in which their functions stand in the
  // source.
  module->SourceRefs = {first.get(), second.get()};
  CompileModule = module.get();
  const struct {
    int32_t line;
    TZefaEvent* event;
  } cases[] = {{9, nullptr}, {10, first.get()}, {19, first.get()}, {20, second.get()}, {27, second.get()}};
  for (const auto& c : cases) {
    ErrorLine = c.line;
    EXPECT_THROW(RaiseCompileError(2, ";"), EZefaCompiler);
    EXPECT_EQ(ErrorEvent, c.event) << c.line;
  }
  // Freeing the module forgets it: nothing is traced through freed memory.
  module.reset();
  EXPECT_EQ(CompileModule, nullptr);
  EXPECT_THROW(RaiseCompileError(2, ";"), EZefaCompiler);
  // The loop left the second event here, and ErrorLine is still 27; raising without a module must
  // replace that old result with null.
  EXPECT_EQ(ErrorEvent, nullptr);
}

}  // namespace
}  // namespace zefa
