// Texts holding tokens and code groups as a person sees and edits them: the
// shown form is readable UTF-8, an edit that changes nothing gives the stored
// bytes back, and an edit of the plain text keeps every code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.h"
#include "runtime/output/text/shown_text.h"
#include "runtime/output/token_expansion.h"

namespace zefa {
namespace {

// Every macro and a token of each kind, code groups (closed, unclosed, with
// the ignored byte), line breaks, control and invalid bytes.
std::vector<std::string> StoredTexts() {
  std::vector<std::string> texts;
  for (int m = 0; m <= 35; ++m) texts.push_back("Page " + MacroToken(m) + " of " + MacroToken(10));
  texts.push_back(PIVarToken("Total") + " x");
  texts.push_back("\xFD$PKCV" "q");                     // empty name
  texts.push_back("\xFD$PKCX lead of no known kind");
  texts.push_back("\x01" "B+\x02" "I+\x04" "Bold italic\x01" "B-\x02" "I-\x04 plain");
  texts.push_back("\x01" "FArial\x03\x02Z12");           // unclosed, ignored byte
  texts.push_back("line one\r\nline two\rthree\n\tfour");
  texts.push_back(std::string("nul\0here", 8) + "\x7F\x05");
  texts.push_back("Caf\xE9 \xFB\xFC stray");              // Windows-1252 and stray token bytes
  texts.push_back("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xC2\xAB literal \xC2\xBB");
  texts.push_back("");
  return texts;
}

TEST(ShownText, ReadableAndUnchangedByANoOpEdit) {
  std::vector<std::string> texts = StoredTexts();
  for (const std::string& s : texts) {
    SCOPED_TRACE(s);
    const std::string shown = ShownText(s);
    EXPECT_TRUE(IsValidUtf8Text(shown));
    for (char c : shown) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t');
    EXPECT_EQ(StoredText(s, shown), s);
    // Typed at either end, the text stays text and the stored bytes stay.
    const std::string spaced = StoredText(s, shown + " x");
    EXPECT_EQ(ShownText(spaced), shown + " x");
    EXPECT_EQ(spaced.substr(0, s.size()), s);
    EXPECT_EQ(StoredText(s, "x" + shown), "x" + s);
  }
  // A macro token cut off at the end shows as a unit too.
  const std::string cut = "a \xFD$PKCM1";
  EXPECT_EQ(ShownText(cut), "a \xC2\xAB?\xC2\xBB");
  EXPECT_EQ(StoredText(cut, ShownText(cut)), cut);
}

TEST(ShownText, TokensAndCodesShowAsUnits) {
  EXPECT_EQ(ShownText("Page " + MacroToken(11)), "Page \xC2\xAB" "CurrentPage\xC2\xBB");
  EXPECT_EQ(ShownText(MacroToken(20)), "\xC2\xAB" "Macro20\xC2\xBB");
  EXPECT_EQ(ShownText(PIVarToken("Total")), "\xC2\xAB" "PIVar.Total\xC2\xBB");
  EXPECT_EQ(ShownText("\x01" "B+\x02" "I+\x04" "x"), "\xC2\xAB" "B+ I+\xC2\xBBx");
  EXPECT_EQ(ShownText("a\r\nb"), "a\nb");
  EXPECT_EQ(ShownText("a\xFB"), "a\xEF\xBF\xBD");
}

TEST(ShownText, EditsOfThePlainTextKeepTheCodes) {
  const std::string bold = "\x01" "B+\x04";
  const std::string page = MacroToken(11), total = MacroToken(10);
  struct Case {
    std::string Stored;
    std::string (*Edit)(std::string);
    std::string Want;
  };
  const Case cases[] = {
      // Words replaced around, between and after the units.
      {"Page " + page + " of " + total,
       [](std::string s) { return "Sheet" + s.substr(4); }, "Sheet " + page + " of " + total},
      {"Page " + page + " of " + total,
       [](std::string s) { return s.replace(s.find(" of "), 4, " / "); }, "Page " + page + " / " + total},
      {bold + "Total" + "\r\n" + page,
       [](std::string s) { return s.replace(s.find("Total"), 5, "Sum"); }, bold + "Sum\r\n" + page},
      // Two equal units side by side: one deleted whole by selecting it.
      {page + page,
       [](std::string s) { return s.substr(0, s.size() / 2); }, page},
      // A unit cut into is replaced by what was typed.
      {"Page " + page,
       [](std::string s) { return s.substr(0, s.size() - 2); }, "Page \xC2\xAB" "CurrentPage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(StoredText(c.Stored, c.Edit(ShownText(c.Stored))), c.Want);
  }
}

}  // namespace
}  // namespace zefa
