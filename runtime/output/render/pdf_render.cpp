#include "runtime/output/render/pdf_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "platform/ascii_text.h"
#include "platform/font_service.h"
#include "platform/painting_canvas.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/type_registry.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_format.h"

namespace zefa {

ZF_DEFINE_CLASS(TPKRenderPDF, TPKRenderStream, "pdf_render")

namespace {

// Equal as stored, NaNs and signed zeros told apart: a remembered value
// stands for exactly the one it was taken from.
bool SameBits(double A, double B) { return std::bit_cast<uint64_t>(A) == std::bit_cast<uint64_t>(B); }

// Bezier control distance of a quarter circle.
constexpr double kKappa = 4.0 * (std::numbers::sqrt2 - 1.0) / 3.0;

double Rad(double Degrees) { return Degrees * std::numbers::pi / 180.0; }

// "%.3g" with "." whatever the locale.
std::string Short(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3);
  return std::string(buf, r.ptr);
}

// Red, green and blue (lowest byte first) as fractions; a system colour
// (negative value) is written black.
std::string PDFColor(TColor c) {
  if (c < 0) return "0 0 0";
  return Short((c & 0xFF) / 255.0) + " " + Short(((c >> 8) & 0xFF) / 255.0) + " " +
         Short(((c >> 16) & 0xFF) / 255.0);
}

// "%.4d": at least four digits, zero-padded after the sign.
std::string Padded4(int32_t v) {
  std::string digits = std::to_string(v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return v < 0 ? "-" + digits : digits;
}

// A whole size as four digits ("0012"); any other with up to two decimals.
std::string SizeText(double Size) {
  const double r = std::nearbyint(Size * 100) / 100;
  if (r == std::trunc(r) && std::fabs(r) < 1e9) return Padded4(static_cast<int32_t>(r));
  char buf[48];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
  std::string t(buf, res.ptr);
  while (!t.empty() && t.back() == '0') t.pop_back();
  return t;
}

// The standard font family nearest in kind to a face of the system:
// Courier for fixed pitch (recorded or the face's own), Times for serifs,
// else Helvetica. A face the system cannot load goes by the recorded pitch.
const char* NearestStandardFamily(const std::string& Name, bool FixedPitch) {
  platform::FaceMetrics m;
  try {
    m = platform::FaceMetricsAt({Name, false, false}, 100);
  } catch (const std::exception&) {
  }
  if (FixedPitch || m.fixedPitch) return "Courier";
  return m.serif ? "TimesRoman" : "Helvetica";
}

// Appenders for the text objects, which are built in one buffer a record:
// the same bytes as the string functions above, without a string each.
void AppendChars(std::string& Out, const char* From, const char* To) { Out.append(From, To); }

void AppendShort(std::string& Out, double Value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 3);
  AppendChars(Out, buf, r.ptr);
}

void AppendColor(std::string& Out, TColor c) {
  if (c < 0) {
    Out += "0 0 0";
    return;
  }
  AppendShort(Out, (c & 0xFF) / 255.0);
  Out += ' ';
  AppendShort(Out, ((c >> 8) & 0xFF) / 255.0);
  Out += ' ';
  AppendShort(Out, ((c >> 16) & 0xFF) / 255.0);
}

std::string Floats(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) {
    if (!s.empty()) s += ' ';
    s += PDFFloat(v);
  }
  return s;
}

const char* DashPattern(TPenStyle Style) {
  switch (Style) {
    case psDash: return "[13 6] 0 d";
    case psDot: return "[2] 0 d";
    case psDashDot: return "[8 4 1 4] 0 d";
    case psDashDotDot: return "[10 3 2 2 2 3] 0 d";
    default: return "[] 0 d";
  }
}

// 1 for the bytes escaped in a string: "(", ")" and the backslash.
constexpr auto kEscapedInString = [] {
  std::array<uint8_t, 256> t{};
  t['('] = t[')'] = t['\\'] = 1;
  return t;
}();

// Not zero when a byte of v is zero, and zero otherwise: without a zero
// byte no subtraction borrows, and no byte minus one then has a high bit
// that the byte lacked.
constexpr uint64_t kLowBits = 0x0101010101010101u;
uint64_t AnyZeroByte(uint64_t v) { return (v - kLowBits) & ~v & (kLowBits << 7); }

// Bytes of a PDF string written at To with "(", ")" and the backslash
// escaped; returns the end. To has room for twice the bytes. A word of eight
// bytes without any of the three, most words of most texts, is copied whole.
char* AppendEscaped(char* To, std::string_view Bytes) {
  const char* p = Bytes.data();
  std::size_t n = Bytes.size();
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // "(" and ")" differ only in the lowest bit.
    if (AnyZeroByte((v | kLowBits) ^ (kLowBits * ')')) | AnyZeroByte(v ^ (kLowBits * '\\'))) break;
    std::memcpy(To, p, 8);
    To += 8;
    p += 8;
    n -= 8;
  }
  // From the first word that needs it on: a backslash goes down before
  // every byte and stays only before the ones a string must escape, no
  // branch a byte.
  for (; n > 0; ++p, --n) {
    *To = '\\';
    To += kEscapedInString[static_cast<unsigned char>(*p)];
    *To++ = *p;
  }
  return To;
}

const TPen& DefaultPen() {
  static const TPen pen;
  return pen;
}
const TBrush& DefaultBrush() {
  static const TBrush brush;
  return brush;
}

}  // namespace

TPKRenderPDF::TPKRenderPDF(TComponent* AOwner) : TPKRenderStream(AOwner) {
  SetDisplayName("Adobe Acrobat (PDF)");
  SetFileExtension("*.pdf");
}

TPKRenderPDF::~TPKRenderPDF() {
  if (document_) document_->free();
}

void TPKRenderPDF::SetImageQuality(int32_t Value) {
  imageQuality_ = std::clamp(Value, 1, 100);
  if (document_) document_->ImageQuality = imageQuality_;
}

double TPKRenderPDF::H() const { return document_ ? document_->CurrentPage()->Height : 11.0; }

TPenStyle TPKRenderPDF::PenStyleNow() const {
  if (penCleared_) return psClear;
  return Converter ? Converter->Pen.Style() : DefaultPen().Style();
}

TBrushStyle TPKRenderPDF::BrushStyleNow() const {
  if (brushCleared_) return bsClear;
  return Converter ? Converter->Brush.Style() : DefaultBrush().Style();
}

TColor TPKRenderPDF::PenColor() const { return Converter ? Converter->Pen.Color() : DefaultPen().Color(); }
TColor TPKRenderPDF::BrushColor() const { return Converter ? Converter->Brush.Color() : DefaultBrush().Color(); }

double TPKRenderPDF::TextWidth(std::string_view Text) const {
  const TPKPDFFont* f = CurrentFont();
  if (!f) return 0;
  return f->TextWidth(Utf8ToCp1252(Text), FontSize()) * HorizontalScale;
}

// ---- Output helpers ------------------------------------------------------------------

void TPKRenderPDF::SetOutputToPage() { OutputStream = &document_->CurrentPage()->Content->Content; }

void TPKRenderPDF::FlushTexts() {
  const std::size_t n = std::exchange(textsLen_, 0);
  if (n > 0 && textsFor_) textsFor_->WriteBuffer(texts_.get(), static_cast<int64_t>(n));
}

void TPKRenderPDF::Print(std::string_view Text) {
  FlushTexts();
  TPKRenderStream::Print(Text);
}

// The graphics state (dash, colours, width) as the page's content last set
// it, written only where it differs. Called before every m, l and re.
void TPKRenderPDF::WritePenState() {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  const TPenStyle style = PenStyleNow();
  if (!p.PenStyleWritten || p.LastPenStyle != style) {
    PrintLn(DashPattern(style));
    p.LastPenStyle = style;
    p.PenStyleWritten = true;
  }
  if (!p.StrokeColorWritten || p.LastStrokeColor != p.StrokeColor) {
    PrintLn(PDFColor(p.StrokeColor) + " RG");
    p.LastStrokeColor = p.StrokeColor;
    p.StrokeColorWritten = true;
    p.TextColorWritten = false;
  }
  if (!p.FillColorWritten || p.LastFillColor != p.FillColor) {
    PrintLn(PDFColor(p.FillColor) + " rg");
    p.LastFillColor = p.FillColor;
    p.FillColorWritten = true;
    p.TextColorWritten = false;
  }
  if (!p.LineWidthWritten || p.LastLineWidth != PenWidth) {
    PrintLn(PDFFloat(PenWidth * 72.0) + " w ");
    p.LastLineWidth = PenWidth;
    p.LineWidthWritten = true;
  }
}

// Every path ends in a painting operator; with pen and brush both clear the
// path is ended unpainted ("n"), so that no path stays open into the next
// text or path.
void TPKRenderPDF::WritePaint() {
  const bool pen = PenStyleNow() != psClear;
  const bool brush = BrushStyleNow() != bsClear;
  PrintLn(pen && brush ? "b" : brush ? "f" : pen ? "S" : "n");
}

void TPKRenderPDF::WriteLineTo(double X, double Y) {
  WritePenState();
  Print(Floats({PX(X), PY(Y)}) + " l ");
}

void TPKRenderPDF::WriteCurve(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  PrintLn(Floats({PX(X1), PY(Y1), PX(X2), PY(Y2), PX(X3), PY(Y3)}) + " c");
}

void TPKRenderPDF::WriteRectPath(bool Clip, double X1, double Y1, double X2, double Y2) {
  // A clip is set whatever the pen and brush: text inside it is clipped
  // also when the box itself is invisible.
  if (!Clip && PenStyleNow() == psClear && BrushStyleNow() == bsClear) return;
  WritePenState();
  Print(Floats({PX(X1), PY(Y1), (X2 - X1) * 72.0, (Y1 - Y2) * 72.0}) + " re ");
  if (Clip) PrintLn("W n ");
  else WritePaint();
}

// After Q the viewer's graphics state is what it was before q, so nothing
// set inside counts as written any more.
void TPKRenderPDF::ForgetGraphicsState() {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.TextColorWritten = p.StrokeColorWritten = p.FillColorWritten = false;
  p.LineWidthWritten = p.PenStyleWritten = false;
}

// ---- Document and pages ------------------------------------------------------------------

void TPKRenderPDF::DocBegin() {
  if (document_) {
    document_->free();
    document_ = nullptr;
  }
  fontChoice_ = TFontChoice{};
  textsLen_ = 0;
  textsFor_ = nullptr;
  document_ = Create<TPKPDFDocument>();
  document_->UseCompression = useCompression_;
  document_->OnCompress = OnCompress;
  document_->ImageQuality = imageQuality_;
  document_->FontEncoding = fontEncoding_;
  SetOutputToPage();
  // Each page's content goes to the target as the page ends, so that memory
  // stays flat in the page count.
  if (TargetStream) document_->BeginFile(*TargetStream);
}

void TPKRenderPDF::DocEnd() {
  TPKPDFDocument* doc = document_;
  document_ = nullptr;
  if (!doc) {
    textsLen_ = 0;
    OutputStream = TargetStream;
    return;
  }
  TScopeGuard close([this] { CloseFile(); });
  TOwned<TPKPDFDocument> owned(doc);
  {
    // The last texts reach their page before the document is written.
    TScopeGuard output([this] { OutputStream = TargetStream; });
    FlushTexts();
  }
  if (TargetStream) doc->WriteTo(*TargetStream);
}

void TPKRenderPDF::PageBegin() {
  if (!document_) return;
  // The page before is complete before the next one is added (which sends
  // it to the file).
  FlushTexts();
  if (document_->FirstPageOpen) {
    document_->FirstPageOpen = false;
  } else {
    document_->AddPage();
    SetOutputToPage();
  }
  document_->CurrentPage()->SetSize(PageWidth, PageHeight);
}

void TPKRenderPDF::PageEnd() {}

void TPKRenderPDF::PrintRender(TStream& Stream, const std::string& FileName) {
  std::string name = FileName;
  if (name.find('.') == std::string::npos) {
    const std::string& mask = FileExtension();
    const std::size_t dot = mask.find('.');
    if (dot != std::string::npos) {
      const std::size_t semi = mask.find(';', dot);
      name += mask.substr(dot, semi == std::string::npos ? std::string::npos : semi - dot);
    }
  }
  OpenFile(name);
  TScopeGuard close([this] { CloseFile(); });
  MakeOwned<TPKConverter>(Stream, *this)->Generate(0, 0);
}

// ---- Text ---------------------------------------------------------------------------

void TPKRenderPDF::FontChanged() {
  if (!Converter || !document_) return;
  const TFont& f = Converter->Font;
  const std::string& n = f.Name();
  const TFontStyles styles = static_cast<TFontStyles>(f.Style() & (fsBold | fsItalic));
  const TSnapshotFont& rf = Converter->RecordedFont;
  TFontChoice& c = fontChoice_;
  // The same font as last time (the usual case) is the same choice.
  const bool same = c.Document == document_ && c.Styles == styles && c.Size == f.Size() &&
                    c.FixedPitch == (f.Pitch() == fpFixed) && c.RecordedBold == rf.Bold &&
                    c.RecordedItalic == rf.Italic && SameBits(c.RecordedHeight, rf.Height) &&
                    SameBits(c.RecordedSampleWidth, rf.SampleWidth) && c.Name == n && c.RecordedName == rf.Name;
  if (!same) ChooseFont();
  document_->CurrentFont = c.Font;
  document_->FontSize = c.FontSize;
  HorizontalScale = c.HorizontalScale;
  Underline = (f.Style() & fsUnderline) != 0;
  StrikeOut = (f.Style() & fsStrikeOut) != 0;
  document_->CurrentPage()->TextColor = f.Color();
  Rotation = Converter->Rotation;
}

// The standard font, its size and its horizontal scale for the converter's
// font, kept in fontChoice_ with what they were chosen from.
void TPKRenderPDF::ChooseFont() {
  const TFont& f = Converter->Font;
  const std::string& n = f.Name();
  const char* lookup = nullptr;
  if (SameText(n, "Courier") || SameText(n, "Courier New")) lookup = "Courier";
  else if (SameText(n, "Times New Roman")) lookup = "TimesRoman";
  else if (SameText(n, "Symbol")) lookup = "Symbol";
  else if (SameText(n, "ZapfDingbats")) lookup = "ZapfDingbats";
  else if (SameText(n, "Arial") || SameText(n, "Helvetica")) lookup = "Helvetica";
  const bool standard = lookup != nullptr;
  // Another face is drawn in the standard font nearest to it in kind.
  if (!standard) lookup = NearestStandardFamily(n, f.Pitch() == fpFixed);
  const TFontStyles styles = static_cast<TFontStyles>(f.Style() & (fsBold | fsItalic));
  TPKPDFFont* const font = document_->FindFont(lookup, styles);
  // The recorded height keeps fractional sizes (the text was laid out at
  // them) while the font is still the one the record set.
  const TSnapshotFont& rf = Converter->RecordedFont;
  const double recordedPoints = rf.Height * 72.0;
  const bool asRecorded = std::isfinite(recordedPoints) && recordedPoints > 0 &&
                          std::fabs(recordedPoints) < 16384 && std::lrint(recordedPoints) == f.Size() &&
                          SameText(rf.Name, n) && rf.Bold == ((styles & fsBold) != 0) &&
                          rf.Italic == ((styles & fsItalic) != 0);
  const double size = asRecorded ? std::nearbyint(recordedPoints * 100) / 100 : f.Size();
  double scale = 1;
  if (!standard && asRecorded && std::isfinite(rf.SampleWidth) && rf.SampleWidth > 0 && font) {
    const double natural = font->TextWidth(snapshot::kSampleText, size);
    if (natural > 0) scale = std::clamp(rf.SampleWidth / natural, 0.1, 10.0);
  }
  TFontChoice& c = fontChoice_;
  c.Document = document_;
  c.Name = n;
  c.RecordedName = rf.Name;
  c.FixedPitch = f.Pitch() == fpFixed;
  c.Styles = styles;
  c.Size = f.Size();
  c.RecordedHeight = rf.Height;
  c.RecordedSampleWidth = rf.SampleWidth;
  c.RecordedBold = rf.Bold;
  c.RecordedItalic = rf.Italic;
  c.Font = font;
  c.FontSize = size;
  c.HorizontalScale = scale;
}

void TPKRenderPDF::WriteText(const std::string& Text, double X, double Y, double BlockWidth, double MoveBackPart) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  const TPKPDFFont* font = CurrentFont();
  const double size = FontSize();
  const double scale = HorizontalScale;
  // Plain ASCII is its own Windows-1252 form; any other text is converted
  // into a buffer kept for the next one.
  std::string_view bytes = Text;
  if (!IsAsciiText(Text)) {
    textBytes_.clear();
    AppendCp1252(textBytes_, Text);
    bytes = textBytes_;
  }
  // Centred and right-aligned text start back by a part of their width,
  // measured on the bytes converted once.
  if (MoveBackPart == 1) MoveBack(font->TextWidth(bytes, size) * scale, X, Y);
  else if (MoveBackPart != 0) MoveBack(font->TextWidth(bytes, size) * scale * MoveBackPart, X, Y);
  // Text is shown without padding blanks, so that a reader copying it gets
  // the words as printed. Block text also drops its own trailing blanks, so
  // that its last glyph can end on the margin; leading blanks become a move
  // of the start.
  const size_t first = bytes.find_first_not_of(' ');
  const bool block = BlockWidth >= 0 && std::isfinite(BlockWidth) && first != std::string_view::npos;
  std::string_view shown = bytes;
  double wordSpace = 0, charSpace = 0;
  double startX = X, startY = Y;
  if (block) {
    const size_t last = bytes.find_last_not_of(' ');
    shown = bytes.substr(first, last - first + 1);
    const double lead = font->TextWidth(bytes.substr(0, first), size) * scale;
    MoveBack(-lead, startX, startY);
    // Points (unscaled text space) left over on the line, spread over the
    // blanks as the printer does, or over the letters of a single word.
    // Less than a thousandth of a point is no spreading at all.
    const double extra = (BlockWidth - lead - font->TextWidth(shown, size) * scale) * 72.0 / scale;
    const auto blanks = std::count(shown.begin(), shown.end(), ' ');
    if (std::fabs(extra) < 0.001) {
    } else if (blanks > 0) {
      wordSpace = extra / static_cast<double>(blanks);
    } else if (shown.size() > 1) {
      charSpace = extra / static_cast<double>(shown.size() - 1);
    }
  } else {
    // Where the text starts, at any rotation: where its first glyph stood
    // behind the one blank that the shown string used to begin with, the
    // start having been moved back by about that blank's width. Layouts
    // made against that placement keep it.
    const double offset = size * (font->Courier ? 0.65 : 0.275) / 72.0 * scale;
    MoveBack(offset - font->TextWidth(" ", size) * scale, startX, startY);
  }
  // The size changes seldom between texts: its text is kept.
  if (!sizeTextValid_ || size != sizeTextOf_) {
    sizeText_ = SizeText(size);
    sizeTextOf_ = size;
    sizeTextValid_ = true;
  }
  // The text object is written at the end of the texts waiting for the
  // output stream, with room for its longest form: every part of it has a
  // bound (a number at most kMaxPDFFloat bytes, an escaped byte two).
  if (textsFor_ != OutputStream) {
    FlushTexts();
    textsFor_ = OutputStream;
  }
  const std::size_t room = 160 + font->Name.size() + sizeText_.size() + 11 * kMaxPDFFloat + 2 * shown.size();
  if (textsRoom_ - textsLen_ < room) {
    FlushTexts();
    if (textsRoom_ < room) {
      textsRoom_ = std::max(room, kTextsPiece);
      texts_.reset(new char[textsRoom_]);
    }
  }
  char* const start = texts_.get() + textsLen_;
  char* w = start;
  auto put = [&w](std::string_view Part) {
    std::memcpy(w, Part.data(), Part.size());
    w += Part.size();
  };
  auto number = [&w](double Value) { w = PDFFloatTo(w, Value); };
  put("BT\r\n");
  if (!p.TextColorWritten || p.LastTextColor != p.TextColor) {
    std::string& color = colorText_;
    color.clear();
    AppendColor(color, p.TextColor);
    put(color);
    put(" rg\r\n");
    p.LastTextColor = p.TextColor;
    p.TextColorWritten = true;
    p.StrokeColorWritten = false;
    p.FillColorWritten = false;
  }
  *w++ = '/';
  put(font->Name);
  *w++ = ' ';
  put(sizeText_);
  put(" Tf\r\n");
  number(startX * 72.0);
  *w++ = ' ';
  const double baseline = PY(startY);
  if (!baselineValid_ || std::bit_cast<uint64_t>(baseline) != baselineOf_) {
    baselineLen_ = static_cast<std::size_t>(PDFFloatTo(baselineText_, baseline) - baselineText_);
    baselineOf_ = std::bit_cast<uint64_t>(baseline);
    baselineValid_ = true;
  }
  put(std::string_view(baselineText_, baselineLen_));
  put(" Td\r\n");
  if (Rotation != 0) {
    const double r = Rad(Rotation);
    const double m[] = {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), PX(startX), PY(startY)};
    for (std::size_t i = 0; i < std::size(m); ++i) {
      if (i > 0) *w++ = ' ';
      number(m[i]);
    }
    put(" Tm\r\n");
  }
  // Text state outlives the text object: whatever is set here is reset
  // before ET.
  if (scale != 1) {
    number(scale * 100);
    put(" Tz\r\n");
  }
  if (wordSpace != 0) {
    number(wordSpace);
    put(" Tw\r\n");
  }
  if (charSpace != 0) {
    number(charSpace);
    put(" Tc\r\n");
  }
  *w++ = '(';
  w = AppendEscaped(w, shown);
  put(") Tj\r\n");
  if (wordSpace != 0) put("0 Tw\r\n");
  if (charSpace != 0) put("0 Tc\r\n");
  if (scale != 1) put("100 Tz\r\n");
  put("ET\r\n");
  textsLen_ += static_cast<std::size_t>(w - start);
  if (Rotation == 0 && (Underline || StrikeOut)) {
    TRestoreOnExit<double> restorePen(PenWidth);
    const double endX = block ? X + BlockWidth : X + font->TextWidth(bytes, size) * scale;
    const double fromX = block ? startX : X;
    if (Underline) {
      PenWidth = (size + 1) * 0.0014;
      const double y = Y + PenWidth * 1.5;
      MoveTo(fromX, y);
      WriteLineTo(endX, y);
      WritePaint();
    }
    if (StrikeOut) {
      PenWidth = (size + 1) * 0.0006;
      const double y = Y - size / 72.0 * 0.22;
      MoveTo(fromX, y);
      WriteLineTo(endX, y);
      WritePaint();
    }
  }
}

// Moves the start back by D along the rotated baseline.
void TPKRenderPDF::MoveBack(double D, double& X, double& Y) const {
  if (Rotation > 0 && Rotation < 360) {
    X -= D * std::cos(Rad(Rotation));
    Y += D * std::sin(Rad(Rotation));
  } else {
    X -= D;
  }
}

void TPKRenderPDF::LeftText(const std::string& Text, double X, double Y) { WriteText(Text, X, Y); }

void TPKRenderPDF::PrintBlock(const std::string& Text, double X, double Y, double Width) {
  WriteText(Text, X, Y, Width);
}

void TPKRenderPDF::CenterText(const std::string& Text, double X, double Y) { WriteText(Text, X, Y, -1, 0.5); }

void TPKRenderPDF::RightText(const std::string& Text, double X, double Y) { WriteText(Text, X, Y, -1, 1); }

void TPKRenderPDF::TextRect(const TRect& Rect, double X, double Y, const std::string& Text) {
  if (!document_) return;
  PrintLn(" q ");
  PenWidth = 0;
  WriteRectPath(true, Rect.Left / 72.0, Rect.Top / 72.0, Rect.Right / 72.0, Rect.Bottom / 72.0);
  WriteText(Text, X, Y);
  PrintLn(" Q ");
  ForgetGraphicsState();
}

// ---- Lines and shapes ----------------------------------------------------------------

void TPKRenderPDF::MoveTo(double X, double Y) {
  if (!document_) return;
  WritePenState();
  PrintLn(Floats({PX(X), PY(Y)}) + " m");
}

void TPKRenderPDF::LineTo(double X, double Y) {
  if (!document_) return;
  document_->CurrentPage()->StrokeColor = PenColor();
  TRestoreOnExit<bool> restore(brushCleared_);
  brushCleared_ = true;
  WriteLineTo(X, Y);
  WritePaint();
}

void TPKRenderPDF::Polyline(const std::vector<TPoint>& Points, int High) {
  if (!document_) return;
  document_->CurrentPage()->StrokeColor = PenColor();
  TRestoreOnExit<bool> restore(brushCleared_);
  brushCleared_ = true;
  const int last = std::min<int>(High, static_cast<int>(Points.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    const TPoint& pt = Points[static_cast<size_t>(i)];
    WriteLineTo(pt.X / 1248.0, pt.Y / 1248.0);
    if ((i + 1) % 4 == 0) PrintLn("");
  }
  WritePaint();
}

// A polygon is closed ("h") before it is painted: its last edge is drawn
// also when only the pen paints.
void TPKRenderPDF::Polygon(const std::vector<TPoint>& Points, int High) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  p.FillColor = BrushColor();
  const int last = std::min<int>(High, static_cast<int>(Points.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    const TPoint& pt = Points[static_cast<size_t>(i)];
    WriteLineTo(pt.X / 1248.0, pt.Y / 1248.0);
  }
  PrintLn("h");
  WritePaint();
}

void TPKRenderPDF::Rectangle(double X1, double Y1, double X2, double Y2) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  p.FillColor = BrushColor();
  WriteRectPath(false, X1, Y1, X2, Y2);
}

void TPKRenderPDF::FillRect(const TRect& Rect) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  TRestoreOnExit<bool> restore(penCleared_);
  penCleared_ = true;
  p.FillColor = BrushColor();
  WriteRectPath(false, Rect.Left / 72.0, Rect.Top / 72.0, Rect.Right / 72.0, Rect.Bottom / 72.0);
}

// FrameMode 0 keeps the stroke inside the box, 2 puts it outside, others
// centre it on the box's edge.
TPKRenderPDF::TEllipseBox TPKRenderPDF::EllipseBox(double X1, double Y1, double X2, double Y2) const {
  const double f = FrameMode == 0 ? PenWidth / 2 : FrameMode == 2 ? -PenWidth / 2 : 0.0;
  TEllipseBox b;
  b.left = std::min(X1 + f, X2 - f);
  b.right = std::max(X1 + f, X2 - f);
  b.cx = (b.left + b.right) / 2;
  b.w = (b.cx - b.left) * kKappa;
  b.top = std::min(Y1 + f, Y2 - f);
  b.bottom = std::max(Y1 + f, Y2 - f);
  b.cy = (b.top + b.bottom) / 2;
  b.g = (b.cy - b.top) * kKappa;
  return b;
}

void TPKRenderPDF::Ellipse(double X1, double Y1, double X2, double Y2) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  p.FillColor = BrushColor();
  WritePenState();
  const TEllipseBox b = EllipseBox(X1, Y1, X2, Y2);
  MoveTo(b.cx, b.top);
  WriteCurve(b.cx + b.w, b.top, b.right, b.cy - b.g, b.right, b.cy);
  WriteCurve(b.right, b.cy + b.g, b.cx + b.w, b.bottom, b.cx, b.bottom);
  WriteCurve(b.cx - b.w, b.bottom, b.left, b.cy + b.g, b.left, b.cy);
  WriteCurve(b.left, b.cy - b.g, b.cx - b.w, b.top, b.cx, b.top);
  WritePaint();
}

void TPKRenderPDF::RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  p.FillColor = BrushColor();
  WritePenState();
  const TEllipseBox b = EllipseBox(X1, Y1, X1 + X3, Y1 + Y3);
  const double dx = X2 - X1 - X3, dy = Y2 - Y1 - Y3;
  MoveTo(b.cx, b.top);
  WriteLineTo(b.cx + dx, b.top);
  WriteCurve(b.cx + b.w + dx, b.top, b.right + dx, b.cy - b.g, b.right + dx, b.cy);
  WriteLineTo(b.right + dx, b.cy + dy);
  WriteCurve(b.right + dx, b.cy + b.g + dy, b.cx + b.w + dx, b.bottom + dy, b.cx + dx, b.bottom + dy);
  WriteLineTo(b.cx, b.bottom + dy);
  WriteCurve(b.cx - b.w, b.bottom + dy, b.left, b.cy + b.g + dy, b.left, b.cy + dy);
  WriteLineTo(b.left, b.cy);
  WriteCurve(b.left, b.cy - b.g, b.cx - b.w, b.top, b.cx, b.top);
  WritePaint();
}

// A circular arc around the box's centre with the box's half width as
// radius, from the angle of (X3, Y3) counter-clockwise to that of (X4, Y4),
// in Bezier segments of at most 90 degrees.
void TPKRenderPDF::WriteArcPath(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                                double Y4) {
  WritePenState();
  PrintLn("% arc code");
  const double cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2, r = (X2 - X1) / 2;
  auto angle = [cx, cy](double px, double py) {
    if (px > cx) {
      double a = 360 - std::atan((py - cy) / (px - cx)) * 180 / std::numbers::pi;
      if (a > 360) a -= 360;
      return a;
    }
    if (px < cx) return 180 - std::atan((py - cy) / (px - cx)) * 180 / std::numbers::pi;
    return py < cy ? 90.0 : 270.0;
  };
  const double a1 = angle(X3, Y3), a2 = angle(X4, Y4);
  if (a1 == a2) return;
  double sweep = a2 - a1;
  if (sweep < 0) sweep += 360;
  const double d = a2 >= a1 ? 1 : -1;
  int n = 1;
  while (std::fabs(sweep) / n > 90) ++n;
  const double step = sweep / n, half = step / 2;
  std::vector<TBezier> segs(static_cast<size_t>(n));
  const double t = Rad(std::fabs(half)), c = std::cos(t), s = std::sin(t);
  const double px[4] = {r * c, r * (4 - c) / 3, r * (4 - c) / 3, r * c};
  const double k = r * (1 - c) * (c - 3) / (3 * s);
  const double py[4] = {-d * r * s, d * k, -d * k, d * r * s};
  for (int i = 0; i < n; ++i) {
    const double m = Rad(a1 + half + i * step), cm = std::cos(m), sm = std::sin(m);
    for (int j = 0; j < 4; ++j) {
      segs[static_cast<size_t>(i)].x[j] = cx + (px[j] * cm - py[j] * sm);
      segs[static_cast<size_t>(i)].y[j] = cy - (px[j] * sm + py[j] * cm);
    }
  }
  if (d > 0) {
    MoveTo(segs.front().x[0], segs.front().y[0]);
    for (const TBezier& b : segs) WriteCurve(b.x[1], b.y[1], b.x[2], b.y[2], b.x[3], b.y[3]);
  } else {
    MoveTo(segs.back().x[0], segs.back().y[0]);
    for (auto it = segs.rbegin(); it != segs.rend(); ++it) WriteCurve(it->x[1], it->y[1], it->x[2], it->y[2], it->x[3], it->y[3]);
  }
}

void TPKRenderPDF::Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  p.FillColor = BrushColor();
  TRestoreOnExit<bool> restore(brushCleared_);
  brushCleared_ = true;
  WriteArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  PrintLn("S");
}

// Chords and pies are closed ("h") before painting, so that the chord line
// or the second radius is drawn also when only the pen paints.
void TPKRenderPDF::Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  p.FillColor = BrushColor();
  WriteArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  PrintLn("h");
  WritePaint();
}

void TPKRenderPDF::Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  if (!document_) return;
  TPKPDFPage& p = *document_->CurrentPage();
  p.StrokeColor = PenColor();
  p.FillColor = BrushColor();
  WriteArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
  WriteLineTo((X1 + X2) / 2, (Y1 + Y2) / 2);
  PrintLn("h");
  WritePaint();
}

// ---- Pictures -----------------------------------------------------------------------

// A picture placed into an empty area would be invisible: it is not encoded.
void TPKRenderPDF::PlaceImage(const TGraphic& Picture, double X1, double Y1, double X2, double Y2) {
  if (!document_ || X2 == X1 || Y2 == Y1) return;
  std::string name;
  if (!document_->AddImage(Picture, name)) return;
  PrintLn("q");
  PrintLn(PDFFloat((X2 - X1) * 72.0) + " 0 0 " + PDFFloat((Y2 - Y1) * 72.0) + " " + Floats({PX(X1), PY(Y2)}) + " cm");
  PrintLn("/" + name + " Do");
  PrintLn("Q");
}

void TPKRenderPDF::PrintBitmapRect(double X1, double Y1, double X2, double Y2, TBitmap& Bitmap) {
  PlaceImage(Bitmap, X1, Y1, X2, Y2);
}

void TPKRenderPDF::PrintBitmap(double X, double Y, double ScaleX, double ScaleY, TBitmap& Bitmap) {
  PlaceImage(Bitmap, X, Y, X + Bitmap.Width() / 72.0 * ScaleX, Y + Bitmap.Height() / 72.0 * ScaleY);
}

// Pixels count as points: the picture at its own pixel size.
void TPKRenderPDF::Draw(double X, double Y, TGraphic& Graphic) {
  PlaceImage(Graphic, X, Y, X + Graphic.Width() / 72.0, Y + Graphic.Height() / 72.0);
}

// The picture is rasterised at MetafileDPI over the rectangle. An empty or
// inverted rectangle draws nothing; an oversized one is rasterised at the
// largest size kMaxStretchPixels allows (same aspect), never allocated whole.
void TPKRenderPDF::StretchDraw(const TRect& Rect, TGraphic& Graphic) {
  if (!document_ || Graphic.Empty() || !Graphic.Valid()) return;
  TBitmap bitmap;
  if (!RasterizeStretched(Graphic, Rect.Width(), Rect.Height(), std::max(1, metafileDPI_), kMaxStretchPixels, bitmap))
    return;
  PlaceImage(bitmap, Rect.Left / 72.0, Rect.Top / 72.0, Rect.Right / 72.0, Rect.Bottom / 72.0);
}

void TPKRenderPDF::PrintImageRect(double X1, double Y1, double X2, double Y2, TStream& ImageStream,
                                  const std::string& ImageType) {
  if (!OnDecodeImage) return;
  TBitmap bitmap;
  OnDecodeImage(this, &ImageStream, ImageType, &bitmap);
  PrintBitmapRect(X1, Y1, X2, Y2, bitmap);
}

// ---- Published properties --------------------------------------------------------

void DefinePDFRenderProps() {
  auto& ci = const_cast<TClassInfo&>(TPKRenderPDF::StaticClass());
  if (!ci.OwnProps().empty()) return;
  ci.AddProp(MakeProp<&TPKRenderPDF::UseCompression, &TPKRenderPDF::SetUseCompression>("UseCompression",
                                                                                      TypeInfoBoolean()))
      .Default = 0;
  const TTypeInfo* quality = DefineOrdinalType("TImageQualityRange", tkInteger, otUByte, 1, 100);
  ci.AddProp(MakeProp<&TPKRenderPDF::ImageQuality, &TPKRenderPDF::SetImageQuality>("ImageQuality", quality))
      .Default = 90;
  ci.AddProp(MakeProp<&TPKRenderPDF::MetafileDPI, &TPKRenderPDF::SetMetafileDPI>("MetafileDPI", TypeInfoInteger()))
      .Default = 300;
  const TTypeInfo* encoding =
      DefineEnumType("TPDFFontEncoding", {"feMacRomanEncoding", "feMacExpertEncoding", "feWinAnsiEncoding",
                                          "fePDFDocEncoding", "feStandardEncoding"});
  ci.AddProp(MakeProp<&TPKRenderPDF::FontEncoding, &TPKRenderPDF::SetFontEncoding>("FontEncoding", encoding))
      .Default = feWinAnsiEncoding;
}

void InitPKRenderPDFUnit() { DefinePDFRenderProps(); }

}  // namespace zefa
