// How regions and bands look in the page designer: the region as a grey
// panel with its name, each band under a header bar that names it, marks its
// controller and spells out its print locations and occurrences.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/classes/tolerant_compare.h"
#include "runtime/model/bands.h"
#include "runtime/model/design_labels.h"
#include "runtime/model/iterate_band.h"

namespace zefa {

namespace {

constexpr TColor kMarkColors[] = {0x000000, 0xFF0000, 0x0000FF, 0x00FF00, 0xFF00FF, 0xFFFF00, 0x00FFFF,
                                  0xFF0080, 0x0080FF, 0xFF8000, 0xC080FF, 0x004080, 0xC08080, 0x8000FF,
                                  0x000080, 0x008000, 0x800000, 0xFF8080, 0x800080, 0x808000, 0x008080};
// The colours handed out are entries 1 to 20 of the 21 above. Entry 0, black, stays out of the
// cycle.
constexpr int kMarkColorCount = 20;

// Without a current designer nothing counts as selected.
bool Selected(TZefaControl* Control) { return CurrentDesigner && CurrentDesigner->IsSelected(Control); }

void SetPen(TCanvas& Canvas, TColor Color, TPenStyle Style) {
  Canvas.Pen().SetColor(Color);
  Canvas.Pen().SetStyle(Style);
  Canvas.Pen().SetWidth(1);
}

// The pen position stays at the end point, so a following LineTo continues the line; the header
// frame is drawn that way.
void Line(TCanvas& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  Canvas.MoveTo(X1, Y1);
  Canvas.LineTo(X2, Y2);
}

// A label size below 8 is raised to 8. The transparent background keeps the text from painting a
// box over the bar or panel behind it.
void SmallFont(TCanvas& Canvas, TColor Color, TFontStyles Style) {
  Canvas.Font().SetName(DesignLabelFontName);
  Canvas.Font().SetPixelsPerInch(Canvas.PixelsPerInchY());
  Canvas.Font().SetSize(std::max<int32_t>(8, DesignLabelFontSize));
  Canvas.Font().SetColor(Color);
  Canvas.Font().SetStyle(Style);
  Canvas.SetTextColor(Color);
  Canvas.SetBkMode(TRANSPARENT_MODE);
}

// The gaps between columns of a strip from Left to Right (pixels): hatched
// when they have a width, else one line at each boundary.
void PaintColumnGaps(TCanvas& Canvas, const TZefaControl& Owner, double Left, double Width, int32_t Columns,
                     double Spacing, int32_t Top, int32_t Bottom) {
  // A single column has no gap, and leaving here also keeps a count of zero out of the division
  // below.
  if (Columns < 2) return;
  // The spacings come off the width first. With width 10, spacing 1 and 3 columns, a column is (10
  // - 2) / 3 = 2.67 wide, and the gaps start 2.67 and 6.33 from the left.
  const double column = (Width - Spacing * (Columns - 1)) / Columns;
  for (int32_t i = 1; i < Columns; ++i) {
    const double gapLeft = Left + i * column + (i - 1) * Spacing;
    if (Spacing != 0) {
      SetPen(Canvas, clBlack, psClear);
      Canvas.Brush().SetColor(clBlack);
      Canvas.Brush().SetStyle(bsDiagCross);
      Canvas.Rectangle(Owner.DesignX(gapLeft), Top, Owner.DesignX(gapLeft + Spacing) + 1, Bottom + 1);
    } else {
      SetPen(Canvas, clBlack, psSolid);
      Line(Canvas, Owner.DesignX(gapLeft), Top, Owner.DesignX(gapLeft), Bottom);
    }
  }
  // Puts the hatched brush back to solid, so that the caller's next fill is not hatched.
  Canvas.Brush().SetStyle(bsSolid);
}

// A piece of the style text at the right of a header bar.
struct StyleMark {
  std::string Text;
  bool Member;  // a location or occurrence: bold when set, sunken when not
  bool Set;
};

// Reversed, the pieces of a controlled band read "(BGRDrgb  1PC)": capitals for headers and the
// detail, small letters for footers, then first, new page and new column. A band without a
// controller shows "Master" in place of the location letters.
std::vector<StyleMark> StyleMarks(const TZefaBand& Band, const TZefaBandStyle& Style) {
  // From right to left, as they are written.
  std::vector<StyleMark> marks = {{")", false, false},
                                  {"C", true, InSet(Style.GetPrintOcc(), poNewColumn)},
                                  {"P", true, InSet(Style.GetPrintOcc(), poNewPage)},
                                  {"1", true, InSet(Style.GetPrintOcc(), poFirst)},
                                  {"  ", false, false}};
  if (Band.GetControllerBand()) {
    const std::pair<const char*, TBandPrintLoc> locs[] = {{"b", plBodyFooter}, {"g", plGroupFooter},
                                                          {"r", plRowFooter},  {"D", plDetail},
                                                          {"R", plRowHeader},  {"G", plGroupHeader},
                                                          {"B", plBodyHeader}};
    for (const auto& [text, loc] : locs) marks.push_back({text, true, InSet(Style.GetPrintLoc(), loc)});
  } else {
    marks.push_back({"Master ", false, false});
  }
  marks.push_back({"(", false, false});
  return marks;
}

}  // namespace

TColor BandInfoColor(int Number) {
  // The upper bound is inclusive because the table holds one entry more than the count.
  return Number >= 0 && Number <= kMarkColorCount ? kMarkColors[Number] : clBlack;
}

// Builds the list in two passes, because a controller may stand after its bands: the first pass
// settles colours and links, the second reads them through the links. Controller is an index into
// this list, not a child number, since children that are not bands are left out.
std::vector<TZefaBandInfo> TZefaRegion::CreateBandInfoList() const {
  std::vector<TZefaBandInfo> list;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* band = dynamic_cast<TZefaBand*>(Child(i))) {
      TZefaBandInfo info;
      info.Band = band;
      // A band has its own colour when it has no controller or controls others; the remaining
      // bands borrow their controller's.
      info.ColorOwner = !band->GetControllerBand() || band->IsController();
      list.push_back(info);
    }
  int color = 0;
  for (TZefaBandInfo& info : list) {
    // Runs 1 to 20 and starts over: after 20, 20 % 20 + 1 gives 1. Owners therefore never get
    // entry 0.
    if (info.ColorOwner) info.OwnColor = color = color % kMarkColorCount + 1;
    if (TZefaIterateBand* controller = info.Band->GetControllerBand()) {
      const auto it =
          std::find_if(list.begin(), list.end(), [&](const TZefaBandInfo& i) { return i.Band == controller; });
      if (it != list.end()) info.Controller = static_cast<int>(it - list.begin());
      // The subtraction is the band's own position, so the arrow points down when the controller
      // stands later in the list.
      info.ArrowDown = info.Controller > static_cast<int>(&info - list.data());
    }
  }
  // A controller may come after the bands it controls: levels follow the
  // links; a chain longer than the list is a loop and stops at level 1.
  std::vector<int> level(list.size(), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    // If A controls B and B controls C, both A and B come out at level 1, because A has no
    // controller of its own. C gets level 2, since its controller B has one.
    int depth = 1;
    size_t links = 0;
    for (int c = list[i].Controller; c >= 0 && links <= list.size(); c = list[static_cast<size_t>(c)].Controller) {
      // A controller without a controller hands out level 1; each one below it one more.
      if (list[static_cast<size_t>(c)].Controller >= 0) ++depth;
      ++links;
    }
    TZefaBandInfo& info = list[i];
    info.Level = depth;
    if (info.Controller >= 0) info.ControllerColor = list[static_cast<size_t>(info.Controller)].OwnColor;
    // Matches the levels computed above: in that chain B hands out 2, the level C gets, and A
    // hands out 1.
    info.ChildLevel = info.Controller >= 0 && info.Band->IsController() ? depth + 1 : 1;
  }
  return list;
}

void TZefaRegion::PaintDesignFront(TCanvas& Canvas) {
  const int32_t x1 = DesignX(PageLeft()), y1 = DesignY(PageTop());
  const int32_t x2 = DesignX(PageRight()), y2 = DesignY(PageBottom());
  SetPen(Canvas, clBlack, psSolid);
  Canvas.Brush().SetColor(clGray);
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Rectangle(x1, y1, x2, y2);
  SmallFont(Canvas, clWhite, fsBold);
  Canvas.Brush().SetStyle(bsClear);
  const TSize size = Canvas.TextExtent(Name());
  // The name sits in the lower right corner, 3 pixels in from the edge, so its measured width is
  // taken off first.
  Canvas.TextOut(x2 - 3 - size.cx, y2 - (size.cy + 5), Name());
  Canvas.Brush().SetStyle(bsSolid);
  // The qualified call bypasses an override of GetWidth: the helper divides the width into columns
  // itself and needs the undivided one.
  PaintColumnGaps(Canvas, *this, PageLeft(), TZefaContainerControl::GetWidth(), columns_, columnSpacing_, y1, y2);
}

// Paints from back to front and stacks the bands from the region's top downwards, with y as the
// row where the next one starts. Painting also changes the bands: it moves their tops and records
// where their header bars lie.
void TZefaRegion::PaintDesign(TCanvas& Canvas) {
  if (!Visible()) return;
  PaintDesignFront(Canvas);
  PaintMirrorChildren(Canvas);
  const std::vector<TZefaBandInfo> infos = CreateBandInfoList();
  if (infos.empty()) return;
  // The clip has to be ended with this token. The early returns all lie above this line, and the
  // loop below leaves a band only by continue.
  const int token = BeginDesignClip(Canvas, *this);
  const bool regionHeaders = AlwaysShowHeaders || Selected(this);
  const int32_t x1 = DesignX(PageLeft()), x2 = DesignX(PageRight());
  int32_t y = DesignY(PageTop());
  bool lineDrawn = false;
  for (const TZefaBandInfo& info : infos) {
    TZefaBand* band = info.Band;
    const bool selected = Selected(band);
    const bool headers = regionHeaders || selected;
    // Reset before the band can be skipped, so that a band without a header bar keeps no position
    // from an earlier paint.
    band->headerTop_ = band->headerBottom_ = -1;
    if (band->GetDesignerHide() && !selected && !headers) continue;
    // A hidden band that is not selected gets only its bar when the region shows all headers; its
    // body is left out.
    const bool shown = !band->GetDesignerHide() || selected;
    // Drawn once, above the first band that shows, and not at all when every band is skipped.
    if (!lineDrawn) {
      SetPen(Canvas, clSilver, headers ? psSolid : psDot);
      Line(Canvas, x1, y, x2, y);
      lineDrawn = true;
    }
    if (headers) {
      SmallFont(Canvas, clBlack, 0);
      // "Wg" has both a tall letter and a descender, so the bar fits any caption.
      const int32_t barHeight = Canvas.TextExtent("Wg").cy + 7;
      const int32_t top = y, bottom = y + barHeight;
      band->headerTop_ = band->DesignRowToInches(top);
      band->headerBottom_ = band->DesignRowToInches(bottom);
      // A raised frame: light above and to the left, dark below and to the right.
      SetPen(Canvas, clSilver, psSolid);
      Canvas.Brush().SetColor(clSilver);
      Canvas.Brush().SetStyle(bsSolid);
      Canvas.Rectangle(x1, top, x2, bottom);
      SetPen(Canvas, clWhite, psSolid);
      Line(Canvas, x1, bottom - 1, x1, top);
      Canvas.LineTo(x2 - 1, top);
      SetPen(Canvas, clGray, psSolid);
      Line(Canvas, x2 - 1, top, x2 - 1, bottom - 1);
      Canvas.LineTo(x1, bottom - 1);
      SetPen(Canvas, clSilver, psDot);
      Line(Canvas, x1, bottom, x2, bottom);

      // The mark: an arrow towards the controller in its colour, or the
      // owner's diamond.
      const int32_t markLeft = x1 + 16 * info.Level - 11;
      const int32_t mid = (top + bottom) / 2;
      const TColor markColor = BandInfoColor(info.ColorOwner ? info.OwnColor : info.ControllerColor);
      SetPen(Canvas, clBlack, psSolid);
      Canvas.Brush().SetColor(markColor);
      // A band that is controlled but also controls others gets the diamond in its own colour; the
      // arrow is for bands that only follow.
      if (band->GetControllerBand() && !band->IsController()) {
        if (info.ArrowDown)
          Canvas.Polygon({{markLeft, mid - 3}, {markLeft + 8, mid - 3}, {markLeft + 4, mid + 3}});
        else
          Canvas.Polygon({{markLeft, mid + 3}, {markLeft + 8, mid + 3}, {markLeft + 4, mid - 3}});
      } else {
        Canvas.Polygon({{markLeft + 4, mid - 4}, {markLeft + 8, mid}, {markLeft + 4, mid + 4}, {markLeft, mid}});
      }
      Canvas.Brush().SetStyle(bsClear);
      const std::string caption = Name() + ": " + band->Name();
      const int32_t textLeft = markLeft + 12;
      const int32_t textTop = top + 3;
      Canvas.TextOut(textLeft, textTop, caption);
      const int32_t textRight = textLeft + Canvas.TextExtent(caption).cx;

      // The preview style replaces the stored one for the band being previewed, so the bar can
      // show a style the band does not have yet.
      const TZefaBandStyle* style = band == PreviewBand && PreviewStyle ? PreviewStyle : band->GetBandStyle();
      int32_t x = x2 - 5;
      for (const StyleMark& mark : StyleMarks(*band, *style)) {
        SmallFont(Canvas, clBlack, mark.Member && !mark.Set ? 0 : fsBold);
        const int32_t w = Canvas.TextExtent(mark.Text).cx;
        // The pieces are placed from the right, so in a narrow bar the leftmost ones are dropped
        // before they reach the caption.
        if (x - w <= textRight) break;
        x -= w;
        // The sunken look is a white copy one pixel down and to the right, with the grey text
        // drawn over it.
        if (mark.Member && !mark.Set) {
          Canvas.SetTextColor(clWhite);
          Canvas.TextOut(x + 1, textTop + 1, mark.Text);
          Canvas.SetTextColor(clGray);
        }
        Canvas.TextOut(x, textTop, mark.Text);
        x -= 2;
      }
      Canvas.Brush().SetStyle(bsSolid);
      // Moved on before the check for hidden bands, so that bars without a body still stack below
      // each other.
      y = bottom;
    }
    if (!shown) continue;
    const double top = band->DesignRowToInches(y);
    // The tolerant comparison leaves the top alone when only rounding between pixels and inches
    // differs. The bottom is read after this, as it moves with the top.
    if (FNE(band->GetTop(), top)) band->SetTop(top);
    const int32_t bottom = DesignY(band->PageBottom());
    SetPen(Canvas, clSilver, psDot);
    Line(Canvas, x1, y, x1, bottom);
    Line(Canvas, x2, y, x2, bottom);
    Line(Canvas, x1, bottom, x2, bottom);
    band->PaintDesign(Canvas);
    y = bottom;
  }
  EndDesignClip(Canvas, token);
}

void TZefaBand::PaintDesignFront(TCanvas& Canvas) {
  SetPen(Canvas, clWhite, psSolid);
  Canvas.Brush().SetColor(clWhite);
  Canvas.Brush().SetStyle(bsSolid);
  // Starts one pixel inside the edges, so the dotted frame that the region drew just before stays
  // visible at the top and left.
  Canvas.Rectangle(DesignX(PageLeft()) + 1, DesignY(PageTop()) + 1, DesignX(PageRight()), DesignY(PageBottom()));
}

void TZefaIterateBand::PaintDesignFront(TCanvas& Canvas) {
  const int32_t cols = GetColumns();
  // One column needs no strip, so the plain white front does.
  if (cols < 2) return TZefaBand::PaintDesignFront(Canvas);
  // The whole strip of the region's column, not the current band column.
  const double left = (Parent() ? Parent()->PageLeft() : 0) + TZefaBand::GetLeft();
  const double width = TZefaBand::GetWidth();
  const int32_t x1 = DesignX(left) + 1, y1 = DesignY(PageTop()) + 1;
  const int32_t x2 = DesignX(left + width), y2 = DesignY(PageBottom());
  SetPen(Canvas, clWhite, psSolid);
  Canvas.Brush().SetStyle(bsSolid);
  // The whole strip is grey first, then the first column is painted white over it, so the other
  // columns stand out as repeats.
  Canvas.Brush().SetColor(clGray);
  Canvas.Rectangle(x1, y1, x2, y2);
  // For width 8, 4 columns and spacing 0.5 this gives (8 - 1.5) / 4 = 1.625, the same division
  // that the gap helper makes, so the white area ends where the first gap starts.
  const double column = (width - GetColumnSpacing() * (cols - 1)) / cols;
  Canvas.Brush().SetColor(clWhite);
  Canvas.Rectangle(x1, y1, DesignX(left + column), y2);
  // The gaps come last, because either fill would cover them.
  PaintColumnGaps(Canvas, *this, left, width, cols, GetColumnSpacing(), y1, y2);
}

}  // namespace zefa
