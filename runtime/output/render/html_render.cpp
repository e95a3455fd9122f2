#include "runtime/output/render/html_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/file_io.h"
#include "platform/font_service.h"
#include "platform/jpeg_codec.h"
#include "platform/painting_canvas.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/classes/type_registry.h"
#include "runtime/output/render/render_converter.h"

namespace zefa {

ZF_DEFINE_CLASS(TPKRenderHTML, TPKRenderStream, "html_render")

namespace {

constexpr const char* kCRLF = "\r\n";
constexpr double kPixel = 1.0 / 96.0;  // inches

// Inches to whole pixels at 96 per inch, ties to even. Anything not finite
// is 0; the clamp keeps the product inside int64.
int64_t Px(double Inches) {
  if (!std::isfinite(Inches)) return 0;
  return static_cast<int64_t>(std::llrint(std::clamp(Inches * 96.0, -1e15, 1e15)));
}

std::string Num(int64_t v) { return std::to_string(v); }

// Pixels with two decimals, "." whatever the locale.
std::string PxFraction(double Pixels) {
  if (!std::isfinite(Pixels)) return "0";
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, std::clamp(Pixels, -1e6, 1e6), std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

// RRGGBB, upper case, of a colour with system colours resolved.
std::string HexColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return buf;
}

// Replaces every occurrence of Field (ASCII, any case) in S by Value.
void ReplaceField(std::string& S, std::string_view Field, const std::string& Value) {
  const std::string lower = LowerCase(S), field = LowerCase(Field);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = lower.find(field); at != std::string::npos; at = lower.find(field, from)) {
    out.append(S, from, at - from);
    out += Value;
    from = at + field.size();
  }
  if (from == 0) return;
  out.append(S, from, std::string::npos);
  S = std::move(out);
}

// A double-quoted script string: quotes and backslashes escaped, "<" kept
// from closing the script, everything outside printable ASCII as \uXXXX.
std::string ScriptString(std::string_view Text) {
  std::string s = "\"";
  char buf[16];
  for (std::size_t i = 0; i < Text.size(); i += CharLen(Text, i)) {
    const char32_t c = CharAt(Text, i);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '\'') {
      s += static_cast<char>(c);
    } else if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      std::snprintf(buf, sizeof buf, "\\u%04X\\u%04X", static_cast<unsigned>(0xD800 + (v >> 10)),
                    static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      s += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      s += buf;
    }
  }
  s += '"';
  return s;
}

std::string Slashes(std::string S) {
  std::replace(S.begin(), S.end(), '\\', '/');
  return S;
}

// The first extension of a dialog mask: "*.html;*.htm" gives ".html".
std::string FirstExtension(const std::string& Mask) {
  const std::size_t dot = Mask.find('.');
  if (dot == std::string::npos) return {};
  const std::size_t semi = Mask.find(';', dot);
  return Mask.substr(dot, semi == std::string::npos ? std::string::npos : semi - dot);
}

// Thrown by a page renderer that was led to a page already written (page
// links of a damaged snapshot, or a header total above the real count).
struct TPageRepeated {};

// The em of the font in force: the recorded height, unless codes in the text
// have since given the font another size.
double FontHeightOf(const TPKConverter* C) {
  if (!C) return 0;
  const double recorded = C->FontHeight;
  const int32_t size = C->Font.Size();
  if (std::isfinite(recorded) && std::fabs(recorded * 72.0) < 16384 && std::lrint(recorded * 72.0) == size)
    return recorded;
  return size / 72.0;
}

// How far above the baseline a text div starts. Text divs have a line
// height of one em, so the browser centres the face's ascent and descent
// in the em: the baseline lies half an em plus half their difference below
// the top. Runs of different sizes then share their baseline.
double BaselineDepth(const TPKConverter* C) {
  const double em = FontHeightOf(C);
  if (!C || !(em > 0)) return em;
  const TFont& f = C->Font;
  try {
    const platform::FaceMetrics m =
        platform::FaceMetricsAt({f.Name(), (f.Style() & fsBold) != 0, (f.Style() & fsItalic) != 0}, 1000);
    if (!(m.ascent > 0)) return em;
    return em * (0.5 + (m.ascent - m.descent) / 2000.0);
  } catch (const std::exception&) {
    return em;
  }
}

const TFont& DefaultFont() {
  static const TFont font;
  return font;
}

}  // namespace

namespace {

// Apostrophe: also "'" (not needed inside the double-quoted attributes).
std::string Escape(std::string_view Text, bool Apostrophe) {
  std::string s;
  s.reserve(Text.size() + 16);
  for (std::size_t i = 0; i < Text.size(); i += CharLen(Text, i)) {
    const char32_t c = CharAt(Text, i);
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default:
        if (c == '\'' && Apostrophe) {
          s += "&#39;";
        } else if (c < 0x80) {
          s += static_cast<char>(c);
        } else {
          s += "&#";
          s += std::to_string(static_cast<uint32_t>(c));
          s += ';';
        }
    }
  }
  return s;
}

// A value inside a double-quoted attribute.
std::string AttrEscape(std::string_view Text) { return Escape(Text, false); }

}  // namespace

std::string HTMLEscape(std::string_view Text) { return Escape(Text, true); }

std::string ColorGif(uint32_t RGB) {
  // "GIF89a", a 2 by 2 screen with a global table of 16 entries; entry 0 is
  // the colour, 1-15 black; one 2 by 2 image of entry 0 (LZW minimum code
  // size 4, three data bytes), then the trailer.
  static const uint8_t kHead[13] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xB3, 0x00, 0x00};
  static const uint8_t kTail[17] = {0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00,
                                    0x00, 0x04, 0x03, 0x10, 0x48, 0x10, 0x00, 0x3B};
  std::string g(reinterpret_cast<const char*>(kHead), sizeof kHead);
  g += static_cast<char>(GetRValue(RGB));
  g += static_cast<char>(GetGValue(RGB));
  g += static_cast<char>(GetBValue(RGB));
  g.append(45, '\0');
  g.append(reinterpret_cast<const char*>(kTail), sizeof kTail);
  return g;
}

TPKRenderHTML::TPKRenderHTML(TComponent* AOwner) : TPKRenderStream(AOwner) {
  SetDisplayName("Web Page (HTML)");
  SetFileExtension("*.html;*.htm");
  for (const char* line : {"<HTML><HEAD>", "<STYLE TYPE=\"text/css\">", "<!--", "DIV {position:absolute}", "-->",
                           "</STYLE>", "</HEAD>", "<BODY>"}) {
    HeadTemplate += line;
    HeadTemplate += kCRLF;
  }
  for (const char* line : {"<DIV style=\"COLOR: #000000; FONT: 10pt 'Arial'; LEFT: 0px; TOP: {%MaxY%}px\">",
                           "<HR><P ALIGN=CENTER>", "<A HREF=\"{%PrevPageURL%}\">Previous Page</A>", " --------- ",
                           "<A HREF=\"{%NextPageURL%}\">Next Page</A>", "</P></DIV></BODY></HTML>"}) {
    FootTemplate += line;
    FootTemplate += kCRLF;
  }
}

std::string TPKRenderHTML::ExpandTemplate(std::string_view Template) const {
  const int32_t page = Converter ? Converter->PageNo : 0;
  const int32_t total = Converter ? Converter->TotalPages : 0;
  std::string s(Template);
  ReplaceField(s, "{%PageNo%}", Num(page));
  ReplaceField(s, "{%TotalPages%}", Num(total));
  ReplaceField(s, "{%MaxY%}", Num(Px(MaxY + 1)));
  ReplaceField(s, "{%PrevPageURL%}", "javascript:PrevPage();");
  ReplaceField(s, "{%NextPageURL%}", "javascript:NextPage();");
  ReplaceField(s, "{%FirstPageURL%}", "javascript:GotoPage(1);");
  ReplaceField(s, "{%LastPageURL%}", "javascript:GotoPage(" + Num(total) + ");");
  return s;
}

std::string TPKRenderHTML::CacheFolder() const {
  std::string dir = cacheDir_.empty() ? platform::CurrentDirectory() : cacheDir_;
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
  return dir;
}

// A relative cache folder is relative to the working directory, but a
// browser resolves a relative reference from the page's own folder.
std::string TPKRenderHTML::PageRef(const std::string& Path) const {
  namespace fs = std::filesystem;
  if (pageFile_.empty() || Path.empty() || Path.front() == '/') return Slashes(Path);
  std::error_code ec;
  const fs::path base = fs::absolute(fs::path(pageFile_), ec).parent_path().lexically_normal();
  if (ec) return Slashes(Path);
  const fs::path target = fs::absolute(fs::path(Path), ec).lexically_normal();
  if (ec) return Slashes(Path);
  const fs::path rel = target.lexically_relative(base);
  return rel.empty() ? Slashes(Path) : Slashes(rel.generic_string());
}

std::string TPKRenderHTML::NewCacheFile(const std::string& Prefix, const std::string& Suffix) {
  std::string path;
  const int fd = platform::MakeTempFileIn(cacheDir_, Prefix, Suffix, path);
  if (fd < 0) throw Exception("NewCacheFile error.");
  platform::FileClose(fd);
  return path;
}

// ---- Pages ------------------------------------------------------------------------------

void TPKRenderHTML::PageBegin() {
  if (writtenPages_ && Converter) {
    // Opened only now, once the page is known to be a new one: a repeated
    // page leaves no file behind.
    if (!writtenPages_->insert(Converter->PageNo).second) throw TPageRepeated{};
    OpenFile(pageFile_);
  }
  MaxY = 0;
  const int32_t page = Converter ? Converter->PageNo : 0;
  const int32_t total = Converter ? Converter->TotalPages : 0;
  std::string h = ExpandTemplate(LeadTemplate) + kCRLF;
  h += "<SCRIPT Language=Javascript>\r\n";
  h += "var GPageURL = " + ScriptString(Slashes(PageURL)) + ";\r\n";
  h += "var GPageNo = " + Num(page) + ";\r\n";
  h += "var GPageCount = " + Num(total) + ";\r\n";
  h += "\r\n"
       "function GotoPage(APageNo) {\r\n"
       "  location.href = GPageURL.replace(/{%PAGENO%}/,APageNo);\r\n"
       "}\r\n"
       "\r\n"
       "function NextPage() {\r\n"
       "  if (GPageNo < GPageCount)\r\n"
       "    {GotoPage(GPageNo + 1);}\r\n"
       "  else\r\n"
       "    {window.alert(\"This is the last page.\")}\r\n"
       "}\r\n"
       "\r\n"
       "function PrevPage() {\r\n"
       "  if (GPageNo > 1)\r\n"
       "    {GotoPage(GPageNo - 1);}\r\n"
       "  else\r\n"
       "    {window.alert(\"This is the first page.\")}\r\n"
       "}\r\n"
       "\r\n"
       "</SCRIPT>\r\n";
  h += ExpandTemplate(HeadTemplate);
  Print(h);
}

void TPKRenderHTML::PageEnd() { Print(ExpandTemplate(FootTemplate)); }

// ---- DIVs -----------------------------------------------------------------------------------

std::string TPKRenderHTML::FontStyle() const {
  const TFont& f = Converter ? Converter->Font : DefaultFont();
  std::string s = "font:";
  s += (f.Style() & fsItalic) ? "italic " : "normal ";
  s += (f.Style() & fsBold) ? "bold " : "normal ";
  // The name sits in a CSS string inside the attribute: its own quotes and
  // backslashes are escaped for CSS first, then the whole for HTML.
  std::string name;
  for (char c : f.Name()) {
    if (c == '\'' || c == '\\') name += '\\';
    name += c;
  }
  s += Num(f.Size()) + "pt '" + name + "'";
  if (f.Style() & fsUnderline) s += ";text-decoration:underline";
  if (f.Color() != clNone) s += ";color:#" + HexColor(f.Color());
  return AttrEscape(s);
}

void TPKRenderHTML::WriteDiv(std::string_view Content, double Left, double Top, double Width, double Height,
                             bool Text, std::string_view TextStyle) {
  MaxY = std::max(MaxY, Top + Height);
  std::string line = "<DIV STYLE=\"left:" + Num(Px(Left)) + ";top:" + Num(Px(Top)) + ";";
  if (Width > 0) line += "width:" + Num(Px(Width)) + ";";
  if (Height > 0) line += "height:" + Num(Px(Height)) + ";";
  if (Text) line += "white-space:pre;";
  line += FontStyle();
  if (Text) line += ";line-height:1";
  line += TextStyle;
  line += "\">";
  line += Content;
  line += "</DIV>";
  PrintLn(line);
}

// Text keeps its blanks (a run's leading blank separates it from the run
// before) and is never wrapped.
void TPKRenderHTML::TextDiv(const std::string& Text, std::string_view Prefix, double Left, double Top,
                            double Width) {
  std::string content(Prefix);
  content += HTMLEscape(Text);
  WriteDiv(content, Left, Top, Width, 0, true);
}

// As wide as the text measures.
void TPKRenderHTML::LeftText(const std::string& Text, double X, double Y) {
  const double width = Converter ? Converter->TextWidth(Text) : static_cast<double>(CharCount(Text));
  TextDiv(Text, "", X, Y - BaselineDepth(Converter), width);
}

// A block line fills its width: the browser justifies it (the last line of
// the box too, as it is the only one). Where the text measures wider than
// the box, the word gaps are narrowed first by what that takes and half a
// pixel more, so that the browser, whose widths may differ a little from
// ours, widens them again to the box's edge and the line never passes it.
// Blanks before the first word move the box; those after the last are
// dropped. A single word is spread over its letters.
void TPKRenderHTML::PrintBlock(const std::string& Text, double X, double Y, double Width) {
  const std::size_t first = Text.find_first_not_of(' ');
  if (!Converter || first == std::string::npos || !std::isfinite(Width) || Width < 0) {
    LeftText(Text, X, Y);
    return;
  }
  const std::size_t last = Text.find_last_not_of(' ');
  const std::string words = Text.substr(first, last + 1 - first);
  const double lead = Converter->TextWidth(std::string_view(Text).substr(0, first));
  const double box = Width - lead;
  const double extraPx = (box - Converter->TextWidth(words)) * 96.0;
  const auto blanks = std::count(words.begin(), words.end(), ' ');
  std::string style;
  if (blanks > 0) {
    style = ";text-align:justify;text-align-last:justify";
    const double narrower = extraPx / static_cast<double>(blanks) - 0.5;
    if (narrower < 0) style += ";word-spacing:" + PxFraction(narrower) + "px";
  } else if (std::fabs(extraPx) >= 0.01) {
    const std::size_t letters = CharCount(words);
    if (letters > 1) style = ";letter-spacing:" + PxFraction(extraPx / static_cast<double>(letters - 1)) + "px";
  }
  WriteDiv(HTMLEscape(words), X + lead, Y - BaselineDepth(Converter), box, 0, true, style);
}

void TPKRenderHTML::CenterText(const std::string& Text, double X, double Y) {
  TextDiv(Text, "<P ALIGN=CENTER STYLE=\"margin:0\">", 0, Y - BaselineDepth(Converter) - kPixel, 2 * X);
}

void TPKRenderHTML::RightText(const std::string& Text, double X, double Y) {
  TextDiv(Text, "<P ALIGN=RIGHT STYLE=\"margin:0\">", 0, Y - BaselineDepth(Converter), X);
}

// ---- Colour boxes -------------------------------------------------------------------------

void TPKRenderHTML::ColorBox(TColor Color, double Left, double Top, double Width, double Height) {
  const std::string hex = HexColor(Color);
  std::string ref;
  if (serverMode_) {
    ref = "/Color/" + hex + ".gif";
  } else {
    const std::string file = Slashes(CacheFolder() + hex + ".gif");
    ref = PageRef(file);
    if (!writtenGifs_ || !writtenGifs_->count(ref)) {
      {
        auto f = MakeOwned<TFileStream>(file, fmCreate);
        const std::string gif = ColorGif(ColorToRGB(Color));
        f->WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
      }
      if (writtenGifs_) writtenGifs_->insert(ref);
    }
  }
  const std::string content = "<IMG SRC=\"" + AttrEscape(ref) + "\" WIDTH=" + Num(std::max<int64_t>(1, Px(Width))) +
                              " HEIGHT=" + Num(std::max<int64_t>(1, Px(Height))) + ">";
  WriteDiv(content, Left, Top, Width, Height);
}

// A box of one colour placed and sized to the hundredth of a pixel: the
// browser puts its edges on the screen's own pixels, so that bars a module
// of 0.96 pixels wide keep their widths and spaces at any resolution.
void TPKRenderHTML::ExactBox(TColor Color, double Left, double Top, double Width, double Height) {
  MaxY = std::max(MaxY, Top + Height);
  PrintLn("<DIV STYLE=\"left:" + PxFraction(Left * 96) + "px;top:" + PxFraction(Top * 96) +
          "px;width:" + PxFraction(Width * 96) + "px;height:" + PxFraction(Height * 96) +
          "px;background:#" + HexColor(Color) + "\"></DIV>");
}

// A clear brush fills nothing and a clear pen draws no edges: a frame around
// text must not cover it. A solid rectangle whose pen, of its own colour,
// draws inside its frame (a bar of a bar code) is one box of that colour:
// the pen, centred on the edges as on the other pages, adds half its width
// all round, and the outlines of one whole pixel that other rectangles get
// would widen every bar and narrow every space.
void TPKRenderHTML::Rectangle(double X1, double Y1, double X2, double Y2) {
  const double left = std::min(X1, X2), right = std::max(X1, X2);
  const double top = std::min(Y1, Y2), bottom = std::max(Y1, Y2);
  const double width = right - left, height = bottom - top;
  const TBrush* brush = Converter ? &Converter->Brush : nullptr;
  const TPen* pen = Converter ? &Converter->Pen : nullptr;
  if (brush && pen && brush->Style() == bsSolid && pen->Style() == psInsideFrame && pen->Color() == brush->Color()) {
    const double edge = std::isfinite(PenWidth) ? std::clamp(PenWidth, 0.0, 1.0) : 0.0;
    ExactBox(brush->Color(), left - edge / 2, top - edge / 2, width + edge, height + edge);
    return;
  }
  if (!brush || brush->Style() != bsClear)
    ColorBox(brush ? brush->Color() : clWhite, left, top, width, height);
  if (!pen || pen->Style() != psClear) {
    const TColor c = pen ? pen->Color() : clBlack;
    ColorBox(c, left, top, kPixel, height);
    ColorBox(c, left, bottom, width, kPixel);
    ColorBox(c, right, top, kPixel, height);
    ColorBox(c, left, top, width, kPixel);
  }
}

void TPKRenderHTML::FillRect(const TRect& Rect) {
  Rectangle(Rect.Left / 72.0, Rect.Top / 72.0, Rect.Right / 72.0, Rect.Bottom / 72.0);
}

// Only horizontal and vertical lines, from the last MoveTo point; one drawn
// right to left or upwards covers the same pixels as its reverse.
void TPKRenderHTML::LineTo(double X, double Y) {
  if (!Converter) return;
  const double x0 = Converter->MoveToX, y0 = Converter->MoveToY;
  if (X != x0 && Y != y0) return;
  ColorBox(Converter->Pen.Color(), std::min(x0, X), std::min(y0, Y), std::fabs(X - x0), std::fabs(Y - y0));
}

// ---- Pictures -------------------------------------------------------------------------------

void TPKRenderHTML::PictureDiv(const std::vector<uint8_t>& Jpeg, double X1, double Y1, double X2, double Y2) {
  // The file is made with its final name and filled at once; when writing
  // fails it is removed again.
  const std::string path = NewCacheFile("jpg", ".jpg");
  {
    TScopeGuard remove([&path] { platform::DeleteFile(path); });
    auto f = MakeOwned<TFileStream>(path, fmOpenReadWrite);
    f->WriteBuffer(Jpeg.data(), static_cast<int64_t>(Jpeg.size()));
    remove.Dismiss();
  }
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string ref = serverMode_ ? "/Cache/" + name : PageRef(CacheFolder() + name);
  const double left = std::min(X1, X2), top = std::min(Y1, Y2);
  const double width = std::fabs(X2 - X1), height = std::fabs(Y2 - Y1);
  const std::string content = "<IMG Src=\"" + AttrEscape(ref) + "\" width=" + Num(Px(width)) +
                              " height=" + Num(Px(height)) + ">";
  WriteDiv(content, left, top, width, height);
}

namespace {

// False (and no file) for a picture without pixels or a rectangle that
// shows none of them.
bool Showable(const TGraphic& Picture, double X1, double Y1, double X2, double Y2) {
  if (Picture.Empty() || !Picture.Valid() || Picture.Width() <= 0 || Picture.Height() <= 0) return false;
  return Px(std::fabs(X2 - X1)) > 0 && Px(std::fabs(Y2 - Y1)) > 0;
}

std::vector<uint8_t> Jpeg(const TGraphic& Picture) {
  std::vector<uint8_t> out;
  std::string error;
  if (!platform::EncodeJpeg(Picture, TPKRenderHTML::kJpegQuality, out, error))
    throw EPrintwick(Trans("JPEG compression failed:") + " " + error);
  return out;
}

}  // namespace

void TPKRenderHTML::PrintBitmapRect(double X1, double Y1, double X2, double Y2, TBitmap& Bitmap) {
  if (!Showable(Bitmap, X1, Y1, X2, Y2)) return;
  PictureDiv(Jpeg(Bitmap), X1, Y1, X2, Y2);
}

// The picture is rasterised at 300 pixels per inch over the rectangle; an
// oversized one at the largest size kMaxStretchPixels allows (same aspect).
void TPKRenderHTML::StretchDraw(const TRect& Rect, TGraphic& Graphic) {
  const double x1 = Rect.Left / 72.0, y1 = Rect.Top / 72.0, x2 = Rect.Right / 72.0, y2 = Rect.Bottom / 72.0;
  if (!Showable(Graphic, x1, y1, x2, y2)) return;
  TBitmap picture;
  if (!RasterizeStretched(Graphic, std::fabs(static_cast<double>(Rect.Width())),
                          std::fabs(static_cast<double>(Rect.Height())), kStretchDPI, kMaxStretchPixels, picture))
    return;
  PictureDiv(Jpeg(picture), x1, y1, x2, y2);
}

// ---- Files ----------------------------------------------------------------------------------

void TPKRenderHTML::PrintRender(TStream& Stream, const std::string& FileName) {
  const std::size_t nameStart = FileName.find_last_of('/') + 1;  // 0 without a folder
  const std::size_t dot = FileName.find_last_of('.');
  std::string rest = FileName, ext;
  if (dot != std::string::npos && dot >= nameStart) {
    rest = FileName.substr(0, dot);
    ext = FileName.substr(dot);
  }
  if (ext.empty() || ext == ".") ext = FirstExtension(FileExtension());
  const std::string url = rest.substr(nameStart) + "{%PAGENO%}" + ext;

  std::set<int32_t> written;
  std::set<std::string> gifs;
  int32_t last = 1;
  for (int32_t i = 1; i <= last; ++i) {
    Stream.Seek(0, soBeginning);
    auto page = MakeOwned<TPKRenderHTML>(this);
    TOwned<TPKConverter> c;
    try {
      page->SetCacheDir(cacheDir_);
      page->SetServerMode(serverMode_);
      page->PageURL = url;
      page->pageFile_ = rest + std::to_string(i) + ext;
      page->writtenPages_ = &written;
      page->writtenGifs_ = &gifs;
      c = MakeOwned<TPKConverter>(Stream, *page);
      c->Generate(i, 0);
      last = c->TotalPages;
    } catch (const TPageRepeated&) {
      break;
    }
  }
}

// ---- Published properties --------------------------------------------------------

void DefineHTMLRenderProps() {
  auto& ci = const_cast<TClassInfo&>(TPKRenderHTML::StaticClass());
  if (!ci.OwnProps().empty()) return;
  ci.AddProp(MakeProp<&TPKRenderHTML::CacheDir, &TPKRenderHTML::SetCacheDir>("CacheDir", TypeInfoString()));
  ci.AddProp(MakeProp<&TPKRenderHTML::ServerMode, &TPKRenderHTML::SetServerMode>("ServerMode", TypeInfoBoolean()))
      .Default = 0;
}

void InitPKRenderHTMLUnit() { DefineHTMLRenderProps(); }

}  // namespace zefa
