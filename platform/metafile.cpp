// Metafile pictures: the bytes as loaded, and the drawing read from them
// (an SVG document drawn by Qt SVG).
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <cctype>
#include <cstring>
#include <list>
#include <mutex>

#include "platform/graphics.h"
#include "platform/metafile_reader.h"
#include "platform/painting_canvas.h"

namespace zefa {

// What one metafile's bytes read as: the drawing, or why there is none.
class TMetafileDrawing {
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
    // Parsed at once, while the text lives: no copy of it is made.
    auto renderer =
        std::make_unique<QSvgRenderer>(QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer->isValid()) {
      error_ = "the metafile's drawing cannot be read";
      return;
    }
    width_ = header.Width;
    height_ = header.Height;
    clip_ = QRectF(header.ClipLeft, header.ClipTop, header.ClipRight - header.ClipLeft, header.ClipBottom - header.ClipTop);
    renderer_ = std::move(renderer);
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
    const QRectF kept(To.x() + clip_.x() * To.width(), To.y() + clip_.y() * To.height(), clip_.width() * To.width(),
                      clip_.height() * To.height());
    Painter.setClipRect(kept.normalized(), Qt::IntersectClip);
    renderer_->render(&Painter, To);
    Painter.restore();
  }

 private:
  std::unique_ptr<QSvgRenderer> renderer_;
  mutable std::mutex mutex_;  // a renderer is one object, shared by copies of the picture
  mutable std::mutex rasterMutex_;
  mutable std::shared_ptr<const QImage> raster_;
  mutable int32_t rasterW_ = 0, rasterH_ = 0, rasterDpi_ = 0;
  int32_t width_ = 0, height_ = 0;
  QRectF clip_{0, 0, 1, 1};  // the part drawn, in fractions of the picture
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
