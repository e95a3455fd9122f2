/*
 * Lays a region's bands out against a cursor that runs down the current column. The region walks
 * its children in order and calls each band's print, which either advances the cursor or records
 * itself as the pending band and stops the walk. A break does not remember a place in the walk:
 * the next column or page walks from the first band again, and bands ahead of the pending one
 * print only if their style and reprint locations let them repeat. Bands write the region's
 * private flags directly, so the pending band, break flag and occurrence must be kept in step by
 * both classes. The region must be reset by BeforeReport before its first pass.
 */
#include "runtime/model/bands.h"

#include <algorithm>

#include "runtime/classes/class_cast.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/names.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaBandStyle, TPersistent, "bands")
ZF_DEFINE_CLASS(TZefaRegion, TZefaContainerControl, "bands")
ZF_DEFINE_CLASS(TZefaBand, TZefaContainerControl, "bands")

std::string (*GroupFieldTextProc)(TZefaDataField* Field) = nullptr;

// ---- Band style ----------------------------------------------------------------------

void TZefaBandStyle::Assign(TPersistent* Source) {
  // Any other kind of source goes to the base class, which decides what to do with it.
  if (auto* s = dynamic_cast<TZefaBandStyle*>(Source)) {
    printLoc_ = s->printLoc_;
    printOcc_ = s->printOcc_;
    return;
  }
  TPersistent::Assign(Source);
}

// ---- Region -------------------------------------------------------------------------

TZefaRegion::TZefaRegion(TComponent* AOwner) : TZefaContainerControl(AOwner) {
  SetWidth(3.0);
  SetHeight(3.0);
}

// Values of 0 or less are dropped because the column width is found by dividing by this number.
void TZefaRegion::SetColumns(int32_t Value) {
  if (Value <= 0 || Value == columns_) return;
  columns_ = Value;
  Resize();
}

void TZefaRegion::SetColumnSpacing(double Value) {
  if (Value == columnSpacing_) return;
  columnSpacing_ = Value;
  Resize();
}

void TZefaRegion::SetName(const std::string& Value) {
  TZefaContainerControl::SetName(Value);
  Invalidate();
}

bool TZefaRegion::AcceptChild(const TClassInfo* ChildClass) {
  return ChildClass && ChildClass->InheritsFrom(TZefaBand::StaticClass());
}

// A pending band keeps the region unfinished whatever its other children say, which is what asks
// for another page.
bool TZefaRegion::IsFinished() { return !pendingBand_ && TZefaContainerControl::IsFinished(); }

// Clears what is carried from one page to the next. The cursor and the top and empty flags are not
// touched, as PrintAll sets them at the start of each column.
void TZefaRegion::BeforeReport() {
  occurrence_ = 0;
  pendingBand_ = nullptr;
  finishFlag_ = false;
  breakFlag_ = false;
  emptyBreaks_ = 0;
  walkStack_.clear();
  TZefaContainerControl::BeforeReport();
}

// Takes the gaps between columns off first, then shares out the rest: a region 7 wide with 2
// columns and a spacing of 0.5 gives (7 - 0.5) / 2 = 3.25 for each.
double TZefaRegion::ColumnWidthFor(double RegionWidth) const {
  return (RegionWidth - (columns_ - 1) * columnSpacing_) / columns_;
}

// The current column counts from 1, so the first lies at 0. With columns 3.25 wide and a spacing
// of 0.5 the second starts at 3.75.
double TZefaRegion::ColumnLeft() const { return (ColumnWidth() + columnSpacing_) * (currentColumn_ - 1); }

// Does not set the break location: a band's PrintAll has recorded it beforehand, while no band was
// pending. The finish request is dropped since this break fulfils it.
void TZefaRegion::BreakAt(TZefaBand* Band) {
  pendingBand_ = Band;
  breakFlag_ = true;
  finishFlag_ = false;
}

// Only leaves a request. The walk goes on, and the next band that is due to print finds the finish
// flag and breaks at itself, so no break arises when nothing follows.
void TZefaRegion::FinishPage() {
  pendingBand_ = nullptr;
  breakFlag_ = false;
  finishFlag_ = true;
}

// The region has a single current walk, so a controller band that walks its own bands would
// overwrite it. Pushes and pops must pair up, innermost first.
void TZefaRegion::PushWalk() { walkStack_.push_back(walk_); }

void TZefaRegion::PopWalk() {
  if (walkStack_.empty()) return;
  walk_ = walkStack_.back();
  walkStack_.pop_back();
}

// Starts one before the first child, because NextBand looks from the index after the stored one.
TZefaBand* TZefaRegion::FirstBand(TZefaBandWalk& Walk, TZefaBand* Controller, TBandPrintLoc Location) {
  Walk.Index = -1;
  Walk.Controller = Controller;
  Walk.Location = Location;
  return NextBand(Walk);
}

// Children that are not bands stay in the list as null, so that positions here equal child
// indexes.
const std::vector<TZefaBand*>& TZefaRegion::ChildBands() {
  const TZefaChildList& children = Children();
  if (childBandsVersion_ != children.Version()) {
    childBands_.resize(static_cast<size_t>(children.Count()));
    for (int i = 0; i < children.Count(); ++i) childBands_[static_cast<size_t>(i)] = ClassCast<TZefaBand>(children.At(i));
    childBandsVersion_ = children.Version();
  }
  return childBands_;
}

// Gives the next child that names the walk's controller. Without a controller the style's
// locations are not looked at, so top-level bands match whatever their PrintLoc holds. At the end
// the index is set to the count, and a further call gives null again.
TZefaBand* TZefaRegion::NextBand(TZefaBandWalk& Walk) {
  const std::vector<TZefaBand*>& bands = ChildBands();
  const int count = static_cast<int>(bands.size());
  for (int i = Walk.Index + 1; i < count; ++i) {
    TZefaBand* band = bands[static_cast<size_t>(i)];
    if (!band || band->controllerBand_ != Walk.Controller) continue;
    if (Walk.Controller) {
      // While the dialog previews a band, its trial style replaces the band's own for the location
      // test only.
      const TZefaBandStyle* style = band == PreviewBand && PreviewStyle ? PreviewStyle : band->bandStyle_;
      if (!InSet(style->GetPrintLoc(), Walk.Location)) continue;
    }
    Walk.Index = i;
    return band;
  }
  Walk.Index = count;
  return nullptr;
}

// Prints the bands of one controller at one location, or the top-level bands when the controller
// is null. The location is stored in the region because each band reads it there to choose its
// group test and to note where it broke.
void TZefaRegion::PrintBands(TBaseReport* Report, TZefaBand* Controller, TBandPrintLoc Location) {
  location_ = Location;
  TZefaBand* band = FirstBand(walk_, Controller, Location);
  while (band) {
    if (!band->controllerBand_) location_ = plDetail;
    if (band->IsController()) {
      PushWalk();
      band->PrintAll(Report);
      PopWalk();
      // A nested walk prints at its own locations; ours goes on at this one.
      location_ = band->controllerBand_ ? walk_.Location : plDetail;
    } else {
      band->PrintAll(Report);
    }
    // Headers repeated on a resumed page or column are not content: the
    // region stays at its top for the keep-together and orphan tests.
    if (occurrence_ == 0) atTop_ = false;
    // Leaves the rest of the walk unprinted. Nested walks end the same way one after another, as
    // the flag stays set until the next column starts or the pending band is reached.
    if (breakFlag_) break;
    band = NextBand(walk_);
  }
}

// Runs one page pass. The occurrence left by one column governs the next: with two columns that
// both overflow, the second starts with poNewColumn and the following page with poNewPage, until
// the pending band is reached and sets it back to 0.
void TZefaRegion::PrintAll(TBaseReport* Report) {
  if (!IsPrintable()) return;
  // Printed means printed in this page pass. It is cleared here and not for each column, which
  // StartNewPage and the no-split rule depend on.
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* band = ClassCast<TZefaBand>(Child(i))) band->printed_ = false;
  passPlacedContent_ = false;
  for (int32_t column = 1; column <= columns_; ++column) {
    currentColumn_ = column;
    // A fresh column is a top as a fresh page is: a body or row resumed
    // there is never tried again, since moving it on wins nothing, and a
    // failed trial would drop the pending band and with it the rows left.
    atTop_ = true;
    // Only the flag is cleared. The pending band stays set, so that the new walk knows where to
    // resume.
    breakFlag_ = false;
    cursor_ = 0;
    columnEmpty_ = true;
    PrintBands(Report, nullptr, plDetail);
    if (!breakFlag_) break;
    if (column == columns_) {
      occurrence_ = poNewPage;
      break;
    }
    occurrence_ = poNewColumn;
  }
  // Outside printing, bands take their left offset from the current column, so it must be the
  // first again.
  currentColumn_ = 1;
  if (!pendingBand_) {
    // A finish asked for by the last band has been honoured by ending the
    // region; left set, a repeated page would print an empty region.
    finishFlag_ = false;
    emptyBreaks_ = 0;
    return;
  }
  // Every rule that breaks places something first or gives way in an empty
  // column, so a page pass that placed nothing cannot make progress: stop
  // the report rather than print pages without end.
  if (passPlacedContent_) {
    emptyBreaks_ = 0;
  } else if (++emptyBreaks_ >= 2) {
    // One pass without content is let through; the second in a row is reported. The count is
    // cleared first, so a later run does not start with it.
    emptyBreaks_ = 0;
    ZefaError(Format(Trans("Region %s cannot place band %s on any page."), {Name(), pendingBand_->Name()}));
  }
}

// Any region field that a trial print can change has to be added here, to TZefaRegionTrial and to
// RestoreTrial together, or the trial shows in the real output.
TZefaRegionTrial TZefaRegion::SaveTrial() const {
  TZefaRegionTrial t;
  t.Cursor = cursor_;
  t.PendingBand = pendingBand_;
  t.BreakLocation = breakLocation_;
  t.BreakFlag = breakFlag_;
  t.FinishFlag = finishFlag_;
  t.AtTop = atTop_;
  t.ColumnEmpty = columnEmpty_;
  t.PassPlacedContent = passPlacedContent_;
  t.Location = location_;
  t.Occurrence = occurrence_;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* band = dynamic_cast<TZefaBand*>(Child(i))) {
      t.Bands.emplace_back(band, TZefaBandTrial{});
      // The call is virtual, so a controller band can add its own fields to the record.
      band->SaveTrial(t.Bands.back().second);
    }
  return t;
}

// The record holds plain pointers to the bands, so none of them may be destroyed between saving
// and restoring.
void TZefaRegion::RestoreTrial(const TZefaRegionTrial& State) {
  cursor_ = State.Cursor;
  pendingBand_ = State.PendingBand;
  breakLocation_ = State.BreakLocation;
  breakFlag_ = State.BreakFlag;
  finishFlag_ = State.FinishFlag;
  atTop_ = State.AtTop;
  columnEmpty_ = State.ColumnEmpty;
  passPlacedContent_ = State.PassPlacedContent;
  location_ = State.Location;
  occurrence_ = State.Occurrence;
  for (const auto& [band, state] : State.Bands) band->RestoreTrial(state);
}

// ---- Band ---------------------------------------------------------------------------

TZefaBand::TZefaBand(TComponent* AOwner) : TZefaContainerControl(AOwner), bandStyle_(Create<TZefaBandStyle>()) {
  SetHeight(0.2);
  SetAnchor(3);
}

// Leaves the controller's list first, so that it keeps no pointer to a band being destroyed. The
// style object belongs to the band and goes last, after the base class has finished with it.
void TZefaBand::beforeDestruction() {
  if (controllerBand_) controllerBand_->RemoveControlledBand(this);
  controllerBand_ = nullptr;
  TZefaContainerControl::beforeDestruction();
  FreeAndNil(bandStyle_);
}

bool TZefaBand::AcceptParentClass(const TClassInfo* ParentClass) {
  return ParentClass && ParentClass->InheritsFrom(TZefaRegion::StaticClass());
}

void TZefaBand::SetName(const std::string& Value) {
  TZefaContainerControl::SetName(Value);
  Invalidate();
}

// Null unlinks. A band that is not a controller, is this band itself or lies in another region is
// ignored and the present link stays. The old controller drops the band before the new one takes
// it, so it is never listed by both.
void TZefaBand::SetControllerLink(TZefaBand* Value) {
  if (Value && (!Value->IsController() || Value == this || Value->Parent() != Parent())) return;
  if (controllerBand_) controllerBand_->RemoveControlledBand(this);
  controllerBand_ = Value;
  if (Value) Value->AddControlledBand(this);
  Invalidate();
}

void TZefaBand::SaveTrial(TZefaBandTrial& State) const {
  State.Printed = printed_;
  State.Continuing = continuing_;
  State.SavedGroupValue = savedGroupValue_;
}

void TZefaBand::RestoreTrial(const TZefaBandTrial& State) {
  printed_ = State.Printed;
  continuing_ = State.Continuing;
  savedGroupValue_ = State.SavedGroupValue;
}

// Copies the values into the band's own style object; the caller keeps the object it passed, and
// null changes nothing.
void TZefaBand::SetBandStyle(TZefaBandStyle* Value) {
  if (Value && Value != bandStyle_) bandStyle_->Assign(Value);
}

void TZefaBand::SetDesignerHide(bool Value) {
  if (Value == designerHide_) return;
  designerHide_ = Value;
  Invalidate();
}

// With no saved group value, the first group header finds a difference and prints, provided its
// own value is not empty.
void TZefaBand::BeforeReport() {
  savedGroupValue_.clear();
  TZefaContainerControl::BeforeReport();
}

// Swaps references to Old for New, where a null New just clears them. A wrong class raises before
// the reference concerned is changed.
void TZefaBand::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaContainerControl::Changing(Old, New);
  if (!Old) return;
  if (controllerBand_ == Old) {
    auto* band = dynamic_cast<TZefaBand*>(New);
    if (New && (!band || !band->IsController())) throw EInvalidCast("Invalid class typecast");
    // Unlinking first makes sure that Old is let go even if SetControllerLink then refuses the new
    // band, for instance because it lies in another region.
    SetControllerLink(nullptr);
    SetControllerLink(band);
  }
  if (groupDataView_ == Old) {
    auto* view = dynamic_cast<TZefaBaseDataView*>(New);
    if (New && !view) throw EInvalidCast("Invalid class typecast");
    groupDataView_ = view;
  }
}

bool TZefaBand::ShowInDesigner(TZefaComponent* AskingChild) {
  if (designerHide_) return false;
  return TZefaContainerControl::ShowInDesigner(AskingChild);
}

// The widths passed in are the region's, while the controls in a band follow the column. With 2
// columns and no spacing, a region going from 6 to 8 moves them as for 3 to 4. The height is given
// as unchanged on both sides.
void TZefaBand::AnchorAdjust(bool WChanged, bool HChanged, double OldW, double NewW, double OldH, double NewH) {
  (void)HChanged, (void)OldH, (void)NewH;
  if (!WChanged) return;
  TZefaRegion* region = GetRegion();
  if (!region) return;
  const double h = GetHeight();
  AnchorAdjustChildren(true, false, region->ColumnWidthFor(OldW), region->ColumnWidthFor(NewW), h, h);
}

TZefaRegion* TZefaBand::GetRegion() const { return ClassCast<TZefaRegion>(Parent()); }

double TZefaBand::GetLeft() const {
  const TZefaRegion* region = GetRegion();
  return region ? region->ColumnLeft() : TZefaContainerControl::GetLeft();
}

double TZefaBand::GetWidth() const {
  const TZefaRegion* region = GetRegion();
  return region ? region->ColumnWidth() : TZefaContainerControl::GetWidth();
}

void TZefaBand::ResizeSelf() {
  TZefaContainerControl::ResizeSelf();
  if (GetLeft() != 0) {
    SetLeft(0);
    Invalidate();
  }
}

void TZefaBand::CreatePips() {
  TZefaDesigner* d = PageComponent() ? PageComponent()->PageDesigner() : nullptr;
  if (d) d->CreatePip(6, this, -7, PageLeft() + GetWidth() / 2, PageTop() + GetHeight());
}

void TZefaBand::MovePips() {
  TZefaDesigner* d = PageComponent() ? PageComponent()->PageDesigner() : nullptr;
  if (d) d->MovePip(6, this, PageLeft() + GetWidth() / 2, PageTop() + GetHeight());
}

bool TZefaBand::HitTestPoint(const TZefaPoint& P) {
  TZefaDesigner* d = PageComponent() ? PageComponent()->PageDesigner() : nullptr;
  // A hidden band can still be hit while it is selected in the designer.
  if (designerHide_ && !(d && d->IsSelected(this))) return false;
  // The header bar above the band, in inches from the region's top.
  const double y = P.Y - (Parent() ? Parent()->PageTop() : 0);
  // Both comparisons are strict, so the -1 and -1 of a band without a bar never match.
  if (y > headerTop_ && y < headerBottom_) return true;
  return TZefaContainerControl::HitTestPoint(P);
}

// Only marks the band as being on trial; the layout state is taken and put back by the SaveTrial
// and RestoreTrial pair. The test includes the controllers above, so a band cannot start a trial
// inside its controller's.
void TZefaBand::SaveBandState() {
  if (IsSaving()) ZefaError(Trans("SaveState called while already saving."));
  saving_ = true;
}

void TZefaBand::RestoreBandState() {
  if (!IsSaving()) ZefaError(Trans("RestoreState called while not saving."));
  saving_ = false;
}

// Asks up the chain of controllers, so a trial of the outermost one suppresses the output of every
// band below it.
bool TZefaBand::IsSaving() const {
  if (saving_) return true;
  return controllerBand_ && controllerBand_->IsSaving();
}

// Joins the texts of the key's fields. The key "City+Orders.Year" has one field of the group data
// view and one of the view named Orders; with Oslo and 2020 in them the value is "|Oslo|2020|".
std::string TZefaBand::GetGroupValue() {
  std::string value;
  if (!groupKey_.empty()) {
    if (parsedGroupKey_ != groupKey_) {
      groupKeyItems_.clear();
      std::string rest = groupKey_;
      while (!rest.empty()) {
        char delim = 0;
        std::string item = CutWord(rest, delim, "+");
        // Skips the empty item that a doubled or leading plus sign leaves.
        if (item.empty()) continue;
        std::string field = CutWord(item, delim, ".");
        // "View.Field": a view of the project by name.
        if (delim == '.') groupKeyItems_.push_back({true, std::move(field), std::move(item)});
        else groupKeyItems_.push_back({false, std::string(), std::move(field)});
      }
      parsedGroupKey_ = groupKey_;
    }
    for (TGroupKeyItem& k : groupKeyItems_) {
      TZefaBaseDataView* view = groupDataView_;
      if (k.Qualified) {
        TComponent* project = ProjectComponent();
        view = dynamic_cast<TZefaBaseDataView*>(project ? project->FindComponent(k.View) : nullptr);
      }
      // An item whose view is not found adds nothing, not even its bar.
      if (!view) continue;
      if (view->Eof()) {
        // A view at its end gives a marker unlike ordinary field text, so the last group counts as
        // ended though no row follows. The literal is cut after 1a because E is a hexadecimal
        // digit and would be read as part of the escape.
        value += "|\x1a" "EOF" "\x1a";
      } else if (TZefaDataField* f = view->FieldByName(k.Field, k.Kept)) {
        value += '|';
        if (GroupFieldTextProc) value += GroupFieldTextProc(f);
      } else {
        value += "|(invalid)";
      }
    }
    value += "|";
  }
  // Runs even without a key, so an event alone can supply the groups.
  DoGetGroup(value);
  return value;
}

// Reads the value with the group data view moved one row ahead. The guard moves it back on every
// way out, including an exception from the event. Without such a view nothing can be moved and the
// current value is returned.
std::string TZefaBand::PeekGroupValue() {
  if (!groupDataView_) return GetGroupValue();
  groupDataView_->Peek(1);
  TScopeGuard unpeek([&] { groupDataView_->Unpeek(); });
  return GetGroupValue();
}

void TZefaBand::DoGetGroup(std::string& Value) {
  if (!onGetGroup_) return;
  // The event sees the value without its outer bars: "|Oslo|2020|" is passed as "Oslo|2020", and
  // anything shorter than two characters as empty text.
  onGetGroup_->ParamValue = Value.size() >= 2 ? Value.substr(1, Value.size() - 2) : std::string();
  onGetGroup_->Execute();
  // The single character \xff stands for no group and gives an empty value. Empty text from the
  // event is still a group, as it becomes "||".
  Value = onGetGroup_->ParamValue == "\xff" ? std::string() : "|" + onGetGroup_->ParamValue + "|";
}

// Value is handed back and not saved here, since the band may still break before it prints;
// PrintAll saves it afterwards.
bool TZefaBand::GroupCheck(std::string& Value) {
  TZefaRegion* R = GetRegion();
  if (R && R->Location() == plGroupHeader) {
    Value = GetGroupValue();
    return Value != savedGroupValue_;
  }
  // The first footer test has nothing to compare with, so it starts from the current row. For rows
  // A, A, B the saved value is A: the first row sees A next and prints nothing, the second sees B
  // and prints.
  if (savedGroupValue_.empty()) savedGroupValue_ = GetGroupValue();
  Value = PeekGroupValue();
  if (Value == savedGroupValue_) return false;
  // The current row has no group, so none can end here; the next row's group is taken as the
  // starting point.
  if (savedGroupValue_.empty()) {
    savedGroupValue_ = Value;
    return false;
  }
  return true;
}

// An absolute position counts from the region's top. Both other modes count from the cursor and
// differ only in whether PrintAll moves it afterwards.
void TZefaBand::PositionBand() {
  TZefaRegion* region = GetRegion();
  if (positionMode_ == pmAbsolute)
    SetTop(positionValue_);
  else
    SetTop((region ? region->cursor_ : 0) + positionValue_);
}

// Decides in order whether the band is due, whether it must wait for the next column or page, and
// how much of it fits, then prints it and moves the cursor. The tests that return early come
// before any of the band's own print state changes.
void TZefaBand::PrintAll(TBaseReport* Report) {
  if (!IsPrintable()) return;
  TZefaRegion* R = GetRegion();
  if (!R) return;

  // Notes the location while nothing is pending, in case this band breaks. A pending band is
  // resumed only at the location where it broke, because one band can be listed at several.
  if (!R->pendingBand_) {
    R->breakLocation_ = R->location_;
  } else if (R->pendingBand_ == this && R->breakLocation_ == R->location_) {
    R->occurrence_ = 0;
    R->pendingBand_ = nullptr;
    R->breakFlag_ = false;
  }

  // The group test is left out for headers repeated on a resumed page or column: their group has
  // not changed, and the value stays empty so that nothing is saved below.
  const bool groupLoc = R->location_ == plGroupHeader || R->location_ == plGroupFooter;
  std::string groupValue;
  if (groupLoc && R->occurrence_ == 0 && !GroupCheck(groupValue)) return;

  // By default only normal printing is in the set. Adding poNewPage, for a set value of 3, also
  // repeats the band on each page where the region resumes.
  if (!InSet(bandStyle_->GetPrintOcc(), static_cast<unsigned>(R->occurrence_))) return;

  // A band that comes here while another is pending is a repeat. It depends on where the
  // controller broke; a plain band without a controller is not repeated.
  if (R->pendingBand_) {
    if (IsController()) {
      if (!InSet(reprintLocs_, ControllerBreakLocation())) return;
    } else if (!controllerBand_ || !InSet(reprintLocs_, controllerBand_->ControllerBreakLocation())) {
      return;
    }
  }

  // After a break in the first of two columns the printed flag is still set in the second, so a
  // StartNewPage band breaks again there and comes out on the next page.
  if (R->finishFlag_ || (startNewPage_ && printed_)) {
    R->BreakAt(this);
    return;
  }

  RestorePrinted();
  // The later pieces of a split band share the state saved for its first piece, which is restored
  // once the last one is done.
  if (!continuing_) SaveState();
  double needed = ChildrenBottom();
  PositionBand();
  // Absolute bands ignore the cursor and are taken to fit. For the others, with 1 left, a height
  // of 0.8 at an offset of 0.3 needs 1.1 and does not fit.
  const bool fits = positionMode_ == pmAbsolute || FLE(needed + positionValue_, R->HeightLeft());

  // At the top of an empty column waiting cannot win room: a minimum that
  // the region never has is ignored there, and a band that does not fit is
  // split rather than carried from page to page without end.
  const bool emptyColumn = R->columnEmpty_;
  if (!emptyColumn && FGT(minHeightLeft_, R->HeightLeft())) {
    R->BreakAt(this);
    return;
  }
  bool split = false;
  if (!fits) {
    // A band already printed on this page moves on whole unless it may split. Even one that may
    // split moves on if its AdjHeight exceeds the room. Otherwise it is split, also without
    // AllowSplit when it is the band's first print on the page.
    if (!emptyColumn && ((!allowSplit_ && printed_) || FGT(AdjHeight(), R->HeightLeft()))) {
      // Keeps its continuing flag: a split band resumes with what is left.
      R->BreakAt(this);
      return;
    }
    split = true;
    // The room below the band's offset, so that a split band ends at the
    // region's bottom.
    needed = std::max(0.0, R->HeightLeft() - positionValue_);
  }
  // Has to be set before the next line replaces the flag: it tells whether this piece continues an
  // earlier one, while the new value tells whether another may follow.
  ContinuedBand = continuing_ ? this : nullptr;
  continuing_ = split;

  SetHeight(needed);
  printed_ = true;
  // Repeated headers do not count as content. Otherwise a band too tall for the room below them
  // would be sent on again and again instead of being split.
  if (R->occurrence_ == 0) {
    R->atTop_ = false;
    R->columnEmpty_ = false;
    R->passPlacedContent_ = true;
  }

  // On trial only the output is left out; the cursor, flags and group value still change and are
  // put back by the region's RestoreTrial.
  if (!IsSaving()) {
    BeforeBandPrint();
    TZefaContainerControl::PrintAll(Report);
    if (FGT(GetHeight(), 0) && Report) Report->NewLine();
  }
  ContinuedBand = nullptr;

  // The top already includes the offset: from a cursor of 2, an offset of 0.25 and a height of 1
  // bring it to 3.25. Overlay and absolute bands leave the cursor alone, so the next band can
  // print over them.
  if (positionMode_ == pmOffset) R->cursor_ = GetTop() + needed;
  // A band that broke above has returned before this line, so its old value is kept and the group
  // test succeeds again when it resumes.
  if (groupLoc && !groupValue.empty()) savedGroupValue_ = groupValue;

  // A band marked as split may turn out to have finished all its controls, and then it ends here
  // without a break.
  if (continuing_ && !IsFinished()) {
    R->BreakAt(this);
  } else {
    continuing_ = false;
    RestoreState();
    if (finishNewPage_) R->FinishPage();
  }
}

// ---- Properties -----------------------------------------------------------------------

const TTypeInfo* TypeInfoBandPrintLoc() {
  // The names stand for the ordinals by position, so their order must follow the enum in the
  // header.
  static const TTypeInfo* t =
      DefineEnumType("TBandPrintLoc", {"plBodyHeader", "plGroupHeader", "plRowHeader", "plMaster", "plDetail",
                                       "plRowFooter", "plGroupFooter", "plBodyFooter"});
  return t;
}

const TTypeInfo* TypeInfoBandPrintLocSet() {
  static const TTypeInfo* t = DefineSetType("TBandPrintLocSet", TypeInfoBandPrintLoc());
  return t;
}

const TTypeInfo* TypeInfoBandPrintOccSet() {
  static const TTypeInfo* t =
      DefineSetType("TBandPrintOccSet", DefineEnumType("TBandPrintOcc", {"poFirst", "poNewPage", "poNewColumn"}));
  return t;
}

const TTypeInfo* TypeInfoBandPositionMode() {
  static const TTypeInfo* t = DefineEnumType("TBandPositionMode", {"pmOffset", "pmOverlay", "pmAbsolute"});
  return t;
}

void DefineBandProps() {
  auto& st = const_cast<TClassInfo&>(TZefaBandStyle::StaticClass());
  // The style's properties stand for all three classes: once they exist, a second call adds
  // nothing.
  if (!st.OwnProps().empty()) return;
  st.AddProp(MakeProp<&TZefaBandStyle::GetPrintLoc, &TZefaBandStyle::SetPrintLoc>("PrintLoc",
                                                                                  TypeInfoBandPrintLocSet()))
      .Default = 0;
  // The defaults given in this function equal the initial values of the fields in the header, so
  // change both together.
  st.AddProp(MakeProp<&TZefaBandStyle::GetPrintOcc, &TZefaBandStyle::SetPrintOcc>("PrintOcc",
                                                                                  TypeInfoBandPrintOccSet()))
      .Default = SetBit(poFirst);

  auto& rg = const_cast<TClassInfo&>(TZefaRegion::StaticClass());
  rg.AddProp(MakeProp<&TZefaRegion::GetColumns, &TZefaRegion::SetColumns>("Columns", TypeInfoInteger())).Default =
      1;
  rg.AddProp(MakeProp<&TZefaRegion::GetColumnSpacing, &TZefaRegion::SetColumnSpacing>("ColumnSpacing",
                                                                                      TypeInfoZefaUnits()));
  rg.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  rg.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  rg.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  rg.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));

  auto& bd = const_cast<TClassInfo&>(TZefaBand::StaticClass());
  // The class argument is ignored because the rule is a static function of TZefaBand.
  bd.SetClassFunction<bool(const TClassInfo&, const TClassInfo*)>(
      "AcceptParent", [](const TClassInfo&, const TClassInfo* Parent) { return TZefaBand::AcceptParentClass(Parent); });
  bd.AddProp(MakeProp<&TZefaBand::GetAllowSplit, &TZefaBand::SetAllowSplit>("AllowSplit", TypeInfoBoolean()))
      .Default = 0;
  bd.AddProp(MakeProp<&TZefaBand::GetBandStyle, &TZefaBand::SetBandStyle>("BandStyle",
                                                                          TZefaBandStyle::StaticClass().TypeInfo()));
  // Typed as an iterate band once that class defines its properties.
  bd.AddProp(MakeProp<&TZefaBand::ControllerLink, &TZefaBand::SetControllerLink>(
      "ControllerBand", TZefaBand::StaticClass().TypeInfo()));
  bd.AddProp(MakeProp<&TZefaBand::GetDesignerHide, &TZefaBand::SetDesignerHide>("DesignerHide", TypeInfoBoolean()))
      .Default = 0;
  bd.AddProp(MakeProp<&TZefaBand::GetFinishNewPage, &TZefaBand::SetFinishNewPage>("FinishNewPage",
                                                                                  TypeInfoBoolean()))
      .Default = 0;
  bd.AddProp(MakeProp<&TZefaBand::GetGroupDataView, &TZefaBand::SetGroupDataView>(
                 "GroupDataView", TZefaBaseDataView::StaticClass().TypeInfo()))
      .Default = 0;
  bd.AddProp(MakeProp<&TZefaBand::GetGroupKey, &TZefaBand::SetGroupKey>("GroupKey", TypeInfoZefaFieldName()));
  bd.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  bd.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  bd.AddProp(MakeProp<&TZefaBand::GetMinHeightLeft, &TZefaBand::SetMinHeightLeft>("MinHeightLeft",
                                                                                  TypeInfoZefaUnits()));
  bd.AddProp(MakeProp<&TZefaBand::GetPositionMode, &TZefaBand::SetPositionMode>("PositionMode",
                                                                                TypeInfoBandPositionMode()))
      .Default = pmOffset;
  bd.AddProp(MakeProp<&TZefaBand::GetPositionValue, &TZefaBand::SetPositionValue>("PositionValue",
                                                                                  TypeInfoZefaUnits()));
  bd.AddProp(MakeProp<&TZefaBand::GetReprintLocs, &TZefaBand::SetReprintLocs>("ReprintLocs",
                                                                              TypeInfoBandPrintLocSet()))
      .Default = kAllPrintLocs;
  bd.AddProp(MakeProp<&TZefaBand::GetStartNewPage, &TZefaBand::SetStartNewPage>("StartNewPage", TypeInfoBoolean()))
      .Default = 0;
  bd.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  bd.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  bd.AddProp(MakeProp<&TZefaBand::GetOnGetGroup, &TZefaBand::SetOnGetGroup>(
      "OnGetGroup", TZefaStringEvent::StaticClass().TypeInfo()));
}

}  // namespace zefa
