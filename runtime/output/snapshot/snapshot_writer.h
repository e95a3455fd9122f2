// The snapshot writer: a base report whose page, text and drawing operations
// append records to a snapshot stream instead of drawing. The byte layout is
// the one snapshot_reader.h decodes; both share snapshot_format.h.
//
// Every stored position is the absolute write position (stream position after
// the last flush plus the bytes still buffered), never the stream's size: a
// caller's stream may already hold more bytes than the job writes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/output/base_report.h"

namespace zefa {

class TStream;
class TGraphic;

class TReportFiler : public TBaseReport {
 public:
  explicit TReportFiler(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  // ---- Published -------------------------------------------------------------
  std::string FileName;
  TStreamMode StreamMode = smMemory;
  TAccuracyMethod AccuracyMethod = amAppearance;
  // The caller's stream (mode smUser); never freed by the writer.
  TStream* Stream() const { return FUserStream; }
  void SetStream(TStream* Value) { FUserStream = Value; }

  // Pages recorded so far in the running (or last) job.
  int32_t PagesWritten() const { return FPagesWritten; }

  // ---- Redefined operations --------------------------------------------------
  void Start() override;
  void Finish() override;
  void NewPage() override;
  void AbortPage() override;
  uint8_t OutputKind() override { return okFile; }
  TCanvas* GetCanvas() override;
  void FontChanged(TObject* Sender) override;
  void UpdateLineHeight() override;

  void PrintCenterInch(const std::string& Text, double X) override;
  void PrintLeftInch(const std::string& Text, double X) override;
  void PrintRightInch(const std::string& Text, double X) override;
  void PrintBlockInch(const std::string& Text, double X, double Width) override;

  void SetFrameMode(uint8_t Value) override;
  void SetBKColor(TColor Value) override;
  void SetScaleX(double Value) override;
  void SetScaleY(double Value) override;
  void SetTextBKMode(TBKMode Value) override;
  void SetOrientation(TOrientation Value) override;
  bool SelectBin(const std::string& Name) override;
  void AllowPreviewOnly() override;
  void AllowPrinterOnly() override;
  void AllowAll() override;

  void ShadeRect(double X1, double Y1, double X2, double Y2) override;
  void Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void BrushCopy(const TRect& Dest, const TBitmap& Bitmap, const TRect& Source, TColor Color) override;
  void Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void CopyRect(const TRect& Dest, TCanvas& Canvas, const TRect& Source) override;
  void Draw(double X, double Y, const TGraphic& Graphic) override;
  void DrawFocusRect(const TRect& Rect) override;
  void Ellipse(double X1, double Y1, double X2, double Y2) override;
  void FillRect(const TRect& Rect) override;
  void FloodFill(double X, double Y, TColor Color, TFillStyle FillStyle) override;
  void FrameRect(const TRect& Rect) override;
  void LineTo(double X, double Y) override;
  void MoveTo(double X, double Y) override;
  void Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void Polygon(const std::vector<TPoint>& Points) override;
  void Polyline(const std::vector<TPoint>& Points) override;
  void PrintBitmap(double X, double Y, double ScaleX, double ScaleY, const TBitmap& Bitmap) override;
  void PrintBitmapRect(double X1, double Y1, double X2, double Y2, const TBitmap& Bitmap) override;
  void PrintImageRect(double X1, double Y1, double X2, double Y2, TStream* ImageStream,
                      const std::string& ImageType) override;
  void Rectangle(double X1, double Y1, double X2, double Y2) override;
  void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) override;
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic) override;
  void TextRect(const TRect& Rect, double X, double Y, const std::string& Text) override;
  void PrintData(const std::string& Value) override;
  void PrintDataStream(TStream& Stream, int64_t Size) override;

  void UnregisterGraphic(int32_t Index) override;
  void RegisterGraphic(int32_t Index, const TGraphic* Graphic) override;
  void ReuseGraphic(int32_t Index) override;

  std::string PIVar(const std::string& Name) override;
  void SetPIVar(const std::string& Name, const std::string& Value) override;

  // ---- Writing primitives (nothing while writing is suppressed) -------------
  void WriteByte(uint8_t Value);
  void WriteWord(uint16_t Value);
  void WriteInteger(int32_t Value);
  void WriteFloat(double Value);
  // Length prefix and bytes; a text over 16383 bytes is cut on a character boundary.
  void WriteString(const std::string& Text);
  // A point in user units, stored with origin and scale applied.
  void WriteXY(double X, double Y);
  // The eight bytes WriteXY writes for the point.
  void PackXY(double X, double Y, uint8_t* Out) const;
  // WriteBuffer for a few bytes known at compile time: straight into the
  // buffer when they fit and nothing else is to be done (the usual case).
  // Defined in snapshot_records.h, beside the record writing that uses it.
  template <size_t Count>
  void WriteFixed(const uint8_t* Data);
  // Whether Count bytes can be copied straight into the buffer: they fit,
  // and nothing else is to be done for them (no suppression, no full or
  // missing stream, not past the largest file position).
  bool GoesStraightIn(size_t Count) const;
  void WritePoint(const TPoint& Point);
  void WriteRect(const TRect& Rect);
  void WriteGraphic(const TGraphic& Graphic);
  void WriteBuffer(const void* Data, int64_t Count);
  void FlushBuffer();
  // The absolute position the next byte goes to.
  int64_t WritePosition() const { return FStreamPos + static_cast<int64_t>(FBufCount); }

  void WriteBrushState();
  void WriteFontState();
  void WritePenState();

 protected:
  // Pages written (the header total) and the number of the last page record.
  int32_t FPagesWritten = 0, FPageNumber = 0;
  int64_t FStreamPos = 0;  // where the stream's next byte goes after a flush

 private:
  struct PIVarEntry {
    std::string Name;
    int32_t Position = 0;  // < 0: a known value's record; > 0: a reservation
  };
  struct BrushState {
    TColor Color = 0;
    TBrushStyle Style = bsSolid;
    bool PatternWritten = false;
  };
  struct FontState {
    std::string Name;
    TColor Color = 0;
    uint8_t Pitch = 0, Charset = 0, Bold = 0, Underline = 0, Italic = 0, StrikeOut = 0, Superscript = 0,
            Subscript = 0, Align = 0;
    uint16_t Rotation = 0;
    float Height = 0;
  };
  struct PenState {
    TColor Color = 0;
    TPenMode Mode = pmCopy;
    TPenStyle Style = psSolid;
    float Width = 0;
  };

  bool PageWritten() const { return FPrinting && !FSkipPage && FPageOpen && FSuppress == 0 && !FFull; }
  // CheckPrinting, then whether a drawing record may be written.
  bool BeginRecord();
  void OpenStream();
  void CloseStream();
  void WriteFileHeader();
  void WritePageHeader();
  void FinishPage(bool Last);
  void PatchInteger(int64_t Position, int32_t Value);
  void PatchWord(int64_t Position, uint16_t Value);
  void PatchBytes(int64_t Position, const void* Data, int64_t Count);
  void TextRecord(uint8_t Code, const std::string& Text, double X);
  // The block text record; Measured, when given, is TextWidth(Text).
  void BlockRecord(const std::string& Text, double X, double Width, const double* Measured);
  void PolyRecord(uint8_t Code, const std::vector<TPoint>& Points);
  void FilterRecord(uint8_t Code);
  double PageWidthInches();
  double PageHeightInches();
  int FindPIVar(const std::string& Name) const;
  // A value record holding Value (capacity = length, at most 128 bytes).
  int32_t WriteValueRecord(const std::string& Name, const std::string& Value);

  TStream* FUserStream = nullptr;
  TStream* FStream = nullptr;
  bool FOwnsStream = false;
  std::vector<uint8_t> FBuffer;
  size_t FBufCount = 0;
  int FSuppress = 0;
  bool FFull = false;  // the 2 GiB position limit was reached: nothing more is written
  bool FPageOpen = false;  // a page record is written and its end (82) is not
  int64_t FLastPageRecPos = 0, FNextLinkPos = 0, FTotalPagesPos = 0;
  // What the current page replaced, to take it out again on AbortPage.
  int64_t FPageStartPos = 0, FPrevPageRecPos = 0, FPrevNextLinkPos = 0;
  std::vector<PIVarEntry> FPageStartPIVars;
  uint8_t FPageStartFilter = 86;
  bool FForce = false;
  BrushState FBrush;
  FontState FLastFont;
  PenState FPen;
  uint8_t FFilter = 86;
  std::array<int32_t, 10> FGraphicSlots{};
  int32_t FLastGraphicPos = 0, FReusePos = 0;
  std::vector<PIVarEntry> FPIVars;
  std::function<void(TGraphicsObject*)> FSavedBrushChange, FSavedPenChange;
  TCanvas* FHandlerCanvas = nullptr;
  TPKBaseDevice* FOwnDevice = nullptr;  // the measuring device made for this job
  bool FStoredPageSize = false;  // no printer: the report's stored page size
};

}  // namespace zefa
