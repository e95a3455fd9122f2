// Renderers: components that turn a finished snapshot into a document of
// another format, the process-wide list of them, and the stream-writing base
// that the file formats share. The converter (render_converter.h) reads the
// snapshot and calls the render events below.
//
// Coordinates that reach a renderer are inches from the page's top-left
// corner, y growing downward. Integer rectangles are points (1/72 inch),
// integer point arrays 1/1248 inch.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/format.h"
#include "runtime/classes/string_list.h"
#include "runtime/output/engine_base.h"

namespace zefa {

class TStream;
class TFileStream;
class TPKConverter;
class TPKRender;

// ---- Registry -------------------------------------------------------------
// In registration order, duplicates kept. The list exists from the first
// registration to the removal of its last entry.

void RegisterRender(const std::string& Name, TPKRender* Render);
// Removes the entry whose object is Render (the name is not compared).
void UnregisterRender(const std::string& Name, TPKRender* Render);
// Clears Strings, then adds DisplayName and object of every active renderer.
void GetRenderList(TStrings& Strings);
// "Name|Mask|Name|Mask..." of the active renderers; empty when none.
void GetRenderFilter(std::string& Filter);
// Entries in the registry, active or not (0 when the list does not exist).
int RegisteredRenderCount();

// ---- Renderer -------------------------------------------------------------

class TPKRender : public TPKComponent {
  ZF_CLASS(TPKRender)
 public:
  explicit TPKRender(TComponent* AOwner);
  ~TPKRender() override;
  void beforeDestruction() override;

  bool Active() const { return active_; }
  void SetActive(bool Value) { active_ = Value; }
  const std::string& DisplayName() const { return displayName_; }
  // Re-registers: after a rename the renderer stands once, at the end.
  void SetDisplayName(const std::string& Value);
  const std::string& FileExtension() const { return fileExtension_; }
  void SetFileExtension(const std::string& Value) { fileExtension_ = Value; }

  // Set by the converter: page size from each page record (inches), pen
  // width from record 74 (inches), frame mode from record 35.
  double PageWidth = 0;
  double PageHeight = 0;
  double PenWidth = 0;
  uint8_t FrameMode = 0;
  // The converter feeding this renderer during Generate.
  TPKConverter* Converter = nullptr;
  // Line n is the text of macro 16 + n.
  TStringList& MacroStrings() { return *macroStrings_; }

  // Render events; all empty here.
  virtual void Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                   double Y4);
  virtual void Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                     double X4, double Y4);
  virtual void CenterText(const std::string& Text, double X, double Y);  // X centre, Y baseline
  virtual void Ellipse(double X1, double Y1, double X2, double Y2);
  virtual void FontChanged();
  virtual void LeftText(const std::string& Text, double X, double Y);
  virtual void LineTo(double X, double Y);
  virtual void MoveTo(double X, double Y);
  virtual void Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                   double Y4);
  // Points in 1/1248 inch; High is the index of the last point.
  virtual void Polyline(const std::vector<TPoint>& Points, int High);
  virtual void Polygon(const std::vector<TPoint>& Points, int High);
  virtual void RightText(const std::string& Text, double X, double Y);
  // ImageStream holds the image bytes, positioned at 0.
  virtual void PrintImageRect(double X1, double Y1, double X2, double Y2, TStream& ImageStream,
                              const std::string& ImageType);
  virtual void PrintBitmapRect(double X1, double Y1, double X2, double Y2, TBitmap& Bitmap);
  // X, Y top-left corner; ScaleX, ScaleY scale factors, not inches.
  virtual void PrintBitmap(double X, double Y, double ScaleX, double ScaleY, TBitmap& Bitmap);
  virtual void StretchDraw(const TRect& Rect, TGraphic& Graphic);  // Rect in points
  virtual void Draw(double X, double Y, TGraphic& Graphic);
  virtual void PrintBlock(const std::string& Text, double X, double Y, double Width);
  virtual void Rectangle(double X1, double Y1, double X2, double Y2);
  virtual void FillRect(const TRect& Rect);  // points
  virtual void TextRect(const TRect& Rect, double X, double Y, const std::string& Text);
  // X3, Y3: width and height of the corner ellipse.
  virtual void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  virtual void DocBegin();
  // Called at the end of a conversion, also after a failure.
  virtual void DocEnd();
  virtual void PageBegin();
  virtual void PageEnd();
  // Renders the snapshot in Stream into the file FileName.
  virtual void PrintRender(TStream& Stream, const std::string& FileName);

 private:
  bool active_ = true;
  std::string displayName_;
  std::string fileExtension_;
  TStringList* macroStrings_ = nullptr;
  bool registered_ = false;
};

// A renderer that writes text to a stream.
class TPKRenderStream : public TPKRender {
  ZF_CLASS(TPKRenderStream)
 public:
  explicit TPKRenderStream(TComponent* AOwner);
  ~TPKRenderStream() override;

  // Where Print writes; subclasses point it at other streams while they
  // build a document.
  TStream* OutputStream = nullptr;
  // The destination of the finished document.
  TStream* TargetStream = nullptr;

  // Writes the bytes of Text (nothing for an empty text).
  virtual void Print(std::string_view Text);
  virtual void PrintF(std::string_view Fmt, const std::vector<TVarRec>& Args);
  // Text followed by CR LF.
  virtual void PrintLn(std::string_view Text);
  virtual void PrintLnF(std::string_view Fmt, const std::vector<TVarRec>& Args);

  // Creates (or truncates) FileName, keeps it as the owned stream and
  // makes it the target and output stream. With GivenFile set, that stream
  // is the target and output stream instead and no file is opened.
  void OpenFile(const std::string& FileName);
  // The caller's stream that stands for the output file (a host that makes
  // the file itself, to replace the old one only once the new one is whole).
  TStream* GivenFile = nullptr;
  void SetStream(TStream* Stream);
  // Closes the owned file (if any); the target and output streams are reset
  // when they were that file.
  void CloseFile();

 private:
  TFileStream* ownedFile_ = nullptr;
};

// Rasterises a picture stretched over a WidthPt by HeightPt rectangle
// (points) at Dpi: at most MaxPixels in all and kMaxImageSide a side, the
// aspect kept. False, and Out untouched, when a side comes to under one pixel
// or the picture cannot be drawn.
bool RasterizeStretched(TGraphic& Graphic, double WidthPt, double HeightPt, int32_t Dpi, int64_t MaxPixels,
                        TBitmap& Out);

void DefineRenderProps();

}  // namespace zefa
