// The text components: the font a mirrored text prints and measures with,
// what a text prints (truncation, rotation), the page-number restart's value,
// a section fitted into the printable area, and the design painting with
// its placeholder brackets and handles.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_geometry.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/output/token_expansion.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

// A snapshot writer that also logs each text it is given, with its place in
// inches and the font rotation it prints with.
struct LogFiler : TReportFiler {
  using TReportFiler::TReportFiler;
  std::vector<std::string> log;
  void Add(const char* how, const std::string& text, double x) {
    char b[64];
    std::snprintf(b, sizeof b, " %s %.2f,%.2f r%d", how, x, GetLineTop(), GetFontRotation());
    log.push_back(text + b);
  }
  void PrintLeftInch(const std::string& T, double X) override {
    Add("left", T, X);
    TReportFiler::PrintLeftInch(T, X);
  }
  void PrintCenterInch(const std::string& T, double X) override {
    Add("center", T, X);
    TReportFiler::PrintCenterInch(T, X);
  }
  void PrintRightInch(const std::string& T, double X) override {
    Add("right", T, X);
    TReportFiler::PrintRightInch(T, X);
  }
};

struct TextTest : ::testing::Test {
  void SetUp() override {
    page = Create<FakePage>(nullptr);
    page->surface = &designer;
    CurrentDesigner = &designer;
  }
  void TearDown() override { page->free(); }
  TZefaText* Text(double left, double top, double width, const std::string& s) {
    auto* t = Create<TZefaText>(page);
    t->SetParent(page);
    t->SetLeft(left);
    t->SetTop(top);
    t->SetWidth(width);
    t->SetText(s);
    return t;
  }
  // Prints the page's components in one job; returns the logged texts.
  std::vector<std::string> Print(const std::function<void(TBaseReport*)>& extra = {}) {
    TOwned<TMemoryStream> stream(Create<TMemoryStream>());
    TOwned<LogFiler> filer(Create<LogFiler>(nullptr));
    filer->StreamMode = smUser;
    filer->SetStream(stream.get());
    filer->OnPrint = [&](TObject*) {
      for (int i = 0; i < page->ChildCount(); ++i) page->Child(i)->PrintAll(filer.get());
      if (extra) extra(filer.get());
    };
    filer->Execute();
    return filer->log;
  }
  TZefaHookScope hooks;
  FakeDesigner designer;
  FakePage* page = nullptr;
};

}  // namespace

TEST_F(TextTest, MirroredFontPrintsAndMeasuresWhileTheOwnFontWaits) {
  auto* master = Create<TZefaFontMaster>(page);
  master->GetFont()->SetSize(24);
  auto* t = Text(1, 1, 2, "x");
  EXPECT_NEAR(t->GetHeight(), 10 / 60.0, 1e-12);
  t->GetOwnFont()->SetSize(-12);
  EXPECT_NEAR(t->GetHeight(), 0.2, 1e-12);
  t->SetForeColor(clRed);
  EXPECT_EQ(t->GetForeColor(), clRed);
  t->SetFontMirror(master);
  EXPECT_NEAR(t->GetHeight(), 24 / 60.0, 1e-12);
  EXPECT_EQ(t->GetForeColor(), clNone);
  EXPECT_EQ(t->GetFont(), nullptr);  // the font tools are inactive
  t->SetForeColor(clBlue);           // changes only the own font
  EXPECT_EQ(t->GetOwnFont()->Color(), clBlue);
  EXPECT_EQ(master->GetFont()->Color(), clBlack);
  // A deleted master clears the mirror; another class may not replace it.
  auto* box = Create<TZefaTestBox>(page);
  EXPECT_THROW(t->Changing(master, box), EInvalidCast);
  t->Changing(master, nullptr);
  EXPECT_EQ(t->GetFontMirror(), nullptr);
  EXPECT_EQ(t->GetForeColor(), clBlue);
}

TEST_F(TextTest, TextsPrintAtTheirPlaceTruncatedAndRotatedAsAsked) {
  Text(1, 2, 0.3, "A long text that is wider than its width");
  auto* cut = Text(1, 3, 0.3, "A long text that is wider than its width");
  cut->SetTruncate(true);
  auto* turned = Text(2, 4, 1, "Up");
  turned->SetRotation(450);
  auto* right = Text(1, 5, 2, "R");
  right->SetFontJustify(pjRight);
  const auto log = Print();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "A long text that is wider than its width left 1.00,2.00 r0");
  EXPECT_LT(log[1].size(), log[0].size());  // cut to its width
  EXPECT_EQ(log[1].rfind("A lo", 0), 0u);
  EXPECT_EQ(log[2], "Up left 2.00,4.00 r90");  // degrees taken modulo 360
  EXPECT_EQ(log[3], "R right 3.00,5.00 r0");
}

TEST_F(TextTest, PageNumberRestartValue) {
  auto* restart = Create<TZefaPageNumInit>(page);
  EXPECT_EQ(restart->StartValue(), 1);
  restart->SetInitValue(5);
  EXPECT_EQ(restart->StartValue(), 5);
  std::string fieldText;
  ProcessDataStrProc = [&](TZefaComponent*, const std::string&, TZefaBaseDataView*) { return fieldText; };
  restart->SetInitDataField("View.Field");
  const std::pair<const char*, int32_t> cases[] = {{"Page 7", 7}, {"-3.9", -3}, {"letters only", 1}, {"", 1},
                                                   // only digits, a leading minus and one separator count
                                                   {"1e99", 199}, {"12-4", 124}, {"99999999999", 1}};
  for (auto [text, want] : cases) {
    fieldText = text;
    EXPECT_EQ(restart->StartValue(), want) << text;
  }
  ProcessDataStrProc = nullptr;
  // On the third page the relative number becomes the value; the absolute stays.
  restart->SetInitDataField("");
  int32_t relative = 0, absolute = 0;
  Print([&](TBaseReport* r) {
    r->NewPage();
    r->NewPage();
    restart->Print(r);
    relative = r->GetRelativePage();
    absolute = r->CurrentPage();
  });
  EXPECT_EQ(relative, 5);
  EXPECT_EQ(absolute, 3);
}

TEST_F(TextTest, WasteFitSectionShrinksIntoThePrintableArea) {
  auto* inside = Create<TZefaSection>(page);
  inside->SetParent(page);
  inside->SetBoundsRect(TZefaRect{1, 1, 2, 2});
  inside->SetWasteFit(true);
  auto* outside = Create<TZefaSection>(page);
  outside->SetParent(page);
  outside->SetBoundsRect(TZefaRect{0, 0, 2, 2});
  outside->SetWasteFit(true);
  double left = -1, top = -1, right = -1;
  Print([&](TBaseReport*) {
    left = outside->GetLeft();
    top = outside->GetTop();
    right = outside->GetRight();
  });
  // The snapshot's page has no unprintable margin: the limits are 0.01 in.
  EXPECT_NEAR(left, 0.01, 1e-9);
  EXPECT_NEAR(top, 0.01, 1e-9);
  EXPECT_NEAR(right, 2, 1e-9);
  EXPECT_NEAR(inside->GetLeft(), 1, 1e-9);
  EXPECT_NEAR(inside->GetRight(), 2, 1e-9);
}

TEST_F(TextTest, DesignPaintingShowsBracketsAndHandles) {
  auto* t = Text(1, 1, 2, "View.Field");
  t->SetPlaceholder(true);
  struct Case {
    TPrintJustify justify;
    std::vector<std::string> out;  // text @ x, alignment
  };
  // 100 pixels per inch from 10: Left 110, Right 310, centre 210.
  const Case cases[] = {
      {pjLeft, {"[View.Field@110 left", "]@310 right"}},
      {pjBlock, {"[View.Field@110 left", "]@310 right"}},
      {pjCenter, {"View.Field@210 center", "[@110 left", "]@310 right"}},
      {pjRight, {"View.Field]@310 right", "[@110 left"}},
  };
  for (const Case& c : cases) {
    t->SetFontJustify(c.justify);
    ClipCanvas canvas;
    t->PaintDesignFront(canvas);
    std::vector<std::string> out;
    for (const auto& call : canvas.CallsOf(TCanvasOp::TextOut)) {
      const uint32_t h = call.TextAlign & (TA_CENTER | TA_RIGHT);
      EXPECT_EQ(call.TextAlign & TA_BASELINE, TA_BASELINE);
      EXPECT_EQ(call.BkMode, TRANSPARENT_MODE);
      out.push_back(call.Text + "@" + std::to_string(call.Args.at(0)) + " " +
                    (h == TA_CENTER ? "center" : h == TA_RIGHT ? "right" : "left"));
    }
    EXPECT_EQ(out, c.out) << int(c.justify);
    EXPECT_EQ(canvas.clipLog.front().rfind("clip 110,110,", 0), 0u);
    EXPECT_EQ(canvas.clipLog.back(), "restore");
  }
  t->SetPlaceholder(false);
  t->SetFontJustify(pjRight);
  ClipCanvas plain;
  t->PaintDesignFront(plain);
  ASSERT_EQ(plain.CallsOf(TCanvasOp::TextOut).size(), 1u);
  EXPECT_EQ(plain.CallsOf(TCanvasOp::TextOut)[0].Text, "View.Field");
  // A macro shows by its name, a code group by its codes, never as bytes.
  t->SetText("Page " + MacroToken(11) + "\x01" "B+\x04");
  ClipCanvas coded;
  t->PaintDesignFront(coded);
  ASSERT_EQ(coded.CallsOf(TCanvasOp::TextOut).size(), 1u);
  EXPECT_EQ(coded.CallsOf(TCanvasOp::TextOut)[0].Text, "Page \xC2\xAB" "CurrentPage\xC2\xBB\xC2\xAB" "B+\xC2\xBB");

  // Two horizontal-resize handles at mid height: 10 points is 1/6 inch.
  designer.log.clear();
  t->CreatePips();
  t->SetLeft(2);  // moves its handles
  EXPECT_EQ(designer.log, (std::vector<std::string>{"create 3 -9 1,1.08333", "create 4 -9 3,1.08333",
                                                    "move 3 2,1.08333", "move 4 4,1.08333"}));
}
