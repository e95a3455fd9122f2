// Drawing of the canvas report, checked on the recording canvas of a fake
// 300-dpi printer without unprintable margins.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/streams.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/tests/printer_fixture.h"

namespace zefa {
namespace {

using testing::FakePrinters;

platform::FakePrinter Plain300() {
  platform::FakePrinter p = platform::FakePrintService::StandardPrinter("P", 300);
  p.MarginLeft = p.MarginTop = p.MarginRight = p.MarginBottom = 0;
  return p;
}

// Runs body as a one-page direct print and answers the page's canvas calls.
std::vector<TCanvasCall> PrintOnePage(const std::function<void(TPrintwick&)>& body) {
  FakePrinters printers({Plain300()}, "P");
  auto* report = Create<TPrintwick>(nullptr);
  report->OnPrint = [&](TObject*) { body(*report); };
  report->Execute();
  report->free();
  const auto& docs = printers.service->Documents;
  if (docs.size() != 1 || docs[0].Pages.size() != 1) return {};
  return docs[0].Pages[0].Calls;
}

std::vector<TCanvasCall> Only(const std::vector<TCanvasCall>& calls, TCanvasOp op) {
  std::vector<TCanvasCall> out;
  for (const auto& c : calls)
    if (c.Op == op) out.push_back(c);
  return out;
}

TEST(CanvasReport, FrameModePlacesThePen) {
  struct Case {
    uint8_t Mode;
    TPenStyle Style;
    std::vector<int32_t> Rect;
  };
  const std::vector<Case> cases = {
      {0, psSolid, {301, 301, 600, 600}}, {1, psSolid, {300, 300, 601, 601}}, {2, psSolid, {299, 299, 606, 606}},
      {0, psInsideFrame, {300, 300, 601, 601}}, {2, psClear, {300, 300, 602, 602}}};
  for (const Case& c : cases) {
    const auto calls = PrintOnePage([&](TPrintwick& r) {
      r.SetPen(clBlack, c.Style, 3, pmCopy);
      r.SetFrameMode(c.Mode);
      r.Rectangle(2, 2, 1, 1);  // corners in any order
      r.Ellipse(1, 1, 2, 2);
    });
    const auto rects = Only(calls, TCanvasOp::Rectangle), ellipses = Only(calls, TCanvasOp::Ellipse);
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(rects[0].Args, c.Rect) << "mode " << int(c.Mode) << " style " << int(c.Style);
    EXPECT_EQ(ellipses[0].Args, c.Rect);
  }
}

TEST(CanvasReport, BlockJustificationSpreadsWordsAndLetters) {
  // Two one-letter words: the first starts at X, the second ends at X + Width.
  auto calls = Only(PrintOnePage([](TPrintwick& r) { r.PrintBlockInch("a b", 1, 2); }), TCanvasOp::TextOut);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().Text, "a");
  EXPECT_EQ(calls.front().Args[0], 300);
  EXPECT_EQ(calls.front().TextAlign & TA_HMASK, TA_LEFT);
  EXPECT_EQ(calls.back().Text, "b");
  EXPECT_EQ(calls.back().Args[0], 900);
  EXPECT_EQ(calls.back().TextAlign & TA_HMASK, TA_RIGHT);
  // The gap is filled with blanks so underline and background run through it.
  bool blanks = false;
  for (const auto& c : calls) blanks = blanks || (c.Text.find_first_not_of(' ') == std::string::npos);
  EXPECT_TRUE(blanks);

  // One word: its letters are spread evenly over the width.
  calls = Only(PrintOnePage([](TPrintwick& r) { r.PrintBlockInch("WIM", 1, 3); }), TCanvasOp::TextOut);
  std::vector<TCanvasCall> letters;
  for (const auto& c : calls)
    if (c.Text.find_first_not_of(' ') != std::string::npos) letters.push_back(c);
  ASSERT_EQ(letters.size(), 3u);
  EXPECT_EQ(letters[0].Args[0], 300);
  EXPECT_EQ(letters[2].Args[0], 1200);
  // Starts of the letters: W at 300, I and M end where the steps put them.
  const int32_t startI = letters[1].Args[0] - letters[1].TextWidth, endW = 300 + letters[0].TextWidth;
  const int32_t startM = letters[2].Args[0] - letters[2].TextWidth;
  EXPECT_NEAR(startI - endW, startM - letters[1].Args[0], 1);
}

// The blanks of a justified gap cover it from the end of one word to the
// start of the next, and a gap that one blank fills gets one blank, not two
// (text read back from the page must keep its single spaces).
TEST(CanvasReport, BlockJustificationDrawsEachFilledGapOnce) {
  struct Case {
    double extraBlanks, extraPixels;  // the width beyond the text's own
    size_t blanks;
  };
  const std::vector<Case> cases = {{0, 0, 1},    {0, 0.3, 1}, {0, -0.3, 1}, {0, -5, 1},
                                   {0.5, 0, 2}, {2, 0, 3},   {2, 0.3, 3},  {2, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.extraBlanks << " blanks " << c.extraPixels << " pixels");
    const auto calls = Only(PrintOnePage([&](TPrintwick& r) {
                              r.SetFont("Arial", 12);
                              const double extra = c.extraBlanks * r.XU2I(r.TextWidth(" ")) + c.extraPixels / 300;
                              r.PrintBlockInch("Page 3", 1, r.XU2I(r.TextWidth("Page 3")) + extra);
                            }),
                            TCanvasOp::TextOut);
    std::string text;
    int32_t wordEnd = 0, nextStart = 0, from = INT32_MAX, to = INT32_MIN;
    for (const auto& call : calls) {
      text += call.Text;
      const bool right = (call.TextAlign & TA_HMASK) == TA_RIGHT;
      const int32_t start = right ? call.Args[0] - call.TextWidth : call.Args[0];
      if (call.Text == "Page") wordEnd = start + call.TextWidth;
      else if (call.Text == "3") nextStart = start;
      else {
        from = std::min(from, start);
        to = std::max(to, start + call.TextWidth);
      }
    }
    EXPECT_EQ(text, "Page" + std::string(c.blanks, ' ') + "3");
    EXPECT_LE(from, wordEnd);
    EXPECT_GE(to, nextStart);
  }
}

TEST(CanvasReport, CodedTextIsDrawnRunByRun) {
  const std::string coded = "plain \x01" "B1\x04" "bold\x01" "B0\x04";
  int32_t rightEnd = 0;
  auto calls = Only(PrintOnePage([&](TPrintwick& r) { r.PrintRightInch(coded, 4); }), TCanvasOp::TextOut);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Text, "plain ");
  EXPECT_EQ(calls[1].Text, "bold");
  EXPECT_EQ(calls[1].Font.Weight, 700);
  EXPECT_EQ(calls[0].Font.Weight, 400);
  // The last run ends at X.
  rightEnd = calls[1].Args[0] + calls[1].TextWidth;
  EXPECT_NEAR(rightEnd, 1200, 1);
  EXPECT_EQ(calls[1].Args[0], calls[0].Args[0] + calls[0].TextWidth);

  // Centred: the whole coded text is centred on X.
  calls = Only(PrintOnePage([&](TPrintwick& r) { r.PrintCenterInch(coded, 4); }), TCanvasOp::TextOut);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NEAR(calls[0].Args[0] + calls[1].Args[0] + calls[1].TextWidth, 2 * 1200, 2);

  // Codes ignored on request: one run, the group bytes left to the canvas.
  calls = Only(PrintOnePage([&](TPrintwick& r) {
                 r.IgnoreCodes = true;
                 r.PrintLeftInch(coded, 1);
               }),
               TCanvasOp::TextOut);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Text, coded);
}

// A block line of runs in different fonts: no code byte reaches the page,
// the first word starts at X and the last ends at X + Width, and the gaps of
// both runs are widened alike.
TEST(CanvasReport, CodedBlockLineFillsItsWidthOverAllRuns) {
  const std::string coded = "one two \x01" "B1\x04" "three four\x01" "B0\x04" " five  ";
  const auto calls = Only(PrintOnePage([&](TPrintwick& r) {
                            r.SetFont("Arial", 12);
                            r.PrintBlockInch(coded, 1, 4);
                          }),
                          TCanvasOp::TextOut);
  std::vector<TCanvasCall> words;
  for (const auto& c : calls) {
    EXPECT_EQ(c.Text.find_first_of("\x01\x02\x04"), std::string::npos) << c.Text;
    if (c.Text.find_first_not_of(' ') != std::string::npos) words.push_back(c);
  }
  auto start = [](const TCanvasCall& c) {
    return (c.TextAlign & TA_HMASK) == TA_RIGHT ? c.Args[0] - c.TextWidth : c.Args[0];
  };
  ASSERT_EQ(words.size(), 5u);
  const char* const texts[] = {"one", "two", "three", "four", "five"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(words[i].Text, texts[i]);
    EXPECT_EQ(words[i].Font.Weight, i == 2 || i == 3 ? 700 : 400) << texts[i];
  }
  EXPECT_NEAR(start(words[0]), 300, 1);
  EXPECT_NEAR(start(words[4]) + words[4].TextWidth, 1500, 1);
  // Each gap holds one blank's width and the same share of the rest.
  std::vector<int32_t> gaps;
  for (size_t i = 0; i + 1 < 5; ++i) gaps.push_back(start(words[i + 1]) - start(words[i]) - words[i].TextWidth);
  for (int32_t g : gaps) EXPECT_NEAR(g, gaps[0], 3);
  EXPECT_GT(gaps[0], 100);
}

TEST(CanvasReport, TextPlacementByAlignment) {
  auto calls = PrintOnePage([](TPrintwick& r) {
    r.SetFont("Arial", 12);
    r.SetYPos(2);
    r.PrintLeftInch("L", 1);
    r.SetFontAlign(1);
    r.PrintCenterInch("C", 4);
    r.SetFontAlign(2);
    r.PrintRightInch("R", 7);
  });
  calls = Only(calls, TCanvasOp::TextOut);
  ASSERT_EQ(calls.size(), 3u);
  // Baseline one pixel below YPos.
  EXPECT_EQ(calls[0].Args, (std::vector<int32_t>{300, 601}));
  EXPECT_EQ(calls[0].TextAlign, TA_LEFT | TA_BASELINE);
  EXPECT_EQ(calls[1].TextAlign, TA_CENTER | TA_TOP);
  EXPECT_EQ(calls[1].Args[0], 1200);
  EXPECT_EQ(calls[2].TextAlign, TA_RIGHT | TA_BOTTOM);
  EXPECT_EQ(calls[2].Args[0], 2100);
  EXPECT_GT(calls[2].Args[1], 601);
}

TEST(CanvasReport, ImageModeAndsTheBitmap) {
  TBitmap bmp;
  bmp.SetSize(4, 4);
  auto calls = PrintOnePage([&](TPrintwick& r) {
    r.PrintBitmapRect(1, 1, 2, 2, bmp);
    r.ImageMode = 1;
    r.PrintBitmapRect(1, 1, 2, 2, bmp);
  });
  calls = Only(calls, TCanvasOp::StretchDraw);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].CopyMode, cmSrcCopy);
  EXPECT_EQ(calls[1].CopyMode, cmSrcAnd);
  EXPECT_EQ(calls[1].Args, (std::vector<int32_t>{300, 300, 600, 600}));
}

TEST(CanvasReport, RawDataGoesInBlocksOf4096) {
  for (const auto& [size, blocks] : std::vector<std::pair<int, std::vector<size_t>>>{
           {8192, {4098, 4098}}, {4097, {4098, 3}}, {3, {5}}}) {
    FakePrinters printers({Plain300()}, "P");
    auto* report = Create<TPrintwick>(nullptr);
    report->OnPrint = [&](TObject*) {
      TMemoryStream s;
      std::string bytes(static_cast<size_t>(size), 'x');
      s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
      s.SetPosition(0);
      report->PrintDataStream(s, 0);
    };
    report->Execute();
    report->free();
    ASSERT_EQ(printers.service->Documents.size(), 1u);
    std::vector<size_t> got;
    for (const auto& b : printers.service->Documents[0].PassThrough) got.push_back(b.size());
    EXPECT_EQ(got, blocks) << size;
  }
}

}  // namespace
}  // namespace zefa
