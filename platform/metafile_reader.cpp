#include "platform/metafile_reader.h"
#include "platform/dynamic_library.h"
#include "platform/wait_interrupt.h"

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/ipa.h>
#include <libwmf/svg.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <string_view>

namespace zefa::platform {

namespace {

constexpr double kScreenPPI = 96;
// Largest picture side (pixels at 96 per inch) a metafile may claim: larger
// than any page, small enough that scaling it stays in range.
constexpr int32_t kMaxMetafileSide = 32768;
// Largest SVG document a conversion may produce, and the longest it may take.
// The document is read into this process and parsed here: its size bounds
// what a picture costs the program that shows it.
constexpr size_t kMaxSvgBytes = 16u << 20;
constexpr int kConvertSeconds = 20;
// The reader program's own bounds: its address space (libwmf asks for
// gigabytes on some damaged files; a refused allocation ends the conversion)
// and its processor time, a backstop to the parent's clock.
constexpr rlim_t kReaderAddressSpace = rlim_t{1} << 30;
constexpr rlim_t kReaderCpuSeconds = kConvertSeconds + 5;
// The reader program, beside the runtime library.
constexpr const char* kReaderProgram = "zefa_metafile_reader";
// The reader's exit code when the metafile libraries cannot be loaded (its
// answer then says why).
constexpr int kReaderMissingLibraries = 3;

// libwmf and libemf2svg are loaded by the reader program when it converts,
// not with the runtime library: the programs that show pictures never run
// them themselves. The functions used, by their names in
// the libraries (the build gives the libraries' file names).
struct MetafileLibraries {
  decltype(&::wmf_api_create) wmf_api_create = nullptr;
  decltype(&::wmf_api_destroy) wmf_api_destroy = nullptr;
  decltype(&::wmf_mem_open) wmf_mem_open = nullptr;
  decltype(&::wmf_scan) wmf_scan = nullptr;
  decltype(&::wmf_display_size) wmf_display_size = nullptr;
  decltype(&::wmf_play) wmf_play = nullptr;
  decltype(&::wmf_stream_create) wmf_stream_create = nullptr;
  decltype(&::wmf_stream_destroy) wmf_stream_destroy = nullptr;
  decltype(&::wmf_stream_printf) wmf_stream_printf = nullptr;
  decltype(&::wmf_svg_function) wmf_svg_function = nullptr;
  decltype(&::emf2svg) emf2svg = nullptr;
  std::string Error;  // empty when all of them were found
};

// How a missing function is told.
constexpr const char* kMetafileLacks = "the metafile libraries lack ";

// Loaded once, by the reader program; never unloaded.
const MetafileLibraries& Libraries() {
  static const MetafileLibraries libraries = [] {
    MetafileLibraries l;
    void* wmf = dlopen(ZF_LIBWMF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!wmf) l.Error = std::string("the metafile library cannot be loaded: ") + dlerror();
    void* emf = dlopen(ZF_EMF2SVG_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!emf && l.Error.empty()) l.Error = std::string("the metafile library cannot be loaded: ") + dlerror();
    BindExport(wmf, "wmf_api_create", l.wmf_api_create, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_api_destroy", l.wmf_api_destroy, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_mem_open", l.wmf_mem_open, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_scan", l.wmf_scan, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_display_size", l.wmf_display_size, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_play", l.wmf_play, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_stream_create", l.wmf_stream_create, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_stream_destroy", l.wmf_stream_destroy, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_stream_printf", l.wmf_stream_printf, l.Error, kMetafileLacks);
    BindExport(wmf, "wmf_svg_function", l.wmf_svg_function, l.Error, kMetafileLacks);
    BindExport(emf, "emf2svg", l.emf2svg, l.Error, kMetafileLacks);
    return l;
  }();
  return libraries;
}

uint16_t ReadU16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
int16_t ReadS16(const std::vector<uint8_t>& d, size_t at) { return static_cast<int16_t>(ReadU16(d, at)); }
uint32_t ReadU32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}
int32_t ReadS32(const std::vector<uint8_t>& d, size_t at) { return static_cast<int32_t>(ReadU32(d, at)); }

bool SizeFrom(double w, double h, MetafileHeader& Header, std::string& Error) {
  const double rw = std::nearbyint(w), rh = std::nearbyint(h);
  if (!(rw >= 1) || !(rh >= 1) || rw > kMaxMetafileSide || rh > kMaxMetafileSide) {
    Error = "the metafile's picture size is out of range";
    return false;
  }
  Header.Width = static_cast<int32_t>(rw);
  Header.Height = static_cast<int32_t>(rh);
  return true;
}

// Most records a metafile may have: each becomes part of a drawing that the
// program showing it parses and paints, and a file of more records than any
// chart or logo has is refused before it is converted.
constexpr size_t kMaxMetafileRecords = 100000;
bool TooManyRecords(size_t Records, std::string& Error) {
  if (Records <= kMaxMetafileRecords) return false;
  Error = "the metafile has too many records (more than " + std::to_string(kMaxMetafileRecords) + ")";
  return true;
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr uint32_t kEmrHeader = 1, kEmrEof = 14, kEmfSignature = 0x464D4520;  // " EMF"

// A WMF: an optional placeable header (bounding box in logical units and the
// units per inch), the 18-byte file header, then records of a 32-bit size in
// 16-bit words and a 16-bit function; function 0 ends the file.
bool ReadWmf(const std::vector<uint8_t>& d, MetafileHeader& Header, std::string& Error) {
  size_t at = 0;
  bool placeable = false;
  double w = 0, h = 0;
  if (d.size() >= 4 && ReadU32(d, 0) == kPlaceableKey) {
    if (d.size() < kPlaceableSize) return Error = "the metafile's placeable header is cut short", false;
    const int32_t left = ReadS16(d, 6), top = ReadS16(d, 8), right = ReadS16(d, 10), bottom = ReadS16(d, 12);
    const uint16_t inch = ReadU16(d, 14);
    if (inch == 0) return Error = "the metafile's placeable header gives no units per inch", false;
    w = std::abs(right - left) * kScreenPPI / inch;
    h = std::abs(bottom - top) * kScreenPPI / inch;
    placeable = true;
    // libwmf reads logical units as points.
    Header.FrameLeft = std::min(left, right) * 72.0 / inch, Header.FrameTop = std::min(top, bottom) * 72.0 / inch;
    Header.FrameRight = std::max(left, right) * 72.0 / inch, Header.FrameBottom = std::max(top, bottom) * 72.0 / inch;
    at = kPlaceableSize;
  }
  if (d.size() < at + 18) return Error = "the metafile's header is cut short", false;
  const uint16_t type = ReadU16(d, at), headerWords = ReadU16(d, at + 2), version = ReadU16(d, at + 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
    return Error = "not a Windows metafile", false;
  at += 18;
  for (size_t records = 1;; ++records) {
    if (TooManyRecords(records, Error)) return false;
    if (d.size() - at < 6) return Error = "the metafile ends inside a record", false;
    const uint32_t words = ReadU32(d, at);
    const uint16_t function = ReadU16(d, at + 4);
    if (words < 3 || words > (d.size() - at) / 2) return Error = "a record of the metafile has a wrong size", false;
    at += static_cast<size_t>(words) * 2;
    if (function == 0) break;
  }
  Header.Format = MetafileFormat::Wmf;
  // Without a placeable header the size comes from the drawing itself
  // (see MetafileToSvg); the header only needs to be sound.
  if (!placeable) return true;
  return SizeFrom(w, h, Header, Error);
}

// An EMF: records of a 32-bit type and a 32-bit size in bytes (a multiple of
// four); the first is the header, with the picture's frame in 0.01 mm, the
// last the end-of-file record.
bool ReadEmf(const std::vector<uint8_t>& d, MetafileHeader& Header, std::string& Error) {
  if (d.size() < 88 || ReadU32(d, 0) != kEmrHeader || ReadU32(d, 40) != kEmfSignature) return Error = "not an enhanced metafile", false;
  const int64_t left = ReadS32(d, 24), top = ReadS32(d, 28), right = ReadS32(d, 32), bottom = ReadS32(d, 36);
  size_t at = 0;
  for (size_t records = 1;; ++records) {
    if (TooManyRecords(records, Error)) return false;
    if (d.size() - at < 8) return Error = "the metafile ends inside a record", false;
    const uint32_t type = ReadU32(d, at), size = ReadU32(d, at + 4);
    if (size < 8 || size % 4 != 0 || size > d.size() - at) return Error = "a record of the metafile has a wrong size", false;
    if (at == 0 && size < 88) return Error = "the metafile's header record is too short", false;
    at += size;
    if (type == kEmrEof) break;
  }
  Header.Format = MetafileFormat::Emf;
  // The drawing is in pixels of the reference device (its size in pixels and
  // in millimetres in the header, and in micrometres in a header that has
  // room for them: whole millimetres are a percent off on a small device);
  // the frame, in 0.01 mm, is the part of it that is the picture. A header
  // without a usable device: 96 per inch.
  const int32_t deviceX = ReadS32(d, 72), deviceY = ReadS32(d, 76);
  double mmX = ReadS32(d, 80), mmY = ReadS32(d, 84);
  const uint32_t headerSize = ReadU32(d, 4), descriptionLength = ReadU32(d, 60), descriptionAt = ReadU32(d, 64);
  if (headerSize >= 108 && (descriptionLength == 0 || descriptionAt >= 108)) {
    const int32_t umX = ReadS32(d, 100), umY = ReadS32(d, 104);
    if (umX > 0 && umY > 0) mmX = umX / 1000.0, mmY = umY / 1000.0;
  }
  const double perX = deviceX > 0 && mmX > 0 ? deviceX / (mmX * 100.0) : kScreenPPI / 2540.0;
  const double perY = deviceY > 0 && mmY > 0 ? deviceY / (mmY * 100.0) : kScreenPPI / 2540.0;
  Header.FrameLeft = std::min(left, right) * perX, Header.FrameTop = std::min(top, bottom) * perY;
  Header.FrameRight = (std::max(left, right) + 1) * perX, Header.FrameBottom = (std::max(top, bottom) + 1) * perY;
  // The frame is inclusive-inclusive, as the system that writes it measures.
  return SizeFrom((std::llabs(right - left) + 1) * kScreenPPI / 2540.0, (std::llabs(bottom - top) + 1) * kScreenPPI / 2540.0,
                  Header, Error);
}

// ---- Conversion (in the reader program) ---------------------------------------------

// libwmf's SVG device names every colour by the nearest of its named colours
// and every face by the nearest standard PostScript face. Each drawing call
// is wrapped so that a note of the exact colours and the face goes before
// what it writes; ExactColours puts them in afterwards.
wmfFunctionReference gSvgDevice;  // the device's own functions (one conversion per child)
constexpr const char* kNote = "<!--zf ";

std::string Hex(const wmfRGB& c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

void Note(wmfAPI* api, wmfDC* dc, const wmfRGB* fill, const wmfRGB* stroke, bool text) {
  wmf_svg_t* svg = WMF_SVG_GetData(api);
  if (!svg->out || !dc) return;
  std::string note = kNote;
  // Appended piece by piece: GCC 12 at -O3 warns falsely of an overlapping
  // copy in "literal" + string.
  if (fill) note.append("F").append(Hex(*fill)).append(";");
  if (stroke) note.append("S").append(Hex(*stroke)).append(";");
  if (text && dc->font && dc->font->lfFaceName) {
    std::string face;
    for (const char* c = dc->font->lfFaceName; *c && face.size() < 64; ++c)
      if (std::isalnum(static_cast<unsigned char>(*c)) || *c == ' ') face += *c;
    if (!face.empty()) note.append("T").append(face).append(";");
  }
  note += "-->";
  Libraries().wmf_stream_printf(api, svg->out, const_cast<char*>("%s"), note.c_str());
}

template <typename T>
void NoteShape(wmfAPI* api, T* draw) {
  wmfDC* dc = draw->dc;
  Note(api, dc, dc && dc->brush ? &dc->brush->lbColor : nullptr, dc && dc->pen ? &dc->pen->lopnColor : nullptr, false);
}

template <typename T, void (*wmfFunctionReference::*Member)(wmfAPI*, T*)>
void WrapShape(wmfAPI* api, T* draw) {
  NoteShape(api, draw);
  (gSvgDevice.*Member)(api, draw);
}

template <typename T, void (*wmfFunctionReference::*Member)(wmfAPI*, T*)>
void WrapColour(wmfAPI* api, T* draw) {
  Note(api, draw->dc, &draw->color, &draw->color, false);
  (gSvgDevice.*Member)(api, draw);
}

void WrapText(wmfAPI* api, wmfDrawText_t* draw) {
  if (draw->dc) Note(api, draw->dc, &draw->dc->textcolor, &draw->dc->textcolor, true);
  gSvgDevice.draw_text(api, draw);
}

void WrapDevice(wmfAPI* api) {
  auto* device = static_cast<wmfFunctionReference*>(api->function_reference);
  gSvgDevice = *device;
  using F = wmfFunctionReference;
  device->flood_interior = WrapColour<wmfFlood_t, &F::flood_interior>;
  device->flood_exterior = WrapColour<wmfFlood_t, &F::flood_exterior>;
  device->draw_pixel = WrapColour<wmfDrawPixel_t, &F::draw_pixel>;
  device->draw_pie = WrapShape<wmfDrawArc_t, &F::draw_pie>;
  device->draw_chord = WrapShape<wmfDrawArc_t, &F::draw_chord>;
  device->draw_arc = WrapShape<wmfDrawArc_t, &F::draw_arc>;
  device->draw_ellipse = WrapShape<wmfDrawArc_t, &F::draw_ellipse>;
  device->draw_line = WrapShape<wmfDrawLine_t, &F::draw_line>;
  device->poly_line = WrapShape<wmfPolyLine_t, &F::poly_line>;
  device->draw_polygon = WrapShape<wmfPolyLine_t, &F::draw_polygon>;
  device->draw_polypolygon = WrapShape<wmfPolyPoly_t, &F::draw_polypolygon>;
  device->draw_rectangle = WrapShape<wmfDrawRectangle_t, &F::draw_rectangle>;
  device->region_frame = WrapShape<wmfPolyRectangle_t, &F::region_frame>;
  device->region_paint = WrapShape<wmfPolyRectangle_t, &F::region_paint>;
  device->draw_text = WrapText;
}

// Replaces, in what follows each note, the named colours and faces by the
// noted ones; leaves a polyline unfilled (libwmf gives it no fill, which SVG
// fills black: an outline drawn as a closed polyline covered its shape in
// black); drops the doubled offset libwmf gives an image (its position both
// as x/y and in its transform). A pen no wider than one logical unit, where
// that unit is smaller than a pixel at 96 per inch (HairlineWidth, in the
// drawing's units; 0 for none), is one pixel wide on whatever the drawing is
// drawn on, as the system draws it: libwmf gives a pen of width zero (the
// usual hairline) the width of one unit, a hair too thin to see.
std::string ExactColours(const std::string& in, double HairlineWidth) {
  std::string out;
  out.reserve(in.size());
  size_t at = 0;
  std::string fill, stroke, face;
  auto replaceAfter = [](std::string& seg, const std::string& key, const std::string& value) {
    if (value.empty()) return;
    for (size_t p = seg.find(key); p != std::string::npos; p = seg.find(key, p + 1)) {
      size_t end = p + key.size();
      while (end < seg.size() && seg[end] != ';' && seg[end] != '"') ++end;
      const std::string old = seg.substr(p + key.size(), end - p - key.size());
      if (old == "none" || old.empty()) continue;
      seg.replace(p + key.size(), end - p - key.size(), value);
    }
  };
  while (at < in.size()) {
    size_t next = in.find(kNote, at);
    std::string seg = in.substr(at, next == std::string::npos ? std::string::npos : next - at);
    replaceAfter(seg, "fill:", fill);
    replaceAfter(seg, "stroke:", stroke);
    replaceAfter(seg, "font-family:", face);
    if (HairlineWidth > 0) {
      const std::string key = "stroke-width:";
      for (size_t p = seg.find(key); p != std::string::npos; p = seg.find(key, p + 1)) {
        size_t end = p + key.size();
        while (end < seg.size() && seg[end] != ';' && seg[end] != '"') ++end;
        double width = 0;
        if (std::sscanf(seg.substr(p + key.size(), end - p - key.size()).c_str(), "%lf", &width) == 1 &&
            width <= HairlineWidth * 1.01)
          seg.replace(p + key.size(), end - p - key.size(), "1; vector-effect:non-scaling-stroke");
      }
    }
    for (size_t p = seg.find("<polyline"); p != std::string::npos; p = seg.find("<polyline", p + 1)) {
      const size_t close = seg.find('>', p);
      const size_t style = seg.find("style=\"", p);
      if (style == std::string::npos || style > close) continue;
      const size_t styleEnd = seg.find('"', style + 7);
      if (seg.substr(style + 7, styleEnd - (style + 7)).find("fill:") == std::string::npos) seg.insert(style + 7, "fill:none; ");
    }
    // An image carries its place twice: x/y and a transform; the size is
    // already scaled, so the transform goes.
    for (size_t p = seg.find("<image"); p != std::string::npos; p = seg.find("<image", p + 1)) {
      const size_t close = seg.find('>', p);
      const size_t t = seg.find("transform=\"", p);
      if (t == std::string::npos || t > close) continue;
      const size_t tEnd = seg.find('"', t + 11);
      if (tEnd == std::string::npos) continue;
      seg.erase(t, tEnd + 1 - t);
    }
    out += seg;
    if (next == std::string::npos) break;
    const size_t end = in.find("-->", next);
    if (end == std::string::npos) break;
    fill.clear(), stroke.clear(), face.clear();
    const std::string note = in.substr(next + std::strlen(kNote), end - next - std::strlen(kNote));
    for (size_t p = 0; p < note.size();) {
      const size_t semi = note.find(';', p);
      if (semi == std::string::npos) break;
      const std::string v = note.substr(p + 1, semi - p - 1);
      if (note[p] == 'F') fill = v;
      else if (note[p] == 'S') stroke = v;
      else if (note[p] == 'T') face = "'" + v + "'";
      p = semi + 1;
    }
    at = end + 3;
  }
  return out;
}

void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
  d[at] = static_cast<uint8_t>(v), d[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  Put16(d, at, static_cast<uint16_t>(v)), Put16(d, at + 2, static_cast<uint16_t>(v >> 16));
}

// libwmf loses the text alignment when a saved device context is restored,
// and then places baseline-aligned text (what most writers use) a line too
// low. The alignment in force is followed here through the saves and
// restores, and set again before every text record. The file is known sound
// (ReadWmf walked it).
std::vector<uint8_t> WithTextAlignment(const std::vector<uint8_t>& d) {
  constexpr uint16_t kSaveDC = 0x001E, kRestoreDC = 0x0127, kSetTextAlign = 0x012E, kTextOut = 0x0521,
                     kExtTextOut = 0x0A32;
  size_t at = ReadU32(d, 0) == kPlaceableKey ? kPlaceableSize : 0;
  const size_t header = at;
  at += 18;
  std::vector<uint8_t> out(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(at));
  std::vector<uint16_t> saved;
  uint16_t align = 0;
  uint32_t largest = 4;
  while (at < d.size()) {
    const size_t size = static_cast<size_t>(ReadU32(d, at)) * 2;
    largest = std::max(largest, ReadU32(d, at));
    const uint16_t function = ReadU16(d, at + 4);
    if (function == kSetTextAlign && size >= 8) align = ReadU16(d, at + 6);
    else if (function == kSaveDC) saved.push_back(align);
    else if (function == kRestoreDC && size >= 8) {
      // Negative: that many levels back; positive: the level of that number.
      const int16_t which = ReadS16(d, at + 6);
      const size_t level = which < 0 ? saved.size() - std::min<size_t>(saved.size(), -which) : which > 0 ? which - 1 : saved.size();
      if (level < saved.size()) {
        align = saved[level];
        saved.resize(level);
      }
    } else if (function == kTextOut || function == kExtTextOut) {
      const size_t put = out.size();
      out.resize(put + 8);
      Put32(out, put, 4);
      Put16(out, put + 4, kSetTextAlign);
      Put16(out, put + 6, align);
    }
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    if (function == 0) break;
  }
  // The file size in the header is in 16-bit words, and so is its largest
  // record, which libwmf allocates as a buffer up front: a header claiming
  // gigabytes is set to what the file really holds.
  Put32(out, header + 6, static_cast<uint32_t>(out.size() / 2 - header / 2));
  Put32(out, header + 12, largest);
  return out;
}

bool WmfToSvg(std::vector<uint8_t> bytes, MetafileHeader& Header, std::string& Svg, std::string& Error) {
  const MetafileLibraries& lib = Libraries();
  bytes = WithTextAlignment(bytes);
  wmfAPI* api = nullptr;
  wmfAPI_Options options{};
  options.function = lib.wmf_svg_function;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (lib.wmf_api_create(&api, flags, &options) != wmf_E_None) {
    if (api) lib.wmf_api_destroy(api);
    Error = "the metafile library did not start";
    return false;
  }
  wmfD_Rect box{};
  bool ok = lib.wmf_mem_open(api, bytes.data(), static_cast<long>(bytes.size())) == wmf_E_None &&
            lib.wmf_scan(api, 0, &box) == wmf_E_None;
  if (ok && Header.Width == 0) {
    unsigned int w = 0, h = 0;
    ok = lib.wmf_display_size(api, &w, &h, kScreenPPI, kScreenPPI) == wmf_E_None && SizeFrom(w, h, Header, Error);
    if (!ok && Error.empty()) Error = "the metafile gives no picture size";
  }
  if (ok) {
    wmf_svg_t* svg = WMF_SVG_GetData(api);
    svg->out = lib.wmf_stream_create(api, nullptr);
    svg->Description = const_cast<char*>("picture");
    // A placeable file's bounding box is the picture (what lies outside is
    // cut off); libwmf would fit the extent of the drawing instead.
    if (Header.FrameRight > Header.FrameLeft && Header.FrameBottom > Header.FrameTop) {
      box.TL.x = static_cast<float>(Header.FrameLeft), box.TL.y = static_cast<float>(Header.FrameTop);
      box.BR.x = static_cast<float>(Header.FrameRight), box.BR.y = static_cast<float>(Header.FrameBottom);
    }
    svg->bbox = box;
    svg->width = static_cast<unsigned int>(Header.Width);
    svg->height = static_cast<unsigned int>(Header.Height);
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    WrapDevice(api);
    ok = svg->out && lib.wmf_play(api, 0, &box) == wmf_E_None;
    if (ok) {
      char* text = nullptr;
      unsigned long length = 0;
      lib.wmf_stream_destroy(api, svg->out, &text, &length);
      svg->out = nullptr;
      ok = text && length > 0;
      // One logical unit in the drawing's pixels (96 per inch), known from
      // a placeable header's units per inch.
      double unit = 0;
      if (ReadU32(bytes, 0) == kPlaceableKey && Header.FrameRight > Header.FrameLeft)
        unit = Header.Width * 72.0 / ReadU16(bytes, 14) / (Header.FrameRight - Header.FrameLeft);
      if (ok) Svg = ExactColours(std::string(text, length), unit < 1 ? unit : 0);
    }
  }
  if (!ok && Error.empty()) Error = "the metafile's drawing cannot be read";
  lib.wmf_api_destroy(api);
  return ok;
}

// The document's own size becomes the picture's, and its view box the frame.
bool FrameAsViewBox(std::string& Svg, const MetafileHeader& Header, std::string& Error) {
  const size_t root = Svg.find("<svg");
  const size_t end = root == std::string::npos ? root : Svg.find('>', root);
  if (end == std::string::npos) return Error = "the metafile's drawing cannot be read", false;
  std::string head = Svg.substr(root, end - root);
  for (const char* attribute : {" width=\"", " height=\""}) {
    const size_t at = head.find(attribute);
    if (at == std::string::npos) continue;
    const size_t close = head.find('"', at + std::strlen(attribute));
    if (close != std::string::npos) head.erase(at, close + 1 - at);
  }
  char box[256];
  std::snprintf(box, sizeof box, " width=\"%d\" height=\"%d\" viewBox=\"%.4f %.4f %.4f %.4f\" preserveAspectRatio=\"none\"",
                Header.Width, Header.Height, Header.FrameLeft, Header.FrameTop, Header.FrameRight - Header.FrameLeft,
                Header.FrameBottom - Header.FrameTop);
  Svg.replace(root, end - root, head + box);
  return true;
}

// libemf2svg writes the text of a font with an escapement at the place its
// alignment gives (the baseline, or a line's ascent below a top-aligned
// reference point) but turns it, by `rotate(a, x, y + t) translate(0, t)`
// (t its guess at the ascent), about a point t below the record's reference
// point, and then moves it t down: the text lands t lower on the page than
// the file puts it, straight down whatever the angle. Turned about the
// reference point itself, without the move, the text is where the record's
// alignment and escapement put it.
void TurnTextAboutItsReference(std::string& Svg) {
  const std::string key = "transform=\"rotate(";
  for (size_t at = Svg.find(key); at != std::string::npos; at = Svg.find(key, at + 1)) {
    const size_t open = Svg.rfind('<', at);
    if (open == std::string::npos || Svg.compare(open, 6, "<text ") != 0) continue;
    const size_t close = Svg.find('"', at + key.size());
    if (close == std::string::npos) break;
    const std::string value = Svg.substr(at + key.size(), close - at - key.size());
    double angle = 0, x = 0, y = 0, dx = 0, dy = 0;
    int used = 0;
    if (std::sscanf(value.c_str(), "%lf, %lf, %lf) translate(%lf, %lf)%n", &angle, &x, &y, &dx, &dy, &used) != 5 ||
        static_cast<size_t>(used) != value.size() || dx != 0)
      continue;
    char turned[160];
    std::snprintf(turned, sizeof turned, "rotate(%.4f, %.4f, %.4f)", angle, x, y - dy);
    Svg.replace(at + key.size() - 7, close - (at + key.size() - 7), turned);
  }
}

// libemf2svg puts the baseline of a bottom-aligned text (TA_BOTTOM) on the
// reference point, where the bottom of its letters' cell belongs: the text
// lands one descent too low. The file's alignment is followed here through
// its saves and restores, and the text of each bottom-aligned record is
// marked (kBottomAlignedMark, see metafile_reader.h); whoever draws the
// drawing raises it by the descent of its font. The marks are put only when
// the drawing has one text element per text record, in record order (as
// libemf2svg writes them); otherwise the texts are left as they are.
void MarkBottomAlignedText(const std::vector<uint8_t>& d, std::string& Svg) {
  constexpr uint32_t kSetTextAlign = 22, kSaveDC = 33, kRestoreDC = 34, kExtTextOutA = 83, kExtTextOutW = 84;
  constexpr uint32_t kVertical = 24, kBottom = 8;  // TA_BASELINE is both bits
  std::vector<bool> bottom;
  std::vector<uint32_t> saved;
  uint32_t align = 0;
  bool any = false;
  for (size_t at = 0; at + 8 <= d.size();) {
    const uint32_t type = ReadU32(d, at), size = ReadU32(d, at + 4);
    if (type == kSetTextAlign && size >= 12) align = ReadU32(d, at + 8);
    else if (type == kSaveDC) saved.push_back(align);
    else if (type == kRestoreDC && size >= 12) {
      // Negative: that many levels back (the only form the format allows).
      const int32_t back = ReadS32(d, at + 8);
      if (back < 0 && static_cast<uint64_t>(-static_cast<int64_t>(back)) <= saved.size()) {
        saved.resize(saved.size() - static_cast<size_t>(-static_cast<int64_t>(back)) + 1);
        align = saved.back();
        saved.pop_back();
      }
    } else if (type == kExtTextOutA || type == kExtTextOutW) {
      bottom.push_back((align & kVertical) == kBottom);
      any = any || bottom.back();
    }
    if (type == kEmrEof || size < 8) break;
    at += size;
  }
  if (!any) return;
  const std::string open = "<text ";
  std::vector<size_t> texts;
  for (size_t at = Svg.find(open); at != std::string::npos; at = Svg.find(open, at + open.size())) texts.push_back(at);
  if (texts.size() != bottom.size()) return;
  std::string out;
  out.reserve(Svg.size() + texts.size() * 20);
  size_t copied = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!bottom[i]) continue;
    out.append(Svg, copied, texts[i] + open.size() - copied);
    out.append(kBottomAlignedMark).append(" ");
    copied = texts[i] + open.size();
  }
  out.append(Svg, copied, std::string::npos);
  Svg = std::move(out);
}

// A shape is filled by the alternate (even-odd) rule unless the file sets
// the winding one, but libemf2svg writes no rule for the shapes of a path,
// which SVG then fills by the non-zero rule: the hole of a ring drawn as a
// path was filled. In a file that never asks for the winding rule every
// filled path without a rule of its own is given the even-odd one.
void EvenOddWhereTheFileSaysNothing(const std::vector<uint8_t>& d, std::string& Svg) {
  constexpr uint32_t kSetPolyFillMode = 19, kWinding = 2;
  for (size_t at = 0; at + 8 <= d.size();) {
    const uint32_t type = ReadU32(d, at), size = ReadU32(d, at + 4);
    if (type == kSetPolyFillMode && size >= 12 && ReadU32(d, at + 8) == kWinding) return;
    if (type == kEmrEof || size < 8) break;
    at += size;
  }
  const std::string open = "<path ";
  std::string out;
  out.reserve(Svg.size());
  size_t copied = 0;
  for (size_t at = Svg.find(open); at != std::string::npos; at = Svg.find(open, at + open.size())) {
    const size_t end = Svg.find('>', at);
    if (end == std::string::npos) break;
    const std::string_view tag(Svg.data() + at, end - at);
    if (tag.find("fill-rule") != std::string_view::npos || tag.find(" fill=\"") == std::string_view::npos ||
        tag.find(" fill=\"none\"") != std::string_view::npos)
      continue;
    out.append(Svg, copied, at + open.size() - copied);
    out.append("fill-rule=\"evenodd\" ");
    copied = at + open.size();
  }
  out.append(Svg, copied, std::string::npos);
  Svg = std::move(out);
}

bool EmfToSvg(std::vector<uint8_t> bytes, MetafileHeader& Header, std::string& Svg, std::string& Error) {
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  // Natural size: the drawing in the reference device's pixels.
  options.imgWidth = 0;
  options.imgHeight = 0;
  char* out = nullptr;
  size_t length = 0;
  const int ok = Libraries().emf2svg(reinterpret_cast<char*>(bytes.data()), bytes.size(), &out, &length, &options);
  if (!ok || !out || length == 0) {
    std::free(out);
    Error = "the metafile's drawing cannot be read";
    return false;
  }
  Svg.assign(out, length);
  std::free(out);
  // libemf2svg outlines every filled shape in its fill colour, one pixel
  // wide, even where the file draws it without a pen: shapes would grow by
  // half a pixel all round.
  const std::string outline = "stroke-width=\"1px\" stroke=\"";
  for (size_t at = Svg.find(outline); at != std::string::npos; at = Svg.find(outline, at + 1)) {
    const size_t colour = at + outline.size();
    if (Svg.size() - colour < 8 || Svg[colour + 7] != '"') continue;
    size_t fill = colour + 8;
    while (fill < Svg.size() && Svg[fill] == ' ') ++fill;
    if (Svg.compare(fill, 6, "fill=\"") != 0 || Svg.compare(fill + 6, 8, Svg, colour, 8) != 0) continue;
    Svg.replace(at, colour + 8 - at, "stroke=\"none\"");
  }
  EvenOddWhereTheFileSaysNothing(bytes, Svg);
  MarkBottomAlignedText(bytes, Svg);
  TurnTextAboutItsReference(Svg);
  return FrameAsViewBox(Svg, Header, Error);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The reader program's answer: one status byte ('S' or 'E'), the size (two
// 32-bit values) and then the SVG document or the error text.
bool Answer(int fd, bool ok, const MetafileHeader& Header, const std::string& Body) {
  const char status = ok ? 'S' : 'E';
  const int32_t size[2] = {Header.Width, Header.Height};
  return WriteAll(fd, &status, 1) && WriteAll(fd, size, sizeof size) && WriteAll(fd, Body.data(), Body.size());
}

// Where the reader program is: beside the library holding this code (the
// build and the installation put it there).
std::string ReaderProgramPath() {
  Dl_info info{};
  std::string folder = ".";
  if (dladdr(reinterpret_cast<void*>(&ReaderProgramPath), &info) && info.dli_fname) {
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) folder = self.substr(0, slash == 0 ? 1 : slash);
  }
  return folder + "/" + kReaderProgram;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

bool ReadMetafileHeader(const std::vector<uint8_t>& Bytes, MetafileHeader& Header, std::string& Error) {
  Header = MetafileHeader();
  Error.clear();
  if (Bytes.size() >= 44 && ReadU32(Bytes, 0) == kEmrHeader && ReadU32(Bytes, 40) == kEmfSignature) return ReadEmf(Bytes, Header, Error);
  return ReadWmf(Bytes, Header, Error);
}

bool MetafileToSvg(const std::vector<uint8_t>& Bytes, MetafileHeader& Header, std::string& Svg, std::string& Error) {
  Svg.clear();
  if (!ReadMetafileHeader(Bytes, Header, Error)) return false;
  // The file goes to the reader as its standard input: a memory file, read
  // whole before it answers, so neither side waits for the other.
  const int input = memfd_create("zefa-metafile", MFD_CLOEXEC);
  if (input < 0) return Error = std::string("no memory file for the metafile reader: ") + std::strerror(errno), false;
  if (!WriteAll(input, Bytes.data(), Bytes.size()) || lseek(input, 0, SEEK_SET) != 0) {
    close(input);
    return Error = std::string("no memory file for the metafile reader: ") + std::strerror(errno), false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    close(input);
    return Error = std::string("no pipe for the metafile reader: ") + std::strerror(errno), false;
  }
  // A separate program, started by posix_spawn: nothing of this process (its
  // threads' locks, its allocator) is inherited half-held. It ends with
  // this thread (parent-death signal), and bounds its own memory.
  const std::string program = ReaderProgramPath();
  const std::string parent = std::to_string(getpid());
  char* const argv[] = {const_cast<char*>(kReaderProgram), const_cast<char*>(parent.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The reader starts with the default signal handling, whatever the host
  // catches or blocks.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return Error = "the metafile reader " + program + " did not start: " + std::strerror(spawned), false;
  }
  std::string reply;
  bool timedOut = false, tooLong = false, stopped = false;
  const double deadline = Now() + kConvertSeconds;
  for (;;) {
    if (WaitInterruptRequested()) {
      stopped = true;
      break;
    }
    const double left = deadline - Now();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    // Short slices: a stop request is seen within a tenth of a second.
    pollfd p{fds[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::min(left, 0.1) * 1000) + 1);
    if (r <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
    if (reply.size() > kMaxSvgBytes) {
      tooLong = true;
      break;
    }
  }
  close(fds[0]);
  if (timedOut || tooLong || stopped) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) return Error = "reading the metafile was stopped", false;
  if (timedOut) return Error = "reading the metafile took too long", false;
  if (tooLong) return Error = "the metafile's drawing is too large", false;
  const size_t head = 1 + 2 * sizeof(int32_t);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kReaderMissingLibraries && reply.size() >= head && reply[0] == 'E')
    return Error = reply.substr(head), false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.size() < head) {
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGSEGV ||
                                WTERMSIG(status) == SIGABRT))
      return Error = "the metafile's drawing cannot be read (the reader failed: it ran out of memory or time, or crashed)", false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
      return Error = "the metafile reader " + program + " cannot be run", false;
    return Error = "the metafile's drawing cannot be read (the reader failed)", false;
  }
  int32_t size[2];
  std::memcpy(size, reply.data() + 1, sizeof size);
  if (reply[0] != 'S') return Error = reply.substr(head), false;
  Header.Width = size[0];
  Header.Height = size[1];
  // The document can be megabytes: moved, not copied.
  reply.erase(0, head);
  Svg = std::move(reply);
  return true;
}

int MetafileReaderMain(int argc, char** argv) {
  // Ends with the thread that started it; a parent that ended before the
  // signal was asked for is seen here.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc < 2 || std::to_string(getppid()) != argv[1]) return 2;
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  rlimit cpu{kReaderCpuSeconds, kReaderCpuSeconds};
  setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
  // (A sanitized build reserves terabytes of shadow memory: its bound is the
  // sanitizer's own limit, set by the program.)
  rlimit space{kReaderAddressSpace, kReaderAddressSpace};
  setrlimit(RLIMIT_AS, &space);
#endif
  std::vector<uint8_t> bytes;
  for (;;) {
    uint8_t buffer[65536];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  MetafileHeader header;
  std::string svg, error;
  if (!ReadMetafileHeader(bytes, header, error)) return Answer(1, false, header, error) ? 0 : 1;
  if (const std::string& unloaded = Libraries().Error; !unloaded.empty())
    return Answer(1, false, header, unloaded) ? kReaderMissingLibraries : 1;
  const bool ok = header.Format == MetafileFormat::Wmf ? WmfToSvg(bytes, header, svg, error)
                                                       : EmfToSvg(bytes, header, svg, error);
  return Answer(1, ok, header, ok ? svg : error) ? 0 : 1;
}

}  // namespace zefa::platform
