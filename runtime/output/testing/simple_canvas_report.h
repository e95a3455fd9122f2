// A minimal output class that draws the base report's text and primitives on
// the canvas of its device, placing them as the canvas report does. For tests
// and the example program only; it is not part of the runtime library.
// Embedded formatting codes are printed as plain text.
#pragma once
#include <string>

#include "runtime/output/base_report.h"

namespace zefa {

class SimpleCanvasReport : public TBaseReport {
 public:
  explicit SimpleCanvasReport(TComponent* AOwner) : TBaseReport(AOwner) {}

  void Start() override { StartJob(); }
  void Finish() override { FinishJob(); }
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

 private:
  enum class HAlign { Left, Center, Right };
  // Draws one run at X (inches) and moves XPos as the alignment says.
  void TextRun(const std::string& Text, double X, HAlign Align);
  // The four corners of a framed shape in pixels, offset by the frame mode.
  TRect FramedRect(double X1, double Y1, double X2, double Y2);
  // Draws a line between two points in user units with the origin included.
  void DrawLineNow(double FromX, double FromY, double ToX, double ToY);
};

}  // namespace zefa
