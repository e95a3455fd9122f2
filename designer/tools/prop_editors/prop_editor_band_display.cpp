/*
 * Plays through the order in which a region's bands print and turns each band print into one line,
 * which Measure collects in a list and Draw paints on a canvas. Both put the edited band and its
 * working style into the region's preview fields and start Walk at the body header without a
 * controller. Walk recurses through iterate bands and hands every print to Line, which serves
 * whichever target pointer is set. Count, stop flag and drawing position are members reset at each
 * start, so one object can be measured for its height and then drawn.
 */
#include "designer/tools/prop_editors/prop_editor_band_display.h"

#include <algorithm>

#include "platform/canvas.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/model/bands.h"
#include "runtime/model/iterate_band.h"

namespace zefa {

namespace {

constexpr char kLocationLetters[] = "BGRMDrgb";

}  // namespace

// The three vectors run in parallel: one index gives a band and both its colours. A negative
// Controller is stored as colour 0, which Line reads as "no controller".
TBandDisplay::TBandDisplay(TZefaRegion& Region, TZefaBand& Band, TZefaBandStyle& WorkStyle)
    : region_(Region), band_(Band), style_(WorkStyle) {
  for (const TZefaBandInfo& info : region_.CreateBandInfoList()) {
    infoBands_.push_back(info.Band);
    ownColor_.push_back(info.OwnColor);
    controllerColor_.push_back(info.Controller >= 0 ? info.ControllerColor : 0);
  }
}

std::string TBandDisplay::Header() const {
  const std::vector<TVarRec> args{region_.Name(), band_.Name()};
  try {
    // A translation with a broken placeholder makes Format throw; the English text is used then.
    return Format(Trans("Band Display for %0:s: %1:s"), args);
  } catch (const EConvertError&) {
    return Format("Band Display for %0:s: %1:s", args);
  }
}

std::vector<TBandDisplayLine> TBandDisplay::Measure() {
  std::vector<TBandDisplayLine> lines;
  canvas_ = nullptr;
  lines_ = &lines;
  count_ = 0;
  stopped_ = false;
  {
    // The guards put the region's preview fields back when the block ends, also when the walk
    // throws.
    TRestoreOnExit keepBand(region_.PreviewBand);
    TRestoreOnExit keepStyle(region_.PreviewStyle);
    region_.PreviewBand = &band_;
    region_.PreviewStyle = &style_;
    Walk(nullptr, plBodyHeader, 0);
  }
  lines_ = nullptr;
  return lines;
}

void TBandDisplay::Draw(TCanvas& Canvas) {
  canvas_ = &Canvas;
  lines_ = nullptr;
  count_ = 0;
  y_ = 2;
  lastTextX_ = 5;
  stopped_ = false;
  {
    TRestoreOnExit keepBand(region_.PreviewBand);
    TRestoreOnExit keepStyle(region_.PreviewStyle);
    region_.PreviewBand = &band_;
    region_.PreviewStyle = &style_;
    Walk(nullptr, plBodyHeader, 0);
  }
  canvas_ = nullptr;
}

// Prints the bands that Controller has at one location. An iterate band is surrounded by its own
// headers and footers and repeats for three rows, with its details one step further in; one that
// controls nothing gives just three lines.
void TBandDisplay::Walk(TZefaBand* Controller, int Location, int Indent) {
  // The position is local, so a nested Walk does not disturb the loop of its caller.
  TZefaBandWalk walk;
  for (TZefaBand* band = region_.FirstBand(walk, Controller, static_cast<TBandPrintLoc>(Location)); band && !stopped_;
       band = region_.NextBand(walk)) {
    // A band already on the path controls itself through the chain: it
    // prints as one line and is not walked into again.
    const bool iterate = dynamic_cast<TZefaIterateBand*>(band) &&
                         std::find(path_.begin(), path_.end(), band) == path_.end();
    if (!iterate) {
      Line(band, Location, Indent);
      continue;
    }
    path_.push_back(band);
    Walk(band, plBodyHeader, Indent);
    Walk(band, plGroupHeader, Indent);
    for (int row = 0; row < 3 && !stopped_; ++row) {
      Walk(band, plRowHeader, Indent);
      Line(band, Location, Indent);
      Walk(band, plDetail, Indent + 1);
      Walk(band, plRowFooter, Indent);
    }
    Walk(band, plGroupFooter, Indent);
    Walk(band, plBodyFooter, Indent);
    path_.pop_back();
  }
}

void TBandDisplay::Line(TZefaBand* Band, int Location, int Indent) {
  if (stopped_) return;
  ++count_;
  // The first 249 calls give ordinary lines and the 250th gives the closing text, which bounds the
  // output however deep the bands nest.
  if (count_ >= kBandDisplayStop) {
    // The rest would look the same: one closing line and the walk ends.
    stopped_ = true;
    // Appended, not " " + text: GCC 12 at -O3 warns falsely of an
    // impossible copy in the inlined insert of the latter.
    std::string stop = " ";
    stop += Trans("It's all pretty much the same from here.");
    if (lines_) lines_->push_back({Indent, stop, false});
    if (canvas_) {
      canvas_->Font().SetName("Arial");
      canvas_->Font().SetSize(8);
      canvas_->Font().SetStyle(0);
      canvas_->Font().SetColor(0);
      canvas_->Brush().SetStyle(bsSolid);
      canvas_->Brush().SetColor(0xFFFFFF);
      canvas_->TextOut(lastTextX_, y_, stop);
    }
    return;
  }
  // A band missing from the region's info list gets colour 0 for both.
  const auto at = std::find(infoBands_.begin(), infoBands_.end(), Band);
  const size_t i = static_cast<size_t>(at - infoBands_.begin());
  const int own = at != infoBands_.end() ? ownColor_[i] : 0;
  const int controllerColor = at != infoBands_.end() ? controllerColor_[i] : 0;
  const bool iterate = dynamic_cast<TZefaIterateBand*>(Band) != nullptr;
  std::string text;
  enum { Diamond, Up, Down } mark = Diamond;
  int color = own;
  if (iterate) {
    text = Band->Name() + " (" + Trans(Band->GetControllerBand() ? "Detail" : "Master") + ")";
  } else if (controllerColor > 0) {
    // The mask keeps the index within the eight letters.
    text = Band->Name() + " (" + kLocationLetters[Location & 7] + ")";
    // Locations from plDetail on get a triangle pointing up, earlier ones a triangle pointing
    // down.
    mark = Location >= plDetail ? Up : Down;
    color = controllerColor;
  } else {
    text = Band->Name() + " (" + Trans("Master") + ")";
  }
  const bool edited = Band == &band_;
  if (lines_) lines_->push_back({Indent, text, edited});
  if (!canvas_) return;
  // Indent 2 puts the mark at x = 29 and the text 16 further, at 45.
  int x = Indent * 12 + 5;
  const int y = y_;
  canvas_->Pen().SetColor(0);
  canvas_->Pen().SetStyle(psSolid);
  canvas_->Pen().SetWidth(1);
  canvas_->Brush().SetStyle(bsSolid);
  canvas_->Brush().SetColor(BandInfoColor(color));
  switch (mark) {
    case Diamond:
      canvas_->Polygon({{x + 6, y}, {x + 12, y + 6}, {x + 6, y + 12}, {x, y + 6}});
      break;
    case Up:
      canvas_->Polygon({{x + 6, y}, {x + 2, y + 12}, {x + 10, y + 12}});
      break;
    case Down:
      canvas_->Polygon({{x + 2, y}, {x + 10, y}, {x + 6, y + 12}});
      break;
  }
  x += 16;
  canvas_->Font().SetName("Arial");
  canvas_->Font().SetSize(8);
  canvas_->Font().SetColor(0);
  canvas_->Font().SetStyle(edited ? fsBold | fsUnderline : 0);
  canvas_->Brush().SetColor(0xFFFFFF);
  canvas_->TextOut(x, y, text);
  // The closing line has no mark, so it is aligned with the text of the line before it.
  lastTextX_ = x;
  y_ += kBandDisplayLineHeight;
}

}  // namespace zefa
