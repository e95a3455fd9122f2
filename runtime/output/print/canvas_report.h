// Output on a device context: TCanvasReport places text (alignment, vertical
// position, embedded formatting codes run by run, block justification) and
// converts the graphics primitives to device pixels with the frame and image
// modes; TPrintwick completes it for direct printing on the shared printer
// device, every page going to the printer while it is produced.
#pragma once
#include <string>
#include <vector>

#include "runtime/output/base_report.h"

namespace zefa {

class TCanvasReport : public TBaseReport {
 public:
  explicit TCanvasReport(TComponent* AOwner) : TBaseReport(AOwner) {}

  // Text output ignores embedded formatting codes (set by the report system).
  bool IgnoreCodes = false;

  void NewPage() override;

  void PrintCenterInch(const std::string& Text, double X) override;
  void PrintLeftInch(const std::string& Text, double X) override;
  void PrintRightInch(const std::string& Text, double X) override;
  void PrintBlockInch(const std::string& Text, double X, double Width) override;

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
  void Rectangle(double X1, double Y1, double X2, double Y2) override;
  void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) override;
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic) override;
  void TextRect(const TRect& Rect, double X, double Y, const std::string& Text) override;
  void PrintData(const std::string& Value) override;
  void PrintDataStream(TStream& Stream, int64_t Size) override;

 protected:
  enum class THAlign { Left, Center, Right };
  // Draws one run (no codes) at X (inches) and moves XPos as the alignment says.
  void TextRun(const std::string& Text, double X, THAlign Align);
  bool HasCodes(const std::string& Text) const;
  void PrintCodedBlock(const std::string& Text, double X, double Width);
  // The corners of a framed shape in pixels, the pen placed by the frame mode.
  TRect FramedRect(double X1, double Y1, double X2, double Y2);
  // A new page between the footer and header events and the page hooks, as
  // a report printed straight onto its device turns its pages.
  void NewPageWithEvents();
};

class TPrintwick : public TCanvasReport {
 public:
  explicit TPrintwick(TComponent* AOwner) : TCanvasReport(AOwner) {}

  // Without printers: the message once, nothing printed, the job ends
  // aborted without an error (the after-print event still runs).
  void Execute() override;
  void Start() override;
  void Finish() override;
  void NewPage() override;
};

}  // namespace zefa
