// The base report: unit and pixel conversions, the page walk, the line
// cycle, text placement, tokens, status text, page lists, font state and
// line merging, checked on the recording canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/painting_canvas.h"
#include "platform/recording_canvas.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace zefa {
namespace {

// Points at the log of the Rig built last, and is null when no Rig exists. Log then drops its
// text, so handlers and devices may call it at any time.
std::vector<std::string>* gLog = nullptr;
void Log(const std::string& s) {
  if (gLog) gLog->push_back(s);
}

// A device with a chosen resolution and waste that draws on a recording
// canvas and logs the document and page calls.
class FakeDevice : public TPKBaseDevice {
 public:
  // The page is 8.5 by 11 inches expressed in pixels, so 600 dpi gives 5100 by 6600. These are the
  // printable pixels; waste comes on top when the report works out the paper size.
  FakeDevice(int32_t dpi, TWasteRect waste = {}) : dpi_(dpi), waste_(waste), canvas(dpi, dpi) {
    // The flag is raised once here, and the document overrides below just log, so none of them
    // clears it.
    Printing = true;
    FPageWidth = Round(8.5 * dpi);
    FPageHeight = 11 * dpi;
  }
  // nearbyint follows the current rounding mode, which by default sends ties to the even
  // neighbour: 212.5 becomes 212.
  static int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
  TCanvas* GetCanvas() override { return &canvas; }
  int32_t XDPI() override { return dpi_; }
  int32_t YDPI() override { return dpi_; }
  void GetWaste(TWasteRect& w) override { w = waste_; }
  // Empty text measures 0 here without asking the canvas. The one-pixel minimum that
  // EmptyTextIsOnePixelWide expects must therefore come from the report, not from the device.
  int32_t TextWidth(const std::string& text) override { return text.empty() ? 0 : canvas.TextWidth(text); }
  void BeginDoc() override { Log("dev.BeginDoc"); }
  void EndDoc() override { Log("dev.EndDoc"); }
  void AbortDoc() override { Log("dev.AbortDoc"); }
  // The flag is written into the log so that tests can tell a page that is really started (1) from
  // one that is merely counted because it lies outside the print range (0).
  void NextPage(bool start) override { Log(start ? "dev.NextPage(1)" : "dev.NextPage(0)"); }

  int32_t dpi_;
  TWasteRect waste_;
  RecordingCanvas canvas;
};

// A report whose job date and variables the tests can set.
class TestReport : public SimpleCanvasReport {
 public:
  explicit TestReport(TComponent* owner) : SimpleCanvasReport(owner) {}
  void SetJobDate(TDateTime d) { FJobDateTime = d; }
  // Can be changed in the middle of a job, since OutputKind reads it anew at each call. The
  // output-kind and macro tests rely on that.
  uint8_t Kind = okPrinter;
  uint8_t OutputKind() override { return Kind; }
  std::map<std::string, std::string> Vars;
  // A name missing from Vars comes back as itself, so an unset variable token expands to its own
  // name.
  std::string GetPIVar(const std::string& Name) override {
    auto it = Vars.find(Name);
    return it == Vars.end() ? Name : it->second;
  }
};

// Ties together one report, its own device and the log both write to. The report holds a plain
// pointer to dev, so the Rig has to outlive any use of the report.
struct Rig {
  explicit Rig(int32_t dpi = 600, TWasteRect waste = {}) : dev(dpi, waste) {
    gLog = &log;
    report = Create<TestReport>(nullptr);
    report->SetLocalDevice(&dev);
  }
  // The report is freed in the destructor body, while dev and log still exist, because members are
  // destroyed after the body. gLog is reset last, so anything logged during the freeing still has
  // a target.
  ~Rig() {
    report->free();
    gLog = nullptr;
  }
  // Runs the job, printing with Body on every page until Pages pages exist.
  void Run(int pages, const std::function<void(TestReport&)>& body) {
    // The body and the page count are captured by value because the handler stays attached after
    // Run returns. Its result tells the page loop whether to go on: with 3 pages it returns true,
    // true, false.
    report->OnPrintPage = [this, pages, body](TObject*, int& page) {
      body(*report);
      return page < pages;
    };
    report->Execute();
  }
  // Returns a vector by value, so a result taken earlier does not grow when more is drawn. Tests
  // compare sizes before and after a call this way.
  std::vector<TCanvasCall> Calls(TCanvasOp op) const { return dev.canvas.CallsOf(op); }

  std::vector<std::string> log;
  FakeDevice dev;
  TestReport* report;
};

// ---- Conversions --------------------------------------------------------------

TEST(BaseReportUnits, PixelConversionsRoundHalfToEven) {
  // Each data row holds nine numbers: dpi, waste, origin, scale, zoom, offset, the position in
  // inches, the expected pixel, and a mark that is nonzero for rows counted as halves.
  std::ifstream in(std::string(ZF_TEST_DATA) + "/pixel_conversions.txt");
  ASSERT_TRUE(in) << "missing pixel_conversions.txt";
  std::string line;
  int rows = 0, halves = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    double dpi, waste, origin, scale, zoom, offset, x, expected, half;
    s >> dpi >> waste >> origin >> scale >> zoom >> offset >> x >> expected >> half;
    ASSERT_FALSE(s.fail()) << line;
    // Left and top waste are set alike, as are scale, origin and offset below, so a single
    // expected value serves both the X and the Y conversion.
    Rig rig(static_cast<int32_t>(dpi), TWasteRect{static_cast<int32_t>(waste), static_cast<int32_t>(waste), 0, 0});
    TBaseReport& r = *rig.report;
    r.SetScaleX(scale);
    r.SetScaleY(scale);
    r.ZoomPercent = zoom;
    r.PixelOffsetX = r.PixelOffsetY = static_cast<int32_t>(offset);
    r.SetOriginX(origin);
    r.SetOriginY(origin);
    EXPECT_EQ(r.XI2D(x), expected) << line;
    EXPECT_EQ(r.YI2D(x), expected) << line;
    // Back to inches lands within half a pixel of where it started.
    EXPECT_NEAR(r.XD2I(r.XI2D(x)), x, 0.5 / dpi * 10000 / (scale * zoom) + 1e-9) << line;
    ++rows;
    halves += half != 0;
  }
  // A data file that was cut short would otherwise pass with few or no rows checked, so minimum
  // numbers of rows and of half cases are demanded.
  EXPECT_GT(rows, 100);
  EXPECT_GT(halves, 10);
}

// Converting an out-of-range or NaN double to an integer is undefined in C++, so the conversion
// has to settle these cases itself: NaN gives 0 and the rest stop at the int32 limits.
TEST(BaseReportUnits, NonFiniteAndHugeValuesSaturate) {
  Rig rig;
  TBaseReport& r = *rig.report;
  EXPECT_EQ(r.XI2D(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(r.XI2D(std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(r.YI2D(-1e300), std::numeric_limits<int32_t>::min());
  // The offset is already at the int32 maximum, so adding it to a huge position must saturate as
  // well and not wrap round to a negative pixel.
  r.PixelOffsetX = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(r.XI2D(1e12), std::numeric_limits<int32_t>::max());
  // Ties go to the even neighbour on both sides of zero: 2.5 goes down to 2, -3.5 goes away from
  // zero to -4.
  EXPECT_EQ(TBaseReport::Round(2.5), 2);
  EXPECT_EQ(TBaseReport::Round(-3.5), -4);
}

TEST(BaseReportUnits, UserUnits) {
  Rig rig;
  TBaseReport& r = *rig.report;
  r.SetUnits(unMM);
  // The factor is the number of user units in an inch, so a position of 25.4 mm is 1 inch and 600
  // pixels at this resolution.
  EXPECT_EQ(r.UnitsFactor(), 25.4);
  r.SetXPos(25.4);
  EXPECT_EQ(r.XU2I(r.GetXPos()), 1.0);
  EXPECT_EQ(r.XU2D(25.4), 600);
  const struct {
    double factor;
    TPrintUnits units;
  } cases[] = {{25.4, unMM}, {2.54, unCM}, {72, unPoint}, {1, unInch}, {25, unUser}};
  // Setting a bare factor also picks the matching unit. 25 is close to the millimetre factor but
  // not equal to it, so it counts as a user unit.
  for (const auto& c : cases) {
    r.SetUnitsFactor(c.factor);
    EXPECT_EQ(r.Units(), c.units) << c.factor;
  }
  // Zero, negative and NaN factors are ignored without an error, because conversions divide by the
  // factor. The 25 from the table's last row must survive all three.
  r.SetUnitsFactor(0);
  r.SetUnitsFactor(-3);
  r.SetUnitsFactor(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(r.UnitsFactor(), 25);
  EXPECT_EQ(r.Units(), unUser);
}

TEST(BaseReportDevice, WithoutPrinterOrOwnDeviceWorksAt100Dpi) {
  TestReport* r = Create<TestReport>(nullptr);
  EXPECT_TRUE(r->NoPrinters());
  EXPECT_EQ(r->XDPI, 100);
  EXPECT_EQ(r->GetPageWidth(), 8.5);
  EXPECT_EQ(r->GetPageHeight(), 11);
  r->SetMarginRight(1);
  EXPECT_EQ(r->GetSectionRight(), 7.5);
  // A size given explicitly is taken as it is, even together with a standard paper number. Zeros,
  // as used further down, ask for the size from the paper table.
  EXPECT_TRUE(r->SetPaperSize(9, 8.25, 11.75));
  EXPECT_EQ(r->GetPageWidth(), 8.25);
  r->SetOrientation(poLandScape);
  EXPECT_EQ(r->GetPageWidth(), 11.75);
  EXPECT_EQ(r->GetPageHeight(), 8.25);
  r->SetOrientation(poPortrait);
  EXPECT_EQ(r->GetPageWidth(), 8.25);
  // A standard paper number alone gives its size, in either orientation; a
  // number without a fixed size leaves the page as it was.
  const TPaperSizeName* a4 = FindPaperSize(9);
  ASSERT_TRUE(a4);
  EXPECT_TRUE(r->SetPaperSize(9, 0, 0));
  EXPECT_EQ(r->GetPageWidth(), a4->Width);
  EXPECT_EQ(r->GetPageHeight(), a4->Height);
  // The table holds portrait sizes, so in landscape the width has to come from the table's height.
  // Turning back to portrait afterwards must not swap twice.
  r->SetOrientation(poLandScape);
  EXPECT_TRUE(r->SetPaperSize(9, 0, 0));
  EXPECT_EQ(r->GetPageWidth(), a4->Height);
  EXPECT_EQ(r->GetPageHeight(), a4->Width);
  r->SetOrientation(poPortrait);
  EXPECT_EQ(r->GetPageWidth(), a4->Width);
  EXPECT_TRUE(r->SetPaperSize(256, 0, 0));
  EXPECT_TRUE(r->SetPaperSize(12345, 0, 0));
  EXPECT_EQ(r->GetPageHeight(), a4->Height);
  // A one-page job still runs on the shared device.
  int pages = 0;
  r->OnPrint = [&](TObject*) { ++pages; r->PrintLeft("x", 1); };
  r->Execute();
  EXPECT_EQ(pages, 1);
  // The job borrowed the device shared by all reports, so it has to leave that device idle for the
  // next one.
  EXPECT_FALSE(GlobalDevice().Printing);
  r->free();
}

TEST(BaseReportDevice, OwnDeviceGivesPageSizeAndWaste) {
  // The order is left, top, right, bottom. At 600 dpi 60 pixels are 0.1 inch, 90 are 0.15 and 120
  // are 0.2.
  Rig rig(600, TWasteRect{60, 30, 90, 120});
  TBaseReport& r = *rig.report;
  EXPECT_FALSE(r.NoPrinters());
  EXPECT_DOUBLE_EQ(r.GetLeftWaste(), 0.1);
  EXPECT_DOUBLE_EQ(r.GetBottomWaste(), 0.2);
  // Paper width is the printable width plus the waste on both sides: 8.5 + 0.1 + 0.15 = 8.75. The
  // section right edge below is that less the 1 inch margin, 7.75.
  EXPECT_DOUBLE_EQ(r.GetPageWidth(), 8.5 + 0.1 + 0.15);
  r.SetMarginRight(1);
  EXPECT_DOUBLE_EQ(r.GetSectionRight(), 7.75);
  // Waste is taken off before the resolution applies.
  EXPECT_EQ(r.XI2D(1), 540);
}

// ---- The job --------------------------------------------------------------------

TEST(BaseReportJob, EventsInOrder) {
  Rig rig;
  TestReport& r = *rig.report;
  r.OnBeforePrint = [](TObject*) { Log("BeforePrint"); };
  r.OnAfterPrint = [](TObject*) { Log("AfterPrint"); };
  r.OnNewPage = [&](TObject*) { Log("NewPage " + std::to_string(r.CurrentPage())); };
  r.OnPrintHeader = [](TObject*) { Log("Header"); };
  r.OnPrintFooter = [](TObject*) { Log("Footer"); };
  r.AddPageHook(phPageBegin, [](TObject*, TBaseReport*) { Log("hook.begin"); }, nullptr);
  r.AddPageHook(phPageEnd, [](TObject*, TBaseReport*) { Log("hook.end"); }, nullptr);
  rig.Run(3, [](TestReport& rep) { Log("PrintPage " + std::to_string(rep.CurrentPage())); });
  // The whole log is compared, so an extra, missing or misplaced event fails. On each page the
  // begin hook precedes OnNewPage and the header, and the footer precedes the end hook; both must
  // be done before the device moves on.
  const std::vector<std::string> expected = {
      "BeforePrint", "dev.BeginDoc", "dev.NextPage(1)", "hook.begin", "NewPage 1", "Header", "PrintPage 1",
      "Footer", "hook.end", "dev.NextPage(1)", "hook.begin", "NewPage 2", "Header", "PrintPage 2",
      "Footer", "hook.end", "dev.NextPage(1)", "hook.begin", "NewPage 3", "Header", "PrintPage 3",
      "Footer", "hook.end", "dev.EndDoc", "AfterPrint"};
  EXPECT_EQ(rig.log, expected);
  EXPECT_FALSE(r.Printing());
}

TEST(BaseReportJob, WithoutHandlersOnePageIsBegunAndEnded) {
  Rig rig;
  rig.report->Execute();
  EXPECT_EQ(rig.log, (std::vector<std::string>{"dev.BeginDoc", "dev.NextPage(1)", "dev.EndDoc"}));
}

TEST(BaseReportJob, PagesOutsideTheRangeAreSkipped) {
  Rig rig;
  TestReport& r = *rig.report;
  // Pages 1 and 4 still run through the page handler and count in CurrentPage, but their output
  // must not reach the canvas and the device is told not to start them.
  r.FirstPage = 2;
  r.LastPage = 3;
  std::vector<int> drawnOn;
  rig.Run(4, [&](TestReport& rep) {
    // Comparing the count before and after shows whether this page's rectangle reached the canvas,
    // without relying on what the canvas knows about pages.
    const size_t before = rig.Calls(TCanvasOp::Rectangle).size();
    rep.Rectangle(1, 1, 2, 2);
    rep.PrintLeft("text", 1);
    if (rig.Calls(TCanvasOp::Rectangle).size() > before) drawnOn.push_back(rep.CurrentPage());
  });
  EXPECT_EQ(drawnOn, (std::vector<int>{2, 3}));
  EXPECT_EQ(rig.Calls(TCanvasOp::TextOut).size(), 2u);
  const std::vector<std::string> expected = {"dev.BeginDoc",    "dev.NextPage(0)", "dev.NextPage(1)",
                                             "dev.NextPage(1)", "dev.NextPage(0)", "dev.EndDoc"};
  EXPECT_EQ(rig.log, expected);
}

TEST(BaseReportJob, AbortInsidePageEndsTheJobSilently) {
  Rig rig;
  TestReport& r = *rig.report;
  bool after = false;
  r.OnAfterPrint = [&](TObject*) { after = true; };
  r.OnPrintFooter = [](TObject*) { Log("Footer"); };
  // Abort itself returns normally; the Rectangle call after it raises EAbort, which leaves through
  // Execute. The after-print event must still fire, and the device must see AbortDoc last.
  EXPECT_THROW(rig.Run(5,
                       [&](TestReport& rep) {
                         if (rep.CurrentPage() == 2) {
                           rep.Abort();
                           rep.Rectangle(1, 1, 2, 2);  // the next checked call unwinds
                         }
                       }),
               EAbort);
  EXPECT_TRUE(after);
  EXPECT_FALSE(r.Printing());
  EXPECT_TRUE(r.Aborted());
  EXPECT_EQ(rig.log.back(), "dev.AbortDoc");
  EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "Footer"), 1);  // page 1 only
  EXPECT_TRUE(rig.Calls(TCanvasOp::Rectangle).empty());

  // An abort seen by the page loop stops it without an error.
  rig.log.clear();
  // Here no checked call follows Abort, so nothing throws, and the loop has to stop although the
  // handler asks for more pages. The footer handler is still attached, so its absence from the log
  // shows that an aborted page gets no footer.
  r.OnPrintPage = [&](TObject*, int&) {
    r.Abort();
    return true;
  };
  r.Execute();
  EXPECT_EQ(rig.log, (std::vector<std::string>{"dev.BeginDoc", "dev.NextPage(1)", "dev.AbortDoc"}));
}

TEST(BaseReportJob, ErrorsOutsideAndInsideAJob) {
  Rig rig;
  TestReport& r = *rig.report;
  try {
    r.PrintLeft("x", 1);
    FAIL();
  } catch (const EPrintwick& e) {
    EXPECT_STREQ(e.what(), "Invalid method call.  Printwick is not printing.");
  }
  r.OnPrint = [&](TObject*) {
    // Settings such as the number of copies are fixed once the job runs, so the setter throws
    // instead of changing a document already begun.
    EXPECT_THROW(r.SetCopies(2), EPrintwick);
    EXPECT_THROW(r.Execute(), EPrintwick);  // a nested job must not end this one
    EXPECT_TRUE(r.Printing());
    // The first call takes the page number from 1 back to 0. The second finds no page and must
    // leave it at 0, so that NewPage starts again at 1.
    r.AbortPage();
    r.AbortPage();
    EXPECT_EQ(r.CurrentPage(), 0);
    r.NewPage();
    EXPECT_EQ(r.CurrentPage(), 1);
    EXPECT_FALSE(r.PageSkipped());
  };
  r.Execute();
  // A failing handler still ends the document and fires the after-print event.
  bool after = false;
  r.OnAfterPrint = [&](TObject*) { after = true; };
  // The handler's exception has to come out of Execute unchanged in type, but after the clean-up,
  // so the report can be used again.
  r.OnPrint = [](TObject*) { throw EPrintwick("boom"); };
  EXPECT_THROW(r.Execute(), EPrintwick);
  EXPECT_TRUE(after);
  EXPECT_FALSE(r.Printing());

  // This report has no local device and no job running, so there is no canvas to hand out yet.
  TBaseReport* shared = Create<TestReport>(nullptr);
  try {
    shared->GetCanvas();
    FAIL();
  } catch (const EPrintwick& e) {
    EXPECT_STREQ(e.what(), "Error!  Canvas not yet active.");
  }
  shared->free();
}

TEST(BaseReportJob, ErrorTextsPassThroughTrans) {
  // The brackets mark text that went through the hook. A message built without it would lack them,
  // and one translated twice would have two pairs.
  TransHook = [](const std::string& s) { return "<" + s + ">"; };
  // The hook is global, so the guard puts the default back however the test ends. Otherwise later
  // tests would see bracketed messages.
  TScopeGuard restoreHook([] { TransHook = DefaultTrans; });
  // Returns a fixed text when nothing is thrown, so a missing error shows up as a plain mismatch
  // in the comparison.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EPrintwick& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  Rig rig;
  TestReport& r = *rig.report;
  std::string nested;
  r.OnPrint = [&](TObject*) { nested = message([&] { r.Execute(); }); };
  r.Execute();
  EXPECT_EQ(nested, "<Invalid method call.  Printwick already printing.>");
  EXPECT_EQ(message([&] { r.PrintLeft("x", 1); }), "<Invalid method call.  Printwick is not printing.>");
  TBaseReport* shared = Create<TestReport>(nullptr);
  EXPECT_EQ(message([&] { shared->GetCanvas(); }), "<Error!  Canvas not yet active.>");
  shared->free();
}

TEST(BaseReportJob, OutputKindsSwitchOutputOff) {
  Rig rig;
  TestReport& r = *rig.report;
  r.OnPrint = [&](TObject*) {
    EXPECT_FALSE(r.OutputSuppressed());
    // The report's kind is printer here, so limiting output to the preview suppresses it. The
    // rectangle drawn in that state must not reach the canvas.
    r.AllowPreviewOnly();
    EXPECT_TRUE(r.OutputSuppressed());
    r.Rectangle(1, 1, 2, 2);
    r.Kind = okPreview;
    EXPECT_FALSE(r.OutputSuppressed());
    r.AllowPrinterOnly();
    EXPECT_TRUE(r.OutputSuppressed());
    // Printer-only also lets file output through; of the three kinds tried here, just the preview
    // is held back.
    r.Kind = okFile;
    EXPECT_FALSE(r.OutputSuppressed());
    r.AllowAll();
    r.Kind = okPrinter;
  };
  r.Execute();
  EXPECT_TRUE(rig.Calls(TCanvasOp::Rectangle).empty());
  // AllowAll sets the three low bits, 1 + 2 + 4 = 7.
  EXPECT_EQ(r.AllowFlags, 7);
}

TEST(BaseReportJob, OrientationRequestedWhilePrintingAppliesAtNextPage) {
  TestReport* r = Create<TestReport>(nullptr);  // without printers the stored page swaps
  std::vector<double> widths;
  r->OnPrintPage = [&](TObject*, int& page) {
    // The width is noted before and after the request. Page 1 gives 8.5 twice, because a page
    // already begun must keep its size; page 2 gives 11 twice.
    widths.push_back(r->GetPageWidth());
    if (page == 1) r->SetOrientation(poLandScape);
    widths.push_back(r->GetPageWidth());
    return page < 2;
  };
  r->Execute();
  EXPECT_EQ(widths, (std::vector<double>{8.5, 8.5, 11, 11}));
  r->free();
}

TEST(BaseReportJob, AssignToCopiesSettingsButNotEndOfSection) {
  // With two rigs the log belongs to b, the later one. This test does not read it.
  Rig a, b;
  TestReport& src = *a.report;
  TestReport& dst = *b.report;
  src.FirstPage = 3;
  src.LastPage = 7;
  src.PageList = "1,3";
  // Units are set before the margin, so 2.54 means centimetres, one inch. The copy must give the
  // same number back in the same unit.
  src.SetUnits(unCM);
  src.SetMarginLeft(2.54);
  src.SetLinesPerInch(8);
  // Shades are percentages and stop at 100, which is what the copy is expected to show.
  src.SetTabShade(150);
  src.Title = "T";
  src.MacroStrings()->Add("m");
  int fired = 0;
  src.OnPrintHeader = [&](TObject*) { ++fired; };
  // Adding 100 makes a wrongly copied handler stand out, both in the count and through kept
  // staying false.
  src.OnEndOfSection = [&](TObject*) { fired += 100; };
  bool kept = false;
  dst.OnEndOfSection = [&](TObject*) { kept = true; };
  dst.Assign(&src);
  EXPECT_EQ(dst.FirstPage, 3);
  EXPECT_EQ(dst.LastPage, 7);
  EXPECT_EQ(dst.PageList, "1,3");
  EXPECT_EQ(dst.Units(), unCM);
  EXPECT_EQ(dst.MarginLeft(), 2.54);
  EXPECT_DOUBLE_EQ(dst.GetSectionLeft(), 2.54);
  EXPECT_EQ(dst.LinesPerInch(), 8);
  EXPECT_EQ(dst.TabShade(), 100);
  EXPECT_EQ(dst.Title, "T");
  // Macro numbers from 16 up read the user's macro strings, so 16 is the first one added.
  EXPECT_EQ(dst.MacroText(16), "m");
  ASSERT_TRUE(dst.OnPrintHeader);
  dst.OnPrintHeader(&dst);
  EXPECT_EQ(fired, 1);
  ASSERT_TRUE(dst.OnEndOfSection);
  dst.OnEndOfSection(&dst);
  EXPECT_TRUE(kept);
  // A string list cannot take its contents from a report, so the generic Assign has to refuse with
  // a cast error.
  TStringList* other = Create<TStringList>();
  EXPECT_THROW(other->Assign(&src), EInvalidCast);
  other->free();
}

// ---- The line cycle ---------------------------------------------------------------

TEST(BaseReportLines, HomeAndLinesLeft) {
  Rig rig;
  TestReport& r = *rig.report;
  r.SetMarginTop(1);
  r.SetMarginBottom(1);
  int endOfSection = 0, firedAtLine = 0;
  r.OnEndOfSection = [&](TObject*) {
    // The event fires twice in this test, and the line number is noted for the first firing alone.
    if (!endOfSection++) firedAtLine = r.LineNum();
  };
  r.OnPrint = [&](TObject*) {
    // The first line hangs below the 1 inch top margin, and at six lines per inch its bottom lies
    // 1/6 inch lower. YPos is the baseline, above that bottom by the descent.
    EXPECT_NEAR(r.GetLineBottom(), 1 + 1.0 / 6, 1e-12);
    EXPECT_GT(r.GetLineDescent(), 0);
    EXPECT_NEAR(r.GetYPos(), r.GetLineBottom() - r.GetLineDescent(), 1e-12);
    EXPECT_NEAR(r.GetLineTop(), 1, 1e-12);
    EXPECT_EQ(r.LinesLeft(), 54);  // (10 - 1) * 6 lines, the current one counted
    for (int i = 0; i < 52; ++i) r.NewLine();
    EXPECT_EQ(r.LinesLeft(), 2);
    EXPECT_EQ(endOfSection, 0);
    r.NewLine();  // line 54 ends on the section bottom
    EXPECT_EQ(endOfSection, 1);
    EXPECT_EQ(firedAtLine, 54);
    EXPECT_EQ(r.LinesLeft(), 1);
    r.NewLine();
    EXPECT_EQ(endOfSection, 2);
    EXPECT_EQ(r.LinesLeft(), 0);
    // A zero line height counts no lines instead of dividing by zero.
    r.LineHeightMethod = lhmUser;
    r.Home();
    r.SetLineHeight(0);
    EXPECT_EQ(r.LinesLeft(), 0);
    r.LineHeightMethod = lhmFont;
    r.SetFont("Arial", 12);
    r.Home();
    // With the height taken from the font, 12 points give 1.2 * 12 / 72 = 0.2 inch.
    EXPECT_DOUBLE_EQ(r.GetLineHeight(), 0.2);
    // A bigger font keeps the line's top and moves the baseline.
    const double top = r.GetLineTop();
    r.SetFont("Arial", 30);
    r.AdjustLine();
    EXPECT_NEAR(r.GetLineTop(), top, 1e-12);
    // One position was pushed, so the second pop finds an empty stack and reports that with false.
    r.PushPos();
    r.SetXPos(4);
    EXPECT_TRUE(r.PopPos());
    EXPECT_FALSE(r.PopPos());
  };
  r.Execute();
}

// ---- Text ---------------------------------------------------------------------------

TEST(BaseReportText, JustifiedPlacement) {
  Rig rig;
  TestReport& r = *rig.report;
  struct Placed {
    std::string text;
    int32_t x, y;
    uint32_t align;
    double xposAfter;
  };
  std::vector<Placed> placed;
  double widthA = 0, widthAB = 0;
  r.OnPrint = [&](TObject*) {
    r.SetFont("Arial", 10);
    widthA = r.TextWidth("Alpha");
    widthAB = r.TextWidth("A B");
    // Notes the latest text call with the cursor position right after it, so it has to run
    // directly after each print call.
    auto record = [&] {
      const auto calls = rig.Calls(TCanvasOp::TextOut);
      const auto& c = calls.back();
      placed.push_back({c.Text, c.Args[0], c.Args[1], c.TextAlign, r.GetXPos()});
    };
    r.PrintLeft("Alpha", 1);
    record();
    r.PrintCenter("Alpha", 4);
    record();
    r.PrintRight("Alpha", 7);
    record();
    r.PrintJustify("Alpha", pjRight, 1, 0.1, 2);
    record();
  };
  r.Execute();
  ASSERT_EQ(placed.size(), 4u);
  // Margins are at their default, so the first line ends 1/6 inch from the top, and the baseline
  // lies above that by the descent. The drawn position is one pixel below the converted baseline.
  const int32_t baseline = r.YU2D(1.0 / 6 - r.GetLineDescent()) + 1;
  EXPECT_EQ(placed[0].x, 600);
  EXPECT_EQ(placed[0].align, TA_LEFT | TA_BASELINE);
  EXPECT_EQ(placed[0].y, baseline);
  EXPECT_NEAR(placed[0].xposAfter, 1 + widthA, 1e-12);
  // The canvas gets the centre itself, 4 * 600 = 2400, with centre alignment, not a computed left
  // edge. The cursor still ends at the right end of the text, half its width further.
  EXPECT_EQ(placed[1].x, 2400);
  EXPECT_EQ(placed[1].align, TA_CENTER | TA_BASELINE);
  EXPECT_NEAR(placed[1].xposAfter, 4 + widthA / 2, 1e-12);
  EXPECT_EQ(placed[2].x, 4200);
  EXPECT_EQ(placed[2].align, TA_RIGHT | TA_BASELINE);
  EXPECT_NEAR(placed[2].xposAfter, 7, 1e-12);
  // The box starts at 1 and is 2 wide, so its right edge is 3; the 0.1 margin brings the text's
  // right end to 2.9.
  EXPECT_EQ(placed[3].x, r.XI2D(2.9));
  // The measured width is the device's, in inches at 600 dpi.
  EXPECT_GT(widthA, 0.3);
  EXPECT_LT(widthA, 0.5);
  EXPECT_GT(widthAB, 0);
}

TEST(BaseReportText, BlockTextSpreadsOverTheWidth) {
  Rig rig;
  TestReport& r = *rig.report;
  r.OnPrint = [&](TObject*) {
    r.SetFont("Arial", 10);
    r.PrintJustify("A B", pjBlock, 1, 0.1, 2);
  };
  r.Execute();
  const auto calls = rig.Calls(TCanvasOp::TextOut);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().Text, "A");
  // The box runs from 1 to 3 with a 0.1 margin inside each edge. The first word starts at 1.1 and
  // the last is right-aligned so that it ends at 2.9, leaving the spare width between them.
  EXPECT_EQ(calls.front().Args[0], r.XI2D(1.1));
  EXPECT_EQ(calls.back().Text, "B");
  EXPECT_EQ(calls.back().TextAlign & TA_HMASK, static_cast<uint32_t>(TA_RIGHT));
  EXPECT_NEAR(calls.back().Args[0], r.XI2D(2.9), 1);
}

TEST(BaseReportText, TabCharactersStepByTabCharWidth) {
  Rig rig;
  TestReport& r = *rig.report;
  double wide = 0;
  r.OnPrint = [&](TObject*) {
    r.SetFont("Arial", 10);
    r.PrintLeft("A\tB", 1);
    r.NewLine();
    wide = r.TextWidth("WWWWW");
    r.PrintLeft("WWWWW\tC\t\tD", 1);
  };
  r.Execute();
  const auto calls = rig.Calls(TCanvasOp::TextOut);
  // The five pieces are A, B, WWWWW, C and D. The empty stretch between the two tabs draws
  // nothing.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].Args[0], 600);
  EXPECT_EQ(calls[1].Text, "B");
  EXPECT_EQ(calls[1].Args[0], 900);  // 1.5 inches
  ASSERT_GT(wide, 0.5);
  // Stops lie every 0.5 inch from the start at 1, and a tab goes to the next stop beyond the text.
  // A width of 0.6 gives trunc(0.601 / 0.5) + 1 = 2 steps, so 2.0 inches. The 0.001 makes text
  // ending a hair before a stop count as having reached it.
  const double afterWide = 1 + 0.5 * (std::trunc((wide + 0.001) / 0.5) + 1);
  EXPECT_EQ(calls[3].Text, "C");
  EXPECT_EQ(calls[3].Args[0], r.XI2D(afterWide));
  EXPECT_EQ(calls[4].Text, "D");  // two tabs: two steps past C's stop
  EXPECT_EQ(calls[4].Args[0], r.XI2D(afterWide + 1.0));
}

TEST(BaseReportText, EmptyTextIsOnePixelWide) {
  Rig rig;
  TestReport& r = *rig.report;
  r.OnPrint = [&](TObject*) {
    EXPECT_DOUBLE_EQ(r.TextWidth(""), 1.0 / 600);
    r.SetUnits(unMM);
    EXPECT_DOUBLE_EQ(r.TextWidth(""), 25.4 / 600);
  };
  r.Execute();
}

// Runs on a real render device instead of the fake one, since the point is whether its page bitmap
// comes into being. Measuring, truncating and line movement must work without it.
TEST(BaseReportText, MeasuringNeverAllocatesThePage) {
  TPKRenderDevice device;
  auto* page = dynamic_cast<PaintingCanvas*>(device.GetCanvas());
  ASSERT_NE(page, nullptr);
  TestReport* r = Create<TestReport>(nullptr);
  r->SetLocalDevice(&device);
  double width = 0;
  r->OnPrint = [&](TObject*) {
    r->SetFont("Arial", 12);
    width = r->TextWidth("Measured, not drawn");
    r->TruncateText("Measured, not drawn", 0.5);
    r->NewLine();
    r->LinesLeft();
  };
  r->Execute();
  // The report goes first because it still points at the device, which lives on the stack until
  // the test ends.
  r->free();
  EXPECT_GT(width, 1);
  EXPECT_FALSE(page->Allocated());
}

TEST(BaseReportText, TruncateText) {
  Rig rig;
  TestReport& r = *rig.report;
  r.OnPrint = [&](TObject*) {
    r.SetFont("Arial", 10);
    const double to = r.TextWidth("To");
    // The text from chr(1) through chr(4) is markup and goes as one unit. The literal is split
    // because B and 1 are hex digits and would otherwise be swallowed by the escape before them.
    EXPECT_EQ(r.TruncateText("Total\x01" "B1\x04", to), "To");
    EXPECT_EQ(r.TruncateText("Total", 100), "Total");
    const std::string token = "Page " + MacroToken(11);
    // Text holding a macro token comes back whole even at width 0; a cut could leave half a token,
    // and its final width is not known before expansion.
    EXPECT_EQ(r.TruncateText(token, 0), token);
    // A chr(4) without a chr(1) before it goes alone.
    EXPECT_EQ(r.TruncateText("AB\x04", r.TextWidth("A")), "A");
    EXPECT_EQ(r.TruncateText("AB\x04", 0), "");
    // Cuts fall between whole characters.
    const std::string cut = r.TruncateText("Gr\xC3\xBC\xC3\x9F" "e", r.TextWidth("Gr\xC3\xBC") + 1e-9);
    EXPECT_EQ(cut, "Gr\xC3\xBC");
    EXPECT_TRUE(IsValidUtf8Text(r.TruncateText("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", r.TextWidth("\xE2\x82\xAC") * 1.5)));
  };
  r.Execute();
}

TEST(BaseReportTokens, MacrosAndVariables) {
  Rig rig;
  TestReport& r = *rig.report;
  // A token is a lead byte, a fixed tag and two digits. Padding 3 to 03 matters because expansion
  // reads exactly two characters for the number.
  EXPECT_EQ(MacroToken(11), "\xFD$PKCM11");
  EXPECT_EQ(MacroToken(3), "\xFD$PKCM03");
  r.TotalPages = 12;
  r.PageNumOffset = 10;
  r.MacroStrings()->Add("first user");
  r.MacroStrings()->Add("second user");
  r.OnPrintPage = [&](TObject*, int& page) {
    // The checks wait for page 3, so the page macro gives 3 and the relative one adds the offset:
    // 3 + 10 = 13.
    if (page < 3) return true;
    // A single-digit day and month and an afternoon hour make padded and unpadded, month-first and
    // day-first, and 12 and 24 hour forms all come out different.
    r.SetJobDate(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    std::string s = "Page " + MacroToken(11) + " of " + MacroToken(10);
    r.ExpandMacros(s);
    EXPECT_EQ(s, "Page 3 of 12");
    // 16 and 17 are the two user strings. Numbers past the end of that list or outside the known
    // range must expand to nothing, not fail.
    const std::map<int, std::string> expected = {
        {0, "3/5/2024"}, {1, "Tuesday, March 05, 2024"}, {2, "03/05/24"}, {3, "05/03/24"},
        {4, "2:07 PM"},  {5, "2:07:09 PM"},              {6, "02:07 PM"}, {7, "14:07"},
        {8, "1"},        {9, "9999"},                    {10, "12"},      {11, "3"},
        {12, "13"},      {16, "first user"},             {17, "second user"}, {18, ""},
        {35, ""},        {36, ""},                       {99, ""}};
    for (const auto& [n, text] : expected) {
      std::string t = MacroToken(n);
      r.ExpandMacros(t);
      EXPECT_EQ(t, text) << "macro " << n;
    }
    // File output keeps the token, except for the relative page.
    r.Kind = okFile;
    EXPECT_EQ(r.Macro(11), MacroToken(11));
    EXPECT_EQ(r.Macro(12), "13");
    r.Kind = okPrinter;
    EXPECT_EQ(r.Macro(11), "3");
    return false;
  };
  r.Execute();
}

TEST(BaseReportTokens, ExpansionAlwaysEnds) {
  Rig rig;
  TestReport& r = *rig.report;
  // Neither of the first two variables can ever be fully expanded, so the expansion has to limit
  // its depth, and for the doubling one its output too: twenty levels alone would already mean
  // over a million copies.
  r.Vars["x"] = "<" + PIVarToken("x") + ">";             // names itself
  r.Vars["y"] = PIVarToken("y") + PIVarToken("y");         // doubles each level
  r.Vars["n"] = "page " + MacroToken(11);                  // one level of nesting
  // Expanding macro 16 goes through three levels: the user string, the variable n, then the page
  // macro. No job has run, so the page is 0.
  r.MacroStrings()->Add("user " + PIVarToken("n"));
  const struct {
    std::string in, out;
  } cases[] = {
      {"a" + PIVarToken("n") + "b", "apage 0b"},
      {MacroToken(16), "user page 0"},
      {"\xFD$PKCM", ""},                      // cut off before the number
      {"\xFD$PKCM1", ""},                     // one digit only
      {"[\xFD$PKCMx9]", "[]"},                // not a number: empty macro
      {"\xFD$PKCM\xC3\xA9\xC3\xA9!", "!"},    // the number's characters are whole code points
      {"\xFD$PKCV\xFCname", "name"},          // no closing byte: the name runs to the end
      {"\xFD$PKCVzz", "z"},                   // no name: seven characters go
      {"\xFD$PKCV", ""},
      {"\xFD$PKCQ", "\xFD$PKCQ"},             // not a token kind
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    r.ExpandMacros(s);
    EXPECT_EQ(s, c.out);
  }
  std::string s = PIVarToken("x");
  r.ExpandMacros(s);
  // Each level adds one bracket in front, so five of them show that the limit allows at least five
  // levels of nesting.
  EXPECT_EQ(s.substr(0, 5), "<<<<<");
  s = PIVarToken("y");
  r.ExpandMacros(s);
  EXPECT_LT(s.size(), 4096u);
}

class FakeLabel : public TPKStatusLabel {
 public:
  explicit FakeLabel(TComponent* owner) : TPKStatusLabel(owner) {}
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& v) override { caption = v; }
  std::string caption;
};

TEST(BaseReportText, StatusText) {
  Rig rig;
  TestReport& r = *rig.report;
  FakeLabel* label = Create<FakeLabel>(nullptr);
  r.SetStatusLabel(label);
  r.StatusText()->Add("zero");
  // An unknown code is shown as an error with its whole character, even a multi-byte one, so the
  // caption stays valid UTF-8. A percent sign at the very end has no code and is kept.
  const struct {
    std::string format, caption;
  } cases[] = {
      {"Printing page %p of %L%N%X", "Printing page 2 of 9999\r<ERROR-%X>"},
      {"%0|%%|%f|%c/%s", "zero|%|1|1/1"},
      {"%5%P", "%P"},  // a missing line passes over the character after it
      {"100%", "100%"},
      {"%\xC3\xA9", "<ERROR-%\xC3\xA9>"},
  };
  r.OnPrintPage = [&](TObject*, int& page) {
    // Page 2 is used so that the page number differs from the first page, the copies and the
    // passes, which are all 1 here.
    if (page < 2) return true;
    for (const auto& c : cases) {
      r.StatusFormat = c.format;
      r.UpdateStatus();
      EXPECT_EQ(label->caption, c.caption) << c.format;
    }
    return false;
  };
  r.Execute();
  label->free();
  // The label is gone, so the report must have dropped its pointer; keeping it would make the next
  // status update write to freed memory.
  EXPECT_EQ(r.StatusLabel(), nullptr);
}

TEST(BaseReportText, PageLists) {
  Rig rig;
  TestReport& r = *rig.report;
  // Entries add up, so 1,3-5,E selects 1, 3, 4 and 5 plus all even pages. Words count by their
  // first letter in either case, empty entries are skipped, and $A is hexadecimal 10.
  const struct {
    std::string list;
    std::vector<int> pages;  // selected among 1..12
  } cases[] = {
      {"1,3-5,E", {1, 2, 3, 4, 5, 6, 8, 10, 12}},
      {"7-", {7, 8, 9, 10, 11, 12}},
      {"-3", {1, 2, 3}},
      {"R", {}},
      {"odd", {1, 3, 5, 7, 9, 11}},
      {",,a", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"$A, 2", {2, 10}},
  };
  for (const auto& c : cases) {
    r.PageList = c.list;
    std::vector<int> got;
    for (int p = 1; p <= 12; ++p)
      if (r.PagesSelected(p)) got.push_back(p);
    EXPECT_EQ(got, c.pages) << c.list;
  }
  for (const char* bad : {"x", "1-y", "3 ", "99999999999", "1,,two"}) {
    // Page 13 matches none of the good entries before the bad ones. In the last list the 1 does
    // not settle the answer, so the reader must get as far as the faulty word.
    r.PageList = bad;
    EXPECT_THROW(r.PagesSelected(13), EConvertError) << bad;
  }
  // With an empty list the page range decides. LastPage still has its default of 9999, which
  // counts as inside.
  r.PageList.clear();
  r.FirstPage = 2;
  EXPECT_FALSE(r.PagesSelected(1));
  EXPECT_TRUE(r.PagesSelected(9999));
}

// ---- Font state ---------------------------------------------------------------------

TEST(BaseReportFonts, StateFollowsTheCanvasFont) {
  Rig rig;
  TestReport& r = *rig.report;
  r.OnPrint = [&](TObject*) {
    r.SetFont("Times New Roman", 12);
    EXPECT_EQ(r.FontRecord().Name, "Times New Roman");
    EXPECT_DOUBLE_EQ(r.GetFontHeight(), 12.0 / 72);
    r.SetFontSize(24);
    EXPECT_DOUBLE_EQ(r.GetFontSize(), 24);
    r.SetBold(true);
    r.SetFontColor(clRed);
    EXPECT_TRUE(r.FontRecord().Bold);
    EXPECT_EQ(r.FontRecord().Color, clRed);
    // The name is set on the canvas font directly, past the report. The record can follow just
    // because the report listens to the font's change event; it keeps the first 60 characters.
    r.GetCanvas()->Font().SetName(std::string(70, 'N'));
    EXPECT_EQ(r.FontRecord().Name, std::string(60, 'N'));
    EXPECT_TRUE(r.PushFont());
    r.SetFont("Courier New", 8);
    EXPECT_TRUE(r.PopFont());
    EXPECT_EQ(r.FontRecord().Name, std::string(60, 'N'));
    EXPECT_TRUE(r.FontRecord().Bold);
    EXPECT_FALSE(r.PopFont());
    // A size of 0 makes the whole call void, so the name must stay as it was too.
    r.SetFont("Arial", 0);
    EXPECT_EQ(r.FontRecord().Name, std::string(60, 'N'));
    // Full turns are removed, 450 - 360 = 90, while the sign is kept, so -90 does not turn into
    // 270.
    r.SetFontRotation(450);
    EXPECT_EQ(r.GetFontRotation(), 90);
    r.SetFontRotation(-90);
    EXPECT_EQ(r.GetFontRotation(), -90);
  };
  r.Execute();
  // The canvas font's own handler is back once the job is over.
  EXPECT_FALSE(rig.dev.canvas.Font().OnChange);
}

TEST(BaseReportFonts, DeviceFontsAreCachedAndScripted) {
  Rig rig;
  TestReport& r = *rig.report;
  r.OnPrint = [&](TObject*) {
    r.SetFont("Arial", 10);
    r.PrintLeft("black", 1);
    r.SetFontColor(clBlue);
    r.PrintLeft("blue", 1);
    EXPECT_EQ(rig.Calls(TCanvasOp::CreateFont).size(), 1u);  // colour is not part of the device font
    const double ascent = r.FontRecord().Ascent;
    // The two scripts exclude each other: the one set last switches the other off.
    r.SetSubscript(true);
    r.SetSuperscript(true);
    EXPECT_TRUE(r.FontRecord().Superscript);
    EXPECT_FALSE(r.FontRecord().Subscript);
    r.PrintLeft("sup", 1);
    const auto fonts = rig.Calls(TCanvasOp::CreateFont);
    ASSERT_EQ(fonts.size(), 2u);
    // 10 points at 600 dpi are 83.33 pixels; divided by 1.667 that is 49.99, rounded to 50. The
    // minus sign asks for character height rather than cell height.
    EXPECT_EQ(fonts[1].Font.Height, -TBaseReport::Round(600 * 10.0 / 72 / 1.667));
    EXPECT_NEAR(r.FontRecord().Ascent, ascent / 1.667 / 2, 0.002);
    EXPECT_EQ(r.FontCacheCount(), 2);
  };
  r.Execute();
  // The cached device fonts belong to the report and are released at the end of the job. A font
  // still alive on the canvas would be a leak.
  EXPECT_EQ(r.FontCacheCount(), 0);
  EXPECT_EQ(rig.dev.canvas.LiveFonts(), 0);
}

TEST(BaseReportDrawing, PenWidthsAndFrameModes) {
  Rig rig(300);
  TestReport& r = *rig.report;
  std::vector<int32_t> widths;
  r.OnPrint = [&](TObject*) {
    // Negative widths are physical sizes and not pixels: -50 is 50 hundredths of an inch, 150
    // pixels at 300 dpi. Zero is passed on as it is.
    r.SetPen(clBlack, psSolid, -50, pmCopy);
    widths.push_back(r.GetCanvas()->Pen().Width());
    r.SetPen(clBlack, psSolid, -10005, pmCopy);
    widths.push_back(r.GetCanvas()->Pen().Width());
    r.SetPen(clBlack, psSolid, 0, pmCopy);
    widths.push_back(r.GetCanvas()->Pen().Width());
    r.SetPen(clBlack, psSolid, -20000, pmCopy);
    widths.push_back(r.GetCanvas()->Pen().Width());
    // The smallest int32 has no positive counterpart, so simply negating it would overflow. No
    // width is noted; the call just has to get through.
    r.SetPen(clBlack, psSolid, std::numeric_limits<int32_t>::min(), pmCopy);
    r.SetPen(clBlack, psSolid, 3, pmCopy);
    for (uint8_t mode : {0, 1, 2}) {
      r.SetFrameMode(mode);
      // The corners are given in reverse and must be put in order, 300 to 600 pixels. With a pen
      // of 3 the left and top edges then come out at 301, 300 and 299 for modes 0, 1 and 2.
      r.Rectangle(2, 2, 1, 1);
    }
  };
  r.Execute();
  EXPECT_EQ(widths, (std::vector<int32_t>{150, 1, 0, 300}));
  const auto rects = rig.Calls(TCanvasOp::Rectangle);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].Args, (std::vector<int32_t>{301, 301, 600, 600}));
  EXPECT_EQ(rects[1].Args, (std::vector<int32_t>{300, 300, 601, 601}));
  EXPECT_EQ(rects[2].Args, (std::vector<int32_t>{299, 299, 606, 606}));
}

// Collects start and end point of every line drawn, in drawing order. Callers index into the
// result to separate the pages.
std::vector<std::vector<int32_t>> LinesDrawn(const Rig& rig) {
  std::vector<std::vector<int32_t>> out;
  for (const auto& c : rig.Calls(TCanvasOp::LineTo)) out.push_back(c.Args);
  return out;
}

TEST(BaseReportDrawing, LinesMergeUntilThePageEnds) {
  Rig rig(100);
  TestReport& r = *rig.report;
  size_t drawnBeforePageEnd = 0;
  // Draws the four sides as separate lines, two of them backwards, so merging also has to cope
  // with direction.
  auto box = [&](double x1, double y1, double x2, double y2) {
    r.MoveTo(x1, y1);
    r.LineTo(x2, y1);
    r.LineTo(x2, y2);
    r.LineTo(x1, y2);
    r.LineTo(x1, y1);
  };
  r.OnPrintPage = [&](TObject*, int& page) {
    if (page == 1) {
      box(1, 1, 2, 2);
      box(2, 1, 3, 2);  // shares the edge x = 2
      r.MoveTo(1, 1);
      r.LineTo(3, 3);  // diagonal: at once
      // Just the diagonal is on the canvas at this point; the horizontal and vertical lines are
      // still held back for merging.
      drawnBeforePageEnd = rig.Calls(TCanvasOp::LineTo).size();
      return true;
    }
    r.MoveTo(1, 5);
    r.LineTo(3, 5);
    r.MoveTo(2, 5);
    r.LineTo(5, 5);  // overlaps: one line 1..5
    r.SetPen(clBlack, psSolid, 4, pmCopy);
    r.MoveTo(1, 6);
    r.LineTo(3, 6);
    r.SetPen(clBlack, psSolid, 1, pmCopy);
    r.MoveTo(1, 6);
    r.LineTo(3, 6);  // same place, other pen: drawn apart
    // With the origin at 1 inch the line from 0 to 1 ends up at 100 to 200 pixels. Lines collected
    // before the change keep their places.
    r.SetOriginX(1);
    r.MoveTo(0, 7);
    r.LineTo(1, 7);  // the origin moves collected lines too
    return false;
  };
  r.Execute();
  EXPECT_EQ(drawnBeforePageEnd, 1u);
  const auto lines = LinesDrawn(rig);
  // One diagonal, three verticals and two horizontals on page 1, then four lines on page 2. The
  // eight box sides shrink to five because shared and touching pieces are joined.
  ASSERT_EQ(lines.size(), 1u + 3 + 2 + 4);
  EXPECT_EQ(lines[0], (std::vector<int32_t>{100, 100, 300, 300}));
  // Page 1: the verticals x = 1, 2, 3 once each, then the horizontals y = 1, 2 from 1 to 3.
  std::vector<std::vector<int32_t>> page1(lines.begin() + 1, lines.begin() + 6);
  // Sorted so that the test does not depend on the order in which merged lines are flushed within
  // a page.
  std::sort(page1.begin(), page1.end());
  EXPECT_EQ(page1, (std::vector<std::vector<int32_t>>{{100, 100, 100, 200},
                                                      {100, 100, 300, 100},
                                                      {100, 200, 300, 200},
                                                      {200, 100, 200, 200},
                                                      {300, 100, 300, 200}}));
  std::vector<std::vector<int32_t>> page2(lines.begin() + 6, lines.end());
  std::sort(page2.begin(), page2.end());
  EXPECT_EQ(page2, (std::vector<std::vector<int32_t>>{{100, 500, 500, 500},
                                                      {100, 600, 300, 600},
                                                      {100, 600, 300, 600},
                                                      {100, 700, 200, 700}}));
  const auto calls = rig.Calls(TCanvasOp::LineTo);
  // Entries 7 and 8 are the two lines at y = 6, after six lines from page 1 and the one at y = 5.
  // This check does depend on page 2 being flushed from top to bottom.
  EXPECT_NE(calls[7].Pen.Width, calls[8].Pen.Width);
}

}  // namespace
}  // namespace zefa
