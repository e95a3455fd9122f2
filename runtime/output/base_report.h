// The abstract page output on which everything prints: page geometry in
// inches, unit and device-pixel conversions, the line cycle, the print job
// with its events, text placement, macros, the font state kept in step with
// the canvas font, and the contract of the graphics primitives.
//
// All positions are held in inches from the left and top edge of the physical
// sheet; callers speak user units (inches x UnitsFactor). Device pixels come
// from ((inches + origin) x scale x zoom / 10000 - waste) x dpi, rounded half
// to even. Sources: base_report.cpp (core), base_report_text.cpp,
// base_report_drawing.cpp.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/string_list.h"
#include "runtime/output/devices.h"
#include "runtime/output/engine_base.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/token_expansion.h"

namespace zefa::platform {
struct DevMode;
}

namespace zefa {

class TBaseReport;
class TBaseMemoBuf;
class TStream;

// Common base of the base report and the report system.
class TPKBaseComponent : public TPKComponent {
 public:
  explicit TPKBaseComponent(TComponent* AOwner) : TPKComponent(AOwner) {}
};

// A label that shows a job's progress. GUI labels adapt to it; the report
// forgets the label when it is freed.
class TPKStatusLabel : public TComponent {
 public:
  explicit TPKStatusLabel(TComponent* AOwner) : TComponent(AOwner) {}
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& Value) = 0;
};

// The report's font state. Lengths are inches (unscaled); Size is points.
struct TPKFontRecord {
  std::string Name = "Arial";  // at most 63 bytes, cut on a character boundary
  TColor Color = 0;
  uint8_t Pitch = 0;  // 0 default, 1 variable, 2 fixed
  double Size = 10;
  double Height = 10.0 / 72;
  double Width = 0;  // average character width; 0 lets the device choose
  double Ascent = 10.0 / 144;
  double Descent = 10.0 / 144;
  double InternalLeading = 0;
  uint8_t Bold = 0, Underline = 0, Italic = 0, StrikeOut = 0, Subscript = 0, Superscript = 0;
  int16_t Rotation = 0;  // degrees, -359..359
  uint8_t Align = 0;     // 0 baseline, 1 top, 2 bottom
  int16_t Index = 0;     // cache entries searched before this device font was made
  HFONT Handle = 0;
  uint8_t Charset = 1;  // 1: default, resolved when the device font is made
};

// Output kinds (bits of AllowFlags).
enum : uint8_t { okPrinter = 0, okPreview = 1, okFile = 2 };

// The two page hook lists.
enum TPageHookKind : uint8_t { phPageBegin, phPageEnd };
using TPageHookProc = void (*)(TObject* Obj, TBaseReport* Report);

// A collected horizontal or vertical line, user units with the origin
// included; Position is X of a vertical line, Y of a horizontal one.
struct TPKLineEntry {
  double Start = 0, End = 0, Position = 0;
  TColor Color = clBlack;
  TPenMode Mode = pmCopy;
  TPenStyle Style = psSolid;
  int32_t Width = 1;
};

// Seam for text that carries embedded formatting codes (chr(1) groups): the
// codes module installs a measurer giving the width in device pixels. While
// none is installed such text is measured as plain text.
using TPKTFTextWidthFunc = int32_t (*)(TBaseReport& Report, const std::string& Text);
extern TPKTFTextWidthFunc PKTFTextWidthHook;

// Seam for work that runs inside a job without going through its output (the
// script engine's runs): told whenever a job is aborted, so that such work
// can stop too. The script engine installs it when its units start.
extern void (*ReportAbortHook)();

// A request to abort whatever job runs in this process, from outside it: a
// host's signal handler or another thread. It only stores a flag and calls
// ReportAbortHook, so it is async-signal-safe while the hook is; the running
// job aborts at its next message pump (ProcessMessages). The request stays
// until ClearJobAbortRequest: every job started meanwhile aborts too.
void RequestJobAbort() noexcept;
bool JobAbortRequested() noexcept;
void ClearJobAbortRequest() noexcept;

class TBaseReport : public TPKBaseComponent {
 public:
  explicit TBaseReport(TComponent* AOwner);
  ~TBaseReport() override;
  void afterConstruction() override;
  void beforeDestruction() override;

  // Half-even rounding that saturates: NaN gives 0, values beyond the 32-bit
  // range give its ends.
  static int32_t Round(double Value);

  // ---- Published properties -------------------------------------------------
  int32_t FirstPage = 1;
  // kOpenLastPage, the default and what is stored for it, sets no upper
  // bound: a job prints to its end.
  static constexpr int32_t kOpenLastPage = 9999;
  int32_t LastPage = kOpenLastPage;
  TPKStatusLabel* StatusLabel() const { return FStatusLabel; }
  void SetStatusLabel(TPKStatusLabel* Value);
  std::string StatusFormat;
  TStringList* StatusText() { return FStatusText; }
  TLineHeightMethod LineHeightMethod = lhmLinesPerInch;
  int32_t LinesPerInch() const { return FLinesPerInch; }
  void SetLinesPerInch(int32_t Value);
  TPrintUnits Units() const { return FUnits; }
  void SetUnits(TPrintUnits Value);
  double UnitsFactor() const { return FUnitsFactor; }
  void SetUnitsFactor(double Value);
  double MarginLeft() const { return FMarginLeft; }
  double MarginRight() const { return FMarginRight; }
  double MarginTop() const { return FMarginTop; }
  double MarginBottom() const { return FMarginBottom; }
  void SetMarginLeft(double Value);
  void SetMarginRight(double Value);
  void SetMarginTop(double Value);
  void SetMarginBottom(double Value);
  int32_t TabShade() const { return FTabShade; }
  void SetTabShade(int32_t Value);
  TColor TabColor = clBlack;
  TColor BoxLineColor = clBlack;
  std::string Title = "Printwick Report";
  TBKMode TextBKMode() const { return FTextBKMode; }
  virtual void SetTextBKMode(TBKMode Value) { FTextBKMode = Value; }
  int32_t Copies() const { return FCopies; }
  void SetCopies(int32_t Value);
  TOrientation Orientation() const { return FRequestedOrientation; }
  virtual void SetOrientation(TOrientation Value);
  double ScaleX() const { return FScaleX; }
  double ScaleY() const { return FScaleY; }
  virtual void SetScaleX(double Value) { FScaleX = Value; }
  virtual void SetScaleY(double Value) { FScaleY = Value; }

  TNotifyEvent OnPrint, OnBeforePrint, OnAfterPrint, OnNewPage, OnNewColumn, OnPrintHeader, OnPrintFooter,
      OnEndOfSection;
  TPrintPageEvent OnPrintPage;
  TDecodeImageEvent OnDecodeImage;

  // ---- Device binding --------------------------------------------------------
  // The report's own device (not owned), or null for the shared device.
  // Reads the device's metrics at once when no job runs.
  void SetLocalDevice(TPKBaseDevice* Device);
  TPKBaseDevice* GetLocalDevice();
  bool NoPrinters();
  void ReadDeviceMetrics();
  void UpdateDeviceMetrics();
  bool SelectPrinter(const std::string& Name);
  void SetOutputFile(const std::string& Name);
  const std::string& OutputFile() const { return FOutputFile; }
  // The shared printer's device mode; null without a printer or when the
  // report draws on a device of its own.
  platform::DevMode* GetDevMode();
  std::string GetDeviceName();
  std::string GetDriverName();
  std::string GetPort();
  int32_t GetMaxCopies();
  uint8_t GetDuplex();
  void SetDuplex(uint8_t Value);
  bool GetCollate();
  void SetCollate(bool Value);
  int32_t XDPI = 300;
  int32_t YDPI = 300;

  // ---- Page ----------------------------------------------------------------
  double GetPageWidth();
  double GetPageHeight();
  bool SetPaperSize(int32_t PaperNumber, double Width, double Height);
  double GetLeftWaste() const { return XI2U(FLeftWaste); }
  double GetRightWaste() const { return XI2U(FRightWaste); }
  double GetTopWaste() const { return YI2U(FTopWaste); }
  double GetBottomWaste() const { return YI2U(FBottomWaste); }
  int32_t CurrentPage() const { return FCurrentPage; }
  int32_t GetRelativePage() const { return FCurrentPage + PageNumOffset; }
  int32_t PageNumOffset = 0;
  int32_t TotalPages = 9999;
  std::string PageList;
  bool PageSkipped() const { return FSkipPage; }
  TDateTime JobDateTime() const { return FJobDateTime; }
  TOrientation AppliedOrientation() const { return FAppliedOrientation; }

  // ---- Scale, origin, conversions ------------------------------------------
  double ZoomPercent = 100;  // set only by the preview
  int32_t PixelOffsetX = 0, PixelOffsetY = 0;
  void SetOriginX(double Value) { FOriginX = XU2I(Value); }
  void SetOriginY(double Value) { FOriginY = YU2I(Value); }
  double GetOriginX() const { return XI2U(FOriginX); }
  double GetOriginY() const { return YI2U(FOriginY); }
  double XU2I(double Value) const { return Value / FUnitsFactor; }
  double YU2I(double Value) const { return Value / FUnitsFactor; }
  double XI2U(double Value) const { return Value * FUnitsFactor; }
  double YI2U(double Value) const { return Value * FUnitsFactor; }
  int32_t XI2D(double Value) const;
  int32_t YI2D(double Value) const;
  double XD2I(int32_t Value) const;
  double YD2I(int32_t Value) const;
  int32_t XU2D(double Value) const { return XI2D(XU2I(Value)); }
  int32_t YU2D(double Value) const { return YI2D(YU2I(Value)); }
  double XD2U(int32_t Value) const { return XI2U(XD2I(Value)); }
  double YD2U(int32_t Value) const { return YI2U(YD2I(Value)); }

  // ---- Margins and sections (edges in user units) ---------------------------
  void SetSectionLeft(double Value);
  void SetSectionRight(double Value);
  void SetSectionTop(double Value);
  void SetSectionBottom(double Value);
  double GetSectionLeft() const { return XI2U(FSectionLeft); }
  double GetSectionRight() const { return XI2U(FSectionRight); }
  double GetSectionTop() const { return YI2U(FSectionTop); }
  double GetSectionBottom() const { return YI2U(FSectionBottom); }
  void ResetSections();
  void ResetColumns();
  double GetColumnStart() const;  // inches
  int32_t ColumnNum() const { return FColumnNum; }
  int32_t Columns() const { return FColumns; }

  // ---- Position and the line cycle -----------------------------------------
  double GetXPos() const { return XI2U(FXPos); }
  void SetXPos(double Value) { FXPos = XU2I(Value); }
  double GetYPos() const { return YI2U(FYPos); }
  void SetYPos(double Value);
  void PushPos();
  bool PopPos();
  int32_t LineNum() const { return FLineNum; }
  void SetLineNum(int32_t Value);
  void SetColumnNum(int32_t Value);
  void CarriageReturn();
  void LineFeed();
  void AdvanceLine();
  void NewLine();
  void Home();
  int32_t LinesLeft();
  void AdjustLine();
  double GetFontTop() const { return YI2U(FYPos - FLineAscent); }
  double GetFontBaseline() const { return YI2U(FYPos); }
  double GetFontBottom() const { return YI2U(FYPos + FLineDescent); }
  double GetLineTop() const { return YI2U(FYPos + FLineDescent - FLineHeight); }
  double GetLineBottom() const { return YI2U(FYPos + FLineDescent); }
  double GetLineHeight() const { return YI2U(FLineHeight); }
  double GetLineDescent() const { return YI2U(FLineDescent); }
  void SetLineTop(double Value);
  void SetLineBottom(double Value);
  void SetFontBottom(double Value) { SetLineBottom(Value); }
  // The line height in user units (what AssignTo and the players carry).
  void SetLineHeight(double Value) { FLineHeight = YU2I(Value); }
  virtual void UpdateLineHeight();

  // ---- Job ---------------------------------------------------------------
  virtual void Execute();
  virtual void Start() = 0;
  virtual void Finish() = 0;
  virtual void NewPage();
  virtual void AbortPage();
  void Abort();
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  void CheckPrinting();
  void CheckNotPrinting();
  bool OutputSuppressed();
  virtual uint8_t OutputKind() { return okPrinter; }
  uint8_t AllowFlags = 0x07;
  virtual void AllowPreviewOnly();
  virtual void AllowPrinterOnly();
  virtual void AllowAll();
  // Lets the application process its messages (a status form's Cancel
  // reaches Abort this way), at most once every kPumpInterval: jobs call it
  // after every recorded or played item, and pumping that often would
  // dominate the job. A pending RequestJobAbort aborts the job here.
  void ProcessMessages();
  static constexpr std::chrono::milliseconds kPumpInterval{20};
  void ResetPrintState();
  void AddPageHook(TPageHookKind List, TPageHookProc Proc, TObject* Obj);
  void RunPageHooks(TPageHookKind List);
  void ApplyOrientation();
  virtual bool SelectBin(const std::string& Name);
  virtual TCanvas* GetCanvas();
  // Copy counters of the status text.
  int32_t CurrentCopy = 1;
  int32_t StatusCopies = 1;

  // ---- Text --------------------------------------------------------------
  double TabCharWidth = 0.5;  // user units
  void Print(const std::string& Text);
  void PrintLeft(const std::string& Text, double X);
  void PrintCenter(const std::string& Text, double X);
  void PrintRight(const std::string& Text, double X);
  void PrintJustify(const std::string& Text, TPrintJustify Justify, double X, double Margin, double Width);
  virtual void PrintCenterInch(const std::string& Text, double X) = 0;
  virtual void PrintLeftInch(const std::string& Text, double X) = 0;
  virtual void PrintRightInch(const std::string& Text, double X) = 0;
  virtual void PrintBlockInch(const std::string& Text, double X, double Width) = 0;
  virtual void PrintTab(const std::string& Text);
  // Prints Lines lines of the memo buffer on this report (memo_buffer.cpp).
  void PrintMemo(TBaseMemoBuf& MemoBuf, int32_t Lines, bool PrintTabs);
  virtual void Tab(int32_t LeftWidth = -32768, int32_t RightWidth = -32768, int32_t TopWidth = -32768,
                   int32_t BottomWidth = -32768, int32_t Shade = -32768);
  // Width of Text in user units in the report's font (an empty text is one pixel).
  virtual double TextWidth(const std::string& Text);
  virtual TSize GetTextExtent(const std::string& Text);
  // Moves XPos (and YPos for rotated text) along the text by Width user units.
  void AdvanceX(double Width);
  std::string TruncateText(const std::string& Text, double Width);
  std::string Macro(int32_t Number);
  std::string MacroText(int32_t Number);
  void ExpandMacros(std::string& Text);
  void SetMacroStrings(const TStrings& Value);
  TStringList* MacroStrings() { return FMacroStrings; }
  virtual std::string PIVar(const std::string& Name) { return {}; }
  virtual void SetPIVar(const std::string& Name, const std::string& Value) {}
  virtual std::string GetPIVar(const std::string& Name) { return Name; }
  void UpdateStatus();
  bool PagesSelected(int32_t PageNum);
  // Tab list (always empty: nothing defines tab stops).
  void ResetTabs() { FTabPending = false; }
  void ClearTabs() { FTabPending = false; }
  void PushTabs() { FTabStackDepth++; }
  void PopTabs() { if (FTabStackDepth > 0) FTabStackDepth--; }
  virtual void AfterNewLine() {}

  // ---- Font state ----------------------------------------------------------
  virtual void SetFont(const std::string& Name, double Size);
  void AssignFont(const TFont& Font);
  void SetFontName(const std::string& Value);
  void SetFontColor(TColor Value);
  void SetFontPitch(TFontPitch Value);
  void SetFontCharset(uint8_t Value);
  void SetFontSize(double Points);
  void SetFontHeight(double Value);
  double GetFontSize() const { return FFont.Size; }
  double GetFontHeight() const { return YI2U(FFont.Height); }
  void SetBold(bool Value);
  void SetUnderline(bool Value);
  void SetItalic(bool Value);
  void SetStrikeout(bool Value);
  void SetSuperscript(bool Value);
  void SetSubscript(bool Value);
  void SetFontRotation(int32_t Degrees);
  int32_t GetFontRotation() const { return FFont.Rotation; }
  void SetFontAlign(uint8_t Value) { FFont.Align = Value; }
  void GetFontRecord(TPKFontRecord& Record) const { Record = FFont; }
  const TPKFontRecord& FontRecord() const { return FFont; }
  void SetFontRecord(const TPKFontRecord& Record);
  bool PushFont();
  bool PopFont();
  virtual void FontChanged(TObject* Sender);
  virtual void HookFontChange();
  virtual void UnhookFontChange();
  void SelectFont();
  void DeselectFont();
  void UpdateFontMetrics();
  void FreeFontCache();
  int32_t FontCacheCount() const { return static_cast<int32_t>(FFontCache.size()); }
  bool FontDirty = true;
  bool FontChangeLock = false;
  // While set, PushFont and PopFont do nothing (left text with tabs).
  bool FontStackLock = false;

  // ---- Drawing state -------------------------------------------------------
  virtual void SetBrush(TColor Color, TBrushStyle Style, const TBitmap* Bitmap);
  virtual void SetPen(TColor Color, TPenStyle Style, int32_t Width, TPenMode Mode);
  virtual void SetBKColor(TColor Value);
  TColor GetBKColor();
  virtual void SetFrameMode(uint8_t Value) { FFrameMode = Value; }
  uint8_t FrameMode() const { return FFrameMode; }
  uint8_t ImageMode = 0;
  bool NoLineMerge = false;
  TRect CreateRect(double X1, double Y1, double X2, double Y2) const;
  // Collects a horizontal or vertical line to the new point; false for a
  // diagonal (draw it at once). The last point becomes the new point.
  bool CollectLine(double X, double Y);
  void FlushLines();
  void FreeLineLists();
  const std::vector<TPKLineEntry>& HorizontalLines() const { return FHorzLines; }
  const std::vector<TPKLineEntry>& VerticalLines() const { return FVertLines; }

  // ---- Graphics primitives (user units unless pixels are said) -------------
  virtual void ShadeRect(double X1, double Y1, double X2, double Y2) = 0;
  virtual void Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) = 0;
  virtual void BrushCopy(const TRect& Dest, const TBitmap& Bitmap, const TRect& Source, TColor Color) = 0;
  virtual void Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) = 0;
  virtual void CopyRect(const TRect& Dest, TCanvas& Canvas, const TRect& Source) = 0;
  virtual void Draw(double X, double Y, const TGraphic& Graphic) = 0;
  virtual void DrawFocusRect(const TRect& Rect) = 0;
  virtual void Ellipse(double X1, double Y1, double X2, double Y2) = 0;
  virtual void FillRect(const TRect& Rect) = 0;
  virtual void FloodFill(double X, double Y, TColor Color, TFillStyle FillStyle) = 0;
  virtual void FrameRect(const TRect& Rect) = 0;
  virtual void LineTo(double X, double Y) = 0;
  virtual void MoveTo(double X, double Y) = 0;
  virtual void Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) = 0;
  virtual void Polygon(const std::vector<TPoint>& Points) = 0;
  virtual void Polyline(const std::vector<TPoint>& Points) = 0;
  virtual void PrintBitmap(double X, double Y, double ScaleX, double ScaleY, const TBitmap& Bitmap) = 0;
  virtual void PrintBitmapRect(double X1, double Y1, double X2, double Y2, const TBitmap& Bitmap) = 0;
  virtual void PrintImageRect(double X1, double Y1, double X2, double Y2, TStream* ImageStream,
                              const std::string& ImageType);
  virtual void Rectangle(double X1, double Y1, double X2, double Y2) = 0;
  virtual void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) = 0;
  virtual void StretchDraw(const TRect& Rect, const TGraphic& Graphic) = 0;
  virtual void TextRect(const TRect& Rect, double X, double Y, const std::string& Text) = 0;
  virtual void PrintData(const std::string& Value) = 0;
  virtual void PrintDataStream(TStream& Stream, int64_t Size) = 0;
  virtual void UnregisterGraphic(int32_t Index) {}
  virtual void RegisterGraphic(int32_t Index, const TGraphic* Graphic) {}
  virtual void ReuseGraphic(int32_t Index) {}

 protected:
  void AssignTo(TPersistent* Dest) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  virtual void DoPrint();
  virtual bool DoPrintPage();
  virtual void DoBeforePrint();
  virtual void DoAfterPrint();
  virtual void DoNewPage();
  virtual void DoNewColumn();
  virtual void DoPrintHeader();
  virtual void DoPrintFooter();
  virtual void DoEndOfSection();

  // The common start and finish of a job, in the order every output class
  // keeps; Start and Finish of the concrete classes call them.
  void StartJob();
  void FinishJob();
  // The base part of NewPage: next page number, skip flag, origin, sections, home.
  void BaseNewPage();
  // Device steps of the job; the snapshot writer puts its stream here.
  virtual void BeginOutput();
  virtual void BeginPageOutput(bool StartPage);
  virtual void EndOutput(bool WasAborted);

  // State (inches unless a unit is named).
  TPKBaseDevice* FLocalDevice = nullptr;
  TPKStatusLabel* FStatusLabel = nullptr;
  TStringList* FStatusText = nullptr;
  TStringList* FMacroStrings = nullptr;
  int32_t FLinesPerInch = 6;
  TPrintUnits FUnits = unInch;
  double FUnitsFactor = 1;
  double FMarginLeft = 0, FMarginRight = 0, FMarginTop = 0, FMarginBottom = 0;  // user units
  int32_t FTabShade = 0;
  TBKMode FTextBKMode = bkTransparent;
  int32_t FCopies = 1;
  TOrientation FRequestedOrientation = poPortrait;
  TOrientation FAppliedOrientation = poPortrait;
  double FScaleX = 100, FScaleY = 100;
  double FLeftWaste = 0, FRightWaste = 0, FTopWaste = 0, FBottomWaste = 0;
  int32_t FPrinterIndex = -1;
  std::string FOutputFile;
  int32_t FCurrentPage = 0;
  bool FSkipPage = false;
  TDateTime FJobDateTime = 0;
  std::chrono::nanoseconds FLastPump{};  // of the coarse monotonic clock; 0: never
  double FPageWidth = 8.5, FPageHeight = 11;  // user units, used without printers
  double FOriginX = 0, FOriginY = 0;
  double FLeftEdge = 0, FRightEdge = 8.5, FTopEdge = 0, FBottomEdge = 11;
  double FSectionLeft = 0, FSectionRight = 8.5, FSectionTop = 0, FSectionBottom = 11;
  int32_t FColumnNum = 1, FColumns = 1;
  double FColumnWidth = 8.5, FColumnGap = 0;
  double FXPos = 0, FYPos = 0;
  int32_t FLineNum = 1;
  double FLineAscent = 0, FLineDescent = 0, FLineHeight = 1.0 / 6;
  bool FPrinting = false;
  bool FAborted = false;
  bool FTabPending = false;
  int32_t FTabStackDepth = 0;
  std::vector<std::pair<double, double>> FPosStack;
  std::vector<std::pair<TPageHookProc, TObject*>> FPageBeginHooks, FPageEndHooks;

  // Font state and device-font cache.
  TPKFontRecord FFont;
  std::vector<TPKFontRecord> FFontStack;
  struct FontCacheEntry {
    TPKFontRecord Font;
    HFONT Handle = 0;
  };
  std::vector<FontCacheEntry> FFontCache;  // most recently used first
  HFONT FPrevFont = 0;
  TCanvas* FFontCanvas = nullptr;  // the canvas the cached device fonts belong to
  TCanvas* FHookedCanvas = nullptr;
  std::function<void(TGraphicsObject*)> FSavedFontChange;
  uint8_t FFrameMode = 0;
  double FLastLineX = 0, FLastLineY = 0;  // user units, origin included
  std::vector<TPKLineEntry> FHorzLines, FVertLines;

 private:
  static void FlushLinesHook(TObject* Obj, TBaseReport* Report);
  void ApplyMarginRight();
  void ApplyMarginBottom();
  double PrintableWidth();   // inches, with printers
  double PrintableHeight();  // inches
  void MergeLine(std::vector<TPKLineEntry>& List, TPKLineEntry Line);
  // The canvas font in pixels for a height in inches.
  int32_t FontPixels(double HeightInches) const;
  // The character set every face of the family reports, or 1.
  uint8_t ResolveCharset(TCanvas& Canvas, const std::string& Face);
};

}  // namespace zefa
