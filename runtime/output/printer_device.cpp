/*
 * Looks after the printer a report is sent to: the printer list, the chosen printer's settings,
 * papers, bins and fonts, and the context that output goes to. SetDCState moves between no context
 * (0), a measuring canvas (1) and a started document (2); Context falls back on a canvas that
 * draws nothing. The printer canvas keeps fonts, colours and pen position itself and brings them
 * to the current context as calls need them, so contexts can change beneath it. Changed settings
 * raise FSettingsChanged, and the geometry is read again when a page starts or its size is asked
 * for.
 */
#include "runtime/output/printer_device.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/output/output_enums.h"

namespace zefa {

using platform::DevMode;

namespace {

// Stands where no context exists (no printer): answers neutral metrics and
// drops every drawing call.
class NullCanvas : public TCanvas {
 public:
  // Handles count up from 1, because MadeFont takes 0 as a font not made yet.
  HFONT CreateFont(const TLogFont&) override { return ++lastFont_; }
  HFONT SelectFont(HFONT f) override { return std::exchange(selected_, f); }
  void DeleteFont(HFONT f) override {
    if (selected_ == f) selected_ = 0;
  }
  TTextMetric GetTextMetrics() override { return {}; }
  std::vector<uint8_t> FontFamilyCharsets(const std::string&) override { return {}; }
  void SetTextColor(TColor c) override { textColor_ = c; }
  TColor GetTextColor() const override { return textColor_; }
  void SetBkMode(TBkMode) override {}
  void SetBkColor(TColor c) override { bkColor_ = c; }
  TColor GetBkColor() const override { return bkColor_; }
  void SetTextAlign(uint32_t flags) override { align_ = flags; }
  uint32_t GetTextAlign() const override { return align_; }
  void TextOut(int32_t, int32_t, std::string_view) override {}
  void TextRect(const TRect&, int32_t, int32_t, std::string_view) override {}
  TSize TextExtent(std::string_view) override { return {}; }
  void MoveTo(int32_t x, int32_t y) override { penPos_ = {x, y}; }
  void LineTo(int32_t x, int32_t y) override { penPos_ = {x, y}; }
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
  void RoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Arc(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Chord(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Pie(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Polygon(const std::vector<TPoint>&) override {}
  void Polyline(const std::vector<TPoint>&) override {}
  void FillRect(const TRect&) override {}
  void FrameRect(const TRect&) override {}
  void DrawFocusRect(const TRect&) override {}
  void FloodFill(int32_t, int32_t, TColor, TFillStyle) override {}
  void Draw(int32_t, int32_t, const TGraphic&) override {}
  void StretchDraw(const TRect&, const TGraphic&, TCopyMode) override {}
  void CopyRect(const TRect&, TCanvas&, const TRect&) override {}
  void BrushCopy(const TRect&, const TBitmap&, const TRect&, TColor) override {}
  // The same 100 that the device's XDPI and YDPI answer without a printer, so that both agree.
  int32_t PixelsPerInchX() const override { return 100; }
  int32_t PixelsPerInchY() const override { return 100; }

 private:
  HFONT lastFont_ = 0, selected_ = 0;
  TColor textColor_ = clBlack, bkColor_ = clWhite;
  uint32_t align_ = 0;
};

// Made by the first call of GlobalDevice and freed by FinalizePKDeviceUnit.
TPKPrinterDevice* gGlobalDevice = nullptr;

// Sheet sizes of the printer and of the paper table agree within 1.5 mm
// (PPD sizes are whole points, the table's inches are rounded).
constexpr int32_t kPaperTolerance = 15;

// Inches to tenths of a millimetre, the unit of the paper sizes here: 8.5 gives 2159 and 11 gives
// 2794.
int32_t Tenths(double inches) { return static_cast<int32_t>(std::nearbyint(inches * 254)); }

// Ignores case. An empty Needle is found in any text, so a loose search for an empty name takes
// the first entry.
bool Contains(const std::string& Hay, const std::string& Needle) {
  return UpperCase(Hay).find(UpperCase(Needle)) != std::string::npos;
}

}  // namespace

// ---- Canvas -------------------------------------------------------------------

TPKPrinterCanvas::TPKPrinterCanvas(TPKPrinterDevice& Device) : device_(Device) {}
TPKPrinterCanvas::~TPKPrinterCanvas() = default;

// The fonts made on the old context are forgotten, not deleted, as that context may already be
// gone. The pointers are cleared because a new context could come to lie at the same address and
// pass for the old one.
void TPKPrinterCanvas::ContextChanged() {
  fontsOn_ = nullptr;
  made_.clear();
  measured_.On = nullptr;
}

// Gives the context's own handle for the selected font, making it on first use. A handle of this
// canvas is an index into fonts_ plus one; made_ runs parallel to fonts_ and holds the context's
// handles, 0 where none is made. The result is 0 when no font is selected.
HFONT TPKPrinterCanvas::MadeFont(TCanvas& c) {
  if (&c != fontsOn_) {
    fontsOn_ = &c;
    made_.assign(fonts_.size(), 0);
  }
  if (selected_ <= 0 || static_cast<size_t>(selected_) > fonts_.size()) return 0;
  // Fonts may have been added since made_ was last sized.
  made_.resize(fonts_.size(), 0);
  HFONT& h = made_[static_cast<size_t>(selected_ - 1)];
  if (!h) h = c.CreateFont(fonts_[static_cast<size_t>(selected_ - 1)]);
  return h;
}

// Every drawing call goes through here, so that the context has this canvas's pen, brush, font,
// colours and alignment before it draws. Colours and alignment are set only where they differ.
TCanvas& TPKPrinterCanvas::Target() {
  TCanvas& c = *device_.Context();
  const HFONT want = MadeFont(c);
  c.Pen().Assign(Pen());
  c.Brush().Assign(Brush());
  c.Font().Assign(Font());
  if (c.GetTextColor() != textColor_) c.SetTextColor(textColor_);
  c.SetBkMode(bkMode_);
  if (c.GetBkColor() != bkColor_) c.SetBkColor(bkColor_);
  if (c.GetTextAlign() != align_) c.SetTextAlign(align_);
  // Selected after Font was assigned above, so that a font chosen by handle has the last word.
  c.SelectFont(want);
  return c;
}

// Measuring depends on the font alone, so the rest of the state is not carried over. Font counts
// only when no handle is selected.
TCanvas& TPKPrinterCanvas::MeasureTarget() {
  TCanvas& c = *device_.Context();
  const HFONT want = MadeFont(c);
  if (!want) c.Font().Assign(Font());
  c.SelectFont(want);
  return c;
}

HFONT TPKPrinterCanvas::CreateFont(const TLogFont& lf) {
  // Handles of deleted fonts are given out again, so that a device serving
  // many jobs keeps as many entries as fonts live at one time.
  if (!free_.empty()) {
    // The handle is about to mean another font, and an extent kept under its number would be the
    // old font's.
    measured_.On = nullptr;
    const HFONT h = free_.back();
    free_.pop_back();
    fonts_[static_cast<size_t>(h - 1)] = lf;
    if (static_cast<size_t>(h - 1) < made_.size()) made_[static_cast<size_t>(h - 1)] = 0;
    return h;
  }
  fonts_.push_back(lf);
  // The new size is the index plus one, which leaves 0 free to mean no font.
  return static_cast<HFONT>(fonts_.size());
}

HFONT TPKPrinterCanvas::SelectFont(HFONT f) {
  const HFONT old = selected_;
  // A handle out of range selects none rather than failing; the former one is returned so that the
  // caller can put it back.
  selected_ = (f > 0 && static_cast<size_t>(f) <= fonts_.size()) ? f : 0;
  return old;
}

void TPKPrinterCanvas::DeleteFont(HFONT f) {
  if (f <= 0 || static_cast<size_t>(f) > fonts_.size()) return;
  const size_t i = static_cast<size_t>(f - 1);
  measured_.On = nullptr;
  // The context has its own copy only if the font was used on it; otherwise there is nothing to
  // delete there.
  if (fontsOn_ && i < made_.size() && made_[i]) {
    fontsOn_->DeleteFont(made_[i]);
    made_[i] = 0;
  }
  if (selected_ == f) selected_ = 0;
  // Listed once only: a handle deleted twice would otherwise be given out to two fonts at the same
  // time.
  if (std::find(free_.begin(), free_.end(), f) == free_.end()) free_.push_back(f);
}

TTextMetric TPKPrinterCanvas::GetTextMetrics() { return MeasureTarget().GetTextMetrics(); }
std::vector<uint8_t> TPKPrinterCanvas::FontFamilyCharsets(const std::string& face) {
  return device_.Context()->FontFamilyCharsets(face);
}
void TPKPrinterCanvas::TextOut(int32_t x, int32_t y, std::string_view text) { Target().TextOut(x, y, text); }
void TPKPrinterCanvas::TextRect(const TRect& r, int32_t x, int32_t y, std::string_view text) {
  Target().TextRect(r, x, y, text);
}
TSize TPKPrinterCanvas::TextExtent(std::string_view text) {
  TCanvas& c = MeasureTarget();
  // A text is often measured twice in a row (to fit it, then to place it).
  const bool keep = selected_ > 0 && static_cast<size_t>(selected_) <= fonts_.size();
  // The kept extent holds for one context, one handle and one text. Without a selected handle
  // nothing is kept, since Font can change without this canvas being told.
  if (keep && measured_.On == &c && measured_.Font == selected_ && measured_.Text == text) return measured_.Extent;
  const TSize extent = c.TextExtent(text);
  if (keep) {
    measured_.On = &c;
    measured_.Font = selected_;
    measured_.Text.assign(text);
    measured_.Extent = extent;
  } else {
    measured_.On = nullptr;
  }
  return extent;
}
// Only noted here. LineTo hands the start to the context itself, so the point survives a change of
// context in between.
void TPKPrinterCanvas::MoveTo(int32_t x, int32_t y) { penPos_ = {x, y}; }
void TPKPrinterCanvas::LineTo(int32_t x, int32_t y) {
  TCanvas& c = Target();
  c.MoveTo(penPos_.X, penPos_.Y);
  c.LineTo(x, y);
  penPos_ = {x, y};
}
void TPKPrinterCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Target().Rectangle(x1, y1, x2, y2); }
void TPKPrinterCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Target().Ellipse(x1, y1, x2, y2); }
void TPKPrinterCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h) {
  Target().RoundRect(x1, y1, x2, y2, w, h);
}
void TPKPrinterCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                           int32_t y4) {
  Target().Arc(x1, y1, x2, y2, x3, y3, x4, y4);
}
void TPKPrinterCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                             int32_t y4) {
  Target().Chord(x1, y1, x2, y2, x3, y3, x4, y4);
}
void TPKPrinterCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                           int32_t y4) {
  Target().Pie(x1, y1, x2, y2, x3, y3, x4, y4);
}
void TPKPrinterCanvas::Polygon(const std::vector<TPoint>& pts) { Target().Polygon(pts); }
void TPKPrinterCanvas::Polyline(const std::vector<TPoint>& pts) { Target().Polyline(pts); }
void TPKPrinterCanvas::FillRect(const TRect& r) { Target().FillRect(r); }
void TPKPrinterCanvas::FrameRect(const TRect& r) { Target().FrameRect(r); }
void TPKPrinterCanvas::DrawFocusRect(const TRect& r) { Target().DrawFocusRect(r); }
void TPKPrinterCanvas::FloodFill(int32_t x, int32_t y, TColor c, TFillStyle style) { Target().FloodFill(x, y, c, style); }
void TPKPrinterCanvas::Draw(int32_t x, int32_t y, const TGraphic& g) { Target().Draw(x, y, g); }
void TPKPrinterCanvas::StretchDraw(const TRect& r, const TGraphic& g, TCopyMode mode) { Target().StretchDraw(r, g, mode); }
void TPKPrinterCanvas::CopyRect(const TRect& dest, TCanvas& src, const TRect& source) {
  Target().CopyRect(dest, src, source);
}
void TPKPrinterCanvas::BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor c) {
  Target().BrushCopy(dest, bmp, source, c);
}
// Asking for the resolution can open a measuring context, as XDPI goes through GetDC.
int32_t TPKPrinterCanvas::PixelsPerInchX() const { return device_.XDPI(); }
int32_t TPKPrinterCanvas::PixelsPerInchY() const { return device_.YDPI(); }

// ---- Device -----------------------------------------------------------------

TPKPrinterDevice::TPKPrinterDevice() = default;

TPKPrinterDevice::~TPKPrinterDevice() = default;

void TPKPrinterDevice::beforeDestruction() {
  if (FDocument) {
    FDocument->Abort();
    FDocument.reset();
  }
  // Set by hand, as the document is already gone; the SetDCState(0) inside ReleasePrinter then
  // returns at once.
  FDCState = 0;
  FInfoCanvas.reset();
  // Otherwise ReleasePrinter would hold on to the settings.
  KeepSettings = false;
  ReleasePrinter();
  for (TPKDeviceItem* item : FItems) delete item;
  FItems.clear();
  FreeAndNil(FPrinters);
  FCanvas.reset();
  TPKBaseDevice::beforeDestruction();
}

// Drops the printer, its settings and the list, so that the next question asks the print service
// afresh. It is refused during a job.
void TPKPrinterDevice::Reset() {
  CheckNotPrinting();
  KeepSettings = false;
  SetDCState(0);
  ReleasePrinter();
  for (TPKDeviceItem* item : FItems) delete item;
  FItems.clear();
  FreeAndNil(FPrinters);
  FNoPrinters = false;
  FOutputFile.clear();
}

void TPKPrinterDevice::CheckPrinting() {
  if (!Printing) RaiseError(Trans("Invalid method call.  Device is not printing."));
}

void TPKPrinterDevice::CheckNotPrinting() {
  if (Printing) RaiseError(Trans("Invalid method call.  Device already printing."));
}

// ---- Printers -------------------------------------------------------------------

TStrings* TPKPrinterDevice::Printers() {
  // The list is asked for once and kept until Reset, so a printer added meanwhile does not appear
  // before that.
  if (FPrinters) return FPrinters;
  auto list = MakeOwned<TStringList>();
  std::vector<TPKDeviceItem*> items;
  // The items are plain pointers: if building the list fails halfway, the guard deletes those made
  // so far. It is dismissed once the device is about to take them over.
  TScopeGuard deleteItems([&items] {
    for (TPKDeviceItem* item : items) delete item;
  });
  for (const std::string& name : platform::PrintServices().Printers()) {
    auto* item = new TPKDeviceItem;
    item->DeviceName = name;
    items.push_back(item);
    list->AddObject(name, item);
  }
  deleteItems.Dismiss();
  FPrinters = list.release();
  // Entry i of FPrinters and FItems[i] are the same printer; the code that picks a printer by
  // index relies on it.
  FItems = std::move(items);
  return FPrinters;
}

int32_t TPKPrinterDevice::FindPrinter(const std::string& Name) {
  TStrings* list = Printers();
  for (int i = 0; i < list->Count(); ++i)
    if (SameText(FItems[static_cast<size_t>(i)]->DeviceName, Name)) return i;
  return -1;
}

void TPKPrinterDevice::SelectPrinterIndex(int32_t Index) {
  CheckNotPrinting();
  FNoPrinters = false;
  const int32_t count = Printers()->Count();
  // An index past the end is ignored, and so is the printer that is already open.
  if (Index == FPrinterIndex || Index >= count) return;
  if (Index == -1) {
    // The user's default printer; none, or one no longer listed: the last one.
    const std::string def = platform::PrintServices().DefaultPrinter();
    Index = def.empty() ? -1 : FindPrinter(def);
    // With an empty list this gives -1 again, and the next test leaves without opening anything.
    if (Index < 0) Index = count - 1;
  }
  if (Index < 0) return;
  OpenPrinterIndex(Index);
}

int32_t TPKPrinterDevice::GetPrinterIndex() {
  // Opens the default printer on first need. The result can still be negative, when the list is
  // empty or the printer could not be opened.
  if (FPrinterIndex < 0) SelectPrinterIndex(-1);
  return FPrinterIndex;
}

void TPKPrinterDevice::OpenPrinterIndex(int32_t N) {
  if (N == FPrinterIndex) return;
  // Closes the old printer first, which also empties the lists and names that belong to it; with
  // KeepSettings raised, FDevMode outlives this.
  ReleasePrinter();
  FPrinterIndex = N;
  const TPKDeviceItem* item = FItems[static_cast<size_t>(N)];
  FDeviceName = item->DeviceName;
  FDriverName = item->DriverName;
  FPort = item->OutputName;
  FCaps = platform::PrinterCapabilities{};
  FHasPrinter = platform::PrintServices().Capabilities(FDeviceName, FCaps);
  if (!FHasPrinter && !KeepSettings) {
    // A printer that cannot be opened is let go again: the device then
    // answers as one without printers.
    ReleasePrinter();
    return;
  }
  if (!KeepSettings) {
    FHasDevMode = FHasPrinter;
    FSettingsChanged = false;
    if (FHasPrinter) {
      FDevMode = FCaps.Default;
      // Paper 1 stands unless the printer's own default paper is found in its list by key.
      FDevMode.PaperSize = 1;
      PaperFromKey(FCaps.Default.PaperKey);
    }
  } else if (FHasDevMode) {
    // The setup dialog's mode names its paper by the service's key.
    PaperFromKey(FDevMode.PaperKey);
  }
  // KeepSettings holds for one change of printer only; left raised, it would carry these settings
  // over to the next printer too.
  KeepSettings = false;
}

void TPKPrinterDevice::PaperFromKey(const std::string& Key) {
  if (Key.empty() || !FHasPrinter) return;
  BuildPapers();
  for (size_t i = 0; i < FPaperInfo.size(); ++i)
    if (FPaperInfo[i].Key == Key) {
      // The lists keep a plain number in the object pointer of each entry; it is never followed as
      // a pointer.
      FDevMode.PaperSize = static_cast<int16_t>(reinterpret_cast<intptr_t>(FPapers->Objects(static_cast<int>(i))));
      // Zero sizes mark a listed paper: ServiceMode fills in the measures from its number. A key
      // that is not found leaves the paper as it was.
      FDevMode.PaperWidth = FDevMode.PaperLength = 0;
      return;
    }
}

void TPKPrinterDevice::ReleasePrinter() {
  // Done first, while the printer is still set; a document in progress is aborted by it.
  SetDCState(0);
  if (!KeepSettings) {
    FHasDevMode = false;
    FSettingsChanged = false;
  }
  // -2, not -1: SelectPrinterIndex takes -1 as the default printer, and would return early if the
  // current index were -1 as well.
  FPrinterIndex = -2;
  FHasPrinter = false;
  FreeAndNil(FFonts);
  FreeAndNil(FBins);
  FreeAndNil(FPapers);
  FPaperInfo.clear();
  FDeviceName.clear();
  FDriverName.clear();
  FPort.clear();
}

// The first match in list order wins. A loose search, or a name containing " on ", looks for Name
// anywhere in "device on port" and ignores case; otherwise the device name must be equal, case
// included. True means that a name matched, not that the printer could be opened.
bool TPKPrinterDevice::SelectPrinterByName(const std::string& Name, bool Exact) {
  CheckNotPrinting();
  TStrings* list = Printers();
  for (int i = 0; i < list->Count(); ++i) {
    const TPKDeviceItem* item = FItems[static_cast<size_t>(i)];
    const std::string full = item->DeviceName + " on " + item->OutputName;
    bool match;
    if (!Exact || Name.find(" on ") != std::string::npos) match = Contains(full, Name);
    else match = item->DeviceName == Name;
    if (match) {
      SelectPrinterIndex(i);
      return true;
    }
  }
  return false;
}

// Opens a printer if none is open yet, so even this question can change the device. Only the
// answer "none" is remembered, until Reset or SelectPrinterIndex clears it.
bool TPKPrinterDevice::NoPrinters() {
  if (!FNoPrinters) {
    if (Printers()->Count() > 0 && GetPrinterIndex() >= 0) return false;
    FNoPrinters = true;
  }
  return true;
}

// Points into the device, so a change made through it takes effect directly; the setters raise
// FSettingsChanged after one. Null means that there is no printer, or no settings for it.
DevMode* TPKPrinterDevice::GetDevMode() {
  if (NoPrinters()) return nullptr;
  return FHasDevMode ? &FDevMode : nullptr;
}

bool TPKPrinterDevice::PrinterSetupDialog() {
  CheckNotPrinting();
  // The dialog may change printer or paper, so a measuring context made for the old ones is
  // closed.
  SetDCState(0);
  std::string printer = NoPrinters() ? std::string() : FDeviceName;
  DevMode mode = FHasDevMode ? ServiceMode() : DevMode{};
  bool result = false;
  if (platform::PrintServices().PrinterSetup(printer, mode)) {
    FDevMode = mode;
    FHasDevMode = true;
    // Carries the mode chosen in the dialog through OpenPrinterIndex, which would otherwise
    // replace it with the new printer's default.
    KeepSettings = true;
    if (printer == FDeviceName && FPrinterIndex >= 0) {
      // The same printer stays open: only its paper number is looked up again.
      PaperFromKey(mode.PaperKey);
    } else {
      SelectPrinterByName(printer, true);
    }
    // Lowered here as well, because OpenPrinterIndex may not have been reached: the printer stayed
    // the same, or its name was not found.
    KeepSettings = false;
    result = true;
  }
  // Raised after a cancelled dialog too, which costs no more than another reading of the geometry.
  FSettingsChanged = true;
  return result;
}

void TPKPrinterDevice::SetOutputFile(const std::string& Name) {
  CheckNotPrinting();
  FOutputFile = Name;
}

// ---- Contexts -------------------------------------------------------------------

DevMode TPKPrinterDevice::ServiceMode() {
  // The print service knows papers by key and measure, not by number, so a copy is completed for
  // it. A custom size goes as it stands; then comes the printer's own paper of that number, then
  // the size table, and last 8.5 by 11 inches. FDevMode itself is not changed.
  DevMode m = FDevMode;
  m.PaperKey.clear();
  if (m.PaperSize == platform::DMPAPER_USER && m.PaperWidth > 0 && m.PaperLength > 0) return m;
  BuildPapers();
  for (int i = 0; i < FPapers->Count(); ++i)
    if (reinterpret_cast<intptr_t>(FPapers->Objects(i)) == m.PaperSize) {
      const platform::PaperInfo& p = FPaperInfo[static_cast<size_t>(i)];
      m.PaperKey = p.Key;
      m.PaperWidth = static_cast<int16_t>(p.Width);
      m.PaperLength = static_cast<int16_t>(p.Length);
      return m;
    }
  if (const TPaperSizeName* row = FindPaperSize(m.PaperSize); row && row->Width > 0) {
    m.PaperWidth = static_cast<int16_t>(Tenths(row->Width));
    m.PaperLength = static_cast<int16_t>(Tenths(row->Height));
  } else {
    m.PaperWidth = static_cast<int16_t>(Tenths(8.5));
    m.PaperLength = static_cast<int16_t>(Tenths(11));
  }
  return m;
}

// Never null, so the canvas can use the result unchecked; without a printer the calls end in the
// null canvas.
TCanvas* TPKPrinterDevice::Context() {
  if (TCanvas* dc = GetDC()) return dc;
  if (!FNullCanvas) FNullCanvas = std::make_unique<NullCanvas>();
  return FNullCanvas.get();
}

void TPKPrinterDevice::ReadGeometry() {
  if (!FHasPrinter) {
    FGeometry = platform::PageGeometry{};
    return;
  }
  FGeometry = platform::PrintServices().Geometry(FDeviceName, ServiceMode());
}

void TPKPrinterDevice::SetDCState(int State) {
  if (State == FDCState) return;
  // A started document serves for measuring too. Without this line a text measured during a job
  // would abort the document.
  if (FDCState == 2 && State == 1) return;
  if (FDCState == 1) FInfoCanvas.reset();
  if (FDCState == 2 && FDocument) {
    FDocument->Abort();
    FDocument.reset();
  }
  FDCState = 0;
  // The old context is gone by now, so the canvas must let go of its fonts before a new one is
  // made.
  if (FCanvas) FCanvas->ContextChanged();
  // NoPrinters may open a printer, whose ReleasePrinter calls SetDCState(0) again; as FDCState is
  // already 0, that call does nothing.
  if (State != 0 && !NoPrinters()) {
    auto invalid = [&] {
      return Format(Trans("Invalid Printer - %0:s on %1:s (%2:s)"), {FDeviceName, FPort, FDriverName});
    };
    if (!FHasPrinter) RaiseError(invalid());
    const DevMode mode = ServiceMode();
    if (State == 1) {
      FInfoCanvas = platform::PrintServices().MeasuringCanvas(FDeviceName, mode);
      if (!FInfoCanvas) RaiseError(invalid());
    } else {
      std::string error;
      FDocument = platform::PrintServices().BeginDocument(FDeviceName, mode, Title, FOutputFile, error);
      if (!FDocument) RaiseError(invalid() + (error.empty() ? std::string() : ": " + error));
      // Begun all the same (a paused printer holds the job): the user hears of it.
      FWarnings.clear();
      Warn(FDocument->Warning());
    }
    // Read with the same mode the context was made with, so that resolution and page size fit it.
    FGeometry = platform::PrintServices().Geometry(FDeviceName, mode);
    if (FCanvas) FCanvas->Font().SetPixelsPerInch(FGeometry.DpiY > 0 ? FGeometry.DpiY : 100);
    // Set last: if opening fails and raises an error, the state stays 0 and the next call tries
    // again.
    FDCState = State;
  }
}

// The document's canvas during a job, otherwise the measuring one, opened when needed; null
// without a printer.
TCanvas* TPKPrinterDevice::GetDC() {
  SetDCState(1);
  if (FDCState == 1) return FInfoCanvas.get();
  if (FDCState == 2) return &FDocument->Canvas();
  return nullptr;
}

void TPKPrinterDevice::ResetDCIfChanged(bool Force) {
  // During a document the flag is left up unless Force is given: the running page keeps its shape,
  // and StartDocPage takes the change with the next one.
  if (!(Force || (FDCState == 1 && FSettingsChanged))) return;
  FSettingsChanged = false;
  if (FDCState != 0 && FHasDevMode) ReadGeometry();
}

// ---- Questions ----------------------------------------------------------------------

TCanvas* TPKPrinterDevice::GetCanvas() {
  if (!FCanvas) {
    // One canvas serves the device until it is destroyed, through changes of printer and job, so a
    // caller's pointer outlives the contexts.
    FCanvas = std::make_unique<TPKPrinterCanvas>(*this);
    FCanvas->Font().SetPixelsPerInch(YDPI());
  }
  return FCanvas.get();
}

int32_t TPKPrinterDevice::XDPI() {
  // 100 stands in both without a printer and for a printer that reports no resolution, so callers
  // never divide by zero.
  if (!GetDC()) return 100;
  return FGeometry.DpiX > 0 ? FGeometry.DpiX : 100;
}

int32_t TPKPrinterDevice::YDPI() {
  if (!GetDC()) return 100;
  return FGeometry.DpiY > 0 ? FGeometry.DpiY : 100;
}

void TPKPrinterDevice::GetWaste(TWasteRect& Waste) {
  Waste = TWasteRect{};
  if (!GetDC()) return;
  // Settings changed during a job already shape the page the report lays out next.
  if (FSettingsChanged) ReadGeometry();
  Waste.Left = FGeometry.OffsetX;
  Waste.Top = FGeometry.OffsetY;
  // What is left of the sheet after offset and printable area: 2550 wide, offset 50 and 2450
  // printable leave 50 on the right.
  Waste.Right = FGeometry.PhysicalWidth - Waste.Left - FGeometry.PrintableWidth;
  Waste.Bottom = FGeometry.PhysicalHeight - Waste.Top - FGeometry.PrintableHeight;
}

int32_t TPKPrinterDevice::PageHeight() {
  if (!GetDC()) return 0;
  ResetDCIfChanged(false);
  // Still raised only while a document runs, since ResetDCIfChanged lowers it for a measuring
  // context. It stays up here, for StartDocPage to lower.
  if (FSettingsChanged) ReadGeometry();
  return FGeometry.PrintableHeight;
}

int32_t TPKPrinterDevice::PageWidth() {
  if (!GetDC()) return 0;
  ResetDCIfChanged(false);
  if (FSettingsChanged) ReadGeometry();
  return FGeometry.PrintableWidth;
}

// Built for the open printer and kept until it is released; without printers the list is empty,
// not null.
TStrings* TPKPrinterDevice::Bins() {
  if (FBins) return FBins;
  auto* list = Create<TStringList>();
  if (!NoPrinters())
    for (const auto& b : FCaps.Bins)
      list->AddObject(b.Name, reinterpret_cast<TObject*>(static_cast<intptr_t>(b.Number)));
  FBins = list;
  return FBins;
}

void TPKPrinterDevice::BuildPapers() {
  if (FPapers) return;
  auto* list = Create<TStringList>();
  std::vector<platform::PaperInfo> info;
  // Numbers for papers the size table does not have, counted up from just past the custom size so
  // that they do not meet it. They hold for this printer's list only.
  int32_t nextOther = platform::DMPAPER_USER + 1;
  for (const auto& p : FCaps.Papers) {
    int32_t number = 0;
    for (const auto& row : PaperSizeName) {
      if (!(row.Width > 0)) continue;
      // Both sides must agree within 1.5 mm: a sheet of 2160 by 2790 is taken for 8.5 by 11
      // inches, which is 2159 by 2794. The first row that fits gives the number.
      if (std::abs(Tenths(row.Width) - p.Width) <= kPaperTolerance &&
          std::abs(Tenths(row.Height) - p.Length) <= kPaperTolerance) {
        number = row.PaperSize;
        break;
      }
    }
    if (!number) number = nextOther++;
    list->AddObject(p.Name, reinterpret_cast<TObject*>(static_cast<intptr_t>(number)));
    info.push_back(p);
  }
  // Stored only when complete, as a set FPapers counts as built. Entry i of FPapers and
  // FPaperInfo[i] are the same paper.
  FPapers = list;
  FPaperInfo = std::move(info);
}

TStrings* TPKPrinterDevice::Papers() {
  if (!NoPrinters()) BuildPapers();
  // Without printers callers get an empty list; it is freed again by ReleasePrinter, so a printer
  // opened later has its own built.
  if (!FPapers) FPapers = Create<TStringList>();
  return FPapers;
}

TStrings* TPKPrinterDevice::Fonts() {
  if (FFonts) return FFonts;
  auto* list = Create<TStringList>();
  if (!NoPrinters()) {
    for (const auto& f : FCaps.Fonts) list->Add(f);
    // The system's fonts follow the printer's own, and only for a printer that says it takes them.
    if (FCaps.SystemFonts)
      for (const auto& f : platform::SystemFontFamilies()) list->Add(f);
  }
  FFonts = list;
  return FFonts;
}

TOrientation TPKPrinterDevice::GetOrientation() {
  const DevMode* m = GetDevMode();
  if (!m) return poPortrait;
  return m->Orientation == platform::DMORIENT_LANDSCAPE ? poLandScape : poPortrait;
}

// Allowed during a job, unlike copies or duplex: the next page started takes the new orientation.
void TPKPrinterDevice::SetOrientation(TOrientation Value) {
  DevMode* m = GetDevMode();
  if (Value == poDefault || !m) return;
  // The mode counts from 1, so poPortrait (0) becomes 1 and poLandScape (1) becomes 2.
  const int16_t v = static_cast<int16_t>(Value + 1);
  if (m->Orientation == v) return;
  m->Orientation = v;
  m->Fields |= platform::DM_ORIENTATION;
  FSettingsChanged = true;
}

int32_t TPKPrinterDevice::MaxCopies() {
  if (NoPrinters()) return 1;
  return std::max(1, FCaps.MaxCopies);
}

void TPKPrinterDevice::SetCopies(int32_t Count) {
  CheckNotPrinting();
  DevMode* m = GetDevMode();
  // A count out of range is ignored rather than cut to the limit, and the old one stays.
  if (!m || Count <= 0 || Count > MaxCopies() || m->Copies == Count) return;
  m->Copies = static_cast<int16_t>(Count);
  m->Fields |= platform::DM_COPIES;
  FSettingsChanged = true;
}

int32_t TPKPrinterDevice::GetCopies() {
  const DevMode* m = GetDevMode();
  return (m && m->Copies > 0) ? m->Copies : 1;
}

void TPKPrinterDevice::SetDuplex(uint8_t Value) {
  CheckNotPrinting();
  if (!CanDuplex()) return;
  // Not null here: CanDuplex has just found the mode. SetCollate relies on CanCollate in the same
  // way.
  DevMode* m = GetDevMode();
  // 0 to 2 here are 1 to 3 in the mode; GetDuplex takes the 1 off again and answers 0 for a value
  // outside that range.
  const int16_t v = static_cast<int16_t>(Value + 1);
  if (m->Duplex != v) m->Duplex = v;
  m->Fields |= platform::DM_DUPLEX;
  FSettingsChanged = true;
}

uint8_t TPKPrinterDevice::GetDuplex() {
  const DevMode* m = GetDevMode();
  if (!m || m->Duplex < 1 || m->Duplex > 3) return 0;
  return static_cast<uint8_t>(m->Duplex - 1);
}

void TPKPrinterDevice::SetCollate(bool Value) {
  CheckNotPrinting();
  if (!CanCollate()) return;
  DevMode* m = GetDevMode();
  m->Collate = Value ? 1 : 0;
  m->Fields |= platform::DM_COLLATE;
  FSettingsChanged = true;
}

bool TPKPrinterDevice::GetCollate() {
  const DevMode* m = GetDevMode();
  return m && m->Collate == 1;
}

int32_t TPKPrinterDevice::TextWidth(const std::string& Text) {
  // Empty text answers 1, as does any text measured as 0; a caller that adds up widths and wants 0
  // for empty text has to test for it first.
  if (Text.empty()) return 1;
  const int32_t w = GetCanvas()->TextWidth(Text);
  return w == 0 ? 1 : w;
}

void TPKPrinterDevice::PassThrough(const void* Data, uint16_t Length) {
  CheckPrinting();
  // The 16-bit length (little-endian) leads the bytes, as the printer escape takes them.
  std::string buffer(static_cast<size_t>(Length) + 2, '\0');
  buffer[0] = static_cast<char>(Length & 0xFF);
  buffer[1] = static_cast<char>(Length >> 8);
  if (Length) std::copy_n(static_cast<const char*>(Data), Length, buffer.begin() + 2);
  if (!FDocument || !FDocument->PassThrough(buffer.data(), buffer.size()))
    RaiseError(Trans("Raw printer data cannot be sent to this printer."));
}

// ---- Documents and pages ------------------------------------------------------------

void TPKPrinterDevice::BeginDoc() {
  CheckNotPrinting();
  ResetDCIfChanged(false);
  // Raises an error if the document cannot be begun, and Printing is set only afterwards, so a
  // failed start leaves the device free for another. Without a printer there is no document, yet
  // the job counts as running; hence the tests of FDocument in the methods below.
  SetDCState(2);
  Printing = true;
  Aborted = false;
  if (FCanvas) FCanvas->ContextChanged();
  // No page is open yet: BeginDocWithPage, NewPage or NextPage starts the first.
  FPageOpen = false;
}

void TPKPrinterDevice::BeginDocWithPage() {
  BeginDoc();
  StartDocPage();
}

void TPKPrinterDevice::StartDocPage() {
  // The page takes the current settings with it, so the changes collected until now are used up.
  FSettingsChanged = false;
  if (FDocument) FDocument->StartPage(ServiceMode());
  ReadGeometry();
  FPageOpen = true;
}

void TPKPrinterDevice::EndDoc() {
  CheckPrinting();
  // An error from End is only kept at first and raised as the last step; raised at once, it would
  // leave the device marked as printing with a finished document.
  std::string error;
  if (FDocument) {
    if (FPageOpen) FDocument->EndPage();
    // AbortDoc comes through here too, with its document already aborted: that one is let go
    // without being sent.
    if (!Aborted) {
      error = FDocument->End();
      // A printer paused while the pages were made holds the job too.
      if (error.empty()) Warn(FDocument->Warning());
    }
    FDocument.reset();
  }
  FPageOpen = false;
  FDCState = 0;
  if (FCanvas) FCanvas->ContextChanged();
  Printing = false;
  Aborted = false;
  if (!error.empty()) RaiseError(Format(Trans("The print job could not be sent to %s: %s"), {FDeviceName, error}));
}

void TPKPrinterDevice::Warn(const std::string& Text) {
  // Each text is shown once per document; SetDCState empties the list when the next one begins.
  if (Text.empty() || std::find(FWarnings.begin(), FWarnings.end(), Text) != FWarnings.end()) return;
  FWarnings.push_back(Text);
  platform::Services().MessageBox(platform::MsgKind::Warning, Text, platform::mbOK, platform::mrOk);
}

void TPKPrinterDevice::AbortDoc() {
  CheckPrinting();
  if (FDocument) FDocument->Abort();
  // Set before EndDoc, which then skips sending the document and only cleans up.
  Aborted = true;
  EndDoc();
}

void TPKPrinterDevice::NewPage() {
  CheckPrinting();
  // No page is open before the first one, so there is nothing to end then.
  if (FPageOpen && FDocument) FDocument->EndPage();
  StartDocPage();
}

// Ends the open page and, if asked, starts the next. Without a next page, changed settings are
// still read, so that the page to come can be laid out before it is started.
void TPKPrinterDevice::NextPage(bool StartPage) {
  CheckPrinting();
  if (FPageOpen && FDocument) FDocument->EndPage();
  FPageOpen = false;
  if (StartPage) StartDocPage();
  else if (FSettingsChanged) ReadGeometry();
}

// ---- Bins and papers ----------------------------------------------------------------

bool TPKPrinterDevice::MatchName(TStrings* List, const std::string& Name, bool Exact, int32_t& Number) {
  for (int i = 0; i < List->Count(); ++i) {
    const std::string& s = List->Strings(i);
    if (Exact ? s == Name : Contains(s, Name)) {
      Number = static_cast<int32_t>(reinterpret_cast<intptr_t>(List->Objects(i)));
      return true;
    }
  }
  return false;
}

// Works during a job as well, so pages can come from different bins; SelectPaper is refused then.
bool TPKPrinterDevice::SelectBin(const std::string& Name, bool Exact) {
  int32_t number = 0;
  if (!MatchName(Bins(), Name, Exact, number)) return false;
  DevMode* m = GetDevMode();
  if (!m) return false;
  if (m->DefaultSource != number) {
    m->DefaultSource = static_cast<int16_t>(number);
    m->Fields |= platform::DM_DEFAULTSOURCE;
    FSettingsChanged = true;
  }
  return true;
}

bool TPKPrinterDevice::SelectPaper(const std::string& Name, bool Exact) {
  CheckNotPrinting();
  int32_t number = 0;
  if (!MatchName(Papers(), Name, Exact, number)) return false;
  DevMode* m = GetDevMode();
  if (!m) return false;
  m->PaperSize = static_cast<int16_t>(number);
  // Clears a former custom size, which ServiceMode would have to tell from a listed paper.
  m->PaperWidth = m->PaperLength = 0;
  m->Fields |= platform::DM_PAPERSIZE;
  FSettingsChanged = true;
  return true;
}

void TPKPrinterDevice::GetCustomPaperRange(TPaperPair& Min, TPaperPair& Max) {
  if (NoPrinters() || !FCaps.HasCustomRange) {
    // No stated range leaves every size open up to 32767, the most that the mode's 16-bit fields
    // hold.
    Min = {1, 1};
    Max = {32767, 32767};
    return;
  }
  // A printer that gives no limits for the length has those for the width applied to it.
  Min = {FCaps.MinWidth, FCaps.MinLength ? FCaps.MinLength : FCaps.MinWidth};
  Max = {FCaps.MaxWidth, FCaps.MaxLength ? FCaps.MaxLength : FCaps.MaxWidth};
}

bool TPKPrinterDevice::SetPaperSize(int32_t PaperSize, int32_t Width, int32_t Height) {
  CheckNotPrinting();
  DevMode* m = GetDevMode();
  if (!m) return false;
  // Two non-zero measures ask for a custom sheet, in tenths of a millimetre, and PaperSize is then
  // ignored. If either is zero, the paper goes by its number.
  if (Width != 0 && Height != 0) {
    // False also means that nothing had to change, not only that the size was refused; the flag
    // then stays down.
    if (m->PaperSize == platform::DMPAPER_USER && m->PaperWidth == Width && m->PaperLength == Height) return false;
    TPaperPair lo, hi;
    GetCustomPaperRange(lo, hi);
    if (Width < lo.Width || Width > hi.Width || Height < lo.Height || Height > hi.Height) return false;
    m->PaperSize = platform::DMPAPER_USER;
    m->PaperWidth = static_cast<int16_t>(Width);
    m->PaperLength = static_cast<int16_t>(Height);
  } else {
    if (!SupportsPaper(PaperSize)) return false;
    if (m->PaperSize == PaperSize && m->PaperWidth == 0 && m->PaperLength == 0) return false;
    m->PaperSize = static_cast<int16_t>(PaperSize);
    m->PaperWidth = m->PaperLength = 0;
  }
  m->Fields |= platform::DM_PAPERSIZE | platform::DM_PAPERLENGTH | platform::DM_PAPERWIDTH;
  FSettingsChanged = true;
  return true;
}

bool TPKPrinterDevice::SupportsBin(int32_t BinNumber) {
  const DevMode* m = GetDevMode();
  if (!m || !(m->Fields & platform::DM_DEFAULTSOURCE)) return false;
  TStrings* bins = Bins();
  for (int i = 0; i < bins->Count(); ++i)
    if (reinterpret_cast<intptr_t>(bins->Objects(i)) == BinNumber) return true;
  return false;
}

bool TPKPrinterDevice::SupportsPaper(int32_t PaperNumber) {
  // Two conditions: the mode has to carry a paper setting at all, and the number must be in the
  // printer's list. SupportsBin asks the same of bins.
  const DevMode* m = GetDevMode();
  if (!m || !(m->Fields & platform::DM_PAPERSIZE)) return false;
  TStrings* papers = Papers();
  for (int i = 0; i < papers->Count(); ++i)
    if (reinterpret_cast<intptr_t>(papers->Objects(i)) == PaperNumber) return true;
  return false;
}

bool TPKPrinterDevice::CanOrientation() {
  const DevMode* m = GetDevMode();
  // The mode starts as the printer's default, and its Fields bits tell which settings it carries;
  // the setters for duplex and collate do nothing where their bit is not set.
  return m && (m->Fields & platform::DM_ORIENTATION);
}

bool TPKPrinterDevice::CanDuplex() {
  const DevMode* m = GetDevMode();
  return m && (m->Fields & platform::DM_DUPLEX);
}

bool TPKPrinterDevice::CanCollate() {
  const DevMode* m = GetDevMode();
  return m && (m->Fields & platform::DM_COLLATE);
}

// ---- The shared device -----------------------------------------------------------

TPKPrinterDevice& GlobalDevice() {
  if (!gGlobalDevice) gGlobalDevice = Create<TPKPrinterDevice>();
  return *gGlobalDevice;
}

TPKPrinterDevice* GlobalPrinterDevice() { return &GlobalDevice(); }

// A reference taken from GlobalDevice must not be used after this; a later call of GlobalDevice
// makes a new device.
void FinalizePKDeviceUnit() { FreeAndNil(gGlobalDevice); }

}  // namespace zefa
