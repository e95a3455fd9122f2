/*
 * Notes each render call as an event in Events, in call order, instead of drawing, so that a test
 * can compare what was asked for. The drawing methods pass their arguments to Add as numbers and
 * one text; pictures and streams are noted by their measures, not their content. Names, Trace and
 * Of read the list back as copies. PrintRender can run a converter over the stream it is given
 * with this same object as target, so the resulting calls land in the same list.
 */
#include "runtime/output/testing/recording_render.h"

#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/render_converter.h"

namespace zefa {

// The result refers to the newest event, for filling in further fields at once, as FontChanged
// does with Font. Don't keep it across another Add, which may move the events.
RecordingRender::Event& RecordingRender::Add(const std::string& Name, std::vector<double> Numbers,
                                             const std::string& Text) {
  Events.push_back(Event{Name, Text, std::move(Numbers), {}});
  return Events.back();
}

std::vector<std::string> RecordingRender::Names() const {
  std::vector<std::string> out;
  for (const auto& e : Events) out.push_back(e.Name);
  return out;
}

std::vector<std::string> RecordingRender::Trace() const {
  std::vector<std::string> out;
  for (const auto& e : Events) {
    // Any name containing "Text" counts, so TextRect is included; PrintBlock carries a text
    // without saying so in its name. A LeftText of "Total" gives "LeftText(Total)", a LineTo just
    // "LineTo". Image types, graphic kinds and file names are left out of the trace, though their
    // events hold them.
    const bool text = e.Name.find("Text") != std::string::npos || e.Name == "PrintBlock";
    out.push_back(text ? e.Name + "(" + e.Text + ")" : e.Name);
  }
  return out;
}

// Matches the whole name, keeps call order and returns an empty list when nothing fits.
std::vector<RecordingRender::Event> RecordingRender::Of(const std::string& Name) const {
  std::vector<Event> out;
  for (const auto& e : Events)
    if (e.Name == Name) out.push_back(e);
  return out;
}

void RecordingRender::Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  Add("Arc", {X1, Y1, X2, Y2, X3, Y3, X4, Y4});
}
void RecordingRender::Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  Add("Chord", {X1, Y1, X2, Y2, X3, Y3, X4, Y4});
}
void RecordingRender::Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  Add("Pie", {X1, Y1, X2, Y2, X3, Y3, X4, Y4});
}
void RecordingRender::CenterText(const std::string& Text, double X, double Y) { Add("CenterText", {X, Y}, Text); }
void RecordingRender::LeftText(const std::string& Text, double X, double Y) { Add("LeftText", {X, Y}, Text); }
void RecordingRender::RightText(const std::string& Text, double X, double Y) { Add("RightText", {X, Y}, Text); }
void RecordingRender::Ellipse(double X1, double Y1, double X2, double Y2) { Add("Ellipse", {X1, Y1, X2, Y2}); }

void RecordingRender::FontChanged() {
  Event& e = Add("FontChanged");
  // Without a converter there is no font to read: the event is still in the list, with Font empty.
  if (!Converter) return;
  const TFont& f = Converter->Font;
  std::string styles;
  // The letters come in the fixed order B, I, U, K, so equal styles give equal strings.
  if (f.Style() & fsBold) styles += 'B';
  if (f.Style() & fsItalic) styles += 'I';
  if (f.Style() & fsUnderline) styles += 'U';
  if (f.Style() & fsStrikeOut) styles += 'K';
  // The dash keeps the style field filled for a plain font. A font named Serif of size 10, bold
  // and italic, begins "Serif 10 BI", followed by colour and rotation.
  e.Font = f.Name() + " " + std::to_string(f.Size()) + " " + (styles.empty() ? "-" : styles) + " " +
           std::to_string(f.Color()) + " " + std::to_string(Converter->Rotation);
}

void RecordingRender::LineTo(double X, double Y) { Add("LineTo", {X, Y}); }
void RecordingRender::MoveTo(double X, double Y) { Add("MoveTo", {X, Y}); }

// High is the last index, not a count: High = 2 notes three points as six numbers, X before Y. It
// must be below Points.size(), as the index is not checked; -1 gives an event without numbers.
void RecordingRender::Polyline(const std::vector<TPoint>& Points, int High) {
  std::vector<double> n;
  for (int i = 0; i <= High; ++i) {
    n.push_back(Points[static_cast<size_t>(i)].X);
    n.push_back(Points[static_cast<size_t>(i)].Y);
  }
  Add("Polyline", n);
}

// High is inclusive here too, as in Polyline.
void RecordingRender::Polygon(const std::vector<TPoint>& Points, int High) {
  std::vector<double> n;
  for (int i = 0; i <= High; ++i) {
    n.push_back(Points[static_cast<size_t>(i)].X);
    n.push_back(Points[static_cast<size_t>(i)].Y);
  }
  Add("Polygon", n);
}

void RecordingRender::PrintImageRect(double X1, double Y1, double X2, double Y2, TStream& ImageStream,
                                     const std::string& ImageType) {
  // The last two numbers are the stream's size and its position on arrival; the bytes are not
  // read.
  Add("PrintImageRect", {X1, Y1, X2, Y2, static_cast<double>(ImageStream.Size()),
                         static_cast<double>(ImageStream.Position())},
      ImageType);
}

void RecordingRender::PrintBitmapRect(double X1, double Y1, double X2, double Y2, TBitmap& Bitmap) {
  Add("PrintBitmapRect", {X1, Y1, X2, Y2, double(Bitmap.Width()), double(Bitmap.Height())});
}

void RecordingRender::PrintBitmap(double X, double Y, double ScaleX, double ScaleY, TBitmap& Bitmap) {
  Add("PrintBitmap", {X, Y, ScaleX, ScaleY, double(Bitmap.Width()), double(Bitmap.Height())});
}

void RecordingRender::StretchDraw(const TRect& Rect, TGraphic& Graphic) {
  // The target's four edges come first, then the graphic's own size, so a test can see the
  // stretch. The kind goes in as the event's text.
  Add("StretchDraw", {double(Rect.Left), double(Rect.Top), double(Rect.Right), double(Rect.Bottom),
                      double(Graphic.Width()), double(Graphic.Height())},
      Graphic.Kind());
}

void RecordingRender::Draw(double X, double Y, TGraphic& Graphic) {
  Add("Draw", {X, Y, double(Graphic.Width()), double(Graphic.Height())}, Graphic.Kind());
}

void RecordingRender::PrintBlock(const std::string& Text, double X, double Y, double Width) {
  Add("PrintBlock", {X, Y, Width}, Text);
}

void RecordingRender::Rectangle(double X1, double Y1, double X2, double Y2) { Add("Rectangle", {X1, Y1, X2, Y2}); }

void RecordingRender::FillRect(const TRect& Rect) {
  Add("FillRect", {double(Rect.Left), double(Rect.Top), double(Rect.Right), double(Rect.Bottom)});
}

void RecordingRender::TextRect(const TRect& Rect, double X, double Y, const std::string& Text) {
  Add("TextRect", {double(Rect.Left), double(Rect.Top), double(Rect.Right), double(Rect.Bottom), X, Y}, Text);
}

void RecordingRender::RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  Add("RoundRect", {X1, Y1, X2, Y2, X3, Y3});
}

void RecordingRender::DocBegin() { Add("DocBegin"); }
void RecordingRender::DocEnd() { Add("DocEnd"); }
// Takes the page size as it stands at this call, so pages of different sizes can be told apart.
void RecordingRender::PageBegin() { Add("PageBegin", {PageWidth, PageHeight}); }
void RecordingRender::PageEnd() { Add("PageEnd"); }

void RecordingRender::PrintRender(TStream& Stream, const std::string& FileName) {
  // Only the pointer is kept, so it is good no longer than the caller's stream lives.
  RenderStream = &Stream;
  RenderFileName = FileName;
  // Noted before the converter below can read from the stream and move it.
  RenderStreamPosition = Stream.Position();
  // Added before the conversion, so this event precedes those the converter causes.
  Add("PrintRender", {}, FileName);
  if (!ConvertOnPrintRender) return;
  MakeOwned<TPKConverter>(Stream, *this)->Generate(0, 0);
}

}  // namespace zefa
