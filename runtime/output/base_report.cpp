/*
 * Runs a report job from start to finish and keeps the page geometry and text position that
 * printing code works with. Callers pass and read page measures in user units; edges, sections and
 * the position are held in inches and become device pixels only in XI2D and YI2D. Execute drives a
 * job through Start and Finish, and StartJob and FinishJob hold the opening and closing steps,
 * whose order matters because many setters refuse to run once FPrinting is set. Output goes to the
 * local device if one is bound, otherwise to the shared global one. An abort is a flag that the
 * job notices at its next check, after which the document is aborted instead of ended.
 */
#include "runtime/output/base_report.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "platform/locale_clock.h"
#include "platform/services.h"
#include "platform/wait_interrupt.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/classes/translation.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"

namespace zefa {

namespace {

// Comparisons of accumulated line positions: a line that ends within this of
// the section bottom ends on it (1/6 inch steps do not add up exactly).
constexpr double kLineEps = 1e-9;

// The sum is formed in 64 bits, where two 32-bit values cannot overflow, and then clamped:
// 2147483640 + 10 gives 2147483647 instead of wrapping to a negative pixel.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(s);
}

}  // namespace

// Ties go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4. NaN
// becomes 0, and the limits are tested before the cast because casting an out-of-range double to
// an integer is undefined.
int32_t TBaseReport::Round(double Value) {
  if (std::isnan(Value)) return 0;
  const double r = std::nearbyint(Value);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

TBaseReport::TBaseReport(TComponent* AOwner) : TPKBaseComponent(AOwner) {
  FStatusText = Create<TStringList>();
  FMacroStrings = Create<TStringList>();
}

TBaseReport::~TBaseReport() {
  FreeAndNil(FStatusText);
  FreeAndNil(FMacroStrings);
}

void TBaseReport::afterConstruction() {
  TPKBaseComponent::afterConstruction();
  // The printer index comes from the shared device when a printer can be used.
  FPrinterIndex = (!FLocalDevice && !GlobalDevice().NoPrinters()) ? GlobalDevice().GetPrinterIndex() : -1;
  UpdateDeviceMetrics();
  FCurrentPage = 0;
  StatusFormat = Trans("Printing page %p");
  FCopies = 1;
  // Page-end hooks run in the order they were added, so pending lines are flushed before hooks
  // registered later see the page end.
  AddPageHook(phPageEnd, &TBaseReport::FlushLinesHook, this);
}

void TBaseReport::beforeDestruction() {
  if (FPrinting) {
    FreeFontCache();
    UnhookFontChange();
  }
  FreeLineLists();
  FPageBeginHooks.clear();
  FPageEndHooks.clear();
  FPosStack.clear();
  FFontStack.clear();
  if (FStatusLabel) FStatusLabel->RemoveFreeNotification(this);
  FStatusLabel = nullptr;
  // A job still running at destruction is aborted on the device, not ended. This comes after the
  // hooks and stacks are emptied, so no page-end work runs for it.
  if (FPrinting) {
    TPKBaseDevice* dev = NoPrinters() ? nullptr : GetLocalDevice();
    if (dev && dev->Printing) dev->AbortDoc();
  }
  TPKBaseComponent::beforeDestruction();
}

// ---- Properties ---------------------------------------------------------------

void TBaseReport::SetStatusLabel(TPKStatusLabel* Value) {
  if (Value == FStatusLabel) return;
  if (FStatusLabel) FStatusLabel->RemoveFreeNotification(this);
  FStatusLabel = Value;
  if (FStatusLabel) FStatusLabel->FreeNotification(this);
}

void TBaseReport::Notification(TComponent* AComponent, TOperation Operation) {
  TPKBaseComponent::Notification(AComponent, Operation);
  // The label is owned elsewhere; this clears the pointer when the label is destroyed first, so no
  // later status update reaches a dead object.
  if (Operation == opRemove && AComponent == FStatusLabel) FStatusLabel = nullptr;
}

void TBaseReport::SetLinesPerInch(int32_t Value) {
  // Zero and negative values are ignored because UpdateLineHeight divides by this number.
  if (Value > 0) FLinesPerInch = Value;
}

void TBaseReport::SetUnits(TPrintUnits Value) {
  FUnits = Value;
  ApplyPrintUnits(Value, FUnitsFactor);
}

void TBaseReport::SetUnitsFactor(double Value) {
  // The negated comparison also rejects NaN, which a plain "Value <= 0" would let through.
  if (!(Value > 0) || !std::isfinite(Value)) return;
  FUnitsFactor = Value;
  FUnits = PrintUnitsOfFactor(Value);
}

void TBaseReport::SetTabShade(int32_t Value) { FTabShade = Value < 0 ? 0 : (Value > 100 ? 100 : Value); }

void TBaseReport::SetCopies(int32_t Value) {
  CheckNotPrinting();
  if (!NoPrinters() && Value > 0) GetLocalDevice()->SetCopies(Value);
  FCopies = Value;
}

void TBaseReport::SetOrientation(TOrientation Value) {
  // During a job this only records the request; BaseNewPage applies it when the next page starts,
  // so the current page keeps its shape.
  FRequestedOrientation = Value;
  if (!FPrinting) ApplyOrientation();
}

// ---- Device binding -------------------------------------------------------------

void TBaseReport::SetLocalDevice(TPKBaseDevice* Device) {
  CheckNotPrinting();
  FLocalDevice = Device;
  UpdateDeviceMetrics();
}

TPKBaseDevice* TBaseReport::GetLocalDevice() {
  if (FLocalDevice) return FLocalDevice;
  return &GlobalDevice();
}

// A bound local device counts as a usable output, even on a system without printers.
bool TBaseReport::NoPrinters() {
  if (FLocalDevice) return false;
  return GlobalDevice().NoPrinters();
}

void TBaseReport::ReadDeviceMetrics() {
  // Cleared first, so each early return below leaves no unprintable border from an earlier device.
  FLeftWaste = FRightWaste = FTopWaste = FBottomWaste = 0;
  TPKBaseDevice* dev = GetLocalDevice();
  if (NoPrinters()) {
    XDPI = dev->XDPI();
    YDPI = dev->YDPI();
    return;
  }
  const uint8_t kind = OutputKind();
  // Other output kinds keep the resolution they already have and work with zero wastes.
  if (kind != okPrinter && kind != okFile) return;
  XDPI = dev->XDPI();
  YDPI = dev->YDPI();
  TWasteRect w;
  dev->GetWaste(w);
  // Wastes arrive in pixels and are kept in inches: 75 pixels at 300 DPI is 0.25.
  FLeftWaste = static_cast<double>(w.Left) / XDPI;
  FRightWaste = static_cast<double>(w.Right) / XDPI;
  FTopWaste = static_cast<double>(w.Top) / YDPI;
  FBottomWaste = static_cast<double>(w.Bottom) / YDPI;
}

// Edges depend on resolution, wastes and paper size, so the metrics are read first and each margin
// is then set again to its own value to recompute its edge. Sections set by the caller are lost.
void TBaseReport::UpdateDeviceMetrics() {
  CheckNotPrinting();
  ReadDeviceMetrics();
  SetMarginLeft(FMarginLeft);
  SetMarginRight(FMarginRight);
  SetMarginTop(FMarginTop);
  SetMarginBottom(FMarginBottom);
  ResetSections();
}

bool TBaseReport::SelectPrinter(const std::string& Name) {
  CheckNotPrinting();
  TPKPrinterDevice& dev = GlobalDevice();
  // The second search, with the flag off, runs only if the first finds nothing.
  if (dev.SelectPrinterByName(Name, true)) return true;
  return dev.SelectPrinterByName(Name, false);
}

void TBaseReport::SetOutputFile(const std::string& Name) {
  if (GlobalDevice().NoPrinters()) return;
  CheckNotPrinting();
  FOutputFile = Name;
  GlobalDevice().SetOutputFile(Name);
}

platform::DevMode* TBaseReport::GetDevMode() {
  // Null when the bound device is not a printer device, so callers must check the result.
  auto* printer = dynamic_cast<TPKPrinterDevice*>(GetLocalDevice());
  return printer ? printer->GetDevMode() : nullptr;
}

std::string TBaseReport::GetDeviceName() {
  if (OutputKind() == okPreview) return Trans("Preview");
  return GlobalDevice().DeviceName();
}

std::string TBaseReport::GetDriverName() {
  if (OutputKind() == okPreview) return Trans("Preview");
  return GlobalDevice().DriverName();
}

std::string TBaseReport::GetPort() {
  if (OutputKind() == okPreview) return Trans("Screen");
  return GlobalDevice().PortName();
}

int32_t TBaseReport::GetMaxCopies() { return GetLocalDevice()->MaxCopies(); }
uint8_t TBaseReport::GetDuplex() { return GetLocalDevice()->GetDuplex(); }
void TBaseReport::SetDuplex(uint8_t Value) { GetLocalDevice()->SetDuplex(Value); }
bool TBaseReport::GetCollate() { return GetLocalDevice()->GetCollate(); }
void TBaseReport::SetCollate(bool Value) { GetLocalDevice()->SetCollate(Value); }

// ---- Page -------------------------------------------------------------------------

double TBaseReport::PrintableWidth() {
  // The device reports only the printable pixels; adding both wastes gives the full paper width.
  // For example, 2400 pixels at 300 DPI with wastes of 0.25 on each side gives 8.5 inches.
  return static_cast<double>(GetLocalDevice()->PageWidth()) / XDPI + FLeftWaste + FRightWaste;
}

double TBaseReport::PrintableHeight() {
  return static_cast<double>(GetLocalDevice()->PageHeight()) / YDPI + FTopWaste + FBottomWaste;
}

double TBaseReport::GetPageWidth() {
  if (NoPrinters()) return FPageWidth;
  return XI2U(PrintableWidth());
}

double TBaseReport::GetPageHeight() {
  if (NoPrinters()) return FPageHeight;
  return YI2U(PrintableHeight());
}

bool TBaseReport::SetPaperSize(int32_t PaperNumber, double Width, double Height) {
  CheckNotPrinting();
  if (NoPrinters()) {
    // An explicit size needs both dimensions; if either is 0, the paper number decides.
    if (Width != 0 && Height != 0) {
      FPageWidth = Width;
      FPageHeight = Height;
    } else if (const TPaperSizeName* row = FindPaperSize(PaperNumber); row && row->Width > 0 && row->Height > 0) {
      // Without a printer a standard paper still has its size: an A4 report
      // written to a file must not come out on Letter pages with its foot cut off.
      const bool landscape = FAppliedOrientation == poLandScape;
      FPageWidth = XI2U(landscape ? row->Height : row->Width);
      FPageHeight = YI2U(landscape ? row->Width : row->Height);
    }
    return true;
  }
  // The device takes tenths of a millimetre, 254 to the inch, so 8.5 inches is passed as 2159. The
  // edges are not recomputed here; StartJob does that through UpdateDeviceMetrics.
  const bool result =
      GetLocalDevice()->SetPaperSize(PaperNumber, Round(XU2I(Width) * 254), Round(YU2I(Height) * 254));
  ReadDeviceMetrics();
  return result;
}

void TBaseReport::ApplyOrientation() {
  if (NoPrinters()) {
    // The sides are exchanged only on entering or leaving landscape. Going from default to
    // portrait swaps nothing, and neither does applying the same orientation twice.
    if (FRequestedOrientation != FAppliedOrientation &&
        (FRequestedOrientation == poLandScape || FAppliedOrientation == poLandScape))
      std::swap(FPageWidth, FPageHeight);
  } else if (FRequestedOrientation != poDefault) {
    GetLocalDevice()->SetOrientation(FRequestedOrientation);
    ReadDeviceMetrics();
  }
  FAppliedOrientation = FRequestedOrientation;
}

// ---- Conversions ----------------------------------------------------------------

int32_t TBaseReport::XI2D(double Value) const {
  // Scale and zoom are both percentages, hence the division by 10000. Pixels count from the
  // printable area, so the waste is subtracted: at 100 % each, origin 0, waste 0.25 and 300 DPI, 1
  // inch gives (1 - 0.25) * 300 = 225, plus the offset.
  return SaturatingAdd(Round(((Value + FOriginX) * FScaleX * ZoomPercent / 10000 - FLeftWaste) * XDPI),
                       PixelOffsetX);
}

int32_t TBaseReport::YI2D(double Value) const {
  return SaturatingAdd(Round(((Value + FOriginY) * FScaleY * ZoomPercent / 10000 - FTopWaste) * YDPI),
                       PixelOffsetY);
}

// Undoes XI2D step by step in reverse order: 225 pixels at 300 DPI with a waste of 0.25 gives 1
// inch again. XI2D rounds to whole pixels, so a round trip can differ by up to half a pixel.
double TBaseReport::XD2I(int32_t Value) const {
  return ((static_cast<double>(Value) - PixelOffsetX) / XDPI + FLeftWaste) * 10000 / (FScaleX * ZoomPercent) -
         FOriginX;
}

double TBaseReport::YD2I(int32_t Value) const {
  return ((static_cast<double>(Value) - PixelOffsetY) / YDPI + FTopWaste) * 10000 / (FScaleY * ZoomPercent) -
         FOriginY;
}

// ---- Margins and sections ------------------------------------------------------

void TBaseReport::SetMarginLeft(double Value) {
  FMarginLeft = Value;
  FLeftEdge = XU2I(Value);
  // Setting a margin also moves the section limit, replacing a section set earlier on that side.
  SetSectionLeft(Value);
}

void TBaseReport::SetMarginTop(double Value) {
  FMarginTop = Value;
  FTopEdge = YU2I(Value);
  SetSectionTop(Value);
}

void TBaseReport::SetMarginRight(double Value) {
  FMarginRight = Value;
  ApplyMarginRight();
}

void TBaseReport::SetMarginBottom(double Value) {
  FMarginBottom = Value;
  ApplyMarginBottom();
}

// The right margin is measured from the far side of the paper, so the edge must be recomputed
// whenever the page width changes. With 8.5 inches of paper and a 1 inch margin it lies at 7.5.
void TBaseReport::ApplyMarginRight() {
  if (NoPrinters()) FRightEdge = XU2I(FPageWidth - FMarginRight);
  else FRightEdge = PrintableWidth() - XU2I(FMarginRight);
  SetSectionRight(XI2U(FRightEdge));
}

void TBaseReport::ApplyMarginBottom() {
  if (NoPrinters()) FBottomEdge = YU2I(FPageHeight - FMarginBottom);
  else FBottomEdge = PrintableHeight() - YU2I(FMarginBottom);
  SetSectionBottom(YI2U(FBottomEdge));
}

void TBaseReport::SetSectionLeft(double Value) {
  FSectionLeft = XU2I(Value);
  // A position outside the new limit is pulled onto it; one already inside stays put.
  if (FXPos < FSectionLeft) FXPos = FSectionLeft;
}

void TBaseReport::SetSectionRight(double Value) {
  FSectionRight = XU2I(Value);
  if (FXPos > FSectionRight) FXPos = FSectionRight;
}

void TBaseReport::SetSectionTop(double Value) {
  FSectionTop = YU2I(Value);
  if (FYPos < FSectionTop) FYPos = FSectionTop;
}

void TBaseReport::SetSectionBottom(double Value) {
  FSectionBottom = YU2I(Value);
  if (FYPos > FSectionBottom) FYPos = FSectionBottom;
}

// Copies the edges directly, so unlike the SetSection methods it does not move the current
// position.
void TBaseReport::ResetSections() {
  FSectionLeft = FLeftEdge;
  FSectionRight = FRightEdge;
  FSectionTop = FTopEdge;
  FSectionBottom = FBottomEdge;
}

void TBaseReport::ResetColumns() {
  FColumnWidth = FSectionRight - FSectionLeft;
  FColumnGap = 0;
  FColumns = 1;
  FColumnNum = 1;
}

// Columns count from 1, and FColumnWidth is the whole step from one start to the next: with the
// section at 1 inch and a step of 3, column 2 starts at 4.
double TBaseReport::GetColumnStart() const { return FSectionLeft + (FColumnNum - 1) * FColumnWidth; }

// ---- Position and the line cycle ------------------------------------------------

void TBaseReport::SetYPos(double Value) {
  UpdateLineHeight();
  FYPos = YU2I(Value);
}

void TBaseReport::PushPos() { FPosStack.emplace_back(FXPos, FYPos); }

bool TBaseReport::PopPos() {
  // An unmatched pop leaves the position as it is and reports false.
  if (FPosStack.empty()) return false;
  FXPos = FPosStack.back().first;
  FYPos = FPosStack.back().second;
  FPosStack.pop_back();
  return true;
}

void TBaseReport::UpdateLineHeight() {
  // Font metrics are taken only during a job; outside one, the ascent, descent and line height
  // keep their last values.
  if (!FPrinting) return;
  UpdateFontMetrics();
  FLineAscent = FFont.Ascent;
  FLineDescent = FFont.Descent;
  // Six lines per inch gives 1/6 inch. By font, the height is the point size with 20 % leading, as
  // 12 / 60 = 0.2 inch equals 12 / 72 * 1.2. Any other method leaves FLineHeight as it was set.
  if (LineHeightMethod == lhmLinesPerInch) FLineHeight = 1.0 / FLinesPerInch;
  else if (LineHeightMethod == lhmFont) FLineHeight = FFont.Size / 60;
}

void TBaseReport::SetLineNum(int32_t Value) {
  FLineNum = Value;
  UpdateLineHeight();
  ResetTabs();
  FXPos = GetColumnStart();
  FYPos = FSectionTop + Value * FLineHeight - FLineDescent;
}

void TBaseReport::SetColumnNum(int32_t Value) {
  FColumnNum = Value;
  FXPos = GetColumnStart();
  ResetTabs();
}

void TBaseReport::Home() {
  // The column comes first because SetLineNum takes its horizontal start from the current column.
  SetColumnNum(1);
  SetLineNum(1);
}

void TBaseReport::CarriageReturn() { FXPos = GetColumnStart(); }

void TBaseReport::LineFeed() {
  UpdateLineHeight();
  FLineNum++;
  FYPos += FLineHeight;
}

void TBaseReport::AdvanceLine() {
  CarriageReturn();
  LineFeed();
  ResetTabs();
  // Tests the foot of the new line, not its baseline. Reaching the bottom only raises the event;
  // starting a new page or column is left to the handler.
  if (FYPos + FLineDescent >= FSectionBottom - kLineEps) DoEndOfSection();
}

void TBaseReport::NewLine() {
  AdvanceLine();
  AfterNewLine();
}

int32_t TBaseReport::LinesLeft() {
  const double bottom = FYPos + FLineDescent;
  if (bottom > FSectionBottom + kLineEps) return 0;
  // A zero (or unset) line height leaves no line to count, not a division by zero.
  if (!(FLineHeight > 0)) return 0;
  // The current line counts too, hence the + 1 below. With the section bottom at 10, the line's
  // foot at 9.5 and a height of 0.2, 2.5 is cut to 2 and the result is 3.
  const double n = std::trunc((FSectionBottom - bottom) / FLineHeight + kLineEps);
  // Written as a negation so that NaN also ends here, and bounded so that neither the cast nor the
  // + 1 can overflow.
  if (!(n < 2147483646.0)) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(n < 0 ? 0 : n) + 1;
}

void TBaseReport::SetLineTop(double Value) {
  UpdateLineHeight();
  // From the top down one line height to the foot, then up a descent to the baseline: top 2,
  // height 0.2 and descent 0.04 give 2.16.
  FYPos = YU2I(Value) + FLineHeight - FLineDescent;
}

void TBaseReport::SetLineBottom(double Value) {
  UpdateLineHeight();
  FYPos = YU2I(Value) - FLineDescent;
}

void TBaseReport::AdjustLine() {
  // The line's top is read before SetLineTop refreshes the metrics, so after a font change the
  // baseline is placed anew beneath that top.
  if (FPrinting) SetLineTop(GetLineTop());
}

// ---- Job ----------------------------------------------------------------------

void TBaseReport::CheckPrinting() {
  if (!FPrinting) RaiseError(Trans("Invalid method call.  Printwick is not printing."));
  // Abort itself throws nothing; it is here that an aborted job unwinds, out of the printing code
  // and into Execute's handler.
  if (FAborted) throw EAbort();
}

void TBaseReport::CheckNotPrinting() {
  if (FPrinting) RaiseError(Trans("Invalid method call.  Printwick already printing."));
}

TCanvas* TBaseReport::GetCanvas() {
  TPKBaseDevice* dev = GetLocalDevice();
  // Depends on the device's own state, not on FPrinting, so the document must be open before
  // ResetPrintState asks for the canvas.
  if (!dev->Printing) RaiseError(Trans("Error!  Canvas not yet active."));
  return dev->GetCanvas();
}

// AllowFlags has one bit per output kind, so kind 2 is tested with the mask 4. A skipped page is
// suppressed whatever the flags say.
bool TBaseReport::OutputSuppressed() { return FSkipPage || (AllowFlags & (1u << OutputKind())) == 0; }

void TBaseReport::AllowPreviewOnly() { AllowFlags = (AllowFlags & ~(1u << okPrinter)) | (1u << okPreview); }
void TBaseReport::AllowPrinterOnly() { AllowFlags = (AllowFlags & ~(1u << okPreview)) | (1u << okPrinter); }
void TBaseReport::AllowAll() { AllowFlags |= (1u << okPrinter) | (1u << okPreview); }

void TBaseReport::ProcessMessages() {
  // Checked before the time limit below, so an abort request is noticed on each call, even when no
  // messages are pumped.
  if (JobAbortRequested() && FPrinting && !FAborted) Abort();
  // Called for every item of a job: the precise clock would cost more than
  // many an item itself.
  const auto now = platform::CoarseMonotonicTime();
  // A zero FLastPump means nothing was pumped yet, so the first call goes through.
  if (FLastPump != std::chrono::nanoseconds{} && now - FLastPump < kPumpInterval) return;
  FLastPump = now;
  platform::Services().ProcessMessages();
}

// Only marks the job: FSkipPage suppresses further output at once, the next CheckPrinting throws,
// and FinishJob then has the document aborted.
void TBaseReport::Abort() {
  FAborted = true;
  FSkipPage = true;
  if (ReportAbortHook) ReportAbortHook();
}

// May be null. One abort can call it twice, from RequestJobAbort and again from Abort when the
// report picks up the request, so a hook must bear repetition.
void (*ReportAbortHook)() = nullptr;

namespace {
std::atomic<bool> jobAbortRequest{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

// Touches no report: the flag is turned into Abort by the running report's next ProcessMessages.
// Since this is noexcept, an exception from the hook would end the program.
void RequestJobAbort() noexcept {
  jobAbortRequest.store(true);
  // The waits of the run (data hosts, database requests, a metafile's
  // conversion) end too.
  platform::RequestWaitInterrupt();
  if (ReportAbortHook) ReportAbortHook();
}

// Relaxed order is enough because the flag guards no other data; a reader needs only to see it
// eventually.
bool JobAbortRequested() noexcept { return jobAbortRequest.load(std::memory_order_relaxed); }
// A request stays set until this is called; a job run with it still set is aborted at its first
// ProcessMessages.
void ClearJobAbortRequest() noexcept {
  jobAbortRequest.store(false);
  platform::ClearWaitInterrupt();
}

void TBaseReport::AbortPage() {
  CheckPrinting();
  if (!FSkipPage) {
    FSkipPage = true;
    // BaseNewPage counts up again, so the replacement page gets the same number: 5 drops to 4 and
    // returns to 5. The FSkipPage test keeps a second call on the same page from counting down
    // twice.
    FCurrentPage--;
  }
}

bool TBaseReport::SelectBin(const std::string& Name) { return GetLocalDevice()->SelectBin(Name, false); }

void TBaseReport::AddPageHook(TPageHookKind List, TPageHookProc Proc, TObject* Obj) {
  (List == phPageBegin ? FPageBeginHooks : FPageEndHooks).emplace_back(Proc, Obj);
}

void TBaseReport::RunPageHooks(TPageHookKind List) {
  auto& hooks = List == phPageBegin ? FPageBeginHooks : FPageEndHooks;
  // By index: a hook may add hooks.
  for (size_t i = 0; i < hooks.size(); ++i) {
    // Copied, because a hook that adds another may reallocate the list and leave a reference
    // dangling. Hooks added to this list meanwhile still run in the same pass.
    const auto h = hooks[i];
    if (h.first) h.first(h.second, this);
  }
}

void TBaseReport::FlushLinesHook(TObject* Obj, TBaseReport* Report) { Report->FlushLines(); }

void TBaseReport::ResetPrintState() {
  SetBrush(clBlack, bsClear, nullptr);
  GetCanvas()->Brush().SetBitmap(nullptr);
  SetPen(clBlack, psSolid, 1, pmCopy);
  FOriginX = FOriginY = 0;
  // Takes its width from the current section, which UpdateDeviceMetrics has already reset to the
  // margins in StartJob.
  ResetColumns();
  ClearTabs();
  ResetSections();
  // Last, because it places the position from the section and column limits set above.
  Home();
}

void TBaseReport::Execute() {
  // A job started from inside a running one must not finish the running one.
  CheckNotPrinting();
  ApplyOrientation();
  // Not a guard: Finish's own failure must reach the caller after a good run.
  try {
    // Inside the try, so a job that fails while starting is also passed to Finish.
    Start();
    // OnPrint wins if both handlers are set. The page loop is used only with OnPrintPage alone,
    // whose true result asks for another page.
    if (OnPrint || !OnPrintPage) {
      DoPrint();
    } else {
      while (DoPrintPage() && !FAborted) NewPage();
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

void TBaseReport::BeginOutput() {
  TPKBaseDevice* dev = GetLocalDevice();
  // Set before BeginDoc, so the document opens under this title.
  dev->Title = Title;
  dev->BeginDoc();
}

void TBaseReport::BeginPageOutput(bool StartPage) { GetLocalDevice()->NextPage(StartPage); }

void TBaseReport::EndOutput(bool WasAborted) {
  TPKBaseDevice* dev = GetLocalDevice();
  if (WasAborted) dev->AbortDoc();
  else dev->EndDoc();
  // A warning of the hand-over (a printer paused meanwhile) joins the status.
  if (!dev->Warnings().empty()) UpdateStatus();
}

void TBaseReport::StartJob() {
  CheckNotPrinting();
  FJobDateTime = zefa::Now();
  FAborted = false;
  FCurrentPage = 0;
  // Runs before the device opens and while FPrinting is still false, so the handler can change
  // paper, orientation, copies or device.
  DoBeforePrint();
  BeginOutput();
  HookFontChange();
  UpdateDeviceMetrics();
  // Must come after UpdateDeviceMetrics, which raises an error during a job, and before
  // ResetPrintState, whose Home needs UpdateLineHeight to take real font metrics.
  FPrinting = true;
  // ResetPrintState clears the tabs; pushing them first lets tabs set before the job survive.
  PushTabs();
  ResetPrintState();
  PopTabs();
  FCurrentPage = 1;
  // A page outside the selection is still laid out and counted, only its output is suppressed, so
  // later pages keep their numbers.
  FSkipPage = !PagesSelected(FCurrentPage) || FAborted;
  BeginPageOutput(!FSkipPage);
  UpdateStatus();
  // Each step tests again because the hook or handler before it may have aborted the job.
  if (!FAborted) RunPageHooks(phPageBegin);
  if (!FAborted) DoNewPage();
  if (!FAborted) DoPrintHeader();
}

void TBaseReport::FinishJob() {
  // Whatever fails here, the font hook comes off, the document is closed and
  // the after-print event runs; the first error then continues.
  std::exception_ptr err;
  if (!FAborted && FPrinting) {
    try {
      DoPrintFooter();
      RunPageHooks(phPageEnd);
    } catch (...) {
      err = std::current_exception();
    }
  }
  try {
    UnhookFontChange();
    FreeFontCache();
    FreeLineLists();
    // An error in the footer or a page-end hook also aborts the document, so an incomplete last
    // page is not ended as a good one.
    EndOutput(FAborted || err != nullptr);
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  // Cleared before the event, so an after-print handler may call the setters that refuse to run
  // during a job.
  FPrinting = false;
  DoAfterPrint();
  if (err) std::rethrow_exception(err);
}

void TBaseReport::BaseNewPage() {
  ApplyOrientation();
  CheckPrinting();
  FCurrentPage++;
  UpdateStatus();
  // Decided afresh for each page, so the effect of AbortPage ends here, while an aborted job goes
  // on skipping.
  FSkipPage = !PagesSelected(FCurrentPage) || FAborted;
  FOriginX = FOriginY = 0;
  ResetTabs();
  // Bottom and right are measured from the far sides, which move when the orientation changes: a 1
  // inch right margin puts the edge at 7.5 on 8.5 inch paper but at 10 on the 11 inch side. Left
  // and top edges stay valid.
  SetMarginBottom(FMarginBottom);
  SetMarginRight(FMarginRight);
  ResetSections();
  Home();
}

void TBaseReport::NewPage() { BaseNewPage(); }

// ---- Events -----------------------------------------------------------------------

void TBaseReport::DoPrint() {
  if (OnPrint) OnPrint(this);
}

bool TBaseReport::DoPrintPage() {
  // Without a handler the answer is false, which ends the page loop in Execute.
  if (!OnPrintPage) return false;
  return OnPrintPage(this, FCurrentPage);
}

void TBaseReport::DoBeforePrint() {
  if (!OnBeforePrint) return;
  OnBeforePrint(this);
  if (!(FRequestedOrientation == poDefault && FAppliedOrientation == poDefault)) ApplyOrientation();
}

void TBaseReport::DoAfterPrint() {
  if (OnAfterPrint) OnAfterPrint(this);
}
void TBaseReport::DoNewPage() {
  if (OnNewPage) OnNewPage(this);
}
void TBaseReport::DoNewColumn() {
  if (OnNewColumn) OnNewColumn(this);
}
void TBaseReport::DoPrintHeader() {
  if (OnPrintHeader) OnPrintHeader(this);
}
void TBaseReport::DoPrintFooter() {
  if (OnPrintFooter) OnPrintFooter(this);
}
void TBaseReport::DoEndOfSection() {
  if (OnEndOfSection) OnEndOfSection(this);
}

// ---- Copying ----------------------------------------------------------------------

void TBaseReport::AssignTo(TPersistent* Dest) {
  auto* d = dynamic_cast<TBaseReport*>(Dest);
  if (!d) throw EInvalidCast("Invalid class typecast");
  d->FirstPage = FirstPage;
  d->LastPage = LastPage;
  d->PageList = PageList;
  d->SetStatusLabel(FStatusLabel);
  d->StatusFormat = StatusFormat;
  // The destination keeps its own list object and takes over the contents; both reports free their
  // lists separately.
  d->FStatusText->Assign(FStatusText);
  d->LineHeightMethod = LineHeightMethod;
  d->FLineHeight = FLineHeight;
  d->SetLinesPerInch(FLinesPerInch);
  d->SetUnits(FUnits);
  // After SetUnits, so a custom factor has the last word, and before the margins, which are
  // converted to inches with it.
  d->SetUnitsFactor(FUnitsFactor);
  d->SetMarginLeft(FMarginLeft);
  d->SetMarginRight(FMarginRight);
  d->SetMarginTop(FMarginTop);
  d->SetMarginBottom(FMarginBottom);
  d->SetTabShade(FTabShade);
  d->TabColor = TabColor;
  d->BoxLineColor = BoxLineColor;
  d->Title = Title;
  d->SetTextBKMode(FTextBKMode);
  // Raises an error if the destination is printing, at which point the fields above have already
  // been copied.
  d->SetCopies(FCopies);
  // Passes on the orientation in effect, not a request still waiting for the next page.
  d->SetOrientation(FAppliedOrientation);
  d->SetScaleX(FScaleX);
  d->SetScaleY(FScaleY);
  d->FMacroStrings->Assign(FMacroStrings);
  d->OnPrint = OnPrint;
  d->OnPrintPage = OnPrintPage;
  d->OnBeforePrint = OnBeforePrint;
  d->OnAfterPrint = OnAfterPrint;
  d->OnNewPage = OnNewPage;
  d->OnNewColumn = OnNewColumn;
  d->OnPrintHeader = OnPrintHeader;
  d->OnPrintFooter = OnPrintFooter;
}

}  // namespace zefa
