// The memo buffer: loading with codes taken out, line breaking (plain and
// coded), printing and continuing over pages, the height budget, look-ahead,
// editing and search that keep the formatting, and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/recording_canvas.h"
#include "runtime/classes/translation.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/tests/rtf_fixtures.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/base_report.h"
#include "runtime/output/text/memo_buffer.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace zefa {
namespace {

// Groups written readably: '[' is byte 1, '|' byte 2, ']' byte 4.
std::string G(std::string s) {
  for (char& c : s) {
    if (c == '[') c = '\x01';
    else if (c == '|') c = '\x02';
    else if (c == ']') c = '\x04';
  }
  return s;
}

std::string Readable(std::string s) {
  for (char& c : s) {
    if (c == '\x01') c = '[';
    else if (c == '\x02') c = '|';
    else if (c == '\x04') c = ']';
  }
  return s;
}

class MemoReport;

class MemoDevice : public TPKBaseDevice {
 public:
  MemoDevice() : canvas(100, 100) {
    Printing = true;
    FPageWidth = 850;
    FPageHeight = 1100;
  }
  TCanvas* GetCanvas() override { return &canvas; }
  int32_t XDPI() override { return 100; }
  int32_t YDPI() override { return 100; }
  int32_t TextWidth(const std::string& text) override;
  RecordingCanvas canvas;
  MemoReport* report = nullptr;
};

// At 100 dpi every character is as wide as the font size in points, twice
// that when bold; texts reach the page as logged calls.
class MemoReport : public SimpleCanvasReport {
 public:
  struct Printed {
    char How;  // L, C, R or B
    std::string Text;
    double X, Width, Y;
    int32_t Page;
  };
  explicit MemoReport(TComponent* owner) : SimpleCanvasReport(owner) {}
  TSize GetTextExtent(const std::string& Text) override {
    ++measured;
    const TPKFontRecord& f = FontRecord();
    const int32_t per = static_cast<int32_t>(f.Size) * (f.Bold ? 2 : 1);
    return TSize{static_cast<int32_t>(CharCount(Text)) * per, 10};
  }
  void PrintLeftInch(const std::string& Text, double X) override { Log('L', Text, X, 0); }
  void PrintCenterInch(const std::string& Text, double X) override { Log('C', Text, X, 0); }
  void PrintRightInch(const std::string& Text, double X) override { Log('R', Text, X, 0); }
  void PrintBlockInch(const std::string& Text, double X, double Width) override { Log('B', Text, X, Width); }
  void Log(char How, const std::string& Text, double X, double Width) {
    printed.push_back({How, Readable(Text), X, Width, GetYPos(), CurrentPage()});
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> r;
    for (const Printed& p : printed) r.push_back(p.Text);
    return r;
  }
  std::vector<Printed> printed;
  int measured = 0;
};

int32_t MemoDevice::TextWidth(const std::string& text) { return report->GetTextExtent(text).cx; }

struct MemoRig {
  MemoRig() {
    report = Create<MemoReport>(nullptr);
    report->SetLocalDevice(&dev);
    dev.report = report;
    memo = Create<TMemoBuf>();
    memo->BaseReport = report;
  }
  ~MemoRig() {
    memo->free();
    report->free();
  }
  // Runs Body inside a print job with a 10-point Arial font.
  void Run(const std::function<void(MemoReport&, TMemoBuf&)>& Body) {
    report->OnPrint = [this, Body](TObject*) {
      report->SetFont("Arial", 10);
      Body(*report, *memo);
    };
    report->Execute();
  }
  // Limits that give a line width of Units device units.
  void Width(int32_t Units) {
    memo->PrintStart = 0;
    memo->PrintEnd = (Units - 1) / 100.0;
  }
  MemoDevice dev;
  MemoReport* report;
  TMemoBuf* memo;
};

struct Line {
  std::string Text;
  bool EndOfParagraph;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << '"' << l.Text << '"' << (l.EndOfParagraph ? " end" : "");
}

std::vector<Line> AllLines(TMemoBuf& memo) {
  std::vector<Line> lines;
  for (int guard = 0; !memo.Empty() && guard < 1000; ++guard) {
    const int64_t before = memo.ReadPosition;
    bool eop;
    const std::string text = memo.GetNextLine(eop);
    lines.push_back({Readable(text), eop});
    if (!eop && memo.ReadPosition == before) break;
  }
  return lines;
}

// ---- Loading ----------------------------------------------------------------

TEST(MemoBuffer, LoadingTakesCodesOut) {
  TMemoBuf* m = Create<TMemoBuf>();
  m->SetText(G("ab[B1][I1]cd[U1|K1]ef[C255"));
  EXPECT_EQ(m->Text(), "abcdef");
  ASSERT_EQ(m->CodeList.size(), 3u);
  EXPECT_EQ(Readable(m->CodeList[0].Codes), "[B1][I1]");  // groups in a row form one item
  EXPECT_EQ(m->CodeList[0].TextPosition, 2);
  EXPECT_EQ(m->CodeList[1].TextPosition, 4);
  EXPECT_EQ(Readable(m->CodeList[2].Codes), "[C255");  // an open group runs to the end
  EXPECT_EQ(m->CodeList[2].TextPosition, 6);
  EXPECT_TRUE(m->StateAt(3).Bold && m->StateAt(3).Italic && !m->StateAt(3).Underline);
  EXPECT_TRUE(m->StateAt(4).Underline && m->StateAt(4).StrikeOut);
  EXPECT_EQ(m->StateAt(5).Color, 0);
  EXPECT_EQ(m->StateAt(6).Color, 255);

  // A new item at a taken position merges into one group; a replace wins.
  m->AddCodes(G("[S1]"), 2);
  EXPECT_EQ(Readable(m->CodeList[0].Codes), "[B1][I1|S1]");
  m->ReplaceNextCodes = true;
  m->AddCodes(G("[P1]"), 2);
  EXPECT_EQ(Readable(m->CodeList[0].Codes), "[P1]");
  EXPECT_FALSE(m->ReplaceNextCodes);
  m->AddCodes(G("[B1]"), 1);
  EXPECT_EQ(m->CodeList[0].TextPosition, 1);

  // Without extraction the bytes stay as they are.
  m->ExtractCodes = false;
  m->SetText(G("a[B1]b"));
  EXPECT_EQ(m->Text(), G("a[B1]b"));
  EXPECT_FALSE(m->HasCodes());
  m->free();
}

TEST(MemoBuffer, RtfLoadsAsCodedText) {
  TMemoBuf* m = Create<TMemoBuf>();
  m->SetRTF("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b bold} plain\\par}");
  EXPECT_EQ(m->Text(), "bold plain\r\n");
  EXPECT_TRUE(m->StateAt(0).Bold);
  EXPECT_FALSE(m->StateAt(5).Bold);

  // The one-shot switch converts the next load only.
  m->NextLoadIsRTF = true;
  m->SetText("{\\rtf1 {\\i x}}");
  EXPECT_EQ(m->Text(), "x");
  EXPECT_TRUE(m->StateAt(0).Italic);
  EXPECT_FALSE(m->NextLoadIsRTF);

  // An empty RTF text clears the buffer; the next text is plain again.
  m->SetRTF("");
  EXPECT_EQ(m->TextLength(), 0);
  EXPECT_FALSE(m->HasCodes());
  m->SetText("{\\rtf1 y}");
  EXPECT_EQ(m->Text(), "{\\rtf1 y}");
  m->free();
}

// A stream that is not a memory stream, positioned part way.
class StringStream : public TStream {
 public:
  explicit StringStream(std::string s) : data_(std::move(s)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(Count, static_cast<int64_t>(data_.size()) - pos_));
    std::memcpy(Buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    reads += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == soBeginning) pos_ = Offset;
    else if (Origin == soCurrent) pos_ += Offset;
    else pos_ = static_cast<int64_t>(data_.size()) + Offset;
    return pos_;
  }
  void SetSize(int64_t) override {}
  int64_t reads = 0;

 private:
  std::string data_;
  int64_t pos_ = 0;
};

TEST(MemoBuffer, StreamsAreReadWithinTheirEnd) {
  TMemoBuf* m = Create<TMemoBuf>();
  TMemoryStream mem;
  mem.Write("hello world", 11);  // position at the end: memory is read from its start
  m->LoadFromStream(mem, 5);
  EXPECT_EQ(m->Text(), "hello");
  m->LoadFromStream(mem, 1000);
  EXPECT_EQ(m->Text(), "hello world");
  m->LoadFromStream(mem, 0);
  EXPECT_EQ(m->Text(), "hello world");

  StringStream other(G("skip[B1]rest"));
  other.SetPosition(4);
  m->LoadFromStream(other, 1 << 30);
  EXPECT_EQ(m->Text(), "rest");
  EXPECT_TRUE(m->StateAt(0).Bold);
  EXPECT_EQ(other.reads, 8);
  other.SetPosition(4);
  m->LoadFromStream(other, 6);
  EXPECT_EQ(m->Text(), "re");
  m->LoadFromStream(other, -1);
  EXPECT_EQ(m->TextLength(), 0);
  m->free();
}

TEST(MemoBuffer, PositionsAreClamped) {
  TMemoBuf* m = Create<TMemoBuf>();
  m->SetText("a\xC3\xA9z");  // é is bytes 1-2
  m->SetPosition(-5);
  EXPECT_EQ(m->ReadPosition, 0);
  m->SetPosition(99);
  EXPECT_EQ(m->ReadPosition, 4);
  EXPECT_TRUE(m->Empty());
  m->SetPosition(2);  // inside é: its start
  EXPECT_EQ(m->ReadPosition, 1);
  m->SavePosition();
  m->SetPosition(3);
  m->RestorePosition();
  EXPECT_EQ(m->ReadPosition, 1);
  m->DeleteText(2, 1);  // inside é: the whole character goes
  EXPECT_EQ(m->Text(), "az");
  m->DeleteText(-3, 1);
  EXPECT_EQ(m->Text(), "z");
  m->DeleteText(5, 3);  // beyond the end: nothing
  m->InsertText(99, "!");
  m->InsertText(-1, "<");
  EXPECT_EQ(m->Text(), "<z!");
  EXPECT_EQ(m->Capacity(), 4);
  m->InsertText(1, "abcd");  // past the capacity: the next step of 256
  EXPECT_EQ(m->Text(), "<abcdz!");
  EXPECT_EQ(m->Capacity(), 256);
  m->free();
}

// ---- Line breaking --------------------------------------------------------------

TEST(MemoBuffer, PlainLineBreaking) {
  // 10-point font: every character is 10 units wide.
  struct Case {
    int32_t width;  // device units
    bool keepBlanks;
    std::string text;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {100, false, "a b\r\nc", {{"a b", true}, {"c", true}}},
      // Blanks that start a paragraph stay; those of wrapped lines go unless kept.
      {50, false, "  ab cd ef", {{"  ab", false}, {"cd ef", false}}},  // exactly full
      {50, true, "  ab cd ef", {{"  ab", false}, {" cd", false}, {" ef", true}}},
      // A word wider than the limits goes character by character.
      {50, false, "abcdefghijkl m", {{"abcde", false}, {"fghij", false}, {"kl m", true}}},
      {55, false, "abcdefghijkl", {{"abcde", false}, {"fghij", false}, {"kl", true}}},
      // Whole characters, never bytes.
      {30, false, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC", {{"\xC3\xA9\xC3\xA9\xC3\xA9", false}, {"\xC3\xA9\xE2\x82\xAC", true}}},
      // CR LF, a lone LF and a lone CR end paragraphs; empty paragraphs are lines.
      {100, false, "a\nb\rc\r\n\r\nd", {{"a", true}, {"b", true}, {"c", true}, {"", true}, {"d", true}}},
      // A tab steps to the 50-unit grid (TabCharWidth 0.5 inch).
      {80, false, "ab\tc de", {{"ab\tc", false}, {"de", true}}},
      {60, false, "abc de f", {{"abc de", false}, {"f", true}}},
  };
  for (const Case& c : cases) {
    MemoRig rig;
    rig.Width(c.width);
    rig.memo->KeepLeadingBlanks = c.keepBlanks;
    rig.memo->SetText(c.text);
    std::vector<Line> lines;
    rig.Run([&](MemoReport&, TMemoBuf& m) { lines = AllLines(m); });
    EXPECT_EQ(lines, c.lines) << c.text << " at " << c.width;
  }
}

TEST(MemoBuffer, ExactWidthEndsTheLineWithoutTryingTheNextWord) {
  MemoRig rig;
  rig.Width(50);
  rig.memo->SetText("abcde fghij");
  rig.Run([](MemoReport& r, TMemoBuf& m) {
    bool eop;
    r.measured = 0;
    EXPECT_EQ(m.GetNextLine(eop), "abcde");
    EXPECT_FALSE(eop);
    EXPECT_EQ(r.measured, 1);
  });
}

TEST(MemoBuffer, CodedLinesStartWithACompleteGroup) {
  MemoRig rig;
  rig.Width(170);  // default state: 12 units a character, 24 in bold
  rig.memo->SetText(G("[B1]bold[B0] plain words[JC] here"));
  std::vector<Line> lines;
  rig.Run([&](MemoReport&, TMemoBuf& m) { lines = AllLines(m); });
  const std::vector<Line> want = {
      {"[R|B1][B1]bold[B0] plain", false},  // 96 + 72; " words" would pass 170
      {"[R][B0]words[JC] here", true},
  };
  EXPECT_EQ(lines, want);
}

TEST(MemoBuffer, IndentsComeFromTheCodes) {
  MemoRig rig;
  rig.memo->PrintStart = 1;
  rig.memo->PrintEnd = 3.5;  // 251 units
  // Left 0.5, first line 0.25 more, right 0.3 inch.
  rig.memo->SetText(G("[L0.5|F0.25|G0.3]aaaa aaaa aaaa aaaa aaaa aaaa"));
  rig.Run([](MemoReport& r, TMemoBuf& m) {
    m.PrintLines(0, false);
    ASSERT_EQ(r.printed.size(), 3u);
    // 251 - 105 = 146 units: two words of 48 and a blank (108); then 171: three (168).
    EXPECT_EQ(r.printed[0].Text, "[R|F0.25|L0.5|G0.3][L0.5|F0.25|G0.3]aaaa aaaa");
    EXPECT_DOUBLE_EQ(r.printed[0].X, 1.75);
    EXPECT_EQ(r.printed[1].Text, "[R|F0.25|L0.5|G0.3][L0.5|F0.25|G0.3]aaaa aaaa aaaa");
    EXPECT_DOUBLE_EQ(r.printed[1].X, 1.5);
    EXPECT_EQ(r.printed[2].Text, "[R|F0.25|L0.5|G0.3][L0.5|F0.25|G0.3]aaaa");
  });

  // Indents never leave less than an inch, nor more than the width itself.
  MemoRig narrow;
  narrow.memo->PrintStart = 0;
  narrow.memo->PrintEnd = 0.59;  // 60 units
  narrow.memo->SetText(G("[L2]abcdefg"));
  std::vector<Line> lines;
  narrow.Run([&](MemoReport&, TMemoBuf& m) { lines = AllLines(m); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "[R|L2][L2]abcde");  // 5 x 12 units
}

TEST(MemoBuffer, NoCharacterFitsAndTheLoopsEnd) {
  for (bool coded : {false, true}) {
    MemoRig rig;
    rig.Width(5);
    rig.memo->SetText(coded ? G("[B1]abc def") : "abc def");
    rig.Run([](MemoReport& r, TMemoBuf& m) {
      bool eop;
      EXPECT_EQ(m.GetNextLine(eop), "");
      EXPECT_EQ(m.ReadPosition, 0);
      EXPECT_TRUE(m.AtParagraphStart);
      EXPECT_EQ(m.LinesLeft(), 0);
      EXPECT_EQ(m.MemoHeightLeft(), 0);
      r.LineHeightMethod = lhmFont;
      EXPECT_EQ(m.MemoHeightLeft(), 0);
      m.PrintStart = 0;
      m.PrintEnd = 0.04;
      EXPECT_EQ(m.PrintLines(0, false), 0);
      EXPECT_EQ(m.PrintHeight(3, false), 0);
      EXPECT_EQ(m.ReadPosition, 0);
    });
  }
}

// ---- Printing -------------------------------------------------------------------

TEST(MemoBuffer, PrintHeightContinuesOverPages) {
  MemoRig rig;
  rig.Width(120);
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line" + std::to_string(i) + (i % 3 == 2 ? "\r\n" : " ");
  rig.memo->SetText(text);
  std::vector<std::vector<std::string>> pages;
  rig.Run([&](MemoReport& r, TMemoBuf& m) {
    const double lh = r.GetLineHeight();  // 1/6 inch
    const double heights[] = {3.99999 * lh, 2.5 * lh, 0.5 * lh};
    for (double h : heights) {
      r.printed.clear();
      r.SetYPos(1);
      const double used = m.PrintHeight(h, false);
      pages.push_back(r.Texts());
      EXPECT_DOUBLE_EQ(used, lh * static_cast<double>(r.printed.size()));
      for (size_t i = 1; i < r.printed.size(); ++i)
        EXPECT_NEAR(r.printed[i].Y - r.printed[i - 1].Y, lh, 1e-9);
      if (m.Empty()) break;
      r.NewPage();
    }
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(m.LinesLeft(), 0);
  });
  // 3.99999 lines print 4; 2.5 lines print 2; less than a line prints the rest.
  const std::vector<std::vector<std::string>> want = {
      {"line0 line1", "line2", "line3 line4", "line5"}, {"line6 line7", "line8"}, {"line9 "}};
  EXPECT_EQ(pages, want);
}

TEST(MemoBuffer, CodedBudgetPrintsWhatFitsAndAlwaysMovesOn) {
  MemoRig rig;
  rig.Width(50);  // a word a line
  rig.memo->SetText(G("[Z10]aaaa bbbb cccc dddd eeee"));  // 10 points: 1.2 x 10/72 a line
  std::vector<size_t> counts;
  rig.Run([&](MemoReport& r, TMemoBuf& m) {
    r.LineHeightMethod = lhmFont;
    const double line = 1.2 * 10 / 72;
    EXPECT_NEAR(m.MemoHeightLeft(), 5 * line, 1e-9);
    EXPECT_NEAR(m.HeightLeftWithin(2.5 * line), 2 * line, 1e-9);
    r.printed.clear();
    EXPECT_NEAR(m.PrintHeight(2.5 * line, false), 2 * 10.0 / 72, 1e-9);
    counts.push_back(r.printed.size());
    // A box lower than one line still prints one line a call.
    for (int guard = 0; !m.Empty() && guard < 10; ++guard) {
      r.printed.clear();
      m.PrintHeight(0.5 * line, false);
      counts.push_back(r.printed.size());
    }
    EXPECT_EQ(m.HeightBudget, 0);
  });
  EXPECT_EQ(counts, (std::vector<size_t>{2, 1, 1, 1}));
}

TEST(MemoBuffer, LineCountsAndFinalAdvance) {
  MemoRig rig;
  rig.Width(100);
  rig.memo->SetText("one two three four five six");
  rig.Run([](MemoReport& r, TMemoBuf& m) {
    EXPECT_EQ(m.LinesLeft(), 3);
    EXPECT_EQ(m.LinesLeft(), 3);  // the position is kept
    EXPECT_NEAR(m.HeightLeftWithin(0.4), 2.0 / 6, 1e-9);
    EXPECT_EQ(m.PrintLines(-1, false), 0);
    r.SetYPos(1);
    m.NoFinalAdvance = true;
    m.PrintLines(2, false);
    EXPECT_NEAR(r.GetYPos(), 1 + 1.0 / 6, 1e-9);
    // The next call starts on the line left without advance.
    m.NoFinalAdvance = false;
    m.PrintLines(0, false);
    EXPECT_NEAR(r.printed[2].Y, 1 + 1.0 / 6, 1e-9);
    EXPECT_NEAR(r.GetYPos(), 1 + 2.0 / 6, 1e-9);
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(r.Texts(), (std::vector<std::string>{"one two", "three four", "five six"}));
    // Explicit counts print blank lines past the end.
    r.printed.clear();
    m.PrintLines(2, false);
    EXPECT_EQ(r.Texts(), (std::vector<std::string>{"", ""}));

    // A zero line height prints everything and measures nothing.
    r.LineHeightMethod = lhmUser;
    r.SetLineHeight(0);
    m.Rewind();
    EXPECT_EQ(m.MemoHeightLeft(), 0);
    m.PrintHeight(1, false);
    EXPECT_TRUE(m.Empty());

    // A tab grid below one device unit leaves tabs where they stand.
    r.TabCharWidth = 0.001;
    m.SetText("a\tb\tc d\te");
    EXPECT_EQ(m.LinesLeft(), 1);
    r.printed.clear();
    m.PrintLines(0, false);
    EXPECT_EQ(r.Texts(), (std::vector<std::string>{"a", "b", "c d", "e"}));  // pieces between tabs
  });
}

TEST(MemoBuffer, Justification) {
  MemoRig rig;
  rig.Width(100);
  rig.memo->Justification = pjBlock;
  rig.memo->SetText("aaa bbb ccc\r\nddd eee");
  rig.Run([](MemoReport& r, TMemoBuf& m) {
    m.PrintLines(0, false);
    std::string how;
    for (const auto& p : r.printed) how += p.How;
    EXPECT_EQ(how, "BLL");  // the last line of each paragraph is left
    EXPECT_NEAR(r.printed[0].Width, 0.99, 1e-9);

    // Codes set the justification line by line; block from codes is block,
    // the last line of its paragraphs left.
    r.printed.clear();
    m.SetText(G("[JC]aaa bbb ccc[JR]\r\nddd eee[JB] fff\r\nggg hhh iii"));
    m.PrintLines(0, false);
    how.clear();
    for (const auto& p : r.printed) how += p.How;
    EXPECT_EQ(how, "CCRLBL");
    EXPECT_NEAR(r.printed[0].X, 0.495, 1e-9);  // centred on the limits
    EXPECT_EQ(m.Justification, pjBlock);
  });
}

// A manual line break ends the line, not the paragraph: the next line has
// no first indent and loses its leading blanks; a page break ends the
// paragraph.
TEST(MemoBuffer, RtfLineAndPageBreaks) {
  MemoRig rig;
  rig.memo->PrintStart = 1;
  rig.memo->PrintEnd = 4;
  rig.memo->SetRTF("{\\rtf1\\qj\\fi720 Name:\\line  Street 1\\page Town}");
  rig.Run([](MemoReport& r, TMemoBuf& m) {
    m.PrintLines(0, false);
    std::string all;
    for (const auto& p : r.printed) all += "<" + p.Text + ">";
    ASSERT_EQ(r.printed.size(), 3u) << all;
    const char* const words[] = {"Name:", "Street 1", "Town"};
    const double xs[] = {1.5, 1.0, 1.5};
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(words[i]);
      const std::string& t = r.printed[i].Text;
      ASSERT_GE(t.size(), std::string(words[i]).size());
      EXPECT_EQ(t.substr(t.size() - std::string(words[i]).size()), words[i]);
      EXPECT_EQ(t.find_first_of("\r\n\v"), std::string::npos);
      EXPECT_DOUBLE_EQ(r.printed[i].X, xs[i]);
      if (i > 0) {
        EXPECT_GT(r.printed[i].Y, r.printed[i - 1].Y);
      }
    }
  });
}

// A vertical tab typed into a memo's plain text is the same manual line
// break: every word prints, on lines of their own.
TEST(MemoBuffer, VerticalTabBreaksThePlainTextLine) {
  MemoRig rig;
  rig.memo->PrintStart = 1;
  rig.memo->PrintEnd = 4;
  rig.memo->SetText("one\vtwo\v\vthree\v");
  rig.Run([](MemoReport& r, TMemoBuf& m) {
    EXPECT_EQ(m.LinesLeft(), 4);  // one at the very end ends the text, as a paragraph mark would
    m.PrintLines(0, false);
    std::string all;
    for (const auto& p : r.printed) all += "<" + p.Text + ">";
    EXPECT_EQ(all, "<one><two><><three>");
    for (std::size_t i = 1; i < r.printed.size(); ++i) EXPECT_GT(r.printed[i].Y, r.printed[i - 1].Y);
    EXPECT_TRUE(m.Empty());
  });
}

TEST(MemoBuffer, PrintMemoAndErrors) {
  MemoRig rig;
  rig.Width(100);
  rig.memo->SetText("abc");
  rig.memo->BaseReport = nullptr;
  static std::string (*previous)(const std::string&) = nullptr;
  previous = TransHook;
  TransHook = [](const std::string& s) { return "T:" + s; };
  auto expectMessage = [](const std::function<void()>& f, const std::string& message) {
    try {
      f();
      ADD_FAILURE() << "no error for " << message;
    } catch (const EPrintwick& e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  const std::string noReport = "T:TMemoBuf.BaseReport not assigned.";
  TMemoBuf& m = *rig.memo;
  bool eop;
  expectMessage([&] { m.GetNextLine(eop); }, noReport);
  expectMessage([&] { m.LinesLeft(); }, noReport);
  expectMessage([&] { m.PrintLines(0, false); }, noReport);
  expectMessage([&] { m.PrintHeight(1, false); }, noReport);
  expectMessage([&] { m.MemoHeightLeft(); }, noReport);
  expectMessage([&] { m.HeightLeftWithin(1); }, noReport);
  EXPECT_EQ(m.PrintLines(-1, false), 0);
  rig.Run([&](MemoReport& r, TMemoBuf& memo) {
    memo.PrintStart = 2;
    memo.PrintEnd = 2;
    expectMessage([&] { r.PrintMemo(memo, 0, false); },
                  "T:TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart");
    memo.PrintEnd = 3;
    memo.Rewind();
    r.PrintMemo(memo, 0, false);
    EXPECT_EQ(memo.BaseReport, &r);
    EXPECT_EQ(r.Texts(), (std::vector<std::string>{"abc"}));
    // Malformed codes fail with the conversion error.
    memo.SetText(G("[Zbig]x"));
    EXPECT_THROW(memo.LinesLeft(), EConvertError);
    EXPECT_EQ(memo.ReadPosition, 0);
  });
  TransHook = previous;
}

// ---- A document from another program ----------------------------------------------

using testing::ReadRtfFixture;
using testing::Words;

// The runs of a coded line with the state each is printed in.
std::vector<std::pair<std::string, TPKTFState>> Runs(const std::string& Line) {
  std::vector<std::pair<std::string, TPKTFState>> runs;
  TPKTFState state;
  std::size_t pos = 1;
  std::string run, codes;
  while (pos <= Line.size()) {
    NextPKTFRun(Line, pos, run, codes);
    ParsePKTF(state, codes);
    if (!run.empty()) runs.emplace_back(run, state);
  }
  return runs;
}

TEST(MemoBuffer, LibreOfficeDocumentPrintsWithItsFormatting) {
  MemoRig rig;
  rig.memo->PrintStart = 1;
  rig.memo->PrintEnd = 6;
  rig.memo->SetRTF(ReadRtfFixture("libreoffice_formatted.rtf"));
  std::vector<std::string> lines;
  std::string how;
  std::vector<double> xs;
  rig.Run([&](MemoReport& r, TMemoBuf& m) {
    r.LineHeightMethod = lhmFont;
    m.PrintLines(0, false);
    for (const auto& p : r.printed) {
      lines.push_back(G(p.Text));
      how += p.How;
      xs.push_back(p.X);
    }
  });
  ASSERT_GT(lines.size(), 6u);
  std::string visible;
  int blocks = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, 2), "\x01R") << i;
    const TPKTFState first = Runs(lines[i]).front().second;
    // Each line sits where its paragraph is aligned; a justified
    // paragraph's lines print as blocks, its last line left.
    const char want = first.Justify == pjCenter ? 'C' : first.Justify == pjRight ? 'R' : 'L';
    if (first.Justify == pjBlock) {
      blocks += how[i] == 'B';
      EXPECT_TRUE(how[i] == 'B' || how[i] == 'L') << Readable(lines[i]);
    } else {
      EXPECT_EQ(how[i], want) << Readable(lines[i]);
    }
    // The indented paragraph starts 1 + 0.5 inch in, its next lines 1 inch.
    if (want == 'L') {
      const bool firstOfIndented = first.LeftIndent == 1 && Runs(lines[i]).front().first.rfind("An", 0) == 0;
      EXPECT_NEAR(xs[i], 1 + first.LeftIndent + (firstOfIndented ? first.FirstIndent : 0), 1e-9)
          << Readable(lines[i]);
    }
    for (const auto& [text, state] : Runs(lines[i])) {
      visible += text;
      std::istringstream words(text);
      for (std::string w; words >> w;) {
        if (w == "bold") { EXPECT_TRUE(state.Bold) << i; }
        if (w == "italic") { EXPECT_TRUE(state.Italic) << i; }
        if (w == "underlined") { EXPECT_TRUE(state.Underline) << i; }
        if (w == "red") { EXPECT_EQ(state.Color, 0x0000FF) << i; }
        if (w == "blue") { EXPECT_EQ(state.Color, 0xFF0000) << i; }
        if (w == "Plain" || w == "then") { EXPECT_FALSE(state.Bold) << i; }
        if (w == "struck") { EXPECT_TRUE(state.StrikeOut) << i; }
      }
    }
    visible += ' ';
  }
  EXPECT_NE(how.find('C'), std::string::npos);
  EXPECT_NE(how.find('R'), std::string::npos);
  EXPECT_GT(blocks, 0);
  EXPECT_EQ(Words(visible), Words(ReadRtfFixture("libreoffice_formatted.txt")));
}

// ---- Editing and search ----------------------------------------------------------

TEST(MemoBuffer, EditingKeepsCodesInPlace) {
  TMemoBuf* m = Create<TMemoBuf>();
  m->SetText(G("ab[B1]cd[B0]ef"));
  m->InsertText(2, "XY");  // codes at the insertion point apply after the new text
  EXPECT_EQ(m->Text(), "abXYcdef");
  EXPECT_FALSE(m->StateAt(3).Bold);
  EXPECT_TRUE(m->StateAt(4).Bold);
  EXPECT_FALSE(m->StateAt(6).Bold);

  m->DeleteText(3, 2);  // "Yc": the formatting after the cut holds at the cut
  EXPECT_EQ(m->Text(), "abXdef");
  EXPECT_FALSE(m->StateAt(2).Bold);
  EXPECT_TRUE(m->StateAt(3).Bold);
  EXPECT_FALSE(m->StateAt(4).Bold);
  for (size_t i = 1; i < m->CodeList.size(); ++i)
    EXPECT_LT(m->CodeList[i - 1].TextPosition, m->CodeList[i].TextPosition);

  m->DeleteText(1, 100);  // to the end
  EXPECT_EQ(m->Text(), "a");
  EXPECT_LE(m->CodeList.back().TextPosition, 1);
  m->free();
}

TEST(MemoBuffer, SearchByWholeCharacters) {
  TMemoBuf* m = Create<TMemoBuf>();
  m->SetText("Un \xC3\xA9t\xC3\xA9 \xC3\xA0 Paris, un \xC3\x89T\xC3\x89 \xFB token");
  m->SetPosition(2);
  EXPECT_TRUE(m->FindText("\xC3\x89T\xC3\x89", false));  // ÉTÉ finds été
  EXPECT_EQ(m->ReadPosition, 3);
  EXPECT_EQ(m->FoundLength(), 5);
  EXPECT_TRUE(m->FindNext());
  EXPECT_EQ(m->ReadPosition, 22);
  EXPECT_FALSE(m->FindNext());
  EXPECT_EQ(m->ReadPosition, 22);

  m->SetPosition(1);
  EXPECT_FALSE(m->FindText("\xC3\xA9T\xC3\xA9", true));  // case matters: nothing, position kept
  EXPECT_EQ(m->ReadPosition, 1);
  EXPECT_TRUE(m->FindText("\xFB", false));  // a lone byte matches itself only
  EXPECT_EQ(m->ReadPosition, 28);
  EXPECT_FALSE(m->FindText("\xC3\x9B", false));  // Û is not the byte 251
  EXPECT_FALSE(m->FindText("", false));           // an empty search finds nothing
  EXPECT_FALSE(m->FindNext());
  m->ReplaceAll("", "x", false);
  EXPECT_EQ(m->TextLength(), 35);
  m->free();
}

TEST(MemoBuffer, ReplaceAllKeepsTheFormatting) {
  TMemoBuf* m = Create<TMemoBuf>();
  // Longer replacements are never searched again.
  m->SetText("aAa");
  m->SetPosition(2);
  m->ReplaceAll("a", "aa", false);
  EXPECT_EQ(m->Text(), "aaaaaa");
  EXPECT_EQ(m->ReadPosition, 2);

  m->SetText(G("x [B1]bold[B0] y [I1]bold[I0]bold"));
  m->SetPosition(15);
  m->ReplaceAll("BOLD", "strong", false);
  EXPECT_EQ(m->Text(), "x strong y strongstrong");
  EXPECT_EQ(m->ReadPosition, 15);
  struct Want {
    int64_t at;
    bool bold, italic;
  };
  for (const Want& w : {Want{1, false, false}, Want{2, true, false}, Want{7, true, false}, Want{8, false, false},
                        Want{11, false, true}, Want{16, false, true}, Want{17, false, false},
                        Want{22, false, false}}) {
    EXPECT_EQ(m->StateAt(w.at).Bold, w.bold) << w.at;
    EXPECT_EQ(m->StateAt(w.at).Italic, w.italic) << w.at;
  }
  for (size_t i = 1; i < m->CodeList.size(); ++i)
    EXPECT_LT(m->CodeList[i - 1].TextPosition, m->CodeList[i].TextPosition);

  // Removing a formatted word leaves the text after it as it was.
  m->SetText(G("x [B1]bold[B0] y"));
  m->SetPosition(7);
  m->ReplaceAll("bold", "", true);
  EXPECT_EQ(m->Text(), "x  y");
  EXPECT_EQ(m->ReadPosition, 4);  // the text became shorter than the old position
  EXPECT_FALSE(m->StateAt(2).Bold);
  m->free();
}

}  // namespace
}  // namespace zefa
