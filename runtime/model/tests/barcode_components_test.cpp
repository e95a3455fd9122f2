// The bar code components: the text their symbology keeps, the one anchor
// that is stored, AutoSize, the fixed PostNet height, the data field's text
// for a run and the designed text back after it, design painting, and real
// symbols printed to PDF and read back by a decoder nobody here wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "platform/recording_canvas.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/barcode_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/tests/draw_log.h"
#include "runtime/model/tests/model_fakes.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/render/pdf_render.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

namespace fs = std::filesystem;

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct BarCodeTest : ::testing::Test {
  void SetUp() override {
    page = Create<FakePage>(nullptr);
    page->surface = &designer;
    CurrentDesigner = &designer;
  }
  void TearDown() override {
    CurrentDesigner = nullptr;
    page->free();
  }
  template <class T>
  T* Make(double left, double top) {
    auto* b = Create<T>(page);
    b->SetParent(page);
    b->SetLeft(left);
    b->SetTop(top);
    return b;
  }
  TZefaHookScope hooks;
  FakeDesigner designer;
  FakePage* page = nullptr;
};

TEST_F(BarCodeTest, TextAnchorsAndSizes) {
  auto* i25 = Make<TZefaI2of5BarCode>(1, 1);
  i25->SetText("12A4");
  EXPECT_EQ(i25->GetText(), "124");

  // Right makes a left-justified symbol right-justified, keeps the width,
  // moves the left edge; only Right is stored then.
  auto* c39 = Make<TZefaCode39BarCode>(1, 1);
  c39->SetText("ABC");
  const double w = c39->GetWidth();
  EXPECT_NEAR(w, c39->Engine().GetWidth(), 1e-9);  // AutoSize
  auto stored = [&](const char* name) { return c39->ClassType().FindProp(name)->IsStored(c39); };
  EXPECT_TRUE(stored("Left"));
  EXPECT_FALSE(stored("Right"));
  c39->SetRightProp(5);
  EXPECT_EQ(c39->GetBarCodeJustify(), pjRight);
  EXPECT_NEAR(c39->GetWidth(), w, 1e-9);
  EXPECT_NEAR(c39->GetLeft(), 5 - w, 1e-9);
  EXPECT_FALSE(stored("Left"));
  EXPECT_TRUE(stored("Right"));
  EXPECT_FALSE(stored("Center"));
  EXPECT_FALSE(stored("BarCodeJustify"));
  c39->SetCenter(3);
  EXPECT_NEAR(c39->GetLeft(), 3 - w / 2, 1e-9);
  EXPECT_TRUE(stored("Center"));
  c39->SetBarCodeJustify(pjBlock);  // placed as a left-justified one: its left is what is kept
  EXPECT_TRUE(stored("Left"));

  // With AutoSize the width follows the bars only.
  c39->SetWidth(4);
  EXPECT_NEAR(c39->GetWidth(), w, 1e-9);
  c39->SetBarWidth(0.02);
  EXPECT_NEAR(c39->GetWidth(), 2 * w, 1e-9);
  c39->SetAutoSize(false);
  c39->SetWidth(4);
  EXPECT_DOUBLE_EQ(c39->GetWidth(), 4);

  // The bar height holds: the control grows with it.
  c39->SetBarHeight(0.6);
  EXPECT_DOUBLE_EQ(c39->GetBarHeight(), 0.6);
  EXPECT_DOUBLE_EQ(c39->GetHeight(), 0.6);

  auto* post = Make<TZefaPostNetBarCode>(1, 1);
  EXPECT_DOUBLE_EQ(post->GetHeight(), 0.125);
  post->SetHeight(2);
  EXPECT_DOUBLE_EQ(post->GetHeight(), 0.125);
  EXPECT_FALSE(post->GetPrintReadable());
}

TEST_F(BarCodeTest, DataFieldTextIsForTheRunOnly) {
  auto* code = Make<TZefaCode128BarCode>(1, 2);
  code->SetText("DESIGN");
  code->SetDataField("Code");
  ProcessDataStrProc = [](TZefaComponent*, const std::string& expr, TZefaBaseDataView*) {
    return expr == "Code" ? std::string("ROW1") : std::string();
  };
  const double left = code->Engine().GetLeft(), top = code->Engine().Top;
  code->BeforeReport();
  const auto log = DrawLog([&](TBaseReport* r) { code->Print(r); });
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(code->GetText(), "ROW1");
  // The placement on the page is undone.
  EXPECT_DOUBLE_EQ(code->Engine().GetLeft(), left);
  EXPECT_DOUBLE_EQ(code->Engine().Top, top);
  EXPECT_EQ(code->Engine().BaseReport, nullptr);
  code->AfterReport();
  EXPECT_EQ(code->GetText(), "DESIGN");
}

TEST_F(BarCodeTest, CentredSymbolsStayPutPrintAfterPrint) {
  auto* code = Make<TZefaCode128BarCode>(1, 2);
  code->SetText("ABC");
  code->SetCenter(3);
  const auto first = DrawLog([&](TBaseReport* r) { code->Print(r); });
  const auto second = DrawLog([&](TBaseReport* r) { code->Print(r); });
  EXPECT_EQ(first, second);
  EXPECT_NEAR(code->Engine().GetCenter(), 3, 1e-9);
}

TEST_F(BarCodeTest, DesignPaintingDrawsBarsAndAnOutlineForTheText) {
  auto* code = Make<TZefaCode39BarCode>(1, 1);
  code->SetText("A");
  RecordingCanvas canvas(100, 100);
  code->PaintDesignFront(canvas);
  const auto rects = canvas.CallsOf(TCanvasOp::Rectangle);
  ASSERT_GT(rects.size(), 5u);
  EXPECT_EQ(rects[0].Pen.Style, psDash);
  // 10 points of readable text below the bars: 1/6 inch, 17 pixels.
  const int32_t bottom = code->DesignY(code->PageBottom());
  EXPECT_EQ(rects[0].Args[3], code->DesignY(code->PageBottom() + 10 / 60.0) + 1);
  for (size_t i = 1; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].Brush.Color, clBlack);
    EXPECT_LE(rects[i].Args[3], bottom);
  }
  EXPECT_TRUE(canvas.CallsOf(TCanvasOp::TextOut).empty());
  code->SetPrintReadable(false);
  canvas.Clear();
  code->PaintDesignFront(canvas);
  EXPECT_EQ(canvas.CallsOf(TCanvasOp::Rectangle)[0].Args[3], bottom + 1);
  EXPECT_EQ(code->Engine().OnDrawBar, nullptr);
}

// Code 128 in all four turns and EAN-13, printed through the report system
// to PDF, rendered by poppler at 300 dpi and read by zbar.
TEST(BarCodePdf, PrintedSymbolsReadBack) {
  for (const char* tool : {"pdftoppm", "zbarimg"})
    if (!HaveTool(tool)) {
      if (std::getenv("CI")) FAIL() << tool << " is missing";
      GTEST_SKIP() << tool << " is missing (poppler-utils, zbar-tools)";
    }
  TZefaHookScope hooks;
  CallRegisters("ZFCL");
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  // An old project's byte 241 reads as "ñ", which Code 128 prints as FNC1.
  // Each symbol's value starts with its turn: the decoder reports a value
  // once, wherever it is found again.
  const std::string fnc1 = TextFromFile("\xF1");
  ProcessDataStrProc = [&](TZefaComponent* c, const std::string&, TZefaBaseDataView*) {
    return c->Name().substr(4) + "2" + fnc1 + "34";
  };
  const double places[4][2] = {{1, 1}, {5, 1}, {1, 5}, {5, 5}};
  for (int r = 0; r < 4; ++r) {
    auto* code = Create<TZefaCode128BarCode>(page);
    code->SetParent(page);
    code->SetName("Code" + std::to_string(r));
    code->SetBarCodeRotation(static_cast<TBarCodeRotation>(r));
    code->SetLeft(places[r][0]);
    code->SetTop(places[r][1]);
    code->SetBarHeight(0.6);
    code->SetDataField("Code");
    code->SetText("DESIGN");
  }
  auto* ean = Create<TZefaEANBarCode>(page);
  ean->SetParent(page);
  ean->SetName("Ean");
  ean->SetLeft(2);
  ean->SetTop(8);
  ean->SetBarWidth(0.015);
  ean->SetText("590123412345");

  const fs::path dir = fs::temp_directory_path() / ("zf_barcodes_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string pdfFile = (dir / "codes.pdf").string();
  TOwned<TReportSystem> system(Create<TReportSystem>(nullptr));
  TOwned<TPKRenderPDF> pdf(Create<TPKRenderPDF>(nullptr));
  system->DefaultDest = rdFile;
  system->NativeOutput = false;
  system->SetRenderer(pdf.get());
  system->OutputFileName = pdfFile;
  report->Execute(system.get());
  ASSERT_TRUE(fs::exists(pdfFile));
  Capture("pdftoppm -r 300 -png '" + pdfFile + "' '" + (dir / "page").string() + "'");
  std::string png;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") png = e.path().string();
  ASSERT_FALSE(png.empty());
  std::istringstream lines(Capture("zbarimg -q --raw '" + png + "'"));
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);) found.push_back(line);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"02\x1D" "34", "12\x1D" "34", "22\x1D" "34", "32\x1D" "34",
                                             "5901234123457"}));
  // The designed text is back after the run.
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(dynamic_cast<TZefaControl*>(page->Child(r))->GetText(), "DESIGN");
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
