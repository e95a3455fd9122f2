/*
 * Holds the drawing attributes (colours, pen, brush, font) and the two picture classes, bitmap and
 * icon, each of which owns an optional QImage. Attribute setters store their fields first and then
 * call Changed() once. Loading goes from cheap to costly: checks on the raw bytes, then the size
 * the header states, then the decoding, and the held picture is replaced only when all of it
 * succeeded. A bitmap is encoded anew when saved, while an icon keeps the file bytes it was loaded
 * from beside its decoded image.
 */
#include "platform/graphics.h"

#include "platform/jpeg_codec.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <algorithm>
#include <cmath>

namespace zefa {

namespace {

// The classic Windows scheme, as RGB triples, by system colour index.
constexpr uint8_t kSystemColors[][3] = {
    {212, 208, 200},  // 0 scroll bar
    {58, 110, 165},   // 1 desktop
    {10, 36, 106},    // 2 active caption
    {128, 128, 128},  // 3 inactive caption
    {212, 208, 200},  // 4 menu
    {255, 255, 255},  // 5 window
    {0, 0, 0},        // 6 window frame
    {0, 0, 0},        // 7 menu text
    {0, 0, 0},        // 8 window text
    {255, 255, 255},  // 9 caption text
    {212, 208, 200},  // 10 active border
    {212, 208, 200},  // 11 inactive border
    {128, 128, 128},  // 12 application workspace
    {10, 36, 106},    // 13 highlight
    {255, 255, 255},  // 14 highlight text
    {212, 208, 200},  // 15 button face
    {128, 128, 128},  // 16 button shadow
    {128, 128, 128},  // 17 grey text
    {0, 0, 0},        // 18 button text
    {212, 208, 200},  // 19 inactive caption text
    {255, 255, 255},  // 20 button highlight
    {64, 64, 64},     // 21 3D dark shadow
    {212, 208, 200},  // 22 3D light
    {0, 0, 0},        // 23 info text
    {255, 255, 225},  // 24 info background
    {0, 0, 0},        // 25 (unused)
    {0, 0, 128},      // 26 hot light
    {166, 202, 240},  // 27 gradient active caption
    {192, 192, 192},  // 28 gradient inactive caption
    {10, 36, 106},    // 29 menu highlight
    {212, 208, 200},  // 30 menu bar
};

// Half-even conversion of a size in pixels/points, kept inside int32 range.
int32_t RoundClamped(double v) {
  // The range tests come before the cast because converting an out-of-range double to int32_t is
  // undefined. NaN and infinities give 0. nearbyint in the default rounding mode takes 2.5 to 2
  // and 3.5 to 4.
  if (!std::isfinite(v)) return 0;
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}

// An uncompressed BMP whose pixel rows end before the file does: the header
// would have a few bytes make a page-sized picture of nothing.
bool TruncatedPlainBmp(const std::vector<uint8_t>& d) {
  // False means only that this check has no objection: other formats and odd headers go on to the
  // image reader.
  if (d.size() < 2 || d[0] != 'B' || d[1] != 'M') return false;
  // 14 bytes of file header and 40 of info header; the fixed offsets read below all lie within
  // these 54 bytes.
  if (d.size() < 54) return true;
  auto u32 = [&](size_t at) { return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24; };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); };
  const uint32_t offBits = u32(10), infoSize = u32(14);
  if (infoSize < 40) return false;  // the old core header: left to the reader
  const int64_t w = static_cast<int32_t>(u32(18)), h = static_cast<int32_t>(u32(22));
  const uint16_t bpp = u16(28);
  const uint32_t compression = u32(30);
  if (compression != 0 && compression != 3) return false;  // run-length data is checked by the reader
  if (w <= 0 || h == 0 || bpp == 0 || bpp > 32) return false;
  // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, which gives 12 bytes.
  // With w and bpp at least 1 the stride is at least 4, so the division below is never by zero.
  const int64_t stride = (w * bpp + 31) / 32 * 4;
  // A negative height marks rows stored top-down. h is 64 bits wide, so negating even INT32_MIN is
  // exact.
  const int64_t rows = h < 0 ? -h : h;
  // rows * stride > room, without forming the product (both can be near 2^32).
  const int64_t size = static_cast<int64_t>(d.size());
  if (static_cast<int64_t>(offBits) > size) return true;
  // The division rounds down to the whole rows that fit: 78 bytes with pixels from offset 54 and a
  // stride of 12 hold 2 rows, so a height of 3 counts as truncated.
  return rows > (size - static_cast<int64_t>(offBits)) / stride;
}

}  // namespace

uint32_t ColorToRGB(TColor c) {
  // A negative value names a system colour by its low byte: 0x8000000F gives index 15, the button
  // face. An index past the table gives 0, which is black.
  if (c >= 0) return static_cast<uint32_t>(c);
  const uint32_t index = static_cast<uint32_t>(c) & 0xFF;
  if (index >= std::size(kSystemColors)) return 0;
  const auto& t = kSystemColors[index];
  return RGB(t[0], t[1], t[2]);
}

// ---- Pen, brush, font -------------------------------------------------------

void TPen::Assign(const TPen& o) {
  if (&o == this) return;
  color_ = o.color_;
  style_ = o.style_;
  mode_ = o.mode_;
  width_ = o.width_;
  Changed();
}

TBrush::~TBrush() = default;

void TBrush::SetColor(TColor v) {
  // Setting the colour already held still has an effect when a bitmap or bsClear is in force: the
  // bitmap is dropped and the style becomes solid.
  if (v == color_ && !bitmap_ && style_ != bsClear) return;
  color_ = v;
  bitmap_.reset();
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle v) {
  // As with the colour, choosing a style drops the bitmap, even when the style itself stays the
  // same.
  if (v == style_ && !bitmap_) return;
  style_ = v;
  bitmap_.reset();
  Changed();
}

void TBrush::SetBitmap(const TBitmap* v) {
  if (!v && !bitmap_) return;
  // The brush owns a copy, so later changes to *v do not reach it. The copy is made before the old
  // bitmap is released, so v may even point to the brush's own. Null removes the bitmap and leaves
  // colour and style as they were.
  bitmap_ = v ? std::make_unique<TBitmap>(*v) : nullptr;
  Changed();
}

void TBrush::Assign(const TBrush& o) {
  if (&o == this) return;
  color_ = o.color_;
  style_ = o.style_;
  bitmap_ = o.bitmap_ ? std::make_unique<TBitmap>(*o.bitmap_) : nullptr;
  Changed();
}

// Heights are negative for an em height, so -16 at 96 pixels per inch reads as 12 points; a
// positive height reads as negative points.
int32_t TFont::Size() const { return RoundClamped(-static_cast<double>(height_) * 72.0 / ppi_); }

// Rounds to whole pixels: 10 points at 96 pixels per inch become -13, which Size() reads back as
// 9.75, rounded to 10.
void TFont::SetSize(int32_t points) { SetHeight(RoundClamped(-static_cast<double>(points) * ppi_ / 72.0)); }

// ppi_ stays the target's own. Between resolutions the height goes through whole points: -13 at 96
// is 10 points, which becomes -83 at 600.
void TFont::Assign(const TFont& o) {
  if (&o == this) return;
  name_ = o.name_;
  // A font from a surface of another resolution keeps its point size.
  if (o.ppi_ == ppi_)
    height_ = o.height_;
  else
    height_ = RoundClamped(-static_cast<double>(o.Size()) * ppi_ / 72.0);
  color_ = o.color_;
  style_ = o.style_;
  pitch_ = o.pitch_;
  charset_ = o.charset_;
  Changed();
}

// ---- Bitmap -----------------------------------------------------------------

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int32_t w, int32_t h) { SetSize(w, h); }

// A null image leaves the bitmap empty instead of holding a null QImage.
TBitmap::TBitmap(const QImage& image) {
  if (!image.isNull()) image_ = std::make_unique<QImage>(image);
}

TBitmap::TBitmap(const TBitmap& o) : monochrome_(o.monochrome_) {
  if (o.image_) image_ = std::make_unique<QImage>(*o.image_);
}

TBitmap& TBitmap::operator=(const TBitmap& o) {
  if (&o != this) {
    image_ = o.image_ ? std::make_unique<QImage>(*o.image_) : nullptr;
    monochrome_ = o.monochrome_;
  }
  return *this;
}

TBitmap::~TBitmap() = default;

int32_t TBitmap::Width() const { return image_ ? image_->width() : 0; }
int32_t TBitmap::Height() const { return image_ ? image_->height() : 0; }
bool TBitmap::Empty() const { return !image_ || image_->isNull() || image_->width() == 0 || image_->height() == 0; }

// A size of zero or less empties the bitmap, and one beyond the limits throws std::length_error.
// The sides are multiplied in 64 bits so that the area cannot overflow.
void TBitmap::SetSize(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) {
    image_.reset();
    return;
  }
  if (w > kMaxImageSide || h > kMaxImageSide || static_cast<int64_t>(w) * h > kMaxImagePixels)
    throw std::length_error("bitmap too large");
  if (image_ && image_->width() == w && image_->height() == h) return;
  // The new image is built apart, so an exception leaves the old picture in place. Its format has
  // no alpha channel, so a resize drops transparency; area outside the overlap stays white.
  auto img = std::make_unique<QImage>(w, h, QImage::Format_RGB32);
  if (img->isNull()) throw std::bad_alloc();
  img->fill(Qt::white);
  if (image_) {
    // Keep what overlaps, as a resized bitmap does.
    for (int y = 0; y < std::min(h, image_->height()); ++y)
      for (int x = 0; x < std::min(w, image_->width()); ++x) img->setPixel(x, y, image_->pixel(x, y));
  }
  image_ = std::move(img);
}

// An empty bitmap gives no bytes, which LoadFromBytes takes back as an empty bitmap. A failed
// encoding gives no bytes as well.
std::vector<uint8_t> TBitmap::SaveToBytes() const {
  if (Empty()) return {};
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImage out = monochrome_ ? image_->convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                           : image_->hasAlphaChannel() ? image_->convertToFormat(QImage::Format_ARGB32)
                                                       : image_->convertToFormat(QImage::Format_RGB32);
  if (!out.save(&buf, "BMP")) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Empty data clears the picture and counts as success. On false the previous picture and its
// monochrome mark are untouched.
bool TBitmap::LoadFromBytes(const std::vector<uint8_t>& data) {
  if (data.empty()) {
    image_.reset();
    return true;
  }
  if (TruncatedPlainBmp(data)) return false;
  // Data with the JPEG signature goes to the decoder in jpeg_codec.h and not to QImageReader; the
  // result is never marked monochrome.
  if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    QImage img;
    std::string error;
    if (!platform::DecodeJpeg(data.data(), data.size(), img, error)) return false;
    monochrome_ = false;
    image_ = std::make_unique<QImage>(std::move(img));
    return true;
  }
  // fromRawData does not copy, so data must outlive the buffer and the reader, as it does within
  // this call.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  // Keeps the picture as stored, ignoring any orientation recorded in its metadata.
  reader.setAutoTransform(false);
  // Refuse oversized pictures from the header, before any pixel is decoded.
  const QSize sz = reader.size();
  if (!sz.isValid() || sz.width() <= 0 || sz.height() <= 0 || sz.width() > kMaxImageSide ||
      sz.height() > kMaxImageSide || static_cast<int64_t>(sz.width()) * sz.height() > kMaxImagePixels)
    return false;
  // The limit is in megabytes, at 4 bytes a pixel, with 1 added because the division rounds down.
  // It is a static setting of Qt, so it holds for other readers in the process too.
  reader.setAllocationLimit(static_cast<int>(kMaxImagePixels * 4 / (1024 * 1024)) + 1);
  QImage img;
  if (!reader.read(&img) || img.isNull()) return false;
  // Remembers one-bit pictures so that SaveToBytes writes them with one bit again.
  monochrome_ = img.depth() == 1;
  image_ = std::make_unique<QImage>(std::move(img));
  return true;
}

std::unique_ptr<TGraphic> TBitmap::Clone() const { return std::make_unique<TBitmap>(*this); }

const QImage* TBitmap::Image() const { return image_.get(); }

// The bitmap keeps ownership. The pointer is null without an image and dangles once SetSize, a
// load or an assignment replaces the image.
QImage* TBitmap::MutableImage() { return image_.get(); }

// ---- Icons -----------------------------------------------------------------------

namespace {

// Little-endian reads without a bounds check: the caller must know that the bytes from at onwards
// exist.
uint16_t Le16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}

// An ICO file whose directory entries all lie within the data, and whose
// first image (the one drawn), when it is a bitmap, holds the header, colour
// table and pixel rows that its own header asks for, at most 256 a side.
bool PlausibleIco(const std::vector<uint8_t>& d) {
  // The file starts with a zero word, the type (1 for icons, so cursors are refused) and the image
  // count.
  if (d.size() < 6 || Le16(d, 0) != 0 || Le16(d, 2) != 1) return false;
  const size_t count = Le16(d, 4);
  // Each directory entry takes 16 bytes, so two images put the end of the directory at 38.
  const size_t dirEnd = 6 + 16 * count;
  if (count == 0 || d.size() < dirEnd) return false;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    const uint64_t n = Le32(d, e + 8), at = Le32(d, e + 12);
    // Both values are widened to 64 bits, so at + n cannot wrap around. Image data may not start
    // inside the directory.
    if (n == 0 || at < dirEnd || at + n > d.size()) return false;
  }
  const size_t at = Le32(d, 6 + 12), n = Le32(d, 6 + 8);
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A PNG image is accepted by its signature alone; its size is checked later, in LoadFromBytes.
  if (n >= 8 && std::equal(kPng, kPng + 8, d.begin() + static_cast<std::ptrdiff_t>(at))) return true;
  if (n < 40) return false;
  const uint32_t headerSize = Le32(d, at);
  const int64_t w = static_cast<int32_t>(Le32(d, at + 4)), h2 = static_cast<int32_t>(Le32(d, at + 8));
  const uint16_t bits = Le16(d, at + 14);
  const uint32_t compression = Le32(d, at + 16), used = Le32(d, at + 32);
  // The height in an icon's bitmap header counts the colour rows and the mask rows together, hence
  // up to 512 for 256 visible rows.
  if (headerSize < 40 || headerSize > n || w < 1 || w > 256 || h2 < 2 || h2 > 512 || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // Zero colours used means a full table, such as 16 entries at 4 bits. Above 8 bits no table is
  // counted.
  const uint64_t colours = bits <= 8 ? (used != 0 ? used : 1u << bits) : 0;
  if (colours > 256) return false;
  const uint64_t h = static_cast<uint64_t>(h2) / 2;
  const uint64_t xorRow = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4, andRow = (static_cast<uint64_t>(w) + 31) / 32 * 4;
  // For 32 by 32 at 4 bits: 40 header bytes, 16 * 4 for the table, and 32 rows of 16 colour and 4
  // mask bytes make 744.
  return headerSize + colours * 4 + h * (xorRow + andRow) <= n;
}

}  // namespace

TIcon::TIcon() = default;

// Encodes the image as an ICO file and loads that, so bytes and image belong together as for an
// icon from a file. A null image, a side over 256 or a failed write leaves the icon empty.
TIcon::TIcon(const QImage& image) {
  if (image.isNull() || image.width() > 256 || image.height() > 256) return;
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "ico");
  if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) return;
  LoadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TIcon::TIcon(const TIcon& o) : bytes_(o.bytes_) {
  if (o.image_) image_ = std::make_unique<QImage>(*o.image_);
}

TIcon& TIcon::operator=(const TIcon& o) {
  if (&o != this) {
    bytes_ = o.bytes_;
    image_ = o.image_ ? std::make_unique<QImage>(*o.image_) : nullptr;
  }
  return *this;
}

TIcon::~TIcon() = default;

int32_t TIcon::Width() const { return image_ ? image_->width() : 0; }
int32_t TIcon::Height() const { return image_ ? image_->height() : 0; }

// Empty data clears the icon and succeeds; a refusal leaves the old bytes and image as they were.
bool TIcon::LoadFromBytes(const std::vector<uint8_t>& data) {
  if (data.empty()) {
    bytes_.clear();
    image_.reset();
    return true;
  }
  if (!PlausibleIco(data)) return false;
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, "ico");
  const QSize sz = reader.size();
  if (!sz.isValid() || sz.width() <= 0 || sz.height() <= 0 || sz.width() > kMaxImageSide ||
      sz.height() > kMaxImageSide || static_cast<int64_t>(sz.width()) * sz.height() > kMaxImagePixels)
    return false;
  reader.setAllocationLimit(static_cast<int>(kMaxImagePixels * 4 / (1024 * 1024)) + 1);
  QImage img;
  if (!reader.read(&img) || img.isNull()) return false;
  // Stored only after the decoding succeeded, so the bytes kept always belong to the image beside
  // them.
  bytes_ = data;
  image_ = std::make_unique<QImage>(std::move(img));
  return true;
}

std::unique_ptr<TGraphic> TIcon::Clone() const { return std::make_unique<TIcon>(*this); }

}  // namespace zefa
