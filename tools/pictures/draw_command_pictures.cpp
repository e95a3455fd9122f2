// Draws the pictures of the designer's commands (toolbar buttons and menu
// items): each on a grid of 24 units, at 24 pixels and again at 48 for
// screens of pixel ratio 2 (<name>@2x.png), on a transparent ground. Shapes
// sit on whole or half units so that their edges stay sharp at both sizes.
// The designer asks the desktop's icon theme first where a standard name
// fits and takes these when the theme has none.
//
//   draw_command_pictures OUTPUT_FOLDER [SHEET.png]
//
// writes <name>.png and <name>@2x.png into OUTPUT_FOLDER
// (designer/core/images/commands) and the resource file command_images.qrc
// that lists them under the designer library's prefix ":/zefadll/commands";
// with SHEET.png also a sheet of all of them at both sizes, to look at.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "picture_files.h"

namespace {

// Renders a table of named drawings to picture files. The table pairs a file name with a function
// that draws through TPicture, which scales the grid to the image, so one function serves both
// sizes. Small pieces such as sheets, arrows and boxes are shared between drawings, and vertical
// or mirrored variants reuse a horizontal drawing under a changed transform. Later shapes cover
// earlier ones, so the order of calls within a drawing matters. The main function saves the
// pictures, then the optional sheet, and writes the resource list last.
const QColor kInk(0x30, 0x38, 0x48);
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kPaperEdge(0x70, 0x78, 0x88);
const QColor kBlue(0x2A, 0x6C, 0xC8);
const QColor kLightBlue(0xB8, 0xD4, 0xF4);
const QColor kGreen(0x2E, 0x9A, 0x3A);
const QColor kRed(0xC8, 0x30, 0x28);
const QColor kOrange(0xE8, 0x90, 0x20);
const QColor kFolder(0xF0, 0xC0, 0x50);
const QColor kFolderEdge(0xA8, 0x78, 0x18);
const QColor kGrey(0xA0, 0xA6, 0xB0);
const QColor kLightGrey(0xDC, 0xE0, 0xE6);
const QColor kGlass(0xE8, 0xF2, 0xFF);

// Holds a painter open on the image for its whole life, so the image must outlive it and is ready
// for use only after it is destroyed. The helpers set the pen and brush they need, so drawings
// need not reset those between calls.
class TPicture {
 public:
  explicit TPicture(QImage& Image) : p_(&Image) {
    p_.setRenderHint(QPainter::Antialiasing);
    // Maps 24 units to the image's width and height: at 48 pixels the factor is 2, and a one-unit
    // line becomes two pixels wide.
    p_.scale(Image.width() / 24.0, Image.height() / 24.0);
  }
  // For shapes the helpers lack. A drawing that changes the transform or the clip here has to save
  // and restore it, or the shapes after it shift or get cut.
  QPainter& P() { return p_; }

  // An outlined box; edges on half units keep a one-unit outline on pixels.
  void Box(double X, double Y, double W, double H, const QColor& Edge, const QColor& Inside) {
    // W and H are the outer size with the outline included. Box(3, 2, 11, 20) draws a rectangle
    // from (3.5, 2.5) to (13.5, 21.5), and its one-unit pen covers exactly 3 to 14 and 2 to 22.
    p_.setPen(QPen(Edge, 1));
    p_.setBrush(Inside);
    p_.drawRect(QRectF(X + 0.5, Y + 0.5, W - 1, H - 1));
  }
  // Has no outline and uses neither the current pen nor the brush, so whole units give sharp
  // edges.
  void Fill(double X, double Y, double W, double H, const QColor& C) { p_.fillRect(QRectF(X, Y, W, H), C); }
  void Line(double X1, double Y1, double X2, double Y2, const QColor& C, double Width = 1,
            Qt::PenCapStyle Cap = Qt::FlatCap) {
    // A flat cap ends exactly at the given points, while a round one reaches half the width
    // further. An upright line one unit wide needs a half x: 3.5 covers 3 to 4.
    p_.setPen(QPen(C, Width, Qt::SolidLine, Cap, Qt::MiterJoin));
    p_.drawLine(QPointF(X1, Y1), QPointF(X2, Y2));
  }
  void Poly(const std::vector<QPointF>& Points, const QColor& Edge, const QColor& Inside, double Width = 1) {
    // A default QColor() is invalid and stands for "none" here. The pen has to be switched off
    // explicitly, because the painter would otherwise keep the one from the shape before.
    if (Edge.isValid())
      p_.setPen(QPen(Edge, Width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    else
      p_.setPen(Qt::NoPen);
    p_.setBrush(Inside.isValid() ? QBrush(Inside) : QBrush(Qt::NoBrush));
    p_.drawPolygon(Points.data(), static_cast<int>(Points.size()));
  }
  // R runs to the middle of the outline, so the ring reaches R + Width / 2: radius 5 with width 1
  // takes 5.5 units on each side of the centre.
  void Ring(double CX, double CY, double R, const QColor& Edge, const QColor& Inside, double Width = 1) {
    p_.setPen(QPen(Edge, Width));
    p_.setBrush(Inside.isValid() ? QBrush(Inside) : QBrush(Qt::NoBrush));
    p_.drawEllipse(QPointF(CX, CY), R, R);
  }

 private:
  QPainter p_;
};

// ---- Pieces ----------------------------------------------------------------------

// A sheet of paper with a folded corner, its lines of text when Lines.
void Sheet(TPicture& P, double X, double Y, double W, double H, bool Lines = true) {
  // The size of the folded corner: the outline cuts the upper right corner by it, and the small
  // grey triangle drawn next fills the part folded over.
  const double f = 5;
  P.Poly({{X + 0.5, Y + 0.5}, {X + W - f, Y + 0.5}, {X + W - 0.5, Y + f}, {X + W - 0.5, Y + H - 0.5}, {X + 0.5, Y + H - 0.5}},
         kPaperEdge, kPaper);
  P.Poly({{X + W - f, Y + 0.5}, {X + W - f, Y + f}, {X + W - 0.5, Y + f}}, kPaperEdge, kLightGrey);
  if (Lines)
    for (double y = Y + 7; y + 2 < Y + H; y += 3) P.Fill(X + 3, y, W - 6 - (static_cast<int>(y) % 2 ? 2 : 0), 1, kGrey);
}

// A green plus at the lower right: something new.
void Plus(TPicture& P, double CX = 18, double CY = 18) {
  // With the default centre the disc spans 12.5 to 23.5, so it covers the corner of whatever was
  // drawn before and has to come last.
  P.Ring(CX, CY, 5, kGreen.darker(130), kGreen);
  P.Fill(CX - 3, CY - 1, 6, 2, kPaper);
  P.Fill(CX - 1, CY - 3, 2, 6, kPaper);
}

// A magnifier: the glass centred at (CX, CY), the handle towards the lower right.
void Magnifier(TPicture& P, double CX = 10, double CY = 10, double R = 6.5) {
  // 0.7071 is the cosine of 45 degrees, so (CX + h, CY + h) lies on the rim: for R = 6.5, h is
  // about 4.6. The handle is drawn first so that the glass covers its inner end.
  const double h = R * 0.7071;
  P.Line(CX + h, CY + h, CX + h + 6, CY + h + 6, kInk, 3, Qt::RoundCap);
  P.Ring(CX, CY, R, kInk, kGlass, 1.5);
}

// The back with its tab comes first, then the lighter front flap over it; both share the two
// bottom corners, which makes the folder look open.
void Folder(TPicture& P) {
  P.Poly({{2.5, 5.5}, {8.5, 5.5}, {10.5, 7.5}, {19.5, 7.5}, {19.5, 19.5}, {2.5, 19.5}}, kFolderEdge, kFolder);
  P.Poly({{5.5, 10.5}, {22.5, 10.5}, {19.5, 19.5}, {2.5, 19.5}}, kFolderEdge, kFolder.lighter(115));
}

// S is the side of the square, and the shutter and the label are sized from it: at 18 they are 9
// and 12 wide. The upper right corner is cut off by 3 units.
void Floppy(TPicture& P, double X = 3, double Y = 3, double S = 18) {
  P.Poly({{X + 0.5, Y + 0.5}, {X + S - 3.5, Y + 0.5}, {X + S - 0.5, Y + 3.5}, {X + S - 0.5, Y + S - 0.5}, {X + 0.5, Y + S - 0.5}},
         kBlue.darker(140), kBlue);
  P.Box(X + 4, Y, S - 9, 6, kBlue.darker(140), kLightGrey);
  P.Fill(X + S - 8, Y + 1, 2, 4, kInk);
  P.Box(X + 3, Y + S - 8, S - 6, 8, kBlue.darker(140), kPaper);
}

// A solid arrow from (X1, Y1) to (X2, Y2) with its head at the second point.
void Arrow(TPicture& P, double X1, double Y1, double X2, double Y2, const QColor& C, double Width = 2) {
  // The two points must differ, since the direction is divided by the length. The distance should
  // also exceed the head's 4 units, or no shaft is left.
  const double dx = X2 - X1, dy = Y2 - Y1, len = std::hypot(dx, dy);
  const double ux = dx / len, uy = dy / len, head = 4;
  // The shaft ends at the base of the head, so that a thick line does not stick out beside the
  // tip.
  P.Line(X1, Y1, X2 - ux * head, Y2 - uy * head, C, Width);
  // The base corners lie 4 units to either side, along the perpendicular (-uy, ux). For an arrow
  // from (1, 12) to (14, 12) the base is at x = 10 and the corners are (10, 16) and (10, 8).
  P.Poly({{X2, Y2}, {X2 - ux * head - uy * head, Y2 - uy * head + ux * head},
          {X2 - ux * head + uy * head, Y2 - uy * head - ux * head}},
         QColor(), C);
}

// Two boxes of a selection, as the alignment pictures show them.
void Control(TPicture& P, double X, double Y, double W, double H, const QColor& C = kBlue) {
  P.Box(X, Y, W, H, C.darker(140), C.lighter(150));
}

// Dots one unit in size, 3 units apart, with the far edge excluded: from 4 over a width of 17 they
// start at 4, 7, 10, 13, 16 and 19.
void Grid(TPicture& P, double X, double Y, double W, double H, const QColor& C) {
  for (double y = Y; y < Y + H; y += 3)
    for (double x = X; x < X + W; x += 3) P.Fill(x, y, 1, 1, C);
}

// The horizontal drawings; their vertical twins are drawn through a
// transform that swaps the axes.
void Transposed(TPicture& P, const std::function<void(TPicture&)>& Draw) {
  P.P().save();
  // The matrix turns (x, y) into (y, x), so a box at (4, 13) lands at (13, 4). The true combines
  // it with the scale already set; replacing that would draw the 48-pixel picture at half size.
  P.P().setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
  Draw(P);
  P.P().restore();
}

// The red line covers 3 to 4 and both boxes start at 4, so they touch it without overlapping.
void AlignLeft(TPicture& P) {
  P.Line(3.5, 2, 3.5, 22, kRed);
  Control(P, 4, 4, 14, 6);
  Control(P, 4, 13, 9, 6);
}
// Both boxes have their middle at x = 12. The line comes last because it crosses them.
void AlignCenters(TPicture& P) {
  Control(P, 4, 4, 16, 6);
  Control(P, 7, 13, 10, 6);
  P.Line(11.5, 2, 11.5, 22, kRed);
}
// The mirror case of the left edges: 6 + 14 and 11 + 9 both end at 20, where the red line begins.
void AlignRight(TPicture& P) {
  P.Line(20.5, 2, 20.5, 22, kRed);
  Control(P, 6, 4, 14, 6);
  Control(P, 11, 13, 9, 6);
}
// The box spans 8 to 16 in a parent from 1 to 23, which leaves 7 units on either side. The arrows
// stop one unit short of it.
void CenterInParent(TPicture& P) {
  P.Box(1, 4, 22, 16, kGrey, kLightGrey);
  Control(P, 8, 9, 8, 6);
  Arrow(P, 2, 12, 7, 12, kRed, 1);
  Arrow(P, 22, 12, 17, 12, kRed, 1);
}
// The boxes end at 6 and 14.5 and the next ones start at 9.5 and 18, so both gaps are 3.5 units;
// the red lines below repeat exactly these gaps.
void SpaceEqually(TPicture& P) {
  Control(P, 1, 8, 5, 8);
  Control(P, 9.5, 8, 5, 8);
  Control(P, 18, 8, 5, 8);
  P.Line(6, 19.5, 9.5, 19.5, kRed);
  P.Line(14.5, 19.5, 18, 19.5, kRed);
}
// Both boxes run from 3 to 21, and the red marks between them sit on their common left and right
// edges.
void EquateSizes(TPicture& P) {
  Control(P, 3, 3, 18, 6);
  Control(P, 3, 14, 18, 6, kOrange);
  P.Line(3.5, 10, 3.5, 13, kRed);
  P.Line(20.5, 10, 20.5, 13, kRed);
}
// Points left. The other three directions reuse it through a transform, so a change here shows in
// four pictures.
void Tap(TPicture& P) {
  Control(P, 11, 7, 10, 10);
  Arrow(P, 10, 12, 2, 12, kRed, 2);
}
// Stacked boxes: Front the index of the one in front, Arrow whether it moves
// one step or to the end.
void Stack(TPicture& P, bool Up, bool All) {
  // The order of drawing is the stacking. Going up, the lower right box is blue and covers the
  // grey one; going down, the upper left box is drawn again in blue over the other.
  Control(P, 3, 3, 12, 10, kGrey);
  Control(P, 9, 9, 12, 10, Up ? kBlue : kGrey);
  if (!Up) Control(P, 3, 3, 12, 10, kBlue);
  // The red bar marks the commands that go all the way to the front or back; without it the
  // picture means a single step.
  if (All) P.Fill(9, 21, 12, 2, kRed);
  Arrow(P, 5, Up ? 22 : 15, 5, Up ? 15 : 22, kRed, 1.5);
}

// The letter of a text style, as the style shows it.
void Letter(TPicture& P, const char* Text, bool Bold, bool Italic, bool Underline) {
  // Qt takes another family when this one is not installed, so the letters can differ between
  // machines.
  QFont f("Liberation Serif");
  // A pixel size counts in the painter's units and is scaled with them, so the letter is 36 pixels
  // high in the larger picture. A point size would depend on the screen's resolution as well.
  f.setPixelSize(18);
  f.setBold(Bold);
  f.setItalic(Italic);
  P.P().setFont(f);
  P.P().setPen(kInk);
  P.P().drawText(QRectF(0, 0, 24, 21), Qt::AlignCenter, QString::fromLatin1(Text));
  // Drawn as a bar instead of by the font, which keeps its place and thickness the same whichever
  // font is used.
  if (Underline) P.Fill(6, 20, 12, 1.5, kBlue);
}

// Lines of text set left (0), centred (1) or right (2).
void Justified(TPicture& P, int How) {
  for (int i = 0; i < 5; ++i) {
    // Long and short lines alternate, starting with a long one, at y = 4, 8, 12, 16 and 20. The
    // short ones show the setting: they start at 3 when left, 12 - 6 = 6 when centred and 21 - 12
    // = 9 when right.
    const double len = i % 2 ? 12 : 18, y = 4 + i * 4;
    const double x = How == 0 ? 3 : How == 1 ? 12 - len / 2 : 21 - len;
    P.Fill(x, y, len, 2, kInk);
  }
}

// A plain sheet without the fold, for pictures where the page is the ground for something else.
void Page(TPicture& P, double X, double Y, double W, double H) {
  P.Box(X, Y, W, H, kPaperEdge, kPaper);
}

// Name is the file name without size mark and extension, so it must be unique in the table.
struct TDrawing {
  const char* Name;
  std::function<void(TPicture&)> Draw;
};

// Built at the first call and kept. Its order is also the order of the files in the resource list
// and of the cells on the sheet.
const std::vector<TDrawing>& Drawings() {
  static const std::vector<TDrawing> list = {
      // ---- Project ----
      {"project_new", [](TPicture& P) { Sheet(P, 3, 1, 15, 21, false); Plus(P); }},
      {"project_open", [](TPicture& P) { Folder(P); }},
      {"project_reopen", [](TPicture& P) {
         Folder(P);
         // A clock face over the folder's lower right corner, with one hand up and one to the
         // right.
         P.Ring(17, 16, 5, kInk, kPaper);
         P.Line(17, 16, 17, 12.5, kInk);
         P.Line(17, 16, 19.5, 16, kInk);
       }},
      {"project_save", [](TPicture& P) { Floppy(P); }},
      {"project_save_as", [](TPicture& P) {
         // One unit smaller and moved to the corner, which leaves room for the pencil across the
         // lower right.
         Floppy(P, 1, 1, 17);
         P.Line(12, 21, 22, 11, kOrange, 3);
         P.Poly({{10.5, 22.5}, {11, 19.5}, {13, 21.5}}, QColor(), kInk);
       }},
      {"project_import", [](TPicture& P) { Sheet(P, 8, 1, 14, 21); Arrow(P, 1, 12, 14, 12, kGreen, 3); }},
      {"project_export", [](TPicture& P) { Sheet(P, 1, 1, 14, 21); Arrow(P, 9, 12, 23, 12, kBlue, 3); }},
      {"project_exit", [](TPicture& P) {
         P.Box(3, 2, 11, 20, kInk, kLightGrey);
         P.Poly({{3.5, 2.5}, {10.5, 5.5}, {10.5, 22.5}, {3.5, 21.5}}, kInk, kFolderEdge);
         Arrow(P, 12, 12, 23, 12, kRed, 2.5);
       }},
      {"new_report", [](TPicture& P) { Sheet(P, 2, 1, 15, 20); Plus(P); }},
      {"new_global_page", [](TPicture& P) {
         Sheet(P, 2, 1, 15, 20, false);
         P.Ring(9.5, 11, 5, kBlue.darker(130), kLightBlue);
         P.Line(4.5, 11, 14.5, 11, kBlue.darker(130));
         P.Line(9.5, 6, 9.5, 16, kBlue.darker(130));
         Plus(P);
       }},
      {"new_data_object", [](TPicture& P) {
         // The body of the cylinder has no outline, because its straight top and bottom edges
         // would show through the ellipses. The sides are lines of their own, and the lighter lid
         // comes after the bottom.
         P.Poly({{3.5, 5}, {3.5, 17}, {15.5, 17}, {15.5, 5}}, QColor(), kFolder);
         P.Line(3.5, 5, 3.5, 17, kFolderEdge);
         P.Line(15.5, 5, 15.5, 17, kFolderEdge);
         P.P().setPen(QPen(kFolderEdge, 1));
         P.P().setBrush(kFolder);
         P.P().drawEllipse(QRectF(3.5, 14, 12, 5));
         P.P().setBrush(kFolder.lighter(125));
         P.P().drawEllipse(QRectF(3.5, 2.5, 12, 5));
         Plus(P);
       }},
      {"new_report_page", [](TPicture& P) {
         Page(P, 6, 1, 12, 16);
         Sheet(P, 2, 4, 13, 18);
         Plus(P);
       }},
      {"execute_report", [](TPicture& P) {
         Sheet(P, 2, 1, 15, 21);
         P.Poly({{11.5, 10.5}, {22.5, 16.5}, {11.5, 22.5}}, kGreen.darker(130), kGreen);
       }},
      // ---- Zoom ----
      {"zoom_tool", [](TPicture& P) { Magnifier(P); }},
      {"zoom_in", [](TPicture& P) {
         Magnifier(P);
         // The bars are centred on the glass at (10, 10): 6.5 + 7 / 2 is 10 in both directions.
         P.Fill(6.5, 9, 7, 2, kInk);
         P.Fill(9, 6.5, 2, 7, kInk);
       }},
      {"zoom_out", [](TPicture& P) {
         Magnifier(P);
         P.Fill(6.5, 9, 7, 2, kInk);
       }},
      {"zoom_selected", [](TPicture& P) {
         P.P().setPen(QPen(kRed, 1, Qt::DashLine));
         P.P().setBrush(Qt::NoBrush);
         P.P().drawRect(QRectF(1.5, 1.5, 14, 11));
         Magnifier(P, 13, 12, 5.5);
       }},
      {"zoom_page_width", [](TPicture& P) {
         Page(P, 4, 2, 16, 20);
         // Both arrows start at the middle of the page and end 2 units outside its edges at 4 and
         // 20.
         Arrow(P, 12, 12, 2, 12, kBlue, 2);
         Arrow(P, 12, 12, 22, 12, kBlue, 2);
       }},
      {"zoom_whole_page", [](TPicture& P) {
         Page(P, 6, 1, 12, 22);
         P.Line(2, 3.5, 2, 20.5, kBlue, 1.5);
         P.Line(22, 3.5, 22, 20.5, kBlue, 1.5);
         for (double y = 5; y < 20; y += 3) P.Fill(8, y, 8, 1, kGrey);
       }},
      {"zoom_value", [](TPicture& P) {
         Magnifier(P);
         // Two small rings and a slanted line form a percent sign inside the glass.
         P.Ring(7.5, 7.5, 1.5, kInk, QColor());
         P.Ring(12.5, 12.5, 1.5, kInk, QColor());
         P.Line(13, 6, 7, 14, kInk);
       }},
      // ---- Designer settings ----
      {"grid_activate", [](TPicture& P) {
         Page(P, 2, 2, 20, 20);
         Grid(P, 4, 4, 17, 17, kInk);
       }},
      {"grid_snap", [](TPicture& P) {
         Page(P, 2, 2, 20, 20);
         Grid(P, 4, 4, 17, 17, kGrey);
         Control(P, 7, 7, 10, 7);
         // Sits around the grid dot at (7, 7), where the box has its corner, to show the corner
         // caught by the grid.
         P.Fill(6, 6, 3, 3, kRed);
       }},
      {"grid_on_top", [](TPicture& P) {
         Page(P, 2, 2, 20, 20);
         Control(P, 5, 6, 14, 11);
         // Drawn after the box, so that the dots lie over it; that order is the whole point of
         // this picture.
         Grid(P, 4, 4, 17, 17, kInk);
       }},
      {"band_headers", [](TPicture& P) {
         Page(P, 2, 2, 20, 20);
         P.Fill(3, 3, 18, 4, kBlue);
         P.Fill(5, 4.5, 8, 1, kPaper);
         P.Fill(3, 13, 18, 4, kBlue);
         P.Fill(5, 14.5, 8, 1, kPaper);
       }},
      {"rulers", [](TPicture& P) {
         P.Box(1, 1, 22, 6, kFolderEdge, kFolder);
         P.Box(1, 1, 6, 22, kFolderEdge, kFolder);
         // Ticks start at 9.5, to the right of the corner where the rulers meet, and those at 12.5
         // and 18.5 are longer. Comparing doubles for equality works here because halves and steps
         // of 3 are exact in binary.
         for (double x = 9.5; x < 23; x += 3) P.Line(x, 1, x, x == 12.5 || x == 18.5 ? 6 : 4, kInk);
         for (double y = 9.5; y < 23; y += 3) P.Line(1, y, y == 12.5 || y == 18.5 ? 6 : 4, y, kInk);
       }},
      {"waste_area", [](TPicture& P) {
         P.Box(1, 1, 22, 22, kPaperEdge, kPaper);
         P.P().save();
         // The slanted lines run past the paper on both sides, so they are clipped to it. The clip
         // is lifted again before the inner box, which covers the middle and leaves a hatched
         // margin 4 units wide.
         P.P().setClipRect(QRectF(1, 1, 22, 22));
         for (double d = -22; d < 24; d += 3) P.Line(1 + d, 23, 23 + d, 1, kRed.lighter(150));
         P.P().restore();
         P.Box(5, 5, 14, 14, kPaperEdge, kPaper);
       }},
      {"preferences", [](TPicture& P) {
         for (int i = 0; i < 3; ++i) {
           // The knobs stand at 7, 15 and 11 from top to bottom, so the three sliders show
           // different settings.
           const double y = 5.5 + 6.5 * i, knob = i == 1 ? 15 : (i == 0 ? 7 : 11);
           P.Line(2, y, 22, y, kGrey, 2);
           P.Box(knob - 2, y - 3.5, 5, 7, kInk, kBlue);
         }
       }},
      // ---- Alignment ----
      {"align_left_edges", AlignLeft},
      {"align_horizontal_centers", AlignCenters},
      {"align_right_edges", AlignRight},
      {"center_horizontally", CenterInParent},
      {"space_equally_horizontally", SpaceEqually},
      {"equate_widths", EquateSizes},
      {"align_top_edges", [](TPicture& P) { Transposed(P, AlignLeft); }},
      {"align_vertical_centers", [](TPicture& P) { Transposed(P, AlignCenters); }},
      {"align_bottom_edges", [](TPicture& P) { Transposed(P, AlignRight); }},
      {"center_vertically", [](TPicture& P) { Transposed(P, CenterInParent); }},
      {"space_equally_vertically", [](TPicture& P) { Transposed(P, SpaceEqually); }},
      {"equate_heights", [](TPicture& P) { Transposed(P, EquateSizes); }},
      {"move_forward", [](TPicture& P) { Stack(P, true, false); }},
      {"move_behind", [](TPicture& P) { Stack(P, false, false); }},
      {"bring_to_front", [](TPicture& P) { Stack(P, true, true); }},
      {"send_to_back", [](TPicture& P) { Stack(P, false, true); }},
      {"tap_left", Tap},
      {"tap_right", [](TPicture& P) {
         P.P().save();
         // Mirrors left and right by x' = 24 - x: the arrow tip at 2 moves to 22 and the drawing
         // stays on the grid.
         P.P().setTransform(QTransform(-1, 0, 0, 1, 24, 0), true);
         Tap(P);
         P.P().restore();
       }},
      {"tap_up", [](TPicture& P) { Transposed(P, Tap); }},
      {"tap_down", [](TPicture& P) {
         P.P().save();
         // A quarter turn: x' = y and y' = 24 - x, so the arrow tip at (2, 12) goes to (12, 22)
         // and points down. Swapping the axes alone would point it up.
         P.P().setTransform(QTransform(0, -1, 1, 0, 0, 24), true);
         Tap(P);
         P.P().restore();
       }},
      // ---- Fonts ----
      {"text_bold", [](TPicture& P) { Letter(P, "B", true, false, false); }},
      {"text_italic", [](TPicture& P) { Letter(P, "I", false, true, false); }},
      {"text_underline", [](TPicture& P) { Letter(P, "U", false, false, true); }},
      {"justify_left", [](TPicture& P) { Justified(P, 0); }},
      {"justify_center", [](TPicture& P) { Justified(P, 1); }},
      {"justify_right", [](TPicture& P) { Justified(P, 2); }},
      // ---- Edit, tools and help ----
      {"edit_undo", [](TPicture& P) {
         QPainterPath path(QPointF(6, 10));
         path.cubicTo(QPointF(12, 4), QPointF(22, 8), QPointF(18, 19));
         P.P().setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
         P.P().setBrush(Qt::NoBrush);
         P.P().drawPath(path);
         // The arrowhead is placed by hand over the start of the curve, since Arrow draws straight
         // shafts only.
         P.Poly({{2, 13}, {4, 5}, {10, 11}}, QColor(), kBlue);
       }},
      {"edit_cut", [](TPicture& P) {
         P.Line(7, 2, 15, 15, kInk, 1.5);
         P.Line(17, 2, 9, 15, kInk, 1.5);
         P.Ring(7, 18, 3.5, kRed, QColor(), 2);
         P.Ring(17, 18, 3.5, kRed, QColor(), 2);
       }},
      {"edit_copy", [](TPicture& P) { Sheet(P, 2, 1, 12, 15); Sheet(P, 9, 7, 13, 16); }},
      {"edit_paste", [](TPicture& P) {
         P.Box(2, 3, 15, 19, kFolderEdge, kFolder);
         P.Box(6, 1, 7, 4, kInk, kGrey);
         Sheet(P, 10, 8, 12, 15);
       }},
      {"edit_delete", [](TPicture& P) {
         P.Line(5, 5, 19, 19, kRed, 3.5, Qt::RoundCap);
         P.Line(19, 5, 5, 19, kRed, 3.5, Qt::RoundCap);
       }},
      {"toolbars", [](TPicture& P) {
         P.Box(1, 3, 22, 18, kPaperEdge, kPaper);
         P.Fill(2, 4, 20, 5, kLightGrey);
         // Four buttons, at 3, 8, 13 and 18; the last one ends at 22, where the bar ends too.
         for (double x = 3; x < 20; x += 5) P.Box(x, 5, 4, 3, kBlue.darker(140), kBlue);
       }},
      {"tool_windows", [](TPicture& P) {
         P.Box(1, 2, 22, 20, kPaperEdge, kPaper);
         P.Fill(2, 3, 20, 3, kBlue);
         P.Box(14, 6, 8, 15, kPaperEdge, kLightGrey);
         for (double y = 8; y < 20; y += 3) P.Fill(15.5, y, 5, 1, kGrey);
       }},
      {"help_contents", [](TPicture& P) {
         P.Box(3, 2, 17, 20, kBlue.darker(140), kBlue);
         P.Fill(5, 3, 2, 18, kBlue.darker(140));
         P.Box(9, 5, 9, 5, kPaper, kPaper);
       }},
      {"help_topic", [](TPicture& P) {
         P.Ring(12, 12, 10, kBlue.darker(140), kBlue, 1.5);
         QPainterPath q(QPointF(8.5, 9.5));
         q.cubicTo(QPointF(8.5, 5), QPointF(15.5, 5), QPointF(15.5, 9.5));
         q.cubicTo(QPointF(15.5, 12), QPointF(12, 12), QPointF(12, 14.5));
         P.P().setPen(QPen(kPaper, 2.5, Qt::SolidLine, Qt::FlatCap));
         P.P().setBrush(Qt::NoBrush);
         P.P().drawPath(q);
         // The dot of the question mark, centred at x = 12 below the end of the curve.
         P.Fill(10.75, 16.5, 2.5, 2.5, kPaper);
       }},
      {"help_about", [](TPicture& P) {
         P.Ring(12, 12, 10, kBlue.darker(140), kBlue, 1.5);
         P.Fill(10.75, 5, 2.5, 2.5, kPaper);
         P.Fill(10.75, 9.5, 2.5, 9, kPaper);
       }},
  };
  return list;
}

QImage Draw(const TDrawing& D, int Size) {
  QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before anything is drawn on it.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is returned; an image should not be handed
    // on while it is still being painted.
    TPicture p(image);
    D.Draw(p);
  }
  return image;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a picture or the resource list cannot be written, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [SHEET.png]\n", argv[0]);
    return 2;
  }
  // QGuiApplication picks its platform plugin while it is constructed, so a default for it has to
  // be set before. The application object itself is needed for the fonts of the letter pictures.
  pictures::UseOffscreenByDefault();
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QStringList files;
  for (const TDrawing& d : Drawings())
    for (int size : {24, 48}) {
      const QString file = QString::fromLatin1(d.Name) + (size == 48 ? "@2x" : "") + ".png";
      files << file;
      // The first picture that fails ends the run; the files saved before it stay, and the
      // resource list is not written.
      if (!pictures::SavePicture(Draw(d, size), out, file)) return 1;
    }
  if (argc == 3) {
    const int n = static_cast<int>(Drawings().size()), columns = 8;
    // A cell is 88 by 56 pixels and the number of rows is rounded up: 17 drawings give (17 + 7) /
    // 8 = 3 rows.
    QImage sheet(columns * 88, (n + columns - 1) / columns * 56, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xEF, 0xEF, 0xEF));
    QPainter p(&sheet);
    for (int i = 0; i < n; ++i) {
      // Fills row by row: drawing 9 goes to column 1 of row 1, at (88, 56).
      const QPoint at((i % columns) * 88, i / columns * 56);
      p.drawImage(at + QPoint(4, 4), Draw(Drawings()[static_cast<size_t>(i)], 48));
      // The small picture stands to the right of the large one, which ends at 52, and is centred
      // in the cell's height: (56 - 24) / 2 = 16.
      p.drawImage(at + QPoint(58, 16), Draw(Drawings()[static_cast<size_t>(i)], 24));
    }
    // The painter is still in scope, so it is ended by hand before the sheet is saved.
    p.end();
    sheet.save(QString::fromLocal8Bit(argv[2]));
  }
  // Comes last, when the files it names have been saved; both sizes of a picture are in the list.
  return pictures::WriteResourceList(out, "command_images.qrc", "/zefadll/commands", files, false) ? 0 : 1;
}
