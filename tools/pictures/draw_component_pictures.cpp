// Draws a palette picture (24 x 24) and a project-tree picture (16 x 16) for
// every component the runtime library registers, in the style of the
// designer's other pictures: flat colours on an olive key colour, which the
// designer makes transparent (the palette takes the lower-left pixel's
// colour as the key, the project tree the top-left one's, so no drawing may
// reach a corner). Each picture is drawn once, on a grid of 16 units that is
// scaled to the size; small labels use a pixel font of our own so that they
// stay sharp.
//
//   draw_component_pictures OUTPUT_FOLDER
//
// writes <CLASS NAME IN UPPER CASE>.png and ...16.png into OUTPUT_FOLDER
// (runtime/images) and the resource file component_images.qrc that lists
// them under the runtime library's prefix, by the names the designer asks for.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "picture_files.h"

namespace {

// Renders a table of drawing functions into small square images and saves them as files. main
// walks the table; for an entry and a size, Draw fills an image with the key colour, wraps it in a
// TPicture, hands that to the entry's function, then tests the corners and converts the result.
// The functions work in grid units, largely through the shared helper shapes, and TPicture turns
// units into whole pixels. The painter's pen and brush are shared state: code that sets them puts
// them back to none afterwards. Later shapes cover earlier ones, so the order of calls within a
// drawing is part of the picture.
const QColor kKey(128, 128, 0);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(200, 200, 200);
const QColor kRed(160, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kPurple(96, 0, 128);
const QColor kBlue(0, 64, 192);
const QColor kSky(128, 192, 255);
const QColor kYellow(255, 224, 0);
const QColor kCream(255, 248, 200);
const QColor kGold(224, 160, 0);
const QColor kBrown(128, 64, 0);

// 5 rows high; each glyph as wide as its rows.
const QMap<QChar, std::vector<const char*>>& PixelFont() {
  // Only characters with an entry may appear in a label: LabelWidth and Label read the first row
  // without checking that the glyph was found, and there is none for 7, for example. All five rows
  // of a glyph must be equally long, because the width is taken from the first row alone.
  static const QMap<QChar, std::vector<const char*>> font = {
      {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#", "##", ".#", ".#", ".#"}},
      {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", ".##", "..#", "###"}},
      {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
      {'6', {"###", "#..", "###", "#.#", "###"}}, {'8', {"###", "#.#", "###", "#.#", "###"}},
      {'9', {"###", "#.#", "###", "..#", "###"}}, {'A', {"###", "#.#", "###", "#.#", "#.#"}},
      {'B', {"##.", "#.#", "##.", "#.#", "##."}}, {'C', {"###", "#..", "#..", "#..", "###"}},
      {'D', {"##.", "#.#", "#.#", "#.#", "##."}}, {'E', {"###", "#..", "##.", "#..", "###"}},
      {'F', {"###", "#..", "##.", "#..", "#.."}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
      {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}}, {'P', {"###", "#.#", "###", "#..", "#.."}},
      {'Q', {"###.", "#.#.", "#.#.", "###.", "..##"}}, {'S', {"###", "#..", "###", "..#", "###"}},
      {'T', {"###", ".#.", ".#.", ".#.", ".#."}}, {'U', {"#.#", "#.#", "#.#", "#.#", "###"}},
      {'/', {"..#", "..#", ".#.", "#..", "#.."}}, {'.', {".", ".", ".", ".", "#"}},
  };
  return font;
}

// Gap: pixels between letters (the scale when negative).
int LabelWidth(const QString& Text, int Scale, int Gap = -1) {
  if (Gap < 0) Gap = Scale;
  int w = 0;
  // Adds a gap after every letter, and the return takes the last one off again: "128" at scale 1
  // is 2 + 3 + 3 pixels of glyphs and two gaps, so 10.
  for (QChar c : Text) w += static_cast<int>(std::strlen(PixelFont()[c][0])) * Scale + Gap;
  return w - Gap;
}

// Canvas for one square image, whose width alone sets the scale. The constructor opens the painter
// on the image and only the destructor closes it, so the image must outlive this object.
class TPicture {
 public:
  TPicture(QImage& Image) : s_(Image.width()), p_(&Image) {}

  int Size() const { return s_; }
  bool Large() const { return s_ > 16; }
  // Rounds down to the pixel that holds the position: 8.75 units are 13.125 on the 24-pixel
  // picture and give 13. The tiny addend keeps a product that ought to be whole, such as 16 / 24
  // units times 1.5, from dropping to the pixel below through floating-point error.
  int Px(double Units) const { return static_cast<int>(std::floor(Units * s_ / 16.0 + 1e-6)); }
  // Rounds the edges rather than the width and height, so boxes that meet in units also meet in
  // pixels, without gap or overlap. The 1 is taken off because QRect's second corner belongs to
  // the rectangle. Thickness therefore depends on position: on the large picture a height of 1
  // covers one row at Y = 14 (21 to 22.5) but two at Y = 13 (19.5 to 21).
  QRect Box(double X, double Y, double W, double H) const {
    return QRect(QPoint(Px(X), Px(Y)), QPoint(Px(X + W) - 1, Px(Y + H) - 1));
  }

  void Fill(double X, double Y, double W, double H, const QColor& C) { p_.fillRect(Box(X, Y, W, H), C); }
  // A one-pixel outline around the filled box.
  void Frame(double X, double Y, double W, double H, const QColor& Border, const QColor& Inside) {
    const QRect r = Box(X, Y, W, H);
    p_.fillRect(r, Border);
    // Shrinking by whole pixels, not units, keeps the border one pixel thick at both sizes.
    p_.fillRect(r.adjusted(1, 1, -1, -1), Inside);
  }
  void Dashed(double X, double Y, double W, double H, const QColor& C) {
    const QRect r = Box(X, Y, W, H);
    // Paints two pixels and skips the third, counted from the top-left corner, so opposite sides
    // have their gaps at the same places.
    for (int x = r.left(); x <= r.right(); ++x)
      if ((x - r.left()) % 3 != 2) {
        p_.fillRect(x, r.top(), 1, 1, C);
        p_.fillRect(x, r.bottom(), 1, 1, C);
      }
    for (int y = r.top(); y <= r.bottom(); ++y)
      if ((y - r.top()) % 3 != 2) {
        p_.fillRect(r.left(), y, 1, 1, C);
        p_.fillRect(r.right(), y, 1, 1, C);
      }
  }
  // Width in pixels: 1 on the small picture, Thick on the large one.
  void Line(double X1, double Y1, double X2, double Y2, const QColor& C, int Thick = 1) {
    QPen pen(C, Large() ? Thick : 1);
    pen.setCapStyle(Qt::SquareCap);
    p_.setPen(pen);
    // Both end points are painted, unlike the far edge of a Box: a line to 14 units on the small
    // picture reaches pixel 14, while a box ending there stops at 13.
    p_.drawLine(Px(X1), Px(Y1), Px(X2), Px(Y2));
    p_.setPen(Qt::NoPen);
  }
  void Ellipse(double X, double Y, double W, double H, const QColor& Border, const QColor& Inside) {
    const QRect r = Box(X, Y, W, H);
    p_.setPen(QPen(Border, 1));
    p_.setBrush(Inside);
    // Qt draws a one-pixel outline one pixel beyond the rectangle's width and height, so the
    // rectangle is made smaller by one to keep the ellipse inside its box.
    p_.drawEllipse(r.adjusted(0, 0, -1, -1));
    // With the brush left set, the next outline shape drawn directly through Painter() would come
    // out filled.
    p_.setBrush(Qt::NoBrush);
    p_.setPen(Qt::NoPen);
  }
  void Polygon(const std::vector<QPointF>& Units, const QColor& Border, const QColor& Inside) {
    QPolygon poly;
    // The corners are pixels that the outline itself covers, so nothing is taken off on the right
    // and bottom as Box does; callers that want to match a box edge subtract one pixel themselves.
    for (const QPointF& u : Units) poly << QPoint(Px(u.x()), Px(u.y()));
    p_.setPen(QPen(Border, 1));
    p_.setBrush(Inside);
    p_.drawPolygon(poly);
    p_.setBrush(Qt::NoBrush);
    p_.setPen(Qt::NoPen);
  }
  // Text in an outline font without smoothing, centred in the box; Units is
  // the pixel size in grid units.
  void Text(const QString& T, double X, double Y, double W, double H, double Units, const QColor& C,
            bool Serif = false) {
    QFont f(Serif ? "Liberation Serif" : "Liberation Sans");
    f.setPixelSize(Px(Units));
    f.setBold(true);
    // Smoothing would mix the letter's colour with the background and leave shades of the key
    // colour around it that do not match the key.
    f.setStyleStrategy(QFont::NoAntialias);
    p_.setFont(f);
    p_.setPen(C);
    p_.drawText(Box(X, Y, W, H), Qt::AlignCenter, T);
    p_.setPen(Qt::NoPen);
  }
  // Pixel-font label whose top-left pixel is at (PxX, PxY), in pixels.
  void Label(const QString& T, int PxX, int PxY, int Scale, const QColor& C, int Gap = -1) {
    if (Gap < 0) Gap = Scale;
    int x = PxX;
    for (QChar ch : T) {
      // Looking up in a const QMap returns a copy; binding it to the reference keeps that copy
      // alive for the rest of the loop body.
      const auto& rows = PixelFont()[ch];
      const int w = static_cast<int>(std::strlen(rows[0]));
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < w; ++c)
          if (rows[r][c] == '#') p_.fillRect(x + c * Scale, PxY + r * Scale, Scale, Scale, C);
      x += w * Scale + Gap;
    }
  }
  // A label centred across the box (units), as large as it fits.
  void LabelIn(const QString& T, double X, double Y, double W, double H, const QColor& C) {
    const QRect r = Box(X, Y, W, H);
    // Starts at 1 without a test, so a label too big for its box is still drawn and runs over the
    // edge. In a FieldTag on the large picture the box is 19 by 12 pixels: "101" is 18 wide at
    // scale 2 and fits, while "123" would be 20 and stays at scale 1. On the small picture the box
    // is 8 high, so scale 2, which needs 10, is never reached.
    int scale = 1;
    while (LabelWidth(T, scale + 1) <= r.width() && 5 * (scale + 1) <= r.height()) ++scale;
    Label(T, r.left() + (r.width() - LabelWidth(T, scale)) / 2, r.top() + (r.height() - 5 * scale) / 2, scale, C);
  }
  // For shapes that have no method here. The caller must put the pen back to Qt::NoPen afterwards,
  // as the other methods do.
  QPainter& Painter() { return p_; }

 private:
  int s_;
  QPainter p_;
};

// Pieces shared by several pictures.

void Cylinder(TPicture& P, double X, double Y, double W, double H) {
  // The upper and lower ellipses are each a third of the height, and the straight body runs from
  // the middle of one to the middle of the other. The top ellipse must come last, since it covers
  // the upper end of the body.
  const double cap = H / 3;
  P.Fill(X, Y + cap / 2, W, H - cap, kBrown);
  // 16.0 / Size() is one pixel expressed in grid units, so the gold leaves a brown edge one pixel
  // wide on each side.
  P.Fill(X + 16.0 / P.Size(), Y + cap / 2, W - 32.0 / P.Size(), H - cap, kGold);
  P.Ellipse(X, Y + H - cap, W, cap, kBrown, kGold);
  P.Fill(X + 16.0 / P.Size(), Y + cap / 2, W - 32.0 / P.Size(), H - cap - cap / 2, kGold);
  P.Ellipse(X, Y, W, cap, kBrown, kYellow);
}

void LetterA(TPicture& P, double X, double Y, double W, double H, const QColor& C) {
  // Capitals are lower than the font's pixel size, so the size is a tenth more than the box
  // height: 12 units give 13 pixels on the small picture and 19 on the large one.
  P.Text("A", X, Y, W, H, H * 1.1, C);
}

void Sigma(TPicture& P, double X, double Y, double W, double H, const QColor& C) {
  // m is where the two slanting strokes meet, at half the width and half the height.
  const double l = X, r = X + W, t = Y, b = Y + H, m = X + W / 2;
  P.Line(r, t, l, t, C, 2);
  P.Line(l, t, m, Y + H / 2, C, 2);
  P.Line(m, Y + H / 2, l, b, C, 2);
  P.Line(l, b, r, b, C, 2);
}

void TextLines(TPicture& P, double X, double Y, double W, int Count, double Step, const QColor& C) {
  // A height of exactly one pixel in units stays one pixel wherever the line falls, while a height
  // of 1 unit would give one or two rows on the large picture.
  for (int i = 0; i < Count; ++i) P.Fill(X, Y + i * Step, W, 1.0 * 16 / P.Size() * (P.Large() ? 1 : 1), C);
}

void Sheet(TPicture& P, double X, double Y, double W, double H) {
  P.Frame(X, Y, W, H, kBlack, kWhite);
  // Folded corner.
  const double f = 4;
  // One pixel is taken off the right and lower edges because polygon corners are painted, so the
  // fold ends on the sheet's border. For the sheet at 2, 1 of 12 by 14 the small picture gets
  // corners (10, 1), (13, 4) and (10, 4), and the border column is 13.
  P.Polygon({{X + W - f, Y}, {X + W - 1.0 * 16 / P.Size(), Y + f - 1.0 * 16 / P.Size()}, {X + W - f, Y + f - 1.0 * 16 / P.Size()}},
            kBlack, kLightGrey);
}

void Memo(TPicture& P, double X, double Y, double W, double H, const QColor& Lines) {
  P.Frame(X, Y, W, H, kBlack, kWhite);
  const int n = static_cast<int>((H - 3) / 2);
  TextLines(P, X + 2, Y + 2, W - 4, n, 2, Lines);
}

// Starts at pixel column 0, so Y must be high enough, and Y + H low enough, to keep it out of the
// left corners. The tab is painted over the frame and hides its border there.
void Band(TPicture& P, double Y, double H, const QColor& Tab) {
  P.Frame(0.5, Y, 15, H, kBlack, kCream);
  P.Fill(0.5, Y, 4, H, Tab);
  P.Fill(5.5, Y + H / 2 - 0.5, 8, 1.0, kGrey);
}

void Grid(TPicture& P, double X, double Y, double W, double H, int Cols, int Rows, const QColor& C) {
  P.Frame(X, Y, W, H, C, kWhite);
  // The top row is filled solid as a heading. Rows divides the height and must be at least 1.
  P.Fill(X, Y, W, H / Rows, C);
  for (int i = 1; i < Cols; ++i) P.Fill(X + W * i / Cols, Y, 16.0 / P.Size(), H, C);
  // The first of these lines lies directly under the heading and makes it one pixel thicker.
  for (int i = 1; i < Rows; ++i) P.Fill(X, Y + H * i / Rows, W, 16.0 / P.Size(), C);
}

void Picture(TPicture& P, double X, double Y, double W, double H) {
  P.Frame(X, Y, W, H, kBlack, kSky);
  // The disc has a fixed size and distance from the right edge, while the hills below scale with
  // the box; the second hill is drawn over the first.
  P.Ellipse(X + W - 5, Y + 1.5, 3.5, 3.5, kGold, kYellow);
  P.Polygon({{X + 1, Y + H - 1}, {X + W * 0.4, Y + H * 0.35}, {X + W * 0.7, Y + H - 1}}, kGreen, kGreen);
  P.Polygon({{X + W * 0.45, Y + H - 1}, {X + W * 0.72, Y + H * 0.55}, {X + W - 1, Y + H - 1}}, QColor(0, 96, 0),
            QColor(0, 96, 0));
}

void Padlock(TPicture& P, double X, double Y, double W, double H) {
  const double body = H * 0.55;
  // The shackle is a whole rounded rectangle that reaches W * 0.3 below the top of the body. The
  // body is drawn afterwards and hides that part with its lower corners, leaving an arch. It
  // relies on the brush being unset, or the arch would be filled.
  P.Painter().setPen(QPen(kGrey, P.Large() ? 2 : 1));
  P.Painter().drawRoundedRect(P.Box(X + W * 0.22, Y, W * 0.56, H - body + W * 0.3), P.Px(W * 0.25),
                              P.Px(W * 0.25));
  P.Painter().setPen(Qt::NoPen);
  P.Frame(X, Y + H - body, W, body, kBrown, kGold);
  P.Fill(X + W / 2 - 0.5, Y + H - body + body * 0.3, 1.5, body * 0.45, kBlack);
}

void Clock(TPicture& P, double X, double Y, double D) {
  P.Ellipse(X, Y, D, D, kBlack, kWhite);
  // The margins at the hands' ends are fixed, so the hands shrink faster than the face: with a
  // diameter of 8 this one is 2 units long and the red one 1.
  P.Line(X + D / 2, Y + D / 2, X + D / 2, Y + 2, kBlack);
  P.Line(X + D / 2, Y + D / 2, X + D - 3, Y + D / 2, kRed);
}

void Calendar(TPicture& P, double X, double Y, double W, double H) {
  P.Frame(X, Y, W, H, kBlack, kWhite);
  P.Fill(X, Y, W, 3, kRed);
  // Marks stand 2.5 units apart below the heading and stop short of the border. An 8 by 8 calendar
  // gets them at 4 and 6.5 down and 1.5 and 4 across, so two rows of two.
  for (double y = Y + 4; y < Y + H - 1; y += 2.5)
    for (double x = X + 1.5; x < X + W - 1.5; x += 2.5) P.Fill(x, y, 1.2, 1.2, kGrey);
}

// A field of a data view: a tag with a column mark and a label.
void FieldTag(TPicture& P, const QString& Label, const QColor& C) {
  P.Frame(0, 3, 16, 10, kBlack, kWhite);
  P.Fill(0, 3, 2.5, 10, C);
  P.LabelIn(Label, 3, 4, 12.5, 8, kBlack);
}

// The tag without its label, for fields that draw a symbol of their own. The symbol must follow
// this call and stay between 4 and 12 units down to leave the border whole.
void FieldMark(TPicture& P, const QColor& C) {
  P.Frame(0, 3, 16, 10, kBlack, kWhite);
  P.Fill(0, 3, 2.5, 10, C);
}

// The digits are pixels and do not scale, so the large picture shows more bars, not wider ones: 22
// pixels across against 14. Widths needs at least one digit, and one above 0, or the loop cannot
// advance.
void Bars(TPicture& P, const char* Widths, double Bottom) {
  // Widths in pixels of alternating bars and spaces, cycled across.
  const int s = P.Size();
  const int left = P.Px(1), right = s - P.Px(1);
  const int top = P.Px(1.5), bottom = P.Px(Bottom);
  int x = left;
  bool bar = true;
  // Bar and space alternate independently of the index, so an even number of digits keeps each
  // digit a bar or a space on every pass; the callers' strings all have ten.
  for (size_t i = 0; x < right; i = (i + 1) % std::strlen(Widths)) {
    const int w = Widths[i] - '0';
    // The last bar is cut at the right margin.
    if (bar) P.Painter().fillRect(x, top, std::min(w, right - x), bottom - top, kBlack);
    x += w;
    bar = !bar;
  }
}

void BarCode(TPicture& P, const char* Widths, const QString& Label) {
  if (P.Large()) {
    // The palette's picture: the label twice the size, letters a pixel apart,
    // so that it reads on the button.
    Bars(P, Widths, 7.5);
    // The widest label, "EAN", takes 22 of the 24 pixels this way; with the usual gap of 2 it
    // would take all 24. It covers rows 13 to 22, which leaves the bottom row to the key colour.
    P.Label(Label, (P.Size() - LabelWidth(Label, 2, 1)) / 2, P.Px(8.75), 2, kBlack, 1);
    return;
  }
  Bars(P, Widths, 10);
  // Leaves the bottom row free: from row 10 there remain 5 rows, just the height of the font.
  const int y = P.Px(10.5), h = P.Size() - 1 - y;
  P.Label(Label, (P.Size() - LabelWidth(Label, 1)) / 2, y + (h - 5) / 2, 1, kBlack);
}

// One entry of the table: the class name, from which main makes the file names, and the function
// that draws it at either size.
struct TDrawing {
  const char* Class;
  std::function<void(TPicture&)> Draw;
  // Its small picture is the designer's project-tree picture of the
  // project, copied, not drawn again.
  bool KeepsSmall = false;
};

const std::vector<TDrawing>& Drawings() {
  // Built on the first call and kept until the program ends. A new component needs just an entry
  // here; main derives its files and its lines in the resource list from it.
  static const std::vector<TDrawing> list = {
      // Standard
      {"TZefaText",
       [](TPicture& P) {
         LetterA(P, 0, 1, 10, 12, kBlack);
         TextLines(P, 10, 5, 5, 3, 3, kBlue);
         P.Fill(1, 14, 14, 1, kBlue);
       }},
      {"TZefaMemo", [](TPicture& P) { Memo(P, 2, 1, 12, 14, kBlue); }},
      {"TZefaSection",
       [](TPicture& P) {
         P.Frame(1, 1, 14, 14, kPurple, QColor(240, 232, 255));
         P.Frame(3, 3, 6, 4, kBlack, kSky);
         P.Fill(3, 9, 10, 1, kBlack);
         P.Fill(3, 11, 8, 1, kBlack);
       }},
      {"TZefaBitmap", [](TPicture& P) { Picture(P, 1, 2, 14, 12); }},
      {"TZefaMetaFile",
       [](TPicture& P) {
         P.Frame(1, 2, 14, 12, kBlack, kWhite);
         P.Ellipse(2.5, 3.5, 6, 6, kRed, QColor(255, 160, 160));
         P.Polygon({{7, 12.5}, {10.5, 5}, {13.5, 12.5}}, kBlue, kSky);
         P.Line(2.5, 12.5, 6, 10, kGreen);
       }},
      {"TZefaFontMaster",
       [](TPicture& P) {
         P.Text("Aa", 0, 0, 16, 13, 12, kRed, true);
         P.Fill(1, 14, 14, 1, kRed);
       }},
      {"TZefaPageNumInit",
       [](TPicture& P) {
         Sheet(P, 2, 1, 12, 14);
         P.Text("1", 3, 3, 10, 11, 11, kBlue);
       }},
      // Report
      {"TZefaDataText",
       [](TPicture& P) {
         LetterA(P, 0, 0, 10, 12, kBlack);
         TextLines(P, 1, 13, 7, 1, 2, kBlue);
         Cylinder(P, 9, 6, 6.5, 9);
       }},
      {"TZefaDataMemo",
       [](TPicture& P) {
         Memo(P, 1, 1, 10, 14, kBlue);
         Cylinder(P, 9, 6, 6.5, 9);
       }},
      {"TZefaCalcText",
       [](TPicture& P) {
         Sigma(P, 1, 2, 8, 10, kBlack);
         TextLines(P, 11, 4, 4, 3, 3, kBlue);
         P.Fill(1, 14, 14, 1, kBlue);
       }},
      {"TZefaDataMirrorSection",
       [](TPicture& P) {
         // Drawn first, so that the purple section covers its lower right part and appears to lie
         // in front. That one ends at 15.5 units, which leaves the last pixel row and column free
         // at both sizes.
         P.Frame(1, 1, 9.5, 9.5, kGrey, kLightGrey);
         P.Frame(5, 5, 10.5, 10.5, kPurple, QColor(240, 232, 255));
         P.Frame(6.5, 6.5, 4, 3, kBlack, kSky);
         P.Fill(6.5, 11, 7, 1, kBlack);
         P.Fill(6.5, 13, 5, 1, kBlack);
       }},
      {"TZefaRegion",
       [](TPicture& P) {
         P.Dashed(1, 1, 14.5, 14.5, kBlue);
         P.Frame(2, 3, 12, 4, kBlack, kCream);
         P.Frame(2, 9, 12, 4, kBlack, kCream);
       }},
      {"TZefaBand", [](TPicture& P) { Band(P, 4, 8, kBlue); }},
      {"TZefaDataBand",
       [](TPicture& P) {
         Band(P, 2, 8, kGreen);
         Cylinder(P, 9, 6.5, 6.5, 9);
       }},
      {"TZefaDataCycle",
       [](TPicture& P) {
         Sheet(P, 1, 1, 11, 14);
         P.Painter().setPen(QPen(kGreen, P.Large() ? 2 : 1));
         // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
         // starts at 100 degrees and runs 300, ending at 40, so the gap is at the top right, where
         // the arrowhead goes.
         P.Painter().drawArc(P.Box(3, 4, 8, 8), 100 * 16, 300 * 16);
         P.Painter().setPen(Qt::NoPen);
         P.Polygon({{5.5, 2.5}, {8.5, 4.2}, {5.5, 6}}, kGreen, kGreen);
         Cylinder(P, 10, 8.5, 5.5, 7);
       }},
      {"TZefaCalcOp",
       [](TPicture& P) {
         // Four signs, one in each quarter: plus, minus, equals and times. The plus is two bars
         // that cross at (4, 4.5).
         P.Fill(1, 3.5, 6, 2, kPurple);
         P.Fill(3, 1.5, 2, 6, kPurple);
         P.Fill(9, 3.5, 6, 2, kPurple);
         P.Fill(1, 10, 6, 1.5, kBlack);
         P.Fill(1, 13, 6, 1.5, kBlack);
         P.Line(9.5, 14, 14.5, 9, kPurple, 2);
         P.Line(9.5, 9, 14.5, 14, kPurple, 2);
       }},
      {"TZefaCalcTotal",
       [](TPicture& P) {
         Sigma(P, 3, 1, 10, 10, kRed);
         P.Fill(1, 12.5, 14, 1, kBlack);
         P.Fill(1, 14.5, 14, 1, kBlack);
       }},
      {"TZefaCalcController",
       [](TPicture& P) {
         Sigma(P, 1.5, 1.5, 7.5, 8.5, kBlue);
         P.Polygon({{9, 8}, {14, 11}, {9, 14}}, kGreen, QColor(0, 192, 0));
       }},
      // Drawing
      {"TZefaLine", [](TPicture& P) { P.Line(2, 13, 13, 2, kBlue, 2); }},
      {"TZefaHLine", [](TPicture& P) { P.Line(1, 7.5, 14, 7.5, kBlue, 2); }},
      {"TZefaVLine", [](TPicture& P) { P.Line(7.5, 1, 7.5, 14, kBlue, 2); }},
      {"TZefaRectangle", [](TPicture& P) { P.Frame(0.5, 3, 15, 10, kBlack, kSky); }},
      {"TZefaSquare", [](TPicture& P) { P.Frame(2, 2, 12, 12, kBlack, kSky); }},
      {"TZefaEllipse", [](TPicture& P) { P.Ellipse(0.5, 3, 15, 10, kBlack, kSky); }},
      {"TZefaCircle", [](TPicture& P) { P.Ellipse(2, 2, 12, 12, kBlack, kSky); }},
      // Bar codes
      {"TZefaPostNetBarCode",
       [](TPicture& P) {
         // Bars are one pixel wide and two apart at either size and share their bottom edge; a 1
         // in the pattern makes a tall bar, a 0 a short one. The small picture has room for the
         // first 7 digits and the large one for 11.
         const int s = P.Size(), bottom = P.Px(13), tall = P.Px(3), shortTop = P.Px(8.5);
         const char* heights = "1001011000110";
         int i = 0;
         for (int x = P.Px(1); x < s - P.Px(1); x += 2, ++i) {
           const int top = heights[i % 13] == '1' ? tall : shortTop;
           P.Painter().fillRect(x, top, 1, bottom - top, kBlack);
         }
       }},
      {"TZefaI2of5BarCode", [](TPicture& P) { BarCode(P, "1111221211", "2/5"); }},
      {"TZefaCode39BarCode", [](TPicture& P) { BarCode(P, "1211211121", "39"); }},
      {"TZefaCode128BarCode", [](TPicture& P) { BarCode(P, "2112221321", "128"); }},
      {"TZefaUPCBarCode", [](TPicture& P) { BarCode(P, "1113121211", "UPC"); }},
      {"TZefaEANBarCode", [](TPicture& P) { BarCode(P, "1131112213", "EAN"); }},
      // Project, reports and pages
      {"TZefaProjectManager",
       [](TPicture& P) {
         P.Fill(1, 3, 3, 12, kBlue);
         // Only the large size is drawn here. There the second frame exactly fills the inside of
         // this one, columns 5 to 19 within 4 to 20, so the outline becomes two pixels thick and
         // none of the key colour shows through.
         P.Frame(3, 1, 11, 14, kBlue, kKey);
         P.Frame(3.5, 1.5, 10, 13, kBlue, kWhite);
         TextLines(P, 6, 4, 6, 4, 3, kBlue);
       },
       true},
      {"TZefaReport",
       [](TPicture& P) {
         // The rear page comes first, and the front one, lower and further left, covers most of
         // it.
         P.Frame(4, 0.5, 11, 13, kRed, kWhite);
         P.Frame(1, 2.5, 11, 13, kRed, kWhite);
         TextLines(P, 3, 5.5, 7, 4, 2.5, kRed);
       }},
      {"TZefaPage",
       [](TPicture& P) {
         Sheet(P, 2, 1, 12, 14);
         // Ends one pixel column before the folded corner: 9 against 10 on the small picture, 14
         // against 15 on the large one.
         P.Fill(3.5, 3, 7, 2, kBlue);
         TextLines(P, 4, 7, 8, 3, 2.5, kGrey);
       }},
      // Data
      {"TZefaDatabase", [](TPicture& P) { Cylinder(P, 2.5, 1, 11, 14); }},
      {"TZefaDataView", [](TPicture& P) { Grid(P, 0.5, 1, 15, 14, 3, 4, kPurple); }},
      {"TZefaSQLDataView",
       [](TPicture& P) {
         Grid(P, 1, 1, 14.5, 8.5, 3, 3, kPurple);
         P.LabelIn("SQL", 0, 10, 16, 6, kPurple);
       }},
      {"TZefaSimpleSecurity", [](TPicture& P) { Padlock(P, 3, 1, 10, 14); }},
      {"TZefaLookupSecurity",
       [](TPicture& P) {
         // The grid is drawn second and covers the padlock's lower right corner.
         Padlock(P, 0.5, 0.5, 9, 12);
         Grid(P, 8, 8, 7.5, 7.5, 2, 3, kPurple);
       }},
      {"TZefaStringField", [](TPicture& P) { FieldTag(P, "ABC", kGreen); }},
      {"TZefaIntegerField", [](TPicture& P) { FieldTag(P, "123", kGreen); }},
      {"TZefaInt64Field", [](TPicture& P) { FieldTag(P, "64", kGreen); }},
      {"TZefaBooleanField", [](TPicture& P) { FieldTag(P, "T/F", kGreen); }},
      {"TZefaFloatField", [](TPicture& P) { FieldTag(P, "1.5", kGreen); }},
      {"TZefaCurrencyField",
       [](TPicture& P) {
         FieldMark(P, kGreen);
         // The pixel font has no dollar sign, so this goes through the outline font instead of
         // FieldTag.
         P.Text("$", 3, 3.5, 12.5, 9, 10, kBlack);
       }},
      {"TZefaBCDField", [](TPicture& P) { FieldTag(P, "BCD", kGreen); }},
      {"TZefaBlobField", [](TPicture& P) { FieldTag(P, "101", kGreen); }},
      {"TZefaDateField",
       [](TPicture& P) {
         FieldMark(P, kGreen);
         Calendar(P, 5, 4, 8, 8);
       }},
      {"TZefaTimeField",
       [](TPicture& P) {
         FieldMark(P, kGreen);
         Clock(P, 5, 4, 8);
       }},
      {"TZefaDateTimeField",
       [](TPicture& P) {
         FieldMark(P, kGreen);
         Calendar(P, 3, 4, 7, 8);
         // Overlaps the calendar by one unit and must be drawn after it to stay whole.
         Clock(P, 9, 6, 6);
       }},
      {"TZefaMemoField",
       [](TPicture& P) {
         FieldMark(P, kGreen);
         TextLines(P, 4, 5, 10, 4, 2, kBlue);
       }},
      {"TZefaGraphicField",
       [](TPicture& P) {
         FieldMark(P, kGreen);
         Picture(P, 4, 4, 10, 8);
       }},
  };
  return list;
}

QImage Draw(const TDrawing& D, int Size) {
  QImage image(Size, Size, QImage::Format_RGB32);
  // Whatever the drawing leaves untouched keeps this colour and so becomes transparent.
  image.fill(kKey);
  {
    // The inner block destroys the painter before the corners are read and the image is converted.
    TPicture p(image);
    p.Painter().setRenderHint(QPainter::Antialiasing, false);
    p.Painter().setPen(Qt::NoPen);
    D.Draw(p);
  }
  // The designer takes a corner's colour as the transparent key.
  for (QPoint c : {QPoint(0, 0), QPoint(0, Size - 1), QPoint(Size - 1, 0), QPoint(Size - 1, Size - 1)})
    if (image.pixelColor(c) != kKey) std::fprintf(stderr, "warning: %s %d: corner drawn over\n", D.Class, Size);
  // 24 bits a pixel without an alpha channel, as the key colour stands for transparency.
  return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  // Must come before the application object, which picks its platform plugin when it is
  // constructed. That object in turn must exist before any text is drawn, since fonts depend on
  // it.
  pictures::UseOffscreenByDefault();
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QStringList files;
  for (const TDrawing& d : Drawings()) {
    const QString name = QString::fromLatin1(d.Class).toUpper();
    for (int size : {24, 16}) {
      const QString file = name + (size == 16 ? "16" : "") + ".png";
      // Listed before the skip below, so the resource list also names a small picture that is not
      // drawn here; that file has to be in the folder already.
      files << file;
      if (size == 16 && d.KeepsSmall) continue;
      // The first failure ends the run with 1. Pictures saved so far remain, and the resource list
      // is not written. Nothing here creates the output folder, so it must exist.
      if (!pictures::SavePicture(Draw(d, size), out, file)) return 1;
    }
  }
  // The last argument lists each file under its name without the extension, so TZEFATEXT16.png is
  // found as TZEFATEXT16.
  return pictures::WriteResourceList(out, "component_images.qrc", "/ZFCL40", files, true) ? 0 : 1;
}
