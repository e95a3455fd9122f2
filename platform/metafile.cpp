// Metafile pictures: the bytes as loaded, and the drawing read from them
// (an SVG document drawn by Qt SVG, through the SVG library).
#include <QtCore/QByteArray>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

#include "platform/dynamic_library.h"
#include "platform/graphics.h"
#include "platform/metafile_reader.h"
#include "platform/painting_canvas.h"
#include "platform/svg_library.h"

namespace zefa {

namespace {

// A number of the drawing (written in the C locale, read here in any).
double NumberOf(const std::string& Text, double Otherwise = 0) {
  double v = Otherwise;
  const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  return ec == std::errc() && end != Text.data() ? v : Otherwise;
}

// The value of attribute Name in the start tag Tag ("" when it has none).
std::string AttributeOf(const std::string& Tag, const char* Name) {
  const std::string key = std::string(" ") + Name + "=\"";
  const size_t at = Tag.find(key);
  if (at == std::string::npos) return {};
  const size_t close = Tag.find('"', at + key.size());
  return close == std::string::npos ? std::string() : Tag.substr(at + key.size(), close - at - key.size());
}

// Raises each text marked as bottom-aligned (platform::kBottomAlignedMark)
// by the descent of the font it is drawn in, so that the bottom of its
// letters' cell, not its baseline, stands on its reference point. A turned
// text turns about its reference point, which stays where it is.
void RaiseBottomAlignedText(std::string& Svg) {
  const std::string mark = std::string("<text ") + platform::kBottomAlignedMark;
  size_t at = Svg.find(mark);
  if (at == std::string::npos) return;
  // Written afresh in one pass: a drawing may hold many such texts.
  std::string out;
  out.reserve(Svg.size());
  size_t copied = 0;
  for (; at != std::string::npos; at = Svg.find(mark, at + mark.size())) {
    const size_t end = Svg.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = Svg.substr(at, end - at);
    const double size = NumberOf(AttributeOf(tag, "font-size"));
    const size_t y = tag.find(" y=\"");
    if (!(size > 0) || y == std::string::npos) continue;
    const size_t yEnd = tag.find('"', y + 4);
    if (yEnd == std::string::npos) continue;
    const double baseline = NumberOf(tag.substr(y + 4, yEnd - (y + 4)), std::nan(""));
    // Measured large, where the metrics are not rounded to whole pixels.
    constexpr int kMeasure = 1000;
    QFont font(QString::fromStdString(AttributeOf(tag, "font-family")));
    font.setPixelSize(kMeasure);
    if (const double weight = NumberOf(AttributeOf(tag, "font-weight")); weight >= 1 && weight <= 1000)
      font.setWeight(static_cast<QFont::Weight>(static_cast<int>(weight)));
    font.setItalic(AttributeOf(tag, "font-style") == "italic");
    const double raised = baseline - QFontMetricsF(font).descent() / kMeasure * size;
    char number[64];
    const auto written = std::to_chars(number, number + sizeof number, raised, std::chars_format::fixed, 4);
    if (!std::isfinite(raised) || written.ec != std::errc()) continue;
    out.append(Svg, copied, at + y + 4 - copied);
    out.append(number, static_cast<size_t>(written.ptr - number));
    copied = at + yEnd;
  }
  out.append(Svg, copied, std::string::npos);
  Svg = std::move(out);
}

}  // namespace

// What one metafile's bytes read as: the drawing, or why there is none.
class TMetafileDrawing {
 private:
  // The SVG library's calls, looked up once.
  struct TSvgCalls {
    platform::TSvgOpen Open;
    platform::TSvgRender Render;
    platform::TSvgFree Free;
    static const TSvgCalls* Get() {
      static const TSvgCalls calls{
          reinterpret_cast<platform::TSvgOpen>(platform::SvgLibraryExport("ZefaSvgOpen")),
          reinterpret_cast<platform::TSvgRender>(platform::SvgLibraryExport("ZefaSvgRender")),
          reinterpret_cast<platform::TSvgFree>(platform::SvgLibraryExport("ZefaSvgFree"))};
      return &calls;
    }
  };
  struct TFreeDrawing {
    platform::TSvgFree Free;
    void operator()(void* Drawing) const {
      if (Free) Free(Drawing);
    }
  };

 public:
  explicit TMetafileDrawing(const std::vector<uint8_t>& Bytes) {
    platform::MetafileHeader header;
    std::string svg;
    if (!platform::MetafileToSvg(Bytes, header, svg, error_)) return;
    // Each element of the drawing costs this program a parsed node and a
    // paint every time the picture is drawn: a drawing of more parts than
    // any chart or logo has is refused before it is parsed.
    size_t elements = 0;
    for (size_t i = 0; i + 1 < svg.size(); ++i)
      if (svg[i] == '<' && std::isalpha(static_cast<unsigned char>(svg[i + 1]))) ++elements;
    if (elements > kMaxDrawingElements) {
      error_ = "the metafile's drawing has too many parts (" + std::to_string(elements) + "; at most " +
               std::to_string(kMaxDrawingElements) + ")";
      return;
    }
    RaiseBottomAlignedText(svg);
    try {
      svg_ = TSvgCalls::Get();
    } catch (const std::exception& e) {
      error_ = std::string("the metafile's drawing cannot be read without the SVG library: ") + e.what();
      return;
    }
    void* drawing = svg_->Open(svg.data(), svg.size());
    if (!drawing) {
      error_ = "the metafile's drawing cannot be read";
      return;
    }
    width_ = header.Width;
    height_ = header.Height;
    renderer_.get_deleter().Free = svg_->Free;
    renderer_.reset(drawing);
  }

  // Most elements a drawing may have.
  static constexpr size_t kMaxDrawingElements = 20000;

  bool Valid() const { return renderer_ != nullptr; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const std::string& Error() const { return error_; }

  // The raster of this size and resolution that Make paints, kept for the
  // next call of the same: a picture shown on every page of a document is
  // painted once.
  template <typename F>
  std::shared_ptr<const QImage> Raster(int32_t W, int32_t H, int32_t Dpi, F Make) const {
    std::lock_guard<std::mutex> lock(rasterMutex_);
    if (!raster_ || rasterW_ != W || rasterH_ != H || rasterDpi_ != Dpi) {
      raster_ = Make();
      rasterW_ = W, rasterH_ = H, rasterDpi_ = Dpi;
    }
    return raster_;
  }

  void Paint(QPainter& Painter, const QRectF& To) const {
    if (!renderer_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Painter.save();
    // Smooth edges need plain source-over drawing (a canvas may be set to a
    // raster operation, under which nothing is antialiased).
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    // What the file draws outside its frame is not part of the picture.
    // (libemf2svg would cut an EMF's drawing off at its frame taken at 96
    // pixels per inch, most of it for a file made for a finer reference
    // device; Qt SVG does not apply that clip.)
    Painter.setClipRect(To.normalized(), Qt::IntersectClip);
    svg_->Render(renderer_.get(), &Painter, &To);
    Painter.restore();
  }

 private:
  const TSvgCalls* svg_ = nullptr;
  std::unique_ptr<void, TFreeDrawing> renderer_{nullptr, TFreeDrawing{}};
  mutable std::mutex mutex_;  // a renderer is one object, shared by copies of the picture
  mutable std::mutex rasterMutex_;
  mutable std::shared_ptr<const QImage> raster_;
  mutable int32_t rasterW_ = 0, rasterH_ = 0, rasterDpi_ = 0;
  int32_t width_ = 0, height_ = 0;
  std::string error_;
};

namespace {

// The same picture is loaded again and again (a logo on every page of a
// snapshot, a linked file at each paint of the page designer): the last
// few readings are kept, failures included.
constexpr size_t kKeptDrawings = 16;
struct KeptDrawing {
  std::vector<uint8_t> Bytes;
  std::shared_ptr<const TMetafileDrawing> Drawing;
};

std::shared_ptr<const TMetafileDrawing> DrawingOf(const std::vector<uint8_t>& Bytes) {
  static std::mutex mutex;
  static std::list<KeptDrawing> kept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->Bytes == Bytes) {
        kept.splice(kept.begin(), kept, it);
        return kept.front().Drawing;
      }
  }
  auto drawing = std::make_shared<const TMetafileDrawing>(Bytes);
  std::lock_guard<std::mutex> lock(mutex);
  kept.push_front(KeptDrawing{Bytes, drawing});
  if (kept.size() > kKeptDrawings) kept.pop_back();
  return drawing;
}

const std::string kNoError;

}  // namespace

void TGraphic::PaintVectors(QPainter&, const QRectF&) const {}

TMetafile::TMetafile() = default;
TMetafile::TMetafile(const TMetafile& o) : TGraphic(o), bytes_(o.bytes_), drawing_(o.drawing_), image_(o.image_) {}
TMetafile& TMetafile::operator=(const TMetafile& o) {
  bytes_ = o.bytes_;
  drawing_ = o.drawing_;
  image_ = o.image_;
  return *this;
}
TMetafile::~TMetafile() = default;

int32_t TMetafile::Width() const { return Valid() ? drawing_->Width() : 0; }
int32_t TMetafile::Height() const { return Valid() ? drawing_->Height() : 0; }
bool TMetafile::Valid() const { return drawing_ && drawing_->Valid(); }
const std::string& TMetafile::Error() const { return drawing_ ? drawing_->Error() : kNoError; }

bool TMetafile::LoadFromBytes(const std::vector<uint8_t>& data) {
  bytes_ = data;
  image_.reset();
  drawing_ = data.empty() ? nullptr : DrawingOf(data);
  return true;
}

const QImage* TMetafile::Image() const {
  // A picture larger than a reader would accept as a bitmap has no image
  // (it still draws as vectors).
  if (!Valid() || static_cast<int64_t>(Width()) * Height() > kMaxImagePixels) return nullptr;
  if (!image_) {
    auto image = std::make_shared<QImage>(Width(), Height(), QImage::Format_RGB32);
    if (image->isNull()) return nullptr;
    image->fill(Qt::white);
    QPainter painter(image.get());
    drawing_->Paint(painter, QRectF(0, 0, Width(), Height()));
    painter.end();
    image_ = std::move(image);
  }
  return image_.get();
}

std::shared_ptr<const QImage> TMetafile::RasterAt(int32_t W, int32_t H, int32_t Dpi) const {
  if (!Valid() || W < 1 || H < 1) return nullptr;
  return drawing_->Raster(W, H, Dpi, [&]() -> std::shared_ptr<const QImage> {
    PaintingCanvas canvas(W, H, Dpi, Dpi);
    canvas.StretchDraw(TRect{0, 0, W, H}, *this);
    const QImage* image = canvas.Image();
    return image ? std::make_shared<const QImage>(*image) : nullptr;
  });
}

void TMetafile::PaintVectors(QPainter& Painter, const QRectF& To) const {
  if (Valid()) drawing_->Paint(Painter, To);
}

}  // namespace zefa
