/*
 * Turns drawing calls into entries of Calls instead of pixels. The drawing methods and the state
 * setters go through Log, which copies the pen, brush, font and text state of that moment into a
 * new entry; a method then adds what its integer arguments cannot hold, such as text, points or a
 * picture's size. Fonts live in a table keyed by handle, and the selected one, or else the canvas
 * font, serves both the log and the measuring. Measuring itself logs nothing.
 */
#include "platform/recording_canvas.h"

#include <cmath>
#include <sstream>

#include "platform/font_service.h"

namespace zefa {

const char* CanvasOpName(TCanvasOp op) {
  // Indexed by the value of TCanvasOp, so the order must match the enum: MoveTo has the value 9
  // and names[9] is "MoveTo". An operation added to the enum alone at its end comes out as "?".
  static const char* const names[] = {
      "CreateFont", "SelectFont", "DeleteFont", "SetTextColor", "SetBkMode", "SetBkColor", "SetTextAlign",
      "TextOut", "TextRect", "MoveTo", "LineTo", "Rectangle", "Ellipse", "RoundRect", "Arc", "Chord", "Pie",
      "Polygon", "Polyline", "FillRect", "FrameRect", "DrawFocusRect", "FloodFill", "Draw", "StretchDraw",
      "CopyRect", "BrushCopy"};
  const auto i = static_cast<std::size_t>(op);
  return i < std::size(names) ? names[i] : "?";
}

std::string TCanvasCall::ToString() const {
  std::ostringstream s;
  s << CanvasOpName(Op) << '(';
  for (std::size_t i = 0; i < Args.size(); ++i) s << (i ? "," : "") << Args[i];
  // Points follow the arguments as X:Y, with a comma before the first one only when arguments were
  // written. A polygon from 0,0 to 5,0 begins "Polygon(0:0,5:0"; a line from 3,4 to 10,20 reads
  // "LineTo(3,4,10,20)".
  for (std::size_t i = 0; i < Points.size(); ++i) s << (i || !Args.empty() ? "," : "") << Points[i].X << ':' << Points[i].Y;
  if (Op == TCanvasOp::TextOut || Op == TCanvasOp::TextRect) s << ",\"" << Text << "\" w=" << TextWidth;
  s << ')';
  return s.str();
}

// ---- Recording canvas -------------------------------------------------------

RecordingCanvas::RecordingCanvas(int32_t ppiX, int32_t ppiY) : ppiX_(ppiX > 0 ? ppiX : 96), ppiY_(ppiY > 0 ? ppiY : 96) {
  // The canvas font follows the vertical resolution, the same one that metrics and extents are
  // computed with. After the fallback above, a canvas made with 0 and 300 has 96 across and 300
  // down, and its font gets 300.
  Font().SetPixelsPerInch(ppiY_);
  Font().SetSize(10);
}

RecordingCanvas::~RecordingCanvas() = default;

std::vector<TCanvasCall> RecordingCanvas::CallsOf(TCanvasOp op) const {
  std::vector<TCanvasCall> out;
  for (const auto& c : Calls)
    if (c.Op == op) out.push_back(c);
  return out;
}

std::string RecordingCanvas::Dump() const {
  std::string s;
  for (const auto& c : Calls) s += c.ToString() + "\n";
  return s;
}

// The pointer leads into the font table and stays valid until that handle is deleted; adding other
// fonts does not move it.
const TLogFont* RecordingCanvas::FontOf(HFONT f) const {
  auto it = fonts_.find(f);
  return it == fonts_.end() ? nullptr : &it->second;
}

TLogFont RecordingCanvas::CurrentLogFont() {
  if (const TLogFont* lf = FontOf(selected_)) return *lf;
  return LogFontOf(Font());
}

// The state is copied as it stands now, so a setter must change its field before logging for its
// entry to show the new value. The returned reference points into Calls and is good only until the
// next call is logged or Calls is cleared.
TCanvasCall& RecordingCanvas::Log(TCanvasOp op, std::vector<int32_t> args) {
  TCanvasCall c;
  c.Op = op;
  c.Args = std::move(args);
  c.Pen = TPenState{Pen().Color(), Pen().Style(), Pen().Mode(), Pen().Width()};
  c.Brush = TBrushState{Brush().Color(), Brush().Style(), Brush().Bitmap() != nullptr};
  c.Font = CurrentLogFont();
  c.FontHandle = FontOf(selected_) ? selected_ : 0;
  c.TextColor = textColor_;
  c.BkColor = bkColor_;
  c.BkMode = bkMode_;
  c.TextAlign = align_;
  Calls.push_back(std::move(c));
  return Calls.back();
}

HFONT RecordingCanvas::CreateFont(const TLogFont& lf) {
  // Handles count up from 1 and are not reused after a deletion, which leaves 0 free to mean the
  // canvas font.
  const HFONT h = nextHandle_++;
  fonts_[h] = lf;
  // Log fills in the font in use, so it is replaced here by the one just created; FontHandle still
  // names the selected font.
  Log(TCanvasOp::CreateFont, {static_cast<int32_t>(h), lf.Height, lf.Width, lf.Escapement, lf.Weight}).Font = lf;
  return h;
}

HFONT RecordingCanvas::SelectFont(HFONT f) {
  const HFONT old = selected_;
  // An unknown or deleted handle selects the canvas font, while the entry keeps the handle that
  // was asked for.
  selected_ = FontOf(f) ? f : 0;
  Log(TCanvasOp::SelectFont, {static_cast<int32_t>(f)});
  return old;
}

void RecordingCanvas::DeleteFont(HFONT f) {
  // Logged before the erase, so that deleting the selected font still records that font in the
  // entry.
  Log(TCanvasOp::DeleteFont, {static_cast<int32_t>(f)});
  fonts_.erase(f);
  if (selected_ == f) selected_ = 0;
}

TTextMetric RecordingCanvas::GetTextMetrics() { return TextMetricOf(CurrentLogFont(), ppiY_); }

std::vector<uint8_t> RecordingCanvas::FontFamilyCharsets(const std::string& face) { return FamilyCharsets(face); }

void RecordingCanvas::SetTextColor(TColor c) {
  textColor_ = c;
  Log(TCanvasOp::SetTextColor, {c});
}

void RecordingCanvas::SetBkMode(TBkMode m) {
  bkMode_ = m;
  Log(TCanvasOp::SetBkMode, {m});
}

void RecordingCanvas::SetBkColor(TColor c) {
  bkColor_ = c;
  Log(TCanvasOp::SetBkColor, {c});
}

void RecordingCanvas::SetTextAlign(uint32_t flags) {
  align_ = flags;
  Log(TCanvasOp::SetTextAlign, {static_cast<int32_t>(flags)});
}

void RecordingCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  // Measured before logging, so nothing else runs between taking the reference into Calls and
  // filling it.
  const int32_t w = TextExtent(text).cx;
  TCanvasCall& c = Log(TCanvasOp::TextOut, {x, y});
  c.Text = std::string(text);
  c.TextWidth = w;
}

void RecordingCanvas::TextRect(const TRect& r, int32_t x, int32_t y, std::string_view text) {
  const int32_t w = TextExtent(text).cx;
  TCanvasCall& c = Log(TCanvasOp::TextRect, {r.Left, r.Top, r.Right, r.Bottom, x, y});
  c.Text = std::string(text);
  c.TextWidth = w;
}

TSize RecordingCanvas::TextExtent(std::string_view text) { return TextExtentOf(CurrentLogFont(), ppiY_, text); }

void RecordingCanvas::MoveTo(int32_t x, int32_t y) {
  Log(TCanvasOp::MoveTo, {x, y});
  penPos_ = {x, y};
}

void RecordingCanvas::LineTo(int32_t x, int32_t y) {
  // The start point comes from penPos_, which moves only after logging: after MoveTo(3,4),
  // LineTo(10,20) logs 3,4,10,20 and the next line starts at 10,20.
  Log(TCanvasOp::LineTo, {penPos_.X, penPos_.Y, x, y});
  penPos_ = {x, y};
}

void RecordingCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Log(TCanvasOp::Rectangle, {x1, y1, x2, y2}); }
void RecordingCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { Log(TCanvasOp::Ellipse, {x1, y1, x2, y2}); }
void RecordingCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h) {
  Log(TCanvasOp::RoundRect, {x1, y1, x2, y2, w, h});
}
void RecordingCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  Log(TCanvasOp::Arc, {x1, y1, x2, y2, x3, y3, x4, y4});
}
void RecordingCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  Log(TCanvasOp::Chord, {x1, y1, x2, y2, x3, y3, x4, y4});
}
void RecordingCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  Log(TCanvasOp::Pie, {x1, y1, x2, y2, x3, y3, x4, y4});
}
// Args stays empty; the corners go into Points, as for Polyline.
void RecordingCanvas::Polygon(const std::vector<TPoint>& pts) { Log(TCanvasOp::Polygon, {}).Points = pts; }
void RecordingCanvas::Polyline(const std::vector<TPoint>& pts) { Log(TCanvasOp::Polyline, {}).Points = pts; }
void RecordingCanvas::FillRect(const TRect& r) { Log(TCanvasOp::FillRect, {r.Left, r.Top, r.Right, r.Bottom}); }
void RecordingCanvas::FrameRect(const TRect& r) { Log(TCanvasOp::FrameRect, {r.Left, r.Top, r.Right, r.Bottom}); }
void RecordingCanvas::DrawFocusRect(const TRect& r) { Log(TCanvasOp::DrawFocusRect, {r.Left, r.Top, r.Right, r.Bottom}); }
void RecordingCanvas::FloodFill(int32_t x, int32_t y, TColor c, TFillStyle style) {
  TCanvasCall& call = Log(TCanvasOp::FloodFill, {x, y});
  call.FillColor = c;
  call.FillStyle = style;
}

void RecordingCanvas::Draw(int32_t x, int32_t y, const TGraphic& g) {
  TCanvasCall& c = Log(TCanvasOp::Draw, {x, y});
  // Only the picture's kind and size are kept, not its pixels or a reference to it.
  c.GraphicKind = g.Kind();
  c.GraphicWidth = g.Width();
  c.GraphicHeight = g.Height();
}

void RecordingCanvas::StretchDraw(const TRect& r, const TGraphic& g, TCopyMode mode) {
  TCanvasCall& c = Log(TCanvasOp::StretchDraw, {r.Left, r.Top, r.Right, r.Bottom});
  c.GraphicKind = g.Kind();
  c.GraphicWidth = g.Width();
  c.GraphicHeight = g.Height();
  c.CopyMode = mode;
}

void RecordingCanvas::CopyRect(const TRect& dest, TCanvas&, const TRect& source) {
  // The source canvas leaves no trace in the entry; only the two rectangles do, destination first.
  Log(TCanvasOp::CopyRect, {dest.Left, dest.Top, dest.Right, dest.Bottom, source.Left, source.Top, source.Right, source.Bottom});
}

void RecordingCanvas::BrushCopy(const TRect& dest, const TBitmap& bmp, const TRect& source, TColor c) {
  TCanvasCall& call = Log(TCanvasOp::BrushCopy,
                          {dest.Left, dest.Top, dest.Right, dest.Bottom, source.Left, source.Top, source.Right, source.Bottom});
  call.GraphicKind = bmp.Kind();
  call.GraphicWidth = bmp.Width();
  call.GraphicHeight = bmp.Height();
  // The colour argument shares FillColor with FloodFill and is not among the integers in Args, so
  // ToString does not show it.
  call.FillColor = c;
}

}  // namespace zefa
