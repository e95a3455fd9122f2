// Colours, pen, brush and font objects and the graphics (bitmaps, icons,
// metafiles) that canvases draw. The enumerations keep the class library's
// ordinals: they are stored in snapshot and project files.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QRectF;

namespace zefa {

// 0x00BBGGRR; a value with the top bit set is a system colour (index in the
// low byte); clNone and clDefault are markers.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBtnFace = clSystemColor | 15, clWindow = clSystemColor | 5,
                 clWindowText = clSystemColor | 8, clHighlight = clSystemColor | 13;

// A plain RGB value with system colours resolved (fixed classic table).
uint32_t ColorToRGB(TColor c);
inline uint8_t GetRValue(uint32_t rgb) { return rgb & 0xFF; }
inline uint8_t GetGValue(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
inline uint8_t GetBValue(uint32_t rgb) { return (rgb >> 16) & 0xFF; }
inline uint32_t RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
enum TFillStyle : uint8_t { fsSurface, fsBorder };

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};
struct TSize {
  int32_t cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};
inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }

class TBitmap;

// Pen, brush and font notify their owner (the canvas, the report) of every
// change through one OnChange slot, as the class library's graphics objects do.
class TGraphicsObject {
 public:
  virtual ~TGraphicsObject() = default;
  std::function<void(TGraphicsObject* Sender)> OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
};

class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor v) { if (v != color_) { color_ = v; Changed(); } }
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle v) { if (v != style_) { style_ = v; Changed(); } }
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode v) { if (v != mode_) { mode_ = v; Changed(); } }
  int32_t Width() const { return width_; }
  void SetWidth(int32_t v) { if (v < 0) v = 0; if (v != width_) { width_ = v; Changed(); } }
  void Assign(const TPen& o);

 private:
  TColor color_ = clBlack;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  int32_t width_ = 1;
};

class TBrush : public TGraphicsObject {
 public:
  ~TBrush() override;
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle v);
  // The pattern bitmap (not owned: the brush keeps a copy); null for none.
  const TBitmap* Bitmap() const { return bitmap_.get(); }
  void SetBitmap(const TBitmap* v);
  void Assign(const TBrush& o);

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  std::unique_ptr<TBitmap> bitmap_;
};

class TFont : public TGraphicsObject {
 public:
  const std::string& Name() const { return name_; }
  void SetName(const std::string& v) { if (v != name_) { name_ = v; Changed(); } }
  // Height in pixels: negative for the character (em) height, positive for
  // the cell height; Size is points at PixelsPerInch.
  int32_t Height() const { return height_; }
  void SetHeight(int32_t v) { if (v != height_) { height_ = v; Changed(); } }
  int32_t Size() const;
  void SetSize(int32_t points);
  int32_t PixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int32_t v) { if (v > 0) ppi_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { if (v != color_) { color_ = v; Changed(); } }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v) { if (v != style_) { style_ = v; Changed(); } }
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch v) { if (v != pitch_) { pitch_ = v; Changed(); } }
  uint8_t Charset() const { return charset_; }
  void SetCharset(uint8_t v) { if (v != charset_) { charset_ = v; Changed(); } }
  void Assign(const TFont& o);

 private:
  std::string name_ = "Arial";
  int32_t height_ = -13;  // 10 points at 96 pixels per inch
  int32_t ppi_ = 96;
  TColor color_ = clBlack;
  TFontStyles style_ = 0;
  TFontPitch pitch_ = fpDefault;
  uint8_t charset_ = 1;
};

// Pictures. A graphic keeps the bytes it was loaded from (its file image),
// which snapshot and project files store as they are.
class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual bool Empty() const = 0;
  // False for a picture that cannot be drawn (a metafile whose bytes could
  // not be read).
  virtual bool Valid() const { return !Empty(); }
  virtual std::vector<uint8_t> SaveToBytes() const = 0;
  virtual bool LoadFromBytes(const std::vector<uint8_t>& data) = 0;
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
  // The picture as an image to draw (null when it has none).
  virtual const QImage* Image() const = 0;
  virtual const char* Kind() const = 0;  // "Bitmap", "Icon", "Metafile", "JPEG"
  // True for a picture drawn as vectors (PaintVectors) rather than from
  // its image; a valid one is drawn that way on every canvas.
  virtual bool HasVectors() const { return false; }
  // Draws the picture stretched over To (any painter: a page, a printer, a
  // bitmap); nothing for a picture without vectors.
  virtual void PaintVectors(QPainter& Painter, const QRectF& To) const;
};

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int32_t w, int32_t h);
  explicit TBitmap(const QImage& image);
  TBitmap(const TBitmap& o);
  TBitmap& operator=(const TBitmap& o);
  ~TBitmap() override;

  int32_t Width() const override;
  int32_t Height() const override;
  bool Empty() const override;
  void SetSize(int32_t w, int32_t h);
  bool Monochrome() const { return monochrome_; }
  void SetMonochrome(bool v) { monochrome_ = v; }
  // BMP file image.
  std::vector<uint8_t> SaveToBytes() const override;
  // BMP, JPEG (through libjpeg) or PNG (or another format the image readers
  // know), bounded in size.
  bool LoadFromBytes(const std::vector<uint8_t>& data) override;
  std::unique_ptr<TGraphic> Clone() const override;
  const QImage* Image() const override;
  QImage* MutableImage();
  const char* Kind() const override { return "Bitmap"; }

 private:
  std::unique_ptr<QImage> image_;
  bool monochrome_ = false;
};

// An icon: its ICO file image, kept byte for byte as loaded (saving gives it
// back unchanged), and the first image of the file to draw.
class TIcon : public TGraphic {
 public:
  TIcon();
  // A one-image icon made from image (sides 1 to 256).
  explicit TIcon(const QImage& image);
  TIcon(const TIcon& o);
  TIcon& operator=(const TIcon& o);
  ~TIcon() override;

  int32_t Width() const override;
  int32_t Height() const override;
  bool Empty() const override { return !image_; }
  // ICO file image.
  std::vector<uint8_t> SaveToBytes() const override { return bytes_; }
  // An ICO file image whose directory lies within the data; empty data
  // empties the icon. Anything else is refused and leaves the icon as it was.
  bool LoadFromBytes(const std::vector<uint8_t>& data) override;
  std::unique_ptr<TGraphic> Clone() const override;
  const QImage* Image() const override { return image_.get(); }
  const char* Kind() const override { return "Icon"; }

 private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<QImage> image_;
};

class TMetafileDrawing;

// A Windows metafile (WMF, placeable or not, or EMF). It keeps the bytes it
// was loaded from unchanged (saving gives them back); what can be read of
// them becomes a drawing in vectors, at the picture's own size from its
// header (pixels at 96 per inch). Bytes that cannot be read are kept all the
// same, but the picture is not valid and nothing draws it; Error() says why.
class TMetafile : public TGraphic {
 public:
  TMetafile();
  TMetafile(const TMetafile& o);
  TMetafile& operator=(const TMetafile& o);
  ~TMetafile() override;

  int32_t Width() const override;
  int32_t Height() const override;
  bool Empty() const override { return bytes_.empty(); }
  bool Valid() const override;
  std::vector<uint8_t> SaveToBytes() const override { return bytes_; }
  // Takes any bytes: they are kept; empty data empties the picture.
  bool LoadFromBytes(const std::vector<uint8_t>& data) override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }
  // The drawing rasterised at its own size on white (null when not valid).
  const QImage* Image() const override;
  const char* Kind() const override { return "Metafile"; }
  bool HasVectors() const override { return Valid(); }
  void PaintVectors(QPainter& Painter, const QRectF& To) const override;
  // The drawing stretched over W x H pixels at Dpi, as a painting canvas of
  // that size draws it; the last raster is kept with the drawing (shared by
  // every copy of the picture), so a picture on every page is painted once.
  // Null when not valid.
  std::shared_ptr<const QImage> RasterAt(int32_t W, int32_t H, int32_t Dpi) const;
  // Why the bytes could not be read (empty when they could, or for none).
  const std::string& Error() const;

 private:
  std::vector<uint8_t> bytes_;
  std::shared_ptr<const TMetafileDrawing> drawing_;
  mutable std::shared_ptr<QImage> image_;
};

// Largest picture side and pixel count a reader accepts from outside data.
constexpr int32_t kMaxImageSide = 32768;
constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

}  // namespace zefa
