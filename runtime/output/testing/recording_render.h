// A renderer that records every event it receives, one line each, with
// numbers in "%.4f" (inches) and the converter's font at each FontChanged.
// For tests of the converter and of whatever drives renderers.
#pragma once
#include <string>
#include <vector>

#include "runtime/output/render/render.h"

namespace zefa {

class RecordingRender : public TPKRender {
 public:
  explicit RecordingRender(TComponent* AOwner) : TPKRender(AOwner) {}

  struct Event {
    std::string Name;
    std::string Text;
    std::vector<double> Numbers;
    // At FontChanged: "name size styles colour rotation", styles as "BIUK" letters.
    std::string Font;
  };
  std::vector<Event> Events;
  // The stream and file name PrintRender was given, and the stream's
  // position at that moment.
  TStream* RenderStream = nullptr;
  std::string RenderFileName;
  int64_t RenderStreamPosition = -1;
  // When set, PrintRender converts every page (Generate(0, 0)).
  bool ConvertOnPrintRender = true;

  // Event names only, in order.
  std::vector<std::string> Names() const;
  // "Name(Text)" for text events, "Name" otherwise: compact sequences.
  std::vector<std::string> Trace() const;
  // The events of one name.
  std::vector<Event> Of(const std::string& Name) const;

  void Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void CenterText(const std::string& Text, double X, double Y) override;
  void Ellipse(double X1, double Y1, double X2, double Y2) override;
  void FontChanged() override;
  void LeftText(const std::string& Text, double X, double Y) override;
  void LineTo(double X, double Y) override;
  void MoveTo(double X, double Y) override;
  void Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void Polyline(const std::vector<TPoint>& Points, int High) override;
  void Polygon(const std::vector<TPoint>& Points, int High) override;
  void RightText(const std::string& Text, double X, double Y) override;
  void PrintImageRect(double X1, double Y1, double X2, double Y2, TStream& ImageStream,
                      const std::string& ImageType) override;
  void PrintBitmapRect(double X1, double Y1, double X2, double Y2, TBitmap& Bitmap) override;
  void PrintBitmap(double X, double Y, double ScaleX, double ScaleY, TBitmap& Bitmap) override;
  void StretchDraw(const TRect& Rect, TGraphic& Graphic) override;
  void Draw(double X, double Y, TGraphic& Graphic) override;
  void PrintBlock(const std::string& Text, double X, double Y, double Width) override;
  void Rectangle(double X1, double Y1, double X2, double Y2) override;
  void FillRect(const TRect& Rect) override;
  void TextRect(const TRect& Rect, double X, double Y, const std::string& Text) override;
  void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) override;
  void DocBegin() override;
  void DocEnd() override;
  void PageBegin() override;
  void PageEnd() override;
  void PrintRender(TStream& Stream, const std::string& FileName) override;

 private:
  Event& Add(const std::string& Name, std::vector<double> Numbers = {}, const std::string& Text = {});
};

}  // namespace zefa
