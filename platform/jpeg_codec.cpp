/*
 * Turns pictures into JPEG bytes and back through a libjpeg that is opened at run time. The
 * encoders funnel down: a graphic gives its image, an image becomes packed RGB rows, and
 * EncodeJpegRgb checks them and runs EncodeRaw; DecodeJpeg does the same with DecodeRaw. The
 * public functions test Jpeg().Error first, because the raw ones call through its function
 * pointers unchecked. Errors inside libjpeg return by longjmp, so buffers and messages that must
 * outlast a jump sit in a heap-allocated state object owned by the public function.
 */
#include "platform/jpeg_codec.h"
#include "platform/dynamic_library.h"

#include <QtGui/QImage>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <jpeglib.h>

namespace zefa::platform {

namespace {

// libjpeg is loaded when the first picture is encoded or decoded, by the
// name of the library the sources were built against: a run without JPEG
// pictures neither maps it nor binds its symbols.
struct JpegLibrary {
  // decltype takes each signature from the libjpeg headers without referring to the symbol itself,
  // so these pointers need nothing from the library at link time. They stay null until Jpeg()
  // binds them.
  decltype(&::jpeg_std_error) std_error = nullptr;
  decltype(&::jpeg_CreateCompress) CreateCompress = nullptr;
  decltype(&::jpeg_CreateDecompress) CreateDecompress = nullptr;
  decltype(&::jpeg_destroy_compress) destroy_compress = nullptr;
  decltype(&::jpeg_destroy_decompress) destroy_decompress = nullptr;
  decltype(&::jpeg_mem_dest) mem_dest = nullptr;
  decltype(&::jpeg_mem_src) mem_src = nullptr;
  decltype(&::jpeg_set_defaults) set_defaults = nullptr;
  decltype(&::jpeg_set_quality) set_quality = nullptr;
  decltype(&::jpeg_start_compress) start_compress = nullptr;
  decltype(&::jpeg_write_scanlines) write_scanlines = nullptr;
  decltype(&::jpeg_finish_compress) finish_compress = nullptr;
  decltype(&::jpeg_read_header) read_header = nullptr;
  decltype(&::jpeg_start_decompress) start_decompress = nullptr;
  decltype(&::jpeg_read_scanlines) read_scanlines = nullptr;
  decltype(&::jpeg_finish_decompress) finish_decompress = nullptr;
  std::string Error;  // empty when every function was found
};

// How a missing function is told.
constexpr const char* kJpegLacks = "the JPEG library lacks ";

// Loaded once, never unloaded.
const JpegLibrary& Jpeg() {
  // The static initialiser runs once, even with several threads calling, and a failure is kept as
  // well: after a failed load every later call sees the same Error and no new attempt is made.
  static const JpegLibrary library = [] {
    JpegLibrary l;
    // RTLD_NOW makes unresolved references fail here rather than in the middle of a picture;
    // RTLD_LOCAL keeps the library's symbols from serving other libraries loaded later.
    void* h = dlopen(ZF_JPEG_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      // dlerror() may return null, and a std::string cannot be built from that, hence the fallback
      // to the library name.
      const char* why = dlerror();
      l.Error = std::string("the JPEG library cannot be loaded: ") + (why ? why : ZF_JPEG_SONAME);
      return l;
    }
    BindExport(h, "jpeg_std_error", l.std_error, l.Error, kJpegLacks);
    BindExport(h, "jpeg_CreateCompress", l.CreateCompress, l.Error, kJpegLacks);
    BindExport(h, "jpeg_CreateDecompress", l.CreateDecompress, l.Error, kJpegLacks);
    BindExport(h, "jpeg_destroy_compress", l.destroy_compress, l.Error, kJpegLacks);
    BindExport(h, "jpeg_destroy_decompress", l.destroy_decompress, l.Error, kJpegLacks);
    BindExport(h, "jpeg_mem_dest", l.mem_dest, l.Error, kJpegLacks);
    BindExport(h, "jpeg_mem_src", l.mem_src, l.Error, kJpegLacks);
    BindExport(h, "jpeg_set_defaults", l.set_defaults, l.Error, kJpegLacks);
    BindExport(h, "jpeg_set_quality", l.set_quality, l.Error, kJpegLacks);
    BindExport(h, "jpeg_start_compress", l.start_compress, l.Error, kJpegLacks);
    BindExport(h, "jpeg_write_scanlines", l.write_scanlines, l.Error, kJpegLacks);
    BindExport(h, "jpeg_finish_compress", l.finish_compress, l.Error, kJpegLacks);
    BindExport(h, "jpeg_read_header", l.read_header, l.Error, kJpegLacks);
    BindExport(h, "jpeg_start_decompress", l.start_decompress, l.Error, kJpegLacks);
    BindExport(h, "jpeg_read_scanlines", l.read_scanlines, l.Error, kJpegLacks);
    BindExport(h, "jpeg_finish_decompress", l.finish_decompress, l.Error, kJpegLacks);
    return l;
  }();
  return library;
}

// libjpeg's default error_exit calls exit(); ours jumps back to EncodeRaw
// with the formatted message. The jump crosses only libjpeg's C frames, and
// everything that changes after setjmp lives in the caller's State, not in
// EncodeRaw's own locals.
struct State {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  unsigned char* buffer = nullptr;  // malloc'd by libjpeg's memory destination
  unsigned long size = 0;
};

// Must not return, since libjpeg does not expect to continue after error_exit. The text is
// formatted before the jump, while the error details in cinfo are still there.
void ErrorExit(j_common_ptr cinfo) {
  auto* st = static_cast<State*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, st->message);
  std::longjmp(st->jump, 1);
}

// Replace the handlers that would write warnings and errors to stderr. Warnings are dropped
// without being counted, so only error_exit stops a run.
void SilentMessage(j_common_ptr, int) {}
void SilentOutput(j_common_ptr) {}

// On success st->buffer holds the file (free with std::free).
bool EncodeRaw(State* st, const uint8_t* rgb, int32_t width, int32_t height, std::size_t stride, int quality) {
  const JpegLibrary& jpeg = Jpeg();
  // std_error fills in the whole default handler table, so our own handlers have to be set after
  // it. Both steps come before CreateCompress, which can already report an error.
  st->cinfo.err = jpeg.std_error(&st->err);
  st->cinfo.client_data = st;  // kept by jpeg_create_compress
  st->err.error_exit = ErrorExit;
  st->err.emit_message = SilentMessage;
  st->err.output_message = SilentOutput;
  st->message[0] = '\0';
  // Returns 0 when the jump point is set and 1 when ErrorExit comes back here, so it has to stand
  // before the first libjpeg call that can fail.
  if (setjmp(st->jump)) {
    jpeg.destroy_compress(&st->cinfo);
    std::free(st->buffer);
    st->buffer = nullptr;
    return false;
  }
  // The jpeg_create_compress macro would call the linked symbol, so the function behind it is
  // called directly with the same two values. libjpeg compares them with its own and raises an
  // error if header and library disagree.
  jpeg.CreateCompress(&st->cinfo, JPEG_LIB_VERSION, sizeof(struct jpeg_compress_struct));
  // With buffer null, libjpeg allocates the memory itself and enlarges it as needed;
  // finish_compress stores the final pointer and size in the state.
  jpeg.mem_dest(&st->cinfo, &st->buffer, &st->size);
  st->cinfo.image_width = static_cast<JDIMENSION>(width);
  st->cinfo.image_height = static_cast<JDIMENSION>(height);
  st->cinfo.input_components = 3;
  st->cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, as the file's colour space is derived from it, and
  // would overwrite a quality chosen earlier. The TRUE given to set_quality limits the
  // quantisation tables to baseline values.
  jpeg.set_defaults(&st->cinfo);
  jpeg.set_quality(&st->cinfo, quality, TRUE);
  jpeg.start_compress(&st->cinfo, TRUE);
  while (st->cinfo.next_scanline < st->cinfo.image_height) {
    // libjpeg's row type is not const, though the compressor only reads the row. write_scanlines
    // advances next_scanline, which drives the loop: with a stride of 16, row 2 starts at byte 32.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(st->cinfo.next_scanline) * stride);
    jpeg.write_scanlines(&st->cinfo, &row, 1);
  }
  jpeg.finish_compress(&st->cinfo);
  jpeg.destroy_compress(&st->cinfo);
  return true;
}


struct DecodeState {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // These live outside DecodeRaw's frame, so the jump skips no destructor.
  QImage image;
  std::vector<uint8_t> row;
  // Set when one of DecodeRaw's own checks turns the picture down; null when libjpeg failed, in
  // which case message holds the reason.
  const char* refusal = nullptr;
};

// Separate from ErrorExit because client_data points to a DecodeState here, whose layout differs
// from State's.
void DecodeErrorExit(j_common_ptr cinfo) {
  auto* st = static_cast<DecodeState*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, st->message);
  std::longjmp(st->jump, 1);
}

// The picture is refused from its header when it is larger than the picture
// readers accept; a damaged file ends in DecodeErrorExit, never in exit().
bool DecodeRaw(DecodeState* st, const uint8_t* data, std::size_t size) {
  const JpegLibrary& jpeg = Jpeg();
  st->cinfo.err = jpeg.std_error(&st->err);
  st->cinfo.client_data = st;
  st->err.error_exit = DecodeErrorExit;
  st->err.emit_message = SilentMessage;
  st->err.output_message = SilentOutput;
  st->message[0] = '\0';
  if (setjmp(st->jump)) {
    jpeg.destroy_decompress(&st->cinfo);
    return false;
  }
  jpeg.CreateDecompress(&st->cinfo, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress_struct));
  // Limits libjpeg's own working memory, not the QImage. The memory manager exists only after
  // CreateDecompress, so the limit cannot be set earlier.
  st->cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
  jpeg.mem_src(&st->cinfo, data, static_cast<unsigned long>(size));
  jpeg.read_header(&st->cinfo, TRUE);
  const JDIMENSION w = st->cinfo.image_width, h = st->cinfo.image_height;
  // Both limits are inclusive: 32768 x 2048 is exactly kMaxImagePixels and passes, 32768 x 2049 is
  // refused. Testing before start_decompress keeps a huge declared size from causing large
  // allocations.
  if (w == 0 || h == 0 || w > static_cast<JDIMENSION>(kMaxImageSide) || h > static_cast<JDIMENSION>(kMaxImageSide) ||
      static_cast<int64_t>(w) * h > kMaxImagePixels) {
    st->refusal = "picture too large";
    jpeg.destroy_decompress(&st->cinfo);
    return false;
  }
  // libjpeg converts YCCK to CMYK but neither of them to RGB, so these files are decoded to four
  // components and turned into RGB below.
  const bool cmyk = st->cinfo.jpeg_color_space == JCS_CMYK || st->cinfo.jpeg_color_space == JCS_YCCK;
  st->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg.start_decompress(&st->cinfo);
  // The loops below rely on this pixel size: a different count would make libjpeg's rows disagree
  // with the buffers they are written to.
  if (st->cinfo.output_components != (cmyk ? 4 : 3)) {
    st->refusal = "unsupported colour layout";
    jpeg.destroy_decompress(&st->cinfo);
    return false;
  }
  st->image = QImage(static_cast<int>(st->cinfo.output_width), static_cast<int>(st->cinfo.output_height),
                     QImage::Format_RGB888);
  if (st->image.isNull()) {
    st->refusal = "out of memory";
    jpeg.destroy_decompress(&st->cinfo);
    return false;
  }
  if (cmyk) {
    st->row.resize(static_cast<std::size_t>(st->cinfo.output_width) * 4);
    // Files with the Adobe marker store CMYK inverted, as Adobe's programs write it.
    const bool inverted = st->cinfo.saw_Adobe_marker;
    while (st->cinfo.output_scanline < st->cinfo.output_height) {
      const int y = static_cast<int>(st->cinfo.output_scanline);
      JSAMPROW row = st->row.data();
      jpeg.read_scanlines(&st->cinfo, &row, 1);
      uint8_t* out = st->image.scanLine(y);
      for (JDIMENSION x = 0; x < st->cinfo.output_width; ++x) {
        const uint8_t* p = &st->row[x * 4];
        // Brings both conventions to "255 means no ink", then darkens each colour by black.
        // Inverted bytes C=200, K=128 give 200 * 128 / 255 = 100; the plain equivalents 55 and 127
        // give the same.
        const int k = inverted ? p[3] : 255 - p[3];
        for (int c = 0; c < 3; ++c) out[x * 3 + c] = static_cast<uint8_t>((inverted ? p[c] : 255 - p[c]) * k / 255);
      }
    }
  } else {
    while (st->cinfo.output_scanline < st->cinfo.output_height) {
      // RGB888 has the same byte order as JCS_RGB, so libjpeg can write straight into the image's
      // row.
      JSAMPROW row = st->image.scanLine(static_cast<int>(st->cinfo.output_scanline));
      jpeg.read_scanlines(&st->cinfo, &row, 1);
    }
  }
  jpeg.finish_decompress(&st->cinfo);
  jpeg.destroy_decompress(&st->cinfo);
  return true;
}

}  // namespace

bool EncodeJpegRgb(const uint8_t* Rgb, int32_t Width, int32_t Height, std::size_t Stride, int Quality,
                   std::vector<uint8_t>& Out, std::string& Error) {
  Out.clear();
  if (Width <= 0 || Height <= 0 || Rgb == nullptr) {
    Error = "empty picture";
    return false;
  }
  // Width is widened before the multiplication so that the product cannot overflow int32_t. A row
  // of 100 pixels needs a stride of at least 300.
  if (Stride < static_cast<std::size_t>(Width) * 3) {
    Error = "row stride shorter than a row";
    return false;
  }
  if (const std::string& missing = Jpeg().Error; !missing.empty()) {
    Error = missing;
    return false;
  }
  auto st = std::make_unique<State>();
  if (!EncodeRaw(st.get(), Rgb, Width, Height, Stride, std::clamp(Quality, 1, 100))) {
    Error = st->message;
    return false;
  }
  // Takes over the malloc'd buffer before copying, so that it is freed even if assign throws.
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(st->buffer, &std::free);
  Out.assign(owned.get(), owned.get() + st->size);
  return true;
}

bool EncodeJpeg(const QImage& Image, int Quality, std::vector<uint8_t>& Out, std::string& Error) {
  if (Image.isNull() || Image.width() <= 0 || Image.height() <= 0) {
    Out.clear();
    Error = "empty picture";
    return false;
  }
  QImage rgb;
  if (Image.hasAlphaChannel()) {
    // Straight (not premultiplied) alpha, composed over white by hand so that
    // no painter (and no GUI application) is needed.
    QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
    rgb = QImage(argb.size(), QImage::Format_RGB888);
    if (rgb.isNull()) {
      Error = "out of memory";
      return false;
    }
    for (int y = 0; y < argb.height(); ++y) {
      const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      uint8_t* dst = rgb.scanLine(y);
      for (int x = 0; x < argb.width(); ++x) {
        // Blends over white, with 127 added to round to the nearest value. Red 200 at alpha 128
        // gives (25600 + 32385 + 127) / 255 = 227; alpha 255 returns the colour unchanged and
        // alpha 0 gives 255.
        const int a = qAlpha(src[x]), back = 255 * (255 - a);
        dst[3 * x] = static_cast<uint8_t>((qRed(src[x]) * a + back + 127) / 255);
        dst[3 * x + 1] = static_cast<uint8_t>((qGreen(src[x]) * a + back + 127) / 255);
        dst[3 * x + 2] = static_cast<uint8_t>((qBlue(src[x]) * a + back + 127) / 255);
      }
    }
  } else {
    rgb = Image.convertToFormat(QImage::Format_RGB888);
  }
  if (rgb.isNull()) {
    Out.clear();
    Error = "out of memory";
    return false;
  }
  // QImage pads its rows to a multiple of four bytes, so the stride can exceed three bytes per
  // pixel: a row 5 pixels wide takes 16 bytes, not 15.
  return EncodeJpegRgb(rgb.constBits(), rgb.width(), rgb.height(), static_cast<std::size_t>(rgb.bytesPerLine()),
                       Quality, Out, Error);
}

bool EncodeJpeg(const TGraphic& Picture, int Quality, std::vector<uint8_t>& Out, std::string& Error) {
  // A picture can hold bytes and still have no image, as an unreadable metafile does, so the
  // pointer is tested as well.
  const QImage* image = Picture.Empty() ? nullptr : Picture.Image();
  if (!image) {
    Out.clear();
    Error = "empty picture";
    return false;
  }
  return EncodeJpeg(*image, Quality, Out, Error);
}

bool DecodeJpeg(const uint8_t* Data, std::size_t Size, QImage& Out, std::string& Error) {
  if (const std::string& missing = Jpeg().Error; !missing.empty()) {
    Error = missing;
    return false;
  }
  auto st = std::make_unique<DecodeState>();
  if (!Data || Size < 4 || !DecodeRaw(st.get(), Data, Size)) {
    // A refusal of our own comes first, then libjpeg's text. Both are empty when the data was null
    // or shorter than four bytes and DecodeRaw never ran. Out is left untouched on failure.
    Error = st->refusal ? st->refusal : st->message[0] ? st->message : "not a JPEG file";
    return false;
  }
  Out = std::move(st->image);
  return true;
}

}  // namespace zefa::platform
