#include "runtime/output/snapshot/snapshot_player.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics.h"
#include "platform/services.h"
#include "runtime/classes/cursor_stack.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/format.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/output/engine_base.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/snapshot/snapshot_format.h"

namespace zefa {

using namespace snapshot;

namespace {

// Font fitting lowers the height 1.1 pixels a step; this many steps take any
// sane font to nothing, so a crafted sample width cannot make it endless.
constexpr int kMaxFitSteps = 512;

bool SaneSide(double Inches) { return std::isfinite(Inches) && Inches > 0.01 && Inches <= TFilePrinter::kMaxPageInches; }

}  // namespace

TFilePrinter::TFilePrinter(TComponent* AOwner) : TCanvasReport(AOwner) {}

void TFilePrinter::afterConstruction() {
  TCanvasReport::afterConstruction();
  SetUnits(unInch);
  SetUnitsFactor(1);
  NoLineMerge = true;
  FPIVars = Create<TStringList>();
}

void TFilePrinter::beforeDestruction() {
  if (FPIVars) {
    for (int i = 0; i < FPIVars->Count(); ++i)
      if (TObject* o = FPIVars->GetObject(i)) o->free();
    FPIVars->free();
    FPIVars = nullptr;
  }
  ReleaseStream();
  TCanvasReport::beforeDestruction();
}

// ---- Source ------------------------------------------------------------------------

void TFilePrinter::ReleaseStream() {
  FReader.reset();
  if (FStream && FOwnsStream) FStream->free();
  FStream = nullptr;
  FOwnsStream = false;
  FReadingFile.clear();
  FHeaderRead = false;
}

void TFilePrinter::ReadFailed() const {
  if (!FReadingFile.empty()) RethrowNamingSnapshotFile(FReadingFile);
  throw;
}

// After a job: a stream the player opened is closed (the file is read again
// next time); the caller's stays, to be read again from its start.
void TFilePrinter::CloseOwnedStream() {
  if (FStreamMode == smUser) {
    FReader.reset();
    FHeaderRead = false;
    return;
  }
  ReleaseStream();
}

void TFilePrinter::SetStream(TStream* Value) {
  CheckNotPrinting();
  ReleaseStream();
  FStream = Value;
  FOwnsStream = Value && FStreamMode != smUser;
  if (FStream) FStream->SetPosition(0);
}

void TFilePrinter::SetStreamMode(TStreamMode Value) {
  CheckNotPrinting();
  if (Value == FStreamMode) return;
  ReleaseStream();
  FStreamMode = Value;
}

bool TFilePrinter::OpenStream() {
  if (FStream) {
    FStream->SetPosition(0);
    if (!FReader) FReader = std::make_unique<TSnapshotReader>(*FStream);
    return true;
  }
  if (FStreamMode == smUser) RaiseError(Trans("StreamMode is smUser but Stream is nil"));
  // Every file mode reads as it goes, never the whole file at once: a
  // snapshot of any length previews and prints in the memory of a page.
  std::string reason;
  try {
    FStream = Create<TBufferedFileStream>(FileName);
  } catch (const EStreamError& e) {
    FStream = nullptr;
    reason = e.what();
  }
  if (!FStream) {
    // The stream's error names the file as well; the message names it once
    // and then says why.
    const std::string named = "Cannot open file \"" + FileName + "\". ";
    if (reason.compare(0, named.size(), named) == 0) reason.erase(0, named.size());
    // The message is translated before the file name goes in: the name is
    // never translated, nor read as a format. A translation that does not
    // take the name falls back to the original text, so that this still
    // shows a message and raises nothing.
    static const char* const kMessage = "Error initializing input stream \"%s\"";
    std::string text;
    try {
      text = Format(Trans(kMessage), {FileName});
    } catch (const EConvertError&) {
      text = Format(kMessage, {FileName});
    }
    if (!reason.empty()) text += ". " + reason;
    platform::Services().MessageBox(platform::MsgKind::Error, text, platform::mbOK, platform::mrOk);
    return false;
  }
  FOwnsStream = true;
  FReadingFile = FileName;
  FReader = std::make_unique<TSnapshotReader>(*FStream);
  return true;
}

const TSnapshotHeader& TFilePrinter::Header() const {
  static const TSnapshotHeader kNone;
  return FReader ? FReader->Header() : kNone;
}

void TFilePrinter::TakePageSize() {
  double w = 0, h = 0;
  if (FReader && FReader->HasPage() && FReader->Page().HasSize) {
    w = FReader->Page().Width;
    h = FReader->Page().Height;
  }
  if (!SaneSide(w) || !SaneSide(h)) {
    w = Header().PageWidth;
    h = Header().PageHeight;
  }
  if (!SaneSide(w) || !SaneSide(h)) {
    w = 8.5;
    h = 11;
  }
  FPageW = w;
  FPageH = h;
}

void TFilePrinter::ReadHeader() {
  if (FHeaderRead) return;
  if (!OpenStream()) return;
  const int64_t at = FReader->Position();
  const TSnapshotHeader* hp;
  try {
    try {
      hp = &FReader->ReadHeader();
    } catch (const EPrintwick& e) {
      // The decoder's texts are untranslated; shown here translated.
      if (e.Message() == kUnexpectedHeader) RaiseError(Trans(kUnexpectedHeader));
      if (e.Message() == kUnexpectedCode) RaiseError(Trans(kUnexpectedCode));
      throw;
    }
  } catch (const Exception&) {
    ReadFailed();
  }
  const TSnapshotHeader& h = *hp;
  if (h.Version >= kVersionTitle) Title = h.Title;
  SetOrientation(static_cast<TOrientation>(h.Orientation));
  ApplyOrientation();
  TPKPrinterDevice& dev = GlobalDevice();
  // The settings go to the shared printer's device mode, also from the
  // preview (which draws on a device of its own).
  if (!dev.NoPrinters() && OutputKind() != okFile) {
    platform::DevMode* m = dev.GetDevMode();
    if (!KeepPrinterSettings) {
      if (h.HasPrinterSettings) {
        if (m) m->DefaultSource = static_cast<int16_t>(h.Bin);
        SetCollate(h.Collate);
        SetDuplex(h.Duplex);
      }
      if (h.Copies > 0) GetLocalDevice()->SetCopies(h.Copies);
    }
    dev.SetPaperSize(h.PaperSize, h.PaperWidth, h.PaperLength);
    ReadDeviceMetrics();
  }
  if (!h.OutputFile.empty() && SnapshotFromThisJob && !Printing()) SetOutputFile(h.OutputFile);
  FPageW = h.PageWidth;
  FPageH = h.PageHeight;
  TakePageSize();
  if (at > 0) FReader->Seek(at);
  FHeaderRead = true;
}

int32_t TFilePrinter::SnapshotTotalPages() {
  ReadHeader();
  return FHeaderRead ? Header().TotalPages : 0;
}

// ---- Pages -------------------------------------------------------------------------

void TFilePrinter::GotoPageRecord(int32_t PageNo) {
  try {
    try {
      FReader->GotoPage(static_cast<uint16_t>(PageNo));
    } catch (const EPrintwick& e) {
      if (e.Message() != kUnexpectedCode) throw;
      if (Printing()) Abort();
      RaiseError(Trans(kUnexpectedCode));
    }
  } catch (const Exception&) {
    ReadFailed();
  }
  FCurrentPage = FReader->Page().PageNo;
  TakePageSize();
}

// Pages follow one another in the file, numbered 1 to the total, each
// linked to its neighbours. A file whose links run backwards, in a circle or
// past its end, or whose numbers skip, is refused before anything of it is
// shown: it could otherwise replay pages without end or in a wrong order.
void TFilePrinter::CheckPageChain() {
  try {
    try {
      FReader->CheckPageChain();
    } catch (const EPrintwick& e) {
      if (e.Message() != kUnexpectedCode && e.Message() != kBrokenPages) throw;
      if (Printing()) Abort();
      RaiseError(Trans(e.Message()));
    }
  } catch (const Exception&) {
    ReadFailed();
  }
}

bool TFilePrinter::HasNextPage() const {
  return FReader && FReader->HasPage() && FReader->Page().NextLink != 0;
}

bool TFilePrinter::HasPreviousPage() const {
  return FReader && FReader->HasPage() && FReader->Page().PrevLink != 0;
}

void TFilePrinter::PlayPage(int32_t PageNo) {
  GotoPageRecord(PageNo);
  UpdateStatus();
  PlayRecords();
  if (FPendingOrientation != 2) {
    SetOrientation(static_cast<TOrientation>(FPendingOrientation));
    ApplyOrientation();
    FPendingOrientation = 2;
  }
}

void TFilePrinter::PlayRecords() {
  TSnapshotRecord r;
  for (;;) {
    bool more;
    try {
      more = FReader->ReadRecord(r);
    } catch (const Exception& e) {
      if (e.Message() == kUnexpectedCode) Abort();
      ReadFailed();
    }
    if (!more) break;
    // An aborted job reads no further: what is left of the page cannot reach the device.
    if (FAborted) break;
    PlayRecord(r);
    ProcessMessages();
  }
}

std::unique_ptr<TGraphic> TFilePrinter::MakeGraphic(const TSnapshotGraphic& Graphic) {
  switch (Graphic.Kind) {
    case gkBitmap:
    case gkIcon: {
      auto b = std::make_unique<TBitmap>();
      if (!b->LoadFromBytes(Graphic.Bytes)) b->SetSize(0, 0);
      return b;
    }
    case gkMetafile: {
      // Bytes that cannot be read make a picture that is not valid: it draws nothing.
      auto m = std::make_unique<TMetafile>();
      m->LoadFromBytes(Graphic.Bytes);
      return m;
    }
    default:
      // Kind 4 names no class to make; its bytes are passed over.
      return nullptr;
  }
}

TRect TFilePrinter::RectAt(const std::vector<double>& N, size_t At) {
  return TRect{XU2D(N[At]), YU2D(N[At + 1]), XU2D(N[At + 2]), YU2D(N[At + 3])};
}

void TFilePrinter::FitFont(double Height, double SampleWidth) {
  SetFontHeight(Height);
  // No usable sample width (none recorded, or 0 or less from a damaged
  // file): the recorded height stands.
  if (!std::isfinite(SampleWidth) || !(SampleWidth > 0)) return;
  const double zoom = ZoomPercent > 0 ? ZoomPercent : 100;
  const double step = YDPI * zoom / 100;
  auto measure = [&] { return TextWidth(kSampleText) * 100 / zoom; };
  double m = measure();
  double h = Height;
  for (int i = 0; i < kMaxFitSteps && m > SampleWidth; ++i) {
    const double lower = (h * step - 1.1) / step;
    if (!(lower > 0)) break;
    SetFontHeight(lower);
    const double next = measure();
    if (!(next < m)) {
      SetFontHeight(Height);
      return;
    }
    h = lower;
    m = next;
  }
}

void TFilePrinter::PlayRecord(const TSnapshotRecord& R) {
  if (const uint32_t changes = FState.Take(R)) {
    PlayState(changes);
    return;
  }
  const std::vector<double>& N = R.Numbers;
  const std::vector<int32_t>& I = R.Integers;
  auto text = [&] {
    std::string s = R.Text;
    ExpandMacros(s);
    return s;
  };
  switch (R.Code) {
    case kArc: Arc(N[0], N[1], N[2], N[3], N[4], N[5], N[6], N[7]); break;
    case kChord: Chord(N[0], N[1], N[2], N[3], N[4], N[5], N[6], N[7]); break;
    case kPie: Pie(N[0], N[1], N[2], N[3], N[4], N[5], N[6], N[7]); break;
    case kBrushCopy:
      if (auto g = MakeGraphic(R.Graphic))
        if (auto* b = dynamic_cast<TBitmap*>(g.get())) BrushCopy(RectAt(N, 0), *b, RectAt(N, 4), I[0]);
      break;
    case kCopyRect:
      // Its stored canvas is a number that cannot be drawn from.
      break;
    case kDraw:
      if (auto g = MakeGraphic(R.Graphic)) Draw(N[0], N[1], *g);
      break;
    case kFocusRect: DrawFocusRect(RectAt(N, 0)); break;
    case kFillRect: FillRect(RectAt(N, 0)); break;
    case kFrameRect: FrameRect(RectAt(N, 0)); break;
    case kEllipse: Ellipse(N[0], N[1], N[2], N[3]); break;
    case kRectangle: Rectangle(N[0], N[1], N[2], N[3]); break;
    case kShadeRect: ShadeRect(N[0], N[1], N[2], N[3]); break;
    case kFloodFill: FloodFill(N[0], N[1], I[0], static_cast<TFillStyle>(I[1])); break;
    case kLineTo: LineTo(N[0], N[1]); break;
    case kMoveTo: MoveTo(N[0], N[1]); break;
    case kPolygon:
    case kPolyline: {
      std::vector<TPoint> pts;
      pts.reserve(N.size() / 2);
      for (size_t i = 0; i + 1 < N.size(); i += 2) pts.push_back(TPoint{XU2D(N[i]), YU2D(N[i + 1])});
      if (R.Code == kPolygon) Polygon(pts);
      else Polyline(pts);
      break;
    }
    case kBitmap:
    case kBitmapRect:
      if (auto g = MakeGraphic(R.Graphic)) {
        auto* b = dynamic_cast<TBitmap*>(g.get());
        if (!b) break;
        if (R.Code == kBitmap) PrintBitmap(N[0], N[1], N[2], N[3], *b);
        else PrintBitmapRect(N[0], N[1], N[2], N[3], *b);
      }
      break;
    case kRoundRect: RoundRect(N[0], N[1], N[2], N[3], N[4], N[5]); break;
    case kStretchDraw:
      if (auto g = MakeGraphic(R.Graphic)) StretchDraw(RectAt(N, 0), *g);
      break;
    case kTextRect: TextRect(RectAt(N, 0), N[4], N[5], text()); break;
    case kCenterText:
    case kLeftText:
    case kRightText:
      FYPos = YU2I(N[0]);
      if (R.Code == kCenterText) PrintCenterInch(text(), N[1]);
      else if (R.Code == kLeftText) PrintLeftInch(text(), N[1]);
      else PrintRightInch(text(), N[1]);
      break;
    case kTextBKMode: SetTextBKMode(static_cast<TBKMode>(I[0])); break;
    case kBKColor: SetBKColor(I[0]); break;
    case kScaleX:
    case kScaleY: break;
    case kPrintData: PrintData(R.Text); break;
    case kPrintDataStream:
      // A count of 0 or less carries no bytes and passes nothing (the
      // device would otherwise take "the rest of the stream").
      if (!R.Data.empty()) {
        TMemoryStream data;
        data.WriteBuffer(R.Data.data(), static_cast<int64_t>(R.Data.size()));
        data.SetPosition(0);
        PrintDataStream(data, data.Size());
      }
      break;
    case kBlockTextOld:
    case kBlockText:
      FYPos = YU2I(N[0]);
      PrintBlockInch(text(), N[1], N[2]);
      break;
    case kImageMode: ImageMode = static_cast<uint8_t>(I[0]); break;
    case kFrameMode: SetFrameMode(static_cast<uint8_t>(I[0])); break;
    case kImageRect: {
      TMemoryStream image;
      if (!R.Data.empty()) image.WriteBuffer(R.Data.data(), static_cast<int64_t>(R.Data.size()));
      image.SetPosition(0);
      PrintImageRect(N[0], N[1], N[2], N[3], &image, R.Text);
      break;
    }
    case kPIVar: SetPIVar(R.Text, R.Value); break;
    case kLineMetrics:
      FLineAscent = YU2I(N[0]);
      FLineDescent = YU2I(N[1]);
      FLineHeight = YU2I(N[2]);
      break;
    case kPreviewOnly: AllowPreviewOnly(); break;
    case kPrinterOnly: AllowPrinterOnly(); break;
    case kAllOutputs: AllowAll(); break;
    case kOrientation: FPendingOrientation = I[0]; break;
    case kSelectBin: SelectBin(text()); break;
    default:
      Abort();
      RaiseError(kUnexpectedCode);
  }
  FState.TakePosition(R);
}

// What a pen, brush or font record changed goes to the canvas report
// through its own setters.
void TFilePrinter::PlayState(uint32_t Changes) {
  using S = TSnapshotState;
  if (Changes & S::kBrushChanges) FState.ApplyBrush(Changes, GetCanvas()->Brush());
  if (Changes & S::kPenChanges) {
    TPen& pen = GetCanvas()->Pen();
    FState.ApplyPen(Changes, pen);
    if (Changes & S::chPenWidth)
      pen.SetWidth(std::max(0, Round(XDPI * FState.Pen.Width * ScaleX() * ZoomPercent / 10000)));
  }
  if (!(Changes & S::kFontChanges)) return;
  const TSnapshotFont& F = FState.Font;
  if (Changes & S::chFontName) SetFontName(F.Name);
  if (Changes & S::chFontColor) SetFontColor(F.Color);
  if (Changes & S::chFontPitch) SetFontPitch(static_cast<TFontPitch>(F.Pitch));
  if (Changes & S::chFontCharset) SetFontCharset(F.Charset);
  // The whole-font record stores no sample width: its height stands.
  if (Changes & S::chFontHeight) FitFont(F.Height, F.SampleWidth);
  if (Changes & S::chFontBold) SetBold(F.Bold);
  if (Changes & S::chFontItalic) SetItalic(F.Italic);
  if (Changes & S::chFontUnderline) SetUnderline(F.Underline);
  if (Changes & S::chFontStrikeOut) SetStrikeout(F.StrikeOut);
  if (Changes & S::chFontSuperscript) SetSuperscript(F.Superscript != 0);
  if (Changes & S::chFontSubscript) SetSubscript(F.Subscript != 0);
  if (Changes & S::chFontRotation) SetFontRotation(F.Rotation);
  if (Changes & S::chFontAlign) SetFontAlign(F.Align);
}

// ---- Variables ---------------------------------------------------------------------

void TFilePrinter::SetPIVar(const std::string& Name, const std::string& Value) {
  for (int i = 0; i < FPIVars->Count(); ++i) {
    if (SameText(FPIVars->Get(i), Name)) {
      if (auto* v = dynamic_cast<TPKStringObject*>(FPIVars->GetObject(i))) {
        v->Value = Value;
        return;
      }
    }
  }
  FPIVars->AddObject(Name, Create<TPKStringObject>(Value));
}

std::string TFilePrinter::GetPIVar(const std::string& Name) {
  for (int i = 0; i < FPIVars->Count(); ++i) {
    if (SameText(FPIVars->Get(i), Name)) {
      auto* v = dynamic_cast<TPKStringObject*>(FPIVars->GetObject(i));
      return v ? v->Value : std::string();
    }
  }
  return {};
}

// ---- Printing ----------------------------------------------------------------------

void TFilePrinter::Start() { PrintRange(0, 0, 0); }

void TFilePrinter::Execute() { Start(); }

void TFilePrinter::PrintRange(int32_t AFirstPage, int32_t ALastPage, int32_t ACopies) {
  if (NoPrinters()) {
    platform::Services().MessageBox(platform::MsgKind::Error, Trans("No printers are defined, aborting print job."),
                                    platform::mbOK, platform::mrOk);
    FAborted = true;
    return;
  }
  CheckNotPrinting();
  FJobDateTime = Now();
  FPendingOrientation = 2;
  TBusyCursor cursor;
  if (!OpenStream()) return;
  TPKBaseDevice* dev = GetLocalDevice();
  bool docOpen = false;
  try {
    FHeaderRead = false;
    ReadHeader();
    if (!FHeaderRead) return;
    if (ACopies > 0) SetCopies(ACopies);
    CheckPageChain();
    FReader->Seek(Header().FirstPagePosition);
    dev->Title = Title;
    FAborted = false;
    BeginOutput();
    docOpen = true;
    HookFontChange();
    FPrinting = true;
    ResetPrintState();
    const int32_t total = Header().TotalPages;
    const int32_t first = AFirstPage == 0 ? 1 : AFirstPage;
    const int32_t last = (ALastPage < 1 || ALastPage >= total) ? total : ALastPage;
    const bool reverse = UpperCase(PageList).find('R') != std::string::npos;
    for (int32_t k = 0; k <= last - first; ++k) {
      const int32_t c = reverse ? last - k : first + k;
      FSkipPage = !PagesSelected(c) || FAborted;
      BeginPageOutput(!FSkipPage);
      ProcessMessages();
      PlayPage(c);
      FCurrentPage = c;
      ProcessMessages();
    }
  } catch (...) {
    try {
      UnhookFontChange();
      FreeFontCache();
      FreeLineLists();
      if (docOpen && dev->Printing) EndOutput(true);
    } catch (...) {
      // The playing error is the one to report.
    }
    FPrinting = false;
    CloseOwnedStream();
    throw;
  }
  // Not a guard: a failing EndOutput must still reach the caller after a good run.
  std::exception_ptr err;
  try {
    UnhookFontChange();
    FreeFontCache();
    FreeLineLists();
    if (docOpen && dev->Printing) EndOutput(FAborted);
  } catch (...) {
    err = std::current_exception();
  }
  FPrinting = false;
  CloseOwnedStream();
  if (err) std::rethrow_exception(err);
}

}  // namespace zefa
