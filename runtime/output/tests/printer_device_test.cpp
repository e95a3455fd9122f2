// The printer device on the fake print service: printer choice, the device
// mode, documents page by page, the setup dialog and direct printing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/recording_canvas.h"
#include "runtime/classes/exceptions.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/tests/printer_fixture.h"

namespace zefa {
namespace {

using platform::FakePrintService;
using testing::CapturedMessages;
using testing::FakePrinters;

// The order fixes the indexes 0 to 2 that the tests use. Alpha and Beta report 300 dpi in the
// checks below while Gamma is given 600, so a switch of printer shows up in XDPI.
std::vector<platform::FakePrinter> ThreePrinters() {
  return {FakePrintService::StandardPrinter("Alpha"), FakePrintService::StandardPrinter("Beta"),
          FakePrintService::StandardPrinter("Gamma", 600)};
}

TEST(PrinterDevice, DefaultPrinterIsTheUsersOrElseTheLast) {
  struct Case {
    std::string Default;
    int32_t Index;
    std::string Name;
  };
  // The name is matched without regard to case and comes back in the printer's own spelling:
  // "beta" gives index 1 and "Beta". An unknown or empty default falls to the last entry, index 2.
  for (const Case& c : std::vector<Case>{{"Beta", 1, "Beta"}, {"beta", 1, "Beta"}, {"Gone", 2, "Gamma"}, {"", 2, "Gamma"}}) {
    // The fixture has to exist before the device is asked anything, because its constructor resets
    // the shared device. Being local to the loop, it also resets it between cases.
    FakePrinters printers(ThreePrinters(), c.Default);
    TPKPrinterDevice& dev = GlobalDevice();
    EXPECT_EQ(dev.GetPrinterIndex(), c.Index) << c.Default;
    EXPECT_EQ(dev.DeviceName(), c.Name);
    EXPECT_FALSE(dev.NoPrinters());
    EXPECT_EQ(dev.Printers()->Count(), 3);
  }
}

TEST(PrinterDevice, WithoutPrintersEveryAnswerIsNeutral) {
  // With an empty list the setters are ignored rather than raising: after SetCopies(3) the count
  // still reads 1, and landscape still reads portrait. Resolution falls back to 100 dpi.
  FakePrinters printers({});
  TPKPrinterDevice& dev = GlobalDevice();
  EXPECT_TRUE(dev.NoPrinters());
  EXPECT_EQ(dev.XDPI(), 100);
  EXPECT_EQ(dev.YDPI(), 100);
  EXPECT_EQ(dev.MaxCopies(), 1);
  dev.SetCopies(3);
  EXPECT_EQ(dev.GetCopies(), 1);
  dev.SetOrientation(poLandScape);
  EXPECT_EQ(dev.GetOrientation(), poPortrait);
  EXPECT_EQ(dev.GetDevMode(), nullptr);
  EXPECT_FALSE(dev.SelectBin("Upper", false));
  // GetCanvas still returns a canvas here, so callers can measure without testing for a printer
  // first; its widths are zero.
  EXPECT_EQ(dev.GetCanvas()->TextWidth("abc"), 0);
}

TEST(PrinterDevice, DeviceModeSettings) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  TPKPrinterDevice& dev = GlobalDevice();
  ASSERT_EQ(dev.MaxCopies(), 9);
  dev.SetCopies(9);
  EXPECT_EQ(dev.GetCopies(), 9);
  // Values outside 1 to MaxCopies are dropped, not clamped: 10 is one too many and 0 too few, so
  // the 9 set before stays.
  dev.SetCopies(10);
  dev.SetCopies(0);
  EXPECT_EQ(dev.GetCopies(), 9);

  // Taken before the orientation changes, because landscape must give exactly these two values
  // swapped.
  const int32_t w = dev.PageWidth(), h = dev.PageHeight();
  dev.SetOrientation(poDefault);
  EXPECT_EQ(dev.GetDevMode()->Orientation, platform::DMORIENT_PORTRAIT);
  dev.SetOrientation(poLandScape);
  EXPECT_EQ(dev.GetOrientation(), poLandScape);
  EXPECT_EQ(dev.PageWidth(), h);
  EXPECT_EQ(dev.PageHeight(), w);

  // The device's duplex number is not written to the mode as it stands: 1 becomes DMDUP_VERTICAL
  // there and is turned back to 1 on reading.
  dev.SetDuplex(1);
  EXPECT_EQ(dev.GetDuplex(), 1);
  EXPECT_EQ(dev.GetDevMode()->Duplex, platform::DMDUP_VERTICAL);
  dev.SetCollate(true);
  EXPECT_TRUE(dev.GetCollate());

  // Papers carry the Windows numbers of the paper table, found by size.
  TStrings* papers = dev.Papers();
  ASSERT_EQ(papers->Count(), 4);
  const std::vector<intptr_t> numbers = {1, 5, 9, 11};
  // The object slot holds the paper number itself, cast to a pointer. It must be cast back and
  // never followed.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reinterpret_cast<intptr_t>(papers->Objects(i)), numbers[i]) << papers->Strings(i);
  EXPECT_TRUE(dev.SupportsPaper(9));
  EXPECT_FALSE(dev.SupportsPaper(8));
  // The second argument asks for an exact name. With false "a4" is found whatever its case; with
  // true the same spelling returns false.
  EXPECT_TRUE(dev.SelectPaper("a4", false));
  EXPECT_EQ(dev.GetDevMode()->PaperSize, 9);
  EXPECT_FALSE(dev.SelectPaper("a4", true));
}

// SetPaperSize returns true only when the mode changes, so each repeated call gives false. Sizes
// are in tenths of a millimetre: a width of 1000 is 1000 / 254 * 300 = 1181 dots, less 75
// unprintable dots on each side, which leaves 1031.
TEST(PrinterDevice, PaperSizeByNumberOrCustomWithinRange) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  TPKPrinterDevice& dev = GlobalDevice();
  dev.SetOrientation(poPortrait);
  // A custom sheet inside the printer's range changes the mode once.
  EXPECT_TRUE(dev.SetPaperSize(0, 1000, 2000));
  EXPECT_FALSE(dev.SetPaperSize(0, 1000, 2000));
  EXPECT_EQ(dev.GetDevMode()->PaperSize, platform::DMPAPER_USER);
  // 300 dpi, a quarter inch unprintable on each side.
  EXPECT_EQ(dev.PageWidth(), static_cast<int32_t>(std::nearbyint(1000 / 254.0 * 300)) - 150);
  EXPECT_FALSE(dev.SetPaperSize(0, 100, 2000));  // narrower than the range
  EXPECT_FALSE(dev.SetPaperSize(0, 1000, 9000));  // longer than the range
  // With a paper number the zero sizes are not used; the sheet's measures come from the paper
  // itself. The height is then 2970 / 254 * 300 = 3508 dots, less 150, so 3358.
  EXPECT_TRUE(dev.SetPaperSize(9, 0, 0));
  EXPECT_EQ(dev.PageHeight(), static_cast<int32_t>(std::nearbyint(2970 / 254.0 * 300)) - 150);
  EXPECT_FALSE(dev.SetPaperSize(9, 0, 0));
  EXPECT_FALSE(dev.SetPaperSize(8, 0, 0));  // not offered
}

TEST(PrinterDevice, SelectPrinterByNameAndItsErrors) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  TPKPrinterDevice& dev = GlobalDevice();
  // As with papers, true demands the whole name. With false the beginning is enough, in any case,
  // so "gam" finds Gamma.
  EXPECT_FALSE(dev.SelectPrinterByName("gam", true));
  EXPECT_TRUE(dev.SelectPrinterByName("gam", false));
  EXPECT_EQ(dev.DeviceName(), "Gamma");
  EXPECT_EQ(dev.XDPI(), 600);
  EXPECT_TRUE(dev.SelectPrinterByName("Beta", true));
  EXPECT_EQ(dev.XDPI(), 300);

  // An open document locks the printer choice and cannot be nested. Once EndDoc has closed it,
  // ending again or asking for a page raises as well, so the calls must come in matched pairs.
  dev.BeginDoc();
  EXPECT_THROW(dev.SelectPrinterByName("Alpha", true), EPrintwick);
  EXPECT_THROW(dev.BeginDoc(), EPrintwick);
  dev.EndDoc();
  EXPECT_THROW(dev.EndDoc(), EPrintwick);
  EXPECT_THROW(dev.NewPage(), EPrintwick);
}

TEST(PrinterDevice, UnopenableAndOfflinePrinters) {
  // A default printer that cannot be opened leaves the device without printers.
  {
    auto list = ThreePrinters();
    // Index 1 is Beta, the default. Alpha and Gamma could still be opened, yet the device does not
    // fall back to them: it reports no printers and the neutral 100 dpi.
    list[1].Openable = false;
    FakePrinters printers(list, "Beta");
    EXPECT_TRUE(GlobalDevice().NoPrinters());
    EXPECT_EQ(GlobalDevice().XDPI(), 100);
  }
  // One that cannot begin a document names itself in the error.
  auto list = ThreePrinters();
  // This printer opens normally and fails only in BeginDoc, so the device is set up and can put
  // the name in its message.
  list[1].CanPrint = false;
  FakePrinters printers(list, "Beta");
  TPKPrinterDevice& dev = GlobalDevice();
  try {
    dev.BeginDoc();
    ADD_FAILURE() << "no error";
  } catch (const EPrintwick& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid Printer - Beta on  (): offline");
  }
  // A failed start must leave Printing off, or the device would look as if a document were still
  // open.
  EXPECT_FALSE(dev.Printing);
}

TEST(PrinterDevice, PagesOnlyWhenAskedAndSettingsFromTheNextPage) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  TPKPrinterDevice& dev = GlobalDevice();
  dev.Title = "pages";
  // BeginDoc alone produces no page. NextPage(false) passes one over without output, so the two
  // NextPage(true) calls account for the two pages expected below.
  dev.BeginDoc();
  dev.NextPage(false);  // a skipped page
  dev.NextPage(true);
  EXPECT_TRUE(dev.SelectBin("lower", false));  // allowed while printing
  // Bin and orientation are changed while the first page is open. That page keeps the mode it
  // started with, and the new values appear on Pages[1].
  dev.SetOrientation(poLandScape);
  dev.NextPage(true);
  const uint8_t data[3] = {7, 8, 9};
  dev.PassThrough(data, 3);
  dev.EndDoc();
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  const platform::FakeDocument& doc = printers.service->Documents[0];
  EXPECT_EQ(doc.Title, "pages");
  EXPECT_TRUE(doc.Ended);
  ASSERT_EQ(doc.Pages.size(), 2u);
  EXPECT_EQ(doc.Pages[0].Mode.DefaultSource, platform::DMBIN_AUTO);
  EXPECT_EQ(doc.Pages[0].Mode.Orientation, platform::DMORIENT_PORTRAIT);
  EXPECT_EQ(doc.Pages[1].Mode.DefaultSource, platform::DMBIN_LOWER);
  EXPECT_EQ(doc.Pages[1].Mode.Orientation, platform::DMORIENT_LANDSCAPE);
  // The 16-bit length, little-endian, leads the data.
  ASSERT_EQ(doc.PassThrough.size(), 1u);
  // The length 5 must be given because the second byte is zero; a string built from the pointer
  // alone would stop after one byte. Three data bytes give 03 00, then 07 08 09.
  EXPECT_EQ(doc.PassThrough[0], std::string("\x03\x00\x07\x08\x09", 5));
}

TEST(PrinterDevice, SetupDialogKeepsItsSettingsForTheChosenPrinter) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  TPKPrinterDevice& dev = GlobalDevice();
  ASSERT_EQ(dev.GetPrinterIndex(), 0);
  EXPECT_FALSE(dev.PrinterSetupDialog());  // Cancel
  EXPECT_EQ(dev.DeviceName(), "Alpha");

  platform::FakePrintService& s = *printers.service;
  s.SetupAnswersOk = true;
  s.SetupPrinter = "Gamma";
  // The dialog's answer starts from the defaults of Gamma, index 2, and then differs in copies,
  // orientation and paper, so the checks can tell the answer from plain defaults.
  s.SetupMode = s.PrinterList[2].Caps.Default;
  s.SetupMode.Copies = 3;
  s.SetupMode.Orientation = platform::DMORIENT_LANDSCAPE;
  s.SetupMode.PaperKey = "Legal";
  EXPECT_TRUE(dev.PrinterSetupDialog());
  EXPECT_EQ(dev.DeviceName(), "Gamma");
  EXPECT_EQ(dev.GetCopies(), 3);
  EXPECT_EQ(dev.GetOrientation(), poLandScape);
  // The paper was chosen by its key, "Legal"; the device has to find its number, 5, for the mode.
  EXPECT_EQ(dev.GetDevMode()->PaperSize, 5);
  EXPECT_FALSE(dev.KeepSettings);
  // Choosing another printer afterwards takes that printer's own defaults.
  EXPECT_TRUE(dev.SelectPrinterByName("Alpha", true));
  EXPECT_EQ(dev.GetCopies(), 1);
}

TEST(PrinterCanvas, AFontHandleGivenOutAgainIsMeasuredWithItsNewFont) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  TCanvas& canvas = *GlobalDevice().GetCanvas();
  // A negative height is the character height in dots. At 300 dpi, 40 dots are 40 * 72 / 300 = 9.6
  // points and 120 dots are 28.8.
  auto font = [](int32_t height) {
    TLogFont lf;
    lf.Height = height;
    lf.FaceName = "Arial";
    return lf;
  };
  // What the printer's measuring context gives for the font, measured afresh.
  auto fresh = [&](const TLogFont& lf) {
    RecordingCanvas c(300, 300);  // Alpha's resolution
    c.SelectFont(c.CreateFont(lf));
    return c.TextExtent("Wide text");
  };
  const TLogFont small = font(-40), large = font(-120);
  // If both fonts measured alike, a stale width would go unnoticed and the checks below would
  // prove nothing.
  ASSERT_NE(fresh(small).cx, fresh(large).cx);
  // Whether the old handle is still selected when its font is measured once
  // more after deletion, before the handle is given out again.
  for (const bool measuredAfterDelete : {false, true}) {
    SCOPED_TRACE(measuredAfterDelete);
    const HFONT h = canvas.CreateFont(small);
    canvas.SelectFont(h);
    EXPECT_EQ(canvas.TextExtent("Wide text").cx, fresh(small).cx);
    EXPECT_EQ(canvas.TextExtent("Wide text").cx, fresh(small).cx);  // kept
    // The font is deleted while still selected, so whatever the canvas remembers for this handle
    // must be dropped here, not at the next SelectFont.
    canvas.DeleteFont(h);
    if (measuredAfterDelete) {
      // The result is ignored. Measuring with the deleted handle is meant to leave a remembered
      // width behind, which the new font must not inherit.
      canvas.SelectFont(h);
      canvas.TextExtent("Wide text");
    }
    const HFONT again = canvas.CreateFont(large);
    // The test depends on the handle being given out again; with a different number a width kept
    // by handle could never be wrong.
    ASSERT_EQ(again, h);  // the same handle, another font
    canvas.SelectFont(again);
    EXPECT_EQ(canvas.TextExtent("Wide text").cx, fresh(large).cx);
    // Deselected before deletion, so the second pass starts with no font selected.
    canvas.SelectFont(0);
    canvas.DeleteFont(again);
  }
}

// ---- Direct printing --------------------------------------------------------------

TEST(Printwick, WithoutPrintersOneMessageNoErrorAndTheJobEndsAborted) {
  FakePrinters printers({});
  CapturedMessages messages;
  // Created without an owner, so the test frees it itself at the end.
  auto* report = Create<TPrintwick>(nullptr);
  bool printed = false, after = false;
  report->OnPrint = [&](TObject*) { printed = true; };
  report->OnAfterPrint = [&](TObject*) { after = true; };
  // Execute returns normally although nothing can be printed. OnPrint is skipped but OnAfterPrint
  // still runs, so cleanup placed there can be relied on.
  EXPECT_NO_THROW(report->Execute());
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"No printers are defined, aborting print job."});
  EXPECT_FALSE(printed);
  EXPECT_TRUE(after);
  EXPECT_TRUE(report->Aborted());
  EXPECT_FALSE(report->Printing());
  report->free();
}

TEST(Printwick, SkippedPagesEmitNothingAndOrientationChangesPageByPage) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  auto* report = Create<TPrintwick>(nullptr);
  report->FirstPage = 2;
  report->LastPage = 3;
  report->Title = "four pages";
  // Returning true asks for another page, so the handler would make four. Only 2 and 3 lie within
  // FirstPage and LastPage, which makes Pages[0] the job's page 2.
  report->OnPrintPage = [&](TObject*, int& page) {
    report->PrintLeft("page " + std::to_string(page), 1);
    // Set while page 2 is being printed, so it takes effect on page 3, the second one emitted.
    if (page == 2) report->SetOrientation(poLandScape);
    return page < 4;
  };
  report->Execute();
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  const platform::FakeDocument& doc = printers.service->Documents[0];
  ASSERT_EQ(doc.Pages.size(), 2u);
  auto texts = [](const platform::FakePage& p) {
    std::string all;
    for (const auto& c : p.Calls)
      if (c.Op == TCanvasOp::TextOut) all += c.Text;
    return all;
  };
  EXPECT_EQ(texts(doc.Pages[0]), "page 2");
  EXPECT_EQ(texts(doc.Pages[1]), "page 3");
  EXPECT_EQ(doc.Pages[0].Mode.Orientation, platform::DMORIENT_PORTRAIT);
  EXPECT_EQ(doc.Pages[1].Mode.Orientation, platform::DMORIENT_LANDSCAPE);
  EXPECT_TRUE(doc.Ended);
  report->free();
}

TEST(Printwick, AnAbortedJobDropsTheDocument) {
  FakePrinters printers(ThreePrinters(), "Alpha");
  auto* report = Create<TPrintwick>(nullptr);
  report->OnPrint = [&](TObject*) {
    report->PrintLeft("x", 1);
    report->Abort();
    report->PrintLeft("y", 1);
  };
  // EAbort leaves Execute, so the caller has to expect it. The document had already begun by then:
  // it is marked aborted rather than ended, and the shared device is free for the next job.
  EXPECT_THROW(report->Execute(), EAbort);
  ASSERT_EQ(printers.service->Documents.size(), 1u);
  EXPECT_TRUE(printers.service->Documents[0].Aborted);
  EXPECT_FALSE(printers.service->Documents[0].Ended);
  EXPECT_FALSE(GlobalDevice().Printing);
  report->free();
}

}  // namespace
}  // namespace zefa
