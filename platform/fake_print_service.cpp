/*
 * Plays the part of a printing system in memory: questions about printers are answered from
 * PrinterList, and printed documents end up as records in Documents. BeginDocument appends a
 * record and returns a FakeDocumentImpl, which finds that record by its index and writes pages,
 * raw data and the final state into it. Drawing goes to a recording canvas first and reaches the
 * page record when the page ends. The returned document refers to the service, so the service must
 * outlive it and Documents must not be shortened meanwhile.
 */
#include "platform/fake_print_service.h"

#include <cmath>

namespace zefa::platform {

namespace {

// Sheet sizes of the papers the fake printers offer, tenths of a mm.
struct FakePaper {
  const char* Name;
  int32_t Width, Length;
};
constexpr FakePaper kFakePapers[] = {
    {"Letter", 2159, 2794}, {"Legal", 2159, 3556}, {"A4", 2100, 2970}, {"A5", 1480, 2100}};

int32_t TenthsToPixels(int32_t tenths, int32_t dpi) {
  // An inch is 254 tenths of a mm: Letter's 2159 at 300 dpi is 8.5 x 300 = 2550, and A4's 2100
  // gives 2480.3, rounded to 2480.
  return static_cast<int32_t>(std::nearbyint(tenths / 254.0 * dpi));
}

class FakeDocumentImpl : public PrintDocument {
 public:
  FakeDocumentImpl(FakePrintService& service, size_t index, int32_t dpi)
      : service_(service), index_(index), canvas_(dpi, dpi) {}

  TCanvas& Canvas() override { return canvas_; }

  void StartPage(const DevMode& Mode) override {
    // A page still open is closed first; otherwise the Clear below would drop its calls.
    if (open_) EndPage();
    canvas_.Clear();
    // The record starts without calls and EndPage fills them in, so a page open at Abort stays in
    // the list with none.
    doc().Pages.push_back(FakePage{Mode, {}});
    open_ = true;
  }

  void EndPage() override {
    // End calls this whether or not a page is open; without the test a document with no pages
    // would reach back() of an empty vector.
    if (!open_) return;
    doc().Pages.back().Calls = canvas_.Calls;
    canvas_.Clear();
    open_ = false;
  }

  std::string End() override {
    EndPage();
    doc().Ended = true;
    return {};
  }

  void Abort() override {
    open_ = false;
    doc().Aborted = true;
  }

  bool PassThrough(const void* Data, std::size_t Length) override {
    doc().PassThrough.emplace_back(static_cast<const char*>(Data), Length);
    return true;
  }

 private:
  // Looked up at each use, because a reference kept here would dangle once another BeginDocument
  // makes the vector grow.
  FakeDocument& doc() { return service_.Documents[index_]; }
  FakePrintService& service_;
  size_t index_;
  RecordingCanvas canvas_;
  bool open_ = false;
};

}  // namespace

FakePrinter FakePrintService::StandardPrinter(const std::string& Name, int32_t Dpi) {
  FakePrinter p;
  p.Name = Name;
  p.Dpi = Dpi;
  for (const auto& f : kFakePapers) p.Caps.Papers.push_back({f.Name, f.Name, f.Width, f.Length});
  p.Caps.Bins = {{"Automatically Select", DMBIN_AUTO}, {"Upper Tray", DMBIN_UPPER}, {"Lower Tray", DMBIN_LOWER},
                 {"Manual Feed", DMBIN_MANUAL}};
  p.Caps.Fonts = {"Arial", "Courier New", "Times New Roman"};
  p.Caps.MaxCopies = 9;
  p.Caps.HasCustomRange = true;
  p.Caps.MinWidth = 254;
  p.Caps.MinLength = 254;
  p.Caps.MaxWidth = 3556;
  p.Caps.MaxLength = 5080;
  p.Caps.Default.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES |
                          DM_DEFAULTSOURCE | DM_DUPLEX | DM_COLLATE;
  p.Caps.Default.PaperKey = "Letter";
  p.MarginLeft = p.MarginTop = p.MarginRight = p.MarginBottom = Dpi / 4;
  return p;
}

// The pointer leads into PrinterList and is good until that list changes; of two printers with the
// same name the first wins.
const FakePrinter* FakePrintService::Find(const std::string& Name) const {
  for (const auto& p : PrinterList)
    if (p.Name == Name) return &p;
  return nullptr;
}

std::vector<std::string> FakePrintService::Printers() {
  std::vector<std::string> names;
  for (const auto& p : PrinterList) names.push_back(p.Name);
  return names;
}

bool FakePrintService::Capabilities(const std::string& Printer, PrinterCapabilities& Caps) {
  const FakePrinter* p = Find(Printer);
  // Caps is left as it was when the answer is false.
  if (!p || !p->Openable) return false;
  Caps = p->Caps;
  return true;
}

PageGeometry FakePrintService::Geometry(const std::string& Printer, const DevMode& Mode) {
  PageGeometry g;
  const FakePrinter* p = Find(Printer);
  if (!p) return g;
  g.DpiX = g.DpiY = p->Dpi;
  int32_t w = 2159, l = 2794;
  // Both sides must be given, else the sheet is Letter.
  if (Mode.PaperWidth > 0 && Mode.PaperLength > 0) {
    w = Mode.PaperWidth;
    l = Mode.PaperLength;
  }
  g.PhysicalWidth = TenthsToPixels(w, p->Dpi);
  g.PhysicalHeight = TenthsToPixels(l, p->Dpi);
  int32_t ml = p->MarginLeft, mt = p->MarginTop, mr = p->MarginRight, mb = p->MarginBottom;
  // Letter at 300 dpi with margins of 75 turns from 2550 x 3300 into 3300 x 2550, which leaves
  // 3150 x 2400 printable.
  if (Mode.Orientation == DMORIENT_LANDSCAPE) {
    std::swap(g.PhysicalWidth, g.PhysicalHeight);
    // The sheet turns counter-clockwise: the left margin comes to the bottom.
    const int32_t l0 = ml, t0 = mt, r0 = mr, b0 = mb;
    // Margins of left 10, top 20, right 30, bottom 40 become left 20, top 30, right 40, bottom 10.
    ml = t0;
    mt = r0;
    mr = b0;
    mb = l0;
  }
  g.OffsetX = ml;
  g.OffsetY = mt;
  g.PrintableWidth = g.PhysicalWidth - ml - mr;
  g.PrintableHeight = g.PhysicalHeight - mt - mb;
  return g;
}

std::unique_ptr<TCanvas> FakePrintService::MeasuringCanvas(const std::string& Printer, const DevMode& Mode) {
  const FakePrinter* p = Find(Printer);
  const int32_t dpi = p ? p->Dpi : 96;
  return std::make_unique<RecordingCanvas>(dpi, dpi);
}

std::unique_ptr<PrintDocument> FakePrintService::BeginDocument(const std::string& Printer, const DevMode& Mode,
                                                               const std::string& Title,
                                                               const std::string& OutputFile, std::string& Error) {
  const FakePrinter* p = Find(Printer);
  if (!p || !p->Openable || !p->CanPrint) {
    // A known printer that cannot be opened is reported as offline too.
    Error = p ? "offline" : "unknown printer";
    return nullptr;
  }
  Documents.push_back(FakeDocument{Printer, Title, OutputFile, Mode, {}, {}, false, false});
  return std::make_unique<FakeDocumentImpl>(*this, Documents.size() - 1, p->Dpi);
}

bool FakePrintService::PrinterSetup(std::string& Printer, DevMode& Mode) {
  ++SetupCalls;
  // Cancel leaves both arguments untouched, but the call has been counted.
  if (!SetupAnswersOk) return false;
  Printer = SetupPrinter;
  Mode = SetupMode;
  return true;
}

}  // namespace zefa::platform
