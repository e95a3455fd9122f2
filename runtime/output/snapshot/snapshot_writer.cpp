// The snapshot writer: the file and its buffer, the job's header and pages,
// the drawing state it records and the values patched in at the end.
#include "runtime/output/snapshot/snapshot_writer.h"

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "platform/file_io.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/snapshot/snapshot_format.h"
#include "runtime/output/snapshot/snapshot_records.h"

namespace zefa {

using namespace snapshot;

namespace {

// A kind with no code of its own becomes gkOther rather than an error. WriteGraphic may add the
// kGraphicReference flag to the returned byte.
uint8_t GraphicKindOf(const TGraphic& Graphic) {
  const std::string kind = Graphic.Kind();
  if (kind == "Bitmap") return gkBitmap;
  if (kind == "Metafile") return gkMetafile;
  if (kind == "Icon") return gkIcon;
  return gkOther;
}

// The second modulo brings negative angles into 0..359: -90 gives -90 + 360 = 270, while 450 gives
// 90 and 360 gives 0.
uint16_t NormalRotation(int32_t Degrees) { return static_cast<uint16_t>(((Degrees % 360) + 360) % 360); }

// Compares bits, not values: a NaN equals the same NaN, so it is not recorded again at each check,
// while 0.0 and -0.0 count as different.
bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Holds a suppress count up for the returned guard's lifetime: measuring
// while a page is written must not write records of its own.
auto SuppressRecords(int& Count) {
  // A count, not a flag, so that guards can nest: records resume when the outermost guard goes.
  // The guard holds a reference to Count, which must outlive it.
  ++Count;
  return TScopeGuard([&Count] { --Count; });
}

}  // namespace

TReportFiler::TReportFiler(TComponent* AOwner) : TBaseReport(AOwner) {}

void TReportFiler::afterConstruction() {
  TBaseReport::afterConstruction();
  FileName.clear();
  StreamMode = smMemory;
  AccuracyMethod = amAppearance;
}

// A report destroyed in mid-job is still finished, so that its links and page total get patched.
// Errors are swallowed because destruction has to go on; the CloseStream after it covers a Finish
// that threw before closing, and finds nothing to free otherwise.
void TReportFiler::beforeDestruction() {
  if (FPrinting) {
    try {
      Finish();
    } catch (...) {
    }
  }
  CloseStream();
  TBaseReport::beforeDestruction();
}

// ---- Primitives --------------------------------------------------------------------

void TReportFiler::WriteBuffer(const void* Data, int64_t Count) {
  // Suppressed, full and streamless writes are dropped silently, so callers need no checks of
  // their own. FFull is set before the error is raised: whatever is written while the job winds
  // down then returns here instead of raising again.
  if (FSuppress > 0 || FFull || Count <= 0 || !FStream) return;
  if (WritePosition() + Count > kMaxFilePos) {
    FFull = true;
    RaiseError(Trans("The snapshot file would exceed 2 GB."));
  }
  // Flushing before the size test keeps the bytes in order: a block larger than the buffer goes
  // directly to the stream, and by then nothing older is waiting. A block of exactly kBufferSize
  // is still buffered, filling the emptied buffer.
  if (FBufCount + static_cast<size_t>(Count) > kBufferSize) FlushBuffer();
  if (Count > static_cast<int64_t>(kBufferSize)) {
    FStream->WriteBuffer(Data, Count);
    FStreamPos += Count;
    return;
  }
  std::memcpy(FBuffer.data() + FBufCount, Data, static_cast<size_t>(Count));
  FBufCount += static_cast<size_t>(Count);
}

// The count is cleared before the write, so a write that throws is not repeated by the next flush.
// FStreamPos moves only once the write has succeeded.
void TReportFiler::FlushBuffer() {
  if (!FStream || FBufCount == 0) return;
  const size_t n = FBufCount;
  FBufCount = 0;
  FStream->WriteBuffer(FBuffer.data(), static_cast<int64_t>(n));
  FStreamPos += static_cast<int64_t>(n);
}

void TReportFiler::WriteByte(uint8_t Value) { WriteFixed<1>(&Value); }

void TReportFiler::WriteWord(uint16_t Value) {
  uint8_t b[2];
  PackWord(Value, b);
  WriteFixed<2>(b);
}

void TReportFiler::WriteInteger(int32_t Value) {
  uint8_t b[4];
  PackInteger(Value, b);
  WriteFixed<4>(b);
}

void TReportFiler::WriteFloat(double Value) {
  uint8_t b[4];
  PackFloat(Value, b);
  WriteFixed<4>(b);
}

// Lengths below 192 take one byte. Longer ones take two, high byte first, with 0xC000 added: 300
// becomes 0xC12C, stored as C1 2C. A first byte of 192 or more therefore marks the two-byte form,
// which has room for lengths up to 16383; kMaxString has to stay within that.
void TReportFiler::WriteString(const std::string& Text) {
  // Copied only when it has to be cut.
  std::string cut;
  if (Text.size() > static_cast<size_t>(kMaxString)) cut = CutBytes(Text, kMaxString);
  const std::string& s = Text.size() > static_cast<size_t>(kMaxString) ? cut : Text;
  const size_t n = s.size();
  if (n < 192) {
    // A short text with its length byte goes into the buffer in one copy
    // when it fits and nothing else is to be done (nearly every text).
    if (GoesStraightIn(1 + n)) {
      FBuffer[FBufCount] = static_cast<uint8_t>(n);
      std::memcpy(FBuffer.data() + FBufCount + 1, s.data(), n);
      FBufCount += 1 + n;
      return;
    }
    WriteByte(static_cast<uint8_t>(n));
  } else {
    const uint16_t v = static_cast<uint16_t>(n + 0xC000);
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    WriteBuffer(b, 2);
  }
  WriteBuffer(s.data(), static_cast<int64_t>(n));
}

// Turns report units into the stored inches. The origin is added before scaling, so the scale, a
// percentage, applies to it too: X at 1 inch with an origin of 0.5 and a scale of 200 gives (1 +
// 0.5) * 200 / 100 = 3 inches.
void TReportFiler::PackXY(double X, double Y, uint8_t* Out) const {
  PackFloat((XU2I(X) + FOriginX) * FScaleX / 100, Out);
  PackFloat((YU2I(Y) + FOriginY) * FScaleY / 100, Out + 4);
}

void TReportFiler::WriteXY(double X, double Y) {
  uint8_t b[8];
  PackXY(X, Y, b);
  WriteFixed<8>(b);
}

// Device coordinates go through report units first, so they get the same origin and scale as
// everything WriteXY stores.
void TReportFiler::WritePoint(const TPoint& Point) { WriteXY(XD2U(Point.X), YD2U(Point.Y)); }

void TReportFiler::WriteRect(const TRect& Rect) {
  WritePoint(TPoint{Rect.Left, Rect.Top});
  WritePoint(TPoint{Rect.Right, Rect.Bottom});
}

// Writes a kind byte, then either the size and bytes of the graphic or, after ReuseGraphic, the
// position of a copy already in the file. A suppressed call returns before touching FReusePos, so
// a pending reuse waits for the next graphic that is really written.
void TReportFiler::WriteGraphic(const TGraphic& Graphic) {
  if (FSuppress > 0 || FFull) return;
  uint8_t kind = GraphicKindOf(Graphic);
  const int32_t reuse = FReusePos;
  if (reuse != 0) {
    kind |= kGraphicReference;
    FLastGraphicPos = reuse;
  } else {
    // One past the kind byte is where the size field starts. That is the position a later
    // reference stores, so it has to be taken before the kind byte is written.
    FLastGraphicPos = static_cast<int32_t>(WritePosition() + 1);
  }
  WriteByte(kind);
  if (reuse != 0) {
    WriteInteger(reuse);
    // A reuse serves one graphic; the next is stored in full unless ReuseGraphic is called again.
    FReusePos = 0;
    return;
  }
  const std::vector<uint8_t> bytes = Graphic.SaveToBytes();
  // Checked before the size is narrowed to 32 bits, and before a size field is written for data
  // that could not follow it.
  if (bytes.size() > static_cast<size_t>(kMaxFilePos)) {
    FFull = true;
    RaiseError(Trans("The snapshot file would exceed 2 GB."));
  }
  WriteInteger(static_cast<int32_t>(bytes.size()));
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Overwrites bytes already written without moving the end of the file. With FStreamPos at 1000 and
// 50 bytes buffered, a 4-byte patch at 1020 changes buffer bytes 20 to 23. It ignores FSuppress,
// so callers that must stay quiet check that themselves.
void TReportFiler::PatchBytes(int64_t Position, const void* Data, int64_t Count) {
  if (!FStream || FFull) return;
  // Bytes not yet flushed (a page's link, as the next page begins, mostly
  // is) are changed where they wait: no seek and write of the stream each.
  if (Count > 0 && Position >= FStreamPos && Position - FStreamPos + Count <= static_cast<int64_t>(FBufCount)) {
    std::memcpy(FBuffer.data() + (Position - FStreamPos), Data, static_cast<size_t>(Count));
    return;
  }
  // The range may lie partly in the stream and partly in the buffer; after the flush it is wholly
  // in the stream. The last seek goes back to the end, where the next flush expects to append.
  FlushBuffer();
  FStream->Seek(Position, soBeginning);
  FStream->WriteBuffer(Data, Count);
  FStream->Seek(FStreamPos, soBeginning);
}

// Low byte first: 0x00012345 is stored as 45 23 01 00.
void TReportFiler::PatchInteger(int64_t Position, int32_t Value) {
  const uint32_t v = static_cast<uint32_t>(Value);
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  PatchBytes(Position, b, 4);
}

void TReportFiler::PatchWord(int64_t Position, uint16_t Value) {
  const uint8_t b[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  PatchBytes(Position, b, 2);
}

// ---- Stream ---------------------------------------------------------------------------

void TReportFiler::OpenStream() {
  // Everything is reset before a stream is created, so that if creation throws, the CloseStream
  // that Start runs finds no stream to free.
  FStream = nullptr;
  FOwnsStream = false;
  FStreamPos = 0;
  FBufCount = 0;
  switch (StreamMode) {
    case smMemory:
      FStream = Create<TMemoryStream>();
      FOwnsStream = true;
      break;
    case smFile:
      FStream = Create<TFileStream>(FileName, static_cast<uint16_t>(fmCreate));
      FOwnsStream = true;
      break;
    case smTempFile: {
      std::string path;
      const int fd = platform::MakeTempFile("PK", "", path);
      if (fd < 0) throw EFCreateError("Cannot create a temporary file. " + platform::LastErrorText());
      // Until the stream exists nothing else would close the descriptor if creating it threw. Once
      // it does, the guard is dismissed and the stream holds the descriptor.
      TScopeGuard closeUnlessHeld([fd] { platform::FileClose(fd); });
      FStream = Create<TFileStream>(fd, path);
      closeUnlessHeld.Dismiss();
      FOwnsStream = true;
      // Tells the caller where the snapshot went, since the path is chosen here.
      FileName = path;
      break;
    }
    case smUser:
      // The caller's stream is not owned, so CloseStream leaves it alive. It is rewound because
      // the links in the file are positions counted from zero, as FStreamPos is.
      if (!FUserStream) RaiseError(Trans("StreamMode is smUser but Stream is nil"));
      FStream = FUserStream;
      FStream->SetPosition(0);
      break;
  }
  FBuffer.assign(kBufferSize, 0);
}

// Bytes still in the buffer are discarded, so a job that should be kept needs FlushBuffer first,
// as Finish does. Calling it again is harmless.
void TReportFiler::CloseStream() {
  if (FOwnsStream && FStream) FStream->free();
  FStream = nullptr;
  FOwnsStream = false;
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FBufCount = 0;
}

// ---- Geometry of the page ---------------------------------------------------------------

double TReportFiler::PageWidthInches() {
  // The stored size is used when the job began with no printer, the device's size otherwise.
  const auto suppress = SuppressRecords(FSuppress);
  return FStoredPageSize ? XU2I(FPageWidth) : XU2I(GetPageWidth());
}

double TReportFiler::PageHeightInches() {
  const auto suppress = SuppressRecords(FSuppress);
  return FStoredPageSize ? YU2I(FPageHeight) : YU2I(GetPageHeight());
}

// ---- Job ---------------------------------------------------------------------------------

void TReportFiler::Start() {
  CheckNotPrinting();
  FJobDateTime = Now();
  // FFilter holds the code of the output filter record in force; FilterRecord writes nothing when
  // asked for that same code.
  FFilter = 86;
  FStream = nullptr;
  FCurrentPage = 0;
  FPagesWritten = FPageNumber = 0;
  FLastPageRecPos = FNextLinkPos = FTotalPagesPos = 0;
  FPageStartPos = FPrevPageRecPos = FPrevNextLinkPos = 0;
  FPIVars.clear();
  FGraphicSlots.fill(0);
  FLastGraphicPos = FReusePos = 0;
  FAborted = false;
  FFull = false;
  FPageOpen = false;
  FSuppress = 0;
  FBrush = BrushState{};
  FLastFont = FontState{};
  FPen = PenState{};
  // Runs before OpenStream reads StreamMode and FileName, so a handler can still set them. FStream
  // is null here, so nothing it does can write to the file.
  DoBeforePrint();
  {
    TScopeGuard closeUnlessOpen([this] { CloseStream(); });
    OpenStream();
    closeUnlessOpen.Dismiss();
  }
  // Execute runs Finish after a failed Start, which closes what was opened.
  TScopeGuard abortUnlessStarted([this] { FAborted = true; });
  // With no printer to measure on, the job measures on a render device of
  // its own at the report's stored page size; otherwise on the shared
  // printer, so that the snapshot plays back there as it would have printed.
  FStoredPageSize = NoPrinters();
  if (!FLocalDevice && FStoredPageSize) {
    auto* dev = Create<TPKRenderDevice>();
    // Inches times dots per inch gives device pixels: a width of 8.5 inches at 300 DPI makes 2550.
    dev->FPageWidth = Round(XU2I(FPageWidth) * dev->XDPI());
    dev->FPageHeight = Round(YU2I(FPageHeight) * dev->YDPI());
    dev->Orientation = FAppliedOrientation == poLandScape ? poLandScape : poPortrait;
    // Remembered apart from FLocalDevice so that Finish frees only a device created here, not one
    // that was already set.
    FOwnDevice = dev;
    FLocalDevice = dev;
  }
  UpdateDeviceMetrics();
  FPrinting = true;
  WriteFileHeader();
  HookFontChange();
  TCanvas* c = GetCanvas();
  // Finish puts the handlers back on this canvas, even if GetCanvas returns another one by then.
  FHandlerCanvas = c;
  FSavedBrushChange = c->Brush().OnChange;
  FSavedPenChange = c->Pen().OnChange;
  // The earlier handler runs first and the record is written after it, so changes that handler
  // makes to the brush are included. The lambda captures this report, so it must be unhooked
  // before the report goes away. The pen below works the same way.
  c->Brush().OnChange = [this](TGraphicsObject* Sender) {
    if (FSavedBrushChange) FSavedBrushChange(Sender);
    WriteBrushState();
  };
  c->Pen().OnChange = [this](TGraphicsObject* Sender) {
    if (FSavedPenChange) FSavedPenChange(Sender);
    WritePenState();
  };
  PushTabs();
  ResetPrintState();
  PopTabs();
  FCurrentPage = 1;
  // With FSkipPage set, WritePageHeader writes nothing and leaves the page unopened.
  FSkipPage = !PagesSelected(FCurrentPage) || FAborted;
  UpdateStatus();
  WritePageHeader();
  // A failure from here on no longer marks the job aborted, so Finish still runs the footer and
  // the page-end hooks for the page now open.
  abortUnlessStarted.Dismiss();
  // FAborted is tested before each step because the hooks and handlers of the step before may have
  // aborted the job.
  if (!FAborted) RunPageHooks(phPageBegin);
  if (!FAborted) DoNewPage();
  if (!FAborted) DoPrintHeader();
}

void TReportFiler::WriteFileHeader() {
  WriteByte(kHeaderZ);
  WriteWord(kWriterVersion);
  WriteString(Title);
  FlushBuffer();
  // The page total is unknown yet: a zero word holds its place and Finish patches the count in
  // here.
  FTotalPagesPos = WritePosition();
  WriteWord(0);
  WriteWord(static_cast<uint16_t>(FirstPage));
  WriteWord(static_cast<uint16_t>(LastPage));
  WriteFloat(PageWidthInches());
  WriteFloat(PageHeightInches());
  WriteFloat(XU2I(GetLeftWaste()));
  WriteFloat(XU2I(GetRightWaste()));
  WriteFloat(YU2I(GetTopWaste()));
  WriteFloat(YU2I(GetBottomWaste()));
  TPKBaseDevice* dev = GetLocalDevice();
  WriteByte(dev->GetOrientation() == poLandScape ? 1 : 0);
  // The bin, copies and paper are the printer's; with none, fixed values.
  const platform::DevMode* mode = GlobalDevice().NoPrinters() ? nullptr : GlobalDevice().GetDevMode();
  WriteWord(mode ? static_cast<uint16_t>(mode->DefaultSource) : 265);
  WriteByte(GetCollate() ? 1 : 0);
  WriteByte(GetDuplex());
  WriteWord(mode ? static_cast<uint16_t>(mode->Copies) : 1);
  WriteWord(mode ? static_cast<uint16_t>(mode->PaperSize) : 1);
  WriteWord(mode ? static_cast<uint16_t>(mode->PaperWidth) : 0);
  WriteWord(mode ? static_cast<uint16_t>(mode->PaperLength) : 0);
  WriteString(OutputFile());
}

// Opens a page in the file: links it to the page before, then writes the whole drawing state. The
// values as they stood before the page are saved first, because AbortPage needs them to undo it.
void TReportFiler::WritePageHeader() {
  if (FSkipPage || FFull || !FStream) return;
  // The page number and the page total are both stored as 16-bit words. FSkipPage is set before
  // raising so that the page that did not fit is treated as skipped.
  if (FPagesWritten >= kMaxPages) {
    FSkipPage = true;
    RaiseError(Trans("A snapshot cannot hold more than 65535 pages."));
  }
  FPagesWritten++;
  FPageNumber++;
  // The position is known without a flush (the stream's end plus what is
  // buffered). A page starts in the buffer's first half, so that the link
  // changed as it ends is mostly still in the buffer (changed there, not
  // with a seek and a write of its own), and short pages go to the stream
  // a few at a time.
  if (FBufCount > kBufferSize / 2) FlushBuffer();
  const int64_t p = WritePosition();
  FPageStartPos = p;
  FPrevPageRecPos = FLastPageRecPos;
  FPrevNextLinkPos = FNextLinkPos;
  FPageStartPIVars = FPIVars;
  FPageStartFilter = FFilter;
  WriteByte(kPageRecord);
  WriteInteger(static_cast<int32_t>(FLastPageRecPos));
  FLastPageRecPos = p;
  // The record code takes one byte and the link to the previous page four. For a page at 1000 the
  // next link is therefore at 1005 to 1008. It holds zero until FinishPage patches it.
  FNextLinkPos = p + 5;
  WriteInteger(0);
  WriteWord(static_cast<uint16_t>(FPageNumber));
  const double w = PageWidthInches(), h = PageHeightInches();
  WriteFloat(w);
  WriteFloat(h);
  FPageOpen = true;
  // Forces every state record out, even for values equal to the last ones written, so the page
  // does not depend on records of earlier pages.
  FForce = true;
  WriteBrushState();
  WriteFontState();
  WritePenState();
  FForce = false;
  // Setting these properties to their own values is what writes their records for this page.
  SetScaleX(FScaleX);
  SetScaleY(FScaleY);
  SetTextBKMode(FTextBKMode);
  SetBKColor(GetCanvas()->GetBkColor());
  // A variable known before the page refers to its value record.
  for (const PIVarEntry& e : FPIVars) {
    // 254 in the place of a length marks the four bytes as a reference instead of text.
    uint8_t ref[4];
    LittleEndian(e.Position, ref);
    Record<kPIVar>(*this, e.Name, StoredValue{4, 254, ref, sizeof ref});
  }
}

// The page-end record comes before the link is worked out, so the link points past it to where the
// next page will start; zero ends the chain. After a skipped page FNextLinkPos still belongs to
// the last page written, whose link is simply patched again.
void TReportFiler::FinishPage(bool Last) {
  if (FSuppress > 0) return;
  if (FPageOpen) {
    FPageOpen = false;
    if (!FFull) Record<kPageEnd>(*this);
  }
  if (FNextLinkPos != 0 && FStream) PatchInteger(FNextLinkPos, Last ? 0 : static_cast<int32_t>(WritePosition()));
}

// The footer and page-end hooks run while the old page is still open, so that their output lands
// on it. Only then is the page closed, the base report advanced and the new page opened, ahead of
// the hooks and header that draw on it.
void TReportFiler::NewPage() {
  DoPrintFooter();
  RunPageHooks(phPageEnd);
  FinishPage(false);
  {
    // State changes made while the base report turns the page would be recorded between two pages.
    // WritePageHeader writes the resulting state in full afterwards.
    const auto suppress = SuppressRecords(FSuppress);
    const TOrientation before = FAppliedOrientation;
    BaseNewPage();
    // Only a turn to or from landscape swaps the sides: 8.5 by 11 becomes 11 by 8.5. The device's
    // pixels are swapped along with the stored size, so the two keep agreeing.
    if (FOwnDevice && FStoredPageSize && before != FAppliedOrientation &&
        (before == poLandScape || FAppliedOrientation == poLandScape)) {
      // The measuring device stands in for "no printer": the stored page
      // turns as it would without one.
      std::swap(FPageWidth, FPageHeight);
      std::swap(FOwnDevice->FPageWidth, FOwnDevice->FPageHeight);
    }
    // On a real printer the new page may have other metrics, so they are read again before the
    // page header records them.
    if (!NoPrinters() && !FOwnDevice) ReadDeviceMetrics();
  }
  WritePageHeader();
  RunPageHooks(phPageBegin);
  DoNewPage();
  if (Columns() > 1) DoNewColumn();
  DoPrintHeader();
}

void TReportFiler::AbortPage() {
  CheckPrinting();
  if (FPageOpen && !FSkipPage && FStream) {
    // Take the page out as if it had never been started: the bytes go, the
    // counters and the previous page's link come back, and whatever the page
    // registered (variables, graphics) is forgotten.
    const int64_t start = FPageStartPos;
    // If the page is still wholly in the buffer, cutting the buffer is enough: with FStreamPos at
    // 4000 and a start of 4100, 100 bytes stay. Otherwise all that is buffered belongs to this
    // page and is dropped, and the stream is cut back to the page's start.
    if (start >= FStreamPos) {
      FBufCount = static_cast<size_t>(start - FStreamPos);
    } else {
      FBufCount = 0;
      FStream->SetSize(start);
      FStream->Seek(start, soBeginning);
      FStreamPos = start;
    }
    FPageOpen = false;
    FPagesWritten--;
    FPageNumber--;
    FLastPageRecPos = FPrevPageRecPos;
    // The previous page's link was already patched to this page's start. With its position
    // restored, the next page can begin at that same place, or Finish can set the link to zero.
    FNextLinkPos = FPrevNextLinkPos;
    FPIVars = FPageStartPIVars;
    FFilter = FPageStartFilter;
    // A slot at or past the start names a graphic whose bytes have just been removed; a later
    // reference to it would point at other data. Slots filled by earlier pages stay usable.
    for (int32_t& slot : FGraphicSlots)
      if (slot >= start) slot = 0;
    if (FLastGraphicPos >= start) FLastGraphicPos = 0;
    if (FReusePos >= start) FReusePos = 0;
  }
  TBaseReport::AbortPage();
}

// Each stage has its own try block, so a failure in one does not keep the later ones from
// restoring handlers and releasing the stream. The first error is kept and raised again at the
// very end; later ones are dropped.
void TReportFiler::Finish() {
  std::exception_ptr err;
  // An aborted job, or one that failed before printing began, gets no footer, but is still cleaned
  // up below.
  if (!FAborted && FPrinting) {
    try {
      DoPrintFooter();
      RunPageHooks(phPageEnd);
    } catch (...) {
      err = std::current_exception();
    }
  }
  try {
    // FinishPage returns at once while records are suppressed, which would leave the last page
    // without its end record and closing link.
    FSuppress = 0;
    FinishPage(true);
    if (FTotalPagesPos != 0 && FStream) PatchWord(FTotalPagesPos, static_cast<uint16_t>(FPagesWritten));
    FlushBuffer();
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  try {
    // The handlers are restored before FOwnDevice is freed, since the hooked canvas may belong to
    // that device.
    if (FHandlerCanvas) {
      FHandlerCanvas->Brush().OnChange = FSavedBrushChange;
      FHandlerCanvas->Pen().OnChange = FSavedPenChange;
    }
    FHandlerCanvas = nullptr;
    FSavedBrushChange = nullptr;
    FSavedPenChange = nullptr;
    UnhookFontChange();
    FreeFontCache();
    FreeLineLists();
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  if (FOwnDevice) {
    // Cleared before the free so that FLocalDevice does not keep pointing at a destroyed device.
    if (FLocalDevice == FOwnDevice) FLocalDevice = nullptr;
    FOwnDevice->free();
    FOwnDevice = nullptr;
  }
  try {
    // A memory snapshot reaches its file only here, so this has to follow the flush above and come
    // before CloseStream frees the stream. The cast relies on StreamMode still being the mode
    // OpenStream saw.
    if (StreamMode == smMemory && FStream && FOwnsStream) static_cast<TMemoryStream*>(FStream)->SaveToFile(FileName);
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  CloseStream();
  FPageOpen = false;
  // Cleared before DoAfterPrint, so its handlers find the job over and the stream closed.
  FPrinting = false;
  DoAfterPrint();
  if (err) std::rethrow_exception(err);
}

// ---- State records ---------------------------------------------------------------------------

void TReportFiler::WriteBrushState() {
  if (!PageWritten()) return;
  const TBrush& b = GetCanvas()->Brush();
  if (FForce || b.Color() != FBrush.Color) {
    Record<kBrushColor>(*this, b.Color());
    FBrush.Color = b.Color();
  }
  if (FForce || b.Style() != FBrush.Style) {
    Record<kBrushStyle>(*this, static_cast<uint8_t>(b.Style()));
    FBrush.Style = b.Style();
  }
  // A pattern is not compared with the last one but written at each call, which also restores it
  // after a colour record. When there is none, the empty record is written once, and again at the
  // start of each page.
  if (b.Bitmap() && !b.Bitmap()->Empty()) {
    Record<kBrushBitmap>(*this, Pattern{b.Bitmap()});
    FBrush.PatternWritten = true;
  } else if (FBrush.PatternWritten || FForce) {
    Record<kBrushBitmap>(*this, Pattern{nullptr});
    FBrush.PatternWritten = false;
  }
}

// Records the font fields that changed. The height record also carries the width of a sample text,
// so it is repeated whenever a field that sets metrics was written, even if the height itself is
// the same.
void TReportFiler::WriteFontState() {
  if (!PageWritten()) return;
  const TPKFontRecord& f = FontRecord();
  bool metrics = false;
  // Writes a one-byte field if forced or changed, updates Last in place, and returns whether it
  // wrote, which the calls below collect in metrics.
  auto byteRecord = [this](uint8_t Code, uint8_t Value, uint8_t& Last, bool Force) {
    if (!(Force || Value != Last)) return false;
    RecordOf<kFontPitch, kFontCharset, kFontBold, kFontItalic, kFontUnderline, kFontStrikeOut, kFontSuperscript,
             kFontSubscript, kFontAlign>(*this, Code, Value);
    Last = Value;
    return true;
  };
  if (FForce || f.Name != FLastFont.Name) {
    Record<kFontName>(*this, f.Name);
    FLastFont.Name = f.Name;
    metrics = true;
  }
  if (FForce || f.Color != FLastFont.Color) {
    Record<kFontColor>(*this, f.Color);
    FLastFont.Color = f.Color;
  }
  // With |= the call is made even when metrics is already true; a short-circuiting || would skip
  // the remaining records.
  metrics |= byteRecord(kFontPitch, f.Pitch, FLastFont.Pitch, FForce);
  metrics |= byteRecord(kFontCharset, f.Charset, FLastFont.Charset, FForce);
  metrics |= byteRecord(kFontBold, f.Bold ? 1 : 0, FLastFont.Bold, FForce);
  metrics |= byteRecord(kFontItalic, f.Italic ? 1 : 0, FLastFont.Italic, FForce);
  metrics |= byteRecord(kFontUnderline, f.Underline ? 1 : 0, FLastFont.Underline, FForce);
  metrics |= byteRecord(kFontStrikeOut, f.StrikeOut ? 1 : 0, FLastFont.StrikeOut, FForce);
  byteRecord(kFontSuperscript, f.Superscript ? 1 : 0, FLastFont.Superscript, FForce);
  byteRecord(kFontSubscript, f.Subscript ? 1 : 0, FLastFont.Subscript, FForce);
  const uint16_t rotation = NormalRotation(f.Rotation);
  if (FForce || rotation != FLastFont.Rotation) {
    Record<kFontRotation>(*this, rotation);
    FLastFont.Rotation = rotation;
  }
  byteRecord(kFontAlign, f.Align, FLastFont.Align, FForce);
  // The height as the canvas font has it, scale included.
  const float height = static_cast<float>(f.Height * FScaleY / 100);
  if (FForce || metrics || !SameFloat(height, FLastFont.Height)) {
    double sample;
    {
      const auto suppress = SuppressRecords(FSuppress);
      // The horizontal scale is divided out again: 3 inches measured at a scale of 200 gives 1.5.
      sample = XU2I(TextWidth(kSampleText)) * 100 / FScaleX;
    }
    Record<kFontHeight>(*this, Height{height, sample});
    FLastFont.Height = height;
  }
}

void TReportFiler::WritePenState() {
  if (!PageWritten()) return;
  const TPen& p = GetCanvas()->Pen();
  if (FForce || p.Color() != FPen.Color) {
    Record<kPenColor>(*this, p.Color());
    FPen.Color = p.Color();
  }
  if (FForce || p.Mode() != FPen.Mode) {
    Record<kPenMode>(*this, static_cast<uint8_t>(p.Mode()));
    FPen.Mode = p.Mode();
  }
  if (FForce || p.Style() != FPen.Style) {
    Record<kPenStyle>(*this, static_cast<uint8_t>(p.Style()));
    FPen.Style = p.Style();
  }
  // Pixels become inches, so 6 pixels at 600 DPI are recorded as 0.01. The horizontal resolution
  // is used whatever way a line runs.
  const float width = static_cast<float>(static_cast<double>(p.Width()) / XDPI);
  if (FForce || !SameFloat(width, FPen.Width)) {
    Record<kPenWidth>(*this, static_cast<double>(width));
    FPen.Width = width;
  }
}

// While FontChangeLock is set no records are written; the differences from FLastFont remain, and
// the next WriteFontState picks them up.
void TReportFiler::FontChanged(TObject* Sender) {
  TBaseReport::FontChanged(Sender);
  if (!FontChangeLock) WriteFontState();
}

TCanvas* TReportFiler::GetCanvas() { return GetLocalDevice()->GetCanvas(); }

// ---- Setters that record -------------------------------------------------------------------

void TReportFiler::SetFrameMode(uint8_t Value) {
  TBaseReport::SetFrameMode(Value);
  if (!PageWritten()) return;
  Record<kFrameMode>(*this, Value);
}

void TReportFiler::SetBKColor(TColor Value) {
  TBaseReport::SetBKColor(Value);
  if (!PageWritten()) return;
  // Records the colour the canvas holds after the base call, not the argument.
  Record<kBKColor>(*this, GetCanvas()->GetBkColor());
}

void TReportFiler::SetScaleX(double Value) {
  TBaseReport::SetScaleX(Value);
  if (!PageWritten()) return;
  Record<kScaleX>(*this, Value);
}

void TReportFiler::SetScaleY(double Value) {
  TBaseReport::SetScaleY(Value);
  if (!PageWritten()) return;
  Record<kScaleY>(*this, Value);
}

void TReportFiler::SetTextBKMode(TBKMode Value) {
  TBaseReport::SetTextBKMode(Value);
  if (!PageWritten()) return;
  Record<kTextBKMode>(*this, static_cast<uint8_t>(Value));
}

void TReportFiler::SetOrientation(TOrientation Value) {
  TBaseReport::SetOrientation(Value);
  if (!PageWritten()) return;
  Record<kOrientation>(*this, static_cast<uint8_t>(Value));
}

// The request is recorded whether or not the base call succeeded; the result only goes back to the
// caller.
bool TReportFiler::SelectBin(const std::string& Name) {
  const bool result = TBaseReport::SelectBin(Name);
  if (PageWritten()) {
    Record<kSelectBin>(*this, Name);
  }
  return result;
}

// The base call works out the three metrics, so the record has to follow it.
void TReportFiler::UpdateLineHeight() {
  TBaseReport::UpdateLineHeight();
  if (!PageWritten()) return;
  Record<kLineMetrics>(*this, FLineAscent, FLineDescent, FLineHeight);
}

// FFilter changes only along with a written record, so it matches what the file says. AbortPage
// puts it back when the record goes with its page.
void TReportFiler::FilterRecord(uint8_t Code) {
  if (!PageWritten() || FFilter == Code) return;
  RecordOf<kPreviewOnly, kPrinterOnly, kAllOutputs>(*this, Code);
  FFilter = Code;
}

void TReportFiler::AllowPreviewOnly() {
  TBaseReport::AllowPreviewOnly();
  FilterRecord(kPreviewOnly);
}

void TReportFiler::AllowPrinterOnly() {
  TBaseReport::AllowPrinterOnly();
  FilterRecord(kPrinterOnly);
}

void TReportFiler::AllowAll() {
  TBaseReport::AllowAll();
  FilterRecord(kAllOutputs);
}

// ---- Graphic slots ---------------------------------------------------------------------------

void TReportFiler::UnregisterGraphic(int32_t Index) {
  if (Index < 1 || Index > kGraphicSlots)
    RaiseError("UnregisterGraphic: Index must be between 1 and " + std::to_string(kGraphicSlots));
  FGraphicSlots[static_cast<size_t>(Index - 1)] = 0;
}

// Remembers the graphic written last, so call it right after writing the one to be reused. If that
// one was itself a reference, FLastGraphicPos is the position of the original data, so references
// do not chain.
void TReportFiler::RegisterGraphic(int32_t Index, const TGraphic*) {
  if (Index < 1 || Index > kGraphicSlots)
    RaiseError("RegisterGraphic: Index must be between 1 and " + std::to_string(kGraphicSlots));
  FGraphicSlots[static_cast<size_t>(Index - 1)] = FLastGraphicPos;
}

// Takes effect at the next WriteGraphic. An empty slot gives 0, and that graphic is then stored in
// full.
void TReportFiler::ReuseGraphic(int32_t Index) {
  if (Index < 1 || Index > kGraphicSlots)
    RaiseError("ReuseGraphic: Index must be between 1 and " + std::to_string(kGraphicSlots));
  FReusePos = FGraphicSlots[static_cast<size_t>(Index - 1)];
}

// ---- Post-initialize variables ---------------------------------------------------------------

int TReportFiler::FindPIVar(const std::string& Name) const {
  for (size_t i = 0; i < FPIVars.size(); ++i)
    if (SameText(FPIVars[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

// Writes a value whose capacity equals its length, so it has no spare room and is not meant to be
// patched. Returns the position of the stored value, which SetPIVar keeps negated to tell it from
// a reservation.
int32_t TReportFiler::WriteValueRecord(const std::string& Name, const std::string& Value) {
  const std::string v = CutBytes(Value, kMaxPIVarValue);
  const auto n = static_cast<uint8_t>(v.size());
  int32_t pos = 0;
  Record<kPIVar>(*this, Name, StoredValue{n, n, reinterpret_cast<const uint8_t*>(v.data()), v.size(), &pos});
  return pos;
}

// Returns a token to print in place of a value that may only be known later. In FPIVars a positive
// position is a reservation still to be filled and a negative one a value already stored. Calls
// made while a reservation is open share it; otherwise a new one is written.
std::string TReportFiler::PIVar(const std::string& Name) {
  CheckPrinting();
  if (!PageWritten()) return {};
  const int i = FindPIVar(Name);
  if (i < 0 || FPIVars[static_cast<size_t>(i)].Position < 0) {
    int32_t ref = 0;
    if (i >= 0) {
      // Negating turns the entry back into the real file position of the earlier value; with no
      // earlier value ref stays 0.
      ref = -FPIVars[static_cast<size_t>(i)].Position;
      FPIVars.erase(FPIVars.begin() + i);
    }
    // A reservation the value is patched into; until then it refers to the
    // value the variable had before, if any.
    uint8_t reserved[kReservedCapacity] = {};
    LittleEndian(ref, reserved);
    int32_t pos = 0;
    Record<kPIVar>(*this, Name, StoredValue{kReservedCapacity, 255, reserved, sizeof reserved, &pos});
    FPIVars.push_back(PIVarEntry{Name, pos});
  }
  ProcessMessages();
  return PIVarToken(Name);
}

// Fills the open reservation if there is one, which gives the value to tokens already printed.
// Otherwise it writes a value record of its own for later uses to refer to.
void TReportFiler::SetPIVar(const std::string& Name, const std::string& Value) {
  CheckPrinting();
  if (!PageWritten()) return;
  const std::string v = CutBytes(Value, kMaxPIVarValue);
  int i = FindPIVar(Name);
  if (i >= 0 && FPIVars[static_cast<size_t>(i)].Position > 0) {
    // Rebuilds the capacity byte, the length byte and the text, and patches only the part in use:
    // for "42" that is 4 bytes. The real length replaces the 255 that marked the reservation. The
    // copy relies on kMaxPIVarValue not exceeding kReservedCapacity.
    uint8_t record[2 + kReservedCapacity] = {};
    record[0] = kReservedCapacity;
    record[1] = static_cast<uint8_t>(v.size());
    std::memcpy(record + 2, v.data(), v.size());
    PatchBytes(FPIVars[static_cast<size_t>(i)].Position, record, static_cast<int64_t>(2 + v.size()));
    // A filled reservation is closed: with the entry gone, the next PIVar for this name reserves a
    // new place instead of sharing this one.
    FPIVars.erase(FPIVars.begin() + i);
  } else {
    // The older value's entry is replaced, so a name keeps at most one entry; text already printed
    // keeps the value it referred to.
    if (i >= 0) FPIVars.erase(FPIVars.begin() + i);
    const int32_t pos = WriteValueRecord(Name, v);
    FPIVars.push_back(PIVarEntry{Name, -pos});
  }
  ProcessMessages();
}

}  // namespace zefa
