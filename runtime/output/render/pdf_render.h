// The PDF renderer: render events become page-content operators of a PDF
// document (pdf_document.h) whose content streams are written as each page
// ends and whose other objects follow at DocEnd. Page coordinates (inches from the top-left corner) become PDF user
// space: x * 72 and (page height - y) * 72 points; numbers always with ".".
// Text goes out in Windows-1252 codes under the standard fonts' encoding.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/output/output_enums.h"
#include "runtime/output/render/pdf_document.h"
#include "runtime/output/render/render.h"

namespace zefa {

class TPKRenderPDF : public TPKRenderStream {
  ZF_CLASS(TPKRenderPDF)
 public:
  explicit TPKRenderPDF(TComponent* AOwner);
  ~TPKRenderPDF() override;

  // ---- Published ----
  bool UseCompression() const { return useCompression_; }
  void SetUseCompression(bool Value) { useCompression_ = Value; }
  // 1-100.
  int32_t ImageQuality() const { return imageQuality_; }
  void SetImageQuality(int32_t Value);
  // Resolution at which StretchDraw pictures become bitmaps.
  int32_t MetafileDPI() const { return metafileDPI_; }
  void SetMetafileDPI(int32_t Value) { metafileDPI_ = Value; }
  TPDFFontEncoding FontEncoding() const { return fontEncoding_; }
  void SetFontEncoding(TPDFFontEncoding Value) { fontEncoding_ = Value; }
  // Compresses one page content (zlib in practice); only with UseCompression.
  // Called once per page: see TCompressEvent for how to write it.
  TCompressEvent OnCompress;
  // Turns a stored image into a bitmap for PrintImageRect; without it
  // stored images are left out.
  TDecodeImageEvent OnDecodeImage;

  // ---- Text state (set by FontChanged) ----
  TPKPDFFont* CurrentFont() const { return document_ ? document_->CurrentFont : nullptr; }
  double FontSize() const { return document_ ? document_->FontSize : 0; }
  // Horizontal scale of the current font (1 = as designed): a face with no
  // standard counterpart is stretched or narrowed to the width the writer
  // measured for it.
  double HorizontalScale = 1;
  bool Underline = false;
  bool StrikeOut = false;
  double Rotation = 0;  // degrees

  // The document between DocBegin and DocEnd; null otherwise.
  TPKPDFDocument* Document() const { return document_; }

  // Width in inches of a UTF-8 text as the current font measures its
  // Windows-1252 bytes.
  double TextWidth(std::string_view Text) const;

  // ---- Render events ----
  void Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
  void CenterText(const std::string& Text, double X, double Y) override;
  void LeftText(const std::string& Text, double X, double Y) override;
  void RightText(const std::string& Text, double X, double Y) override;
  void PrintBlock(const std::string& Text, double X, double Y, double Width) override;
  void TextRect(const TRect& Rect, double X, double Y, const std::string& Text) override;
  void Ellipse(double X1, double Y1, double X2, double Y2) override;
  void FontChanged() override;
  void LineTo(double X, double Y) override;
  void MoveTo(double X, double Y) override;
  void Polyline(const std::vector<TPoint>& Points, int High) override;
  void Polygon(const std::vector<TPoint>& Points, int High) override;
  void Rectangle(double X1, double Y1, double X2, double Y2) override;
  void FillRect(const TRect& Rect) override;
  void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) override;
  void PrintImageRect(double X1, double Y1, double X2, double Y2, TStream& ImageStream,
                      const std::string& ImageType) override;
  void PrintBitmapRect(double X1, double Y1, double X2, double Y2, TBitmap& Bitmap) override;
  void PrintBitmap(double X, double Y, double ScaleX, double ScaleY, TBitmap& Bitmap) override;
  void StretchDraw(const TRect& Rect, TGraphic& Graphic) override;
  void Draw(double X, double Y, TGraphic& Graphic) override;
  void DocBegin() override;
  void DocEnd() override;
  void PageBegin() override;
  void PageEnd() override;
  // Appends the mask's first extension when FileName holds no "." at all,
  // creates the file and converts every page of Stream into it.
  void PrintRender(TStream& Stream, const std::string& FileName) override;
  // The texts written so far go out first: output keeps its order.
  void Print(std::string_view Text) override;

  // Largest bitmap (pixels) a StretchDraw picture is rasterised into; a
  // larger one is scaled down to fit.
  static constexpr int64_t kMaxStretchPixels = int64_t{1} << 25;

 private:
  struct TEllipseBox {
    double left, right, top, bottom, cx, cy, w, g;
  };
  struct TBezier {
    double x[4], y[4];
  };

  double H() const;
  double PX(double X) const { return X * 72.0; }
  double PY(double Y) const { return (H() - Y) * 72.0; }
  TPenStyle PenStyleNow() const;
  TBrushStyle BrushStyleNow() const;
  TColor PenColor() const;
  TColor BrushColor() const;
  void WritePenState();
  void WritePaint();
  void WriteLineTo(double X, double Y);
  void WriteCurve(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void WriteRectPath(bool Clip, double X1, double Y1, double X2, double Y2);
  TEllipseBox EllipseBox(double X1, double Y1, double X2, double Y2) const;
  void WriteArcPath(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4);
  // BlockWidth >= 0 spreads the text to that width (inches). MoveBackPart
  // moves the start back by that part of the text's width (1/2 centres it,
  // 1 right-aligns it).
  void WriteText(const std::string& Text, double X, double Y, double BlockWidth = -1, double MoveBackPart = 0);
  void MoveBack(double D, double& X, double& Y) const;
  void PlaceImage(const TGraphic& Picture, double X1, double Y1, double X2, double Y2);
  void ForgetGraphicsState();
  void SetOutputToPage();
  void ChooseFont();

  bool useCompression_ = false;
  int32_t imageQuality_ = 90;
  int32_t metafileDPI_ = 300;
  TPDFFontEncoding fontEncoding_ = feWinAnsiEncoding;
  TPKPDFDocument* document_ = nullptr;
  // Buffers reused by every text record: its Windows-1252 bytes (when it is
  // not plain ASCII) and its colour.
  std::string textBytes_, colorText_;
  // Text objects are written straight into texts_ (its first textsLen_
  // bytes are taken) and go to textsFor_, the output stream they were
  // written for, a large piece at a time: before anything else is printed,
  // when the output stream changes, when a page begins and when the
  // document ends. A write of its own for every text cost more than the
  // text. Its room (textsRoom_ bytes) is not cleared when made: a short
  // document touches only the pages it writes.
  std::unique_ptr<char[]> texts_;
  std::size_t textsRoom_ = 0;
  std::size_t textsLen_ = 0;
  TStream* textsFor_ = nullptr;
  static constexpr std::size_t kTextsPiece = 64 * 1024;
  void FlushTexts();
  // The last font size written in a text object, and its text.
  double sizeTextOf_ = 0;
  bool sizeTextValid_ = false;
  std::string sizeText_;
  // The texts of a line share their baseline: the last one written, and its
  // text, are kept likewise (told apart by their bits).
  uint64_t baselineOf_ = 0;
  bool baselineValid_ = false;
  std::size_t baselineLen_ = 0;
  char baselineText_[kMaxPDFFloat];
  // What the last font change chose, and from what: a snapshot restates its
  // font many times a page, mostly unchanged, and the choice (names
  // compared, the standard font looked up, the recorded size and sample
  // width weighed) is then the same. Only valid for the document it was
  // made in; forgotten when a document begins (a new one may take the
  // place of the last in memory).
  struct TFontChoice {
    const TPKPDFDocument* Document = nullptr;
    std::string Name, RecordedName;
    bool FixedPitch = false;
    TFontStyles Styles = 0;
    int32_t Size = 0;
    double RecordedHeight = 0, RecordedSampleWidth = 0;
    bool RecordedBold = false, RecordedItalic = false;
    TPKPDFFont* Font = nullptr;
    double FontSize = 0, HorizontalScale = 1;
  };
  TFontChoice fontChoice_;
  // Styles forced for the duration of one event (pen clear for FillRect,
  // brush clear for lines and arcs).
  bool penCleared_ = false;
  bool brushCleared_ = false;
};

void DefinePDFRenderProps();

}  // namespace zefa
