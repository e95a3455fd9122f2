/*
 * Prints a band once per row of a source and lays the rows side by side when it has several
 * columns. PrintAll enters through PrintBody, which may first try the body out; PrintRows then
 * starts a fresh body or carries on an interrupted one, and PrintCycle steps through the rows.
 * Each part of the cycle goes through PrintLoc, whose false result on a region break unwinds the
 * whole chain. The members that describe progress outlive that return, so a later PrintAll can
 * resume, and they are saved and restored around trial prints.
 */
#include "runtime/model/iterate_band.h"

#include <algorithm>
#include <optional>

#include "runtime/classes/class_cast.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/zefa_class.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaIterateBand, TZefaBand, "iterate_band")

namespace {
const char* const kCalcNewData = "CalcNewData";
}

TZefaIterateBand::TZefaIterateBand(TComponent* AOwner) : TZefaBand(AOwner) {}

// Only iterate bands answer IsController, so the link is always one.
TZefaIterateBand* TZefaBand::GetControllerBand() const { return ClassCast<TZefaIterateBand>(controllerBand_); }

void TZefaBand::SetControllerBand(TZefaIterateBand* Value) { SetControllerLink(Value); }

// Writes the bands' links directly, so controlled_ does not change while the loop walks it.
void TZefaIterateBand::beforeDestruction() {
  // The bands it controlled stay behind without a controller.
  for (TZefaBand* b : controlled_) b->controllerBand_ = nullptr;
  controlled_.clear();
  newDataListeners_.reset();
  TZefaBand::beforeDestruction();
}

// Zero and negative counts are ignored, which keeps columns_ at 1 or more; GetWidth and
// PositionBand divide by it.
void TZefaIterateBand::SetColumns(int32_t Value) {
  if (Value <= 0 || Value == columns_) return;
  columns_ = Value;
  Resize();
}

void TZefaIterateBand::SetColumnSpacing(double Value) {
  if (Value == columnSpacing_) return;
  columnSpacing_ = Value;
  Resize();
}

// Null and repeated bands are ignored, so a fresh body resets the group of each controlled band
// just once.
void TZefaIterateBand::AddControlledBand(TZefaBand* Band) {
  if (Band && std::find(controlled_.begin(), controlled_.end(), Band) == controlled_.end())
    controlled_.push_back(Band);
}

void TZefaIterateBand::RemoveControlledBand(TZefaBand* Band) { std::erase(controlled_, Band); }

// A null New means Old is going away, so its pointer must leave both lists; with a New, the
// listeners move over to it.
void TZefaIterateBand::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaBand::Changing(Old, New);
  if (!Old) return;
  if (!New)
    if (auto* band = dynamic_cast<TZefaBand*>(Old)) RemoveControlledBand(band);
  if (newDataListeners_) {
    if (New)
      newDataListeners_->ReplaceData(Old, New);
    else
      newDataListeners_->RemoveData(Old);
  }
}

// The base class hears of every listener; only CalcNewData ones are also kept here, in a list made
// on first use.
void TZefaIterateBand::AddListener(const std::string& Name, const TZefaListenerMethod& Method) {
  TZefaBand::AddListener(Name, Method);
  if (!SameText(Name, kCalcNewData)) return;
  if (!newDataListeners_) newDataListeners_ = MakeOwned<TZefaMethodList>();
  newDataListeners_->Add(Method);
}

void TZefaIterateBand::RemoveListener(const std::string& Name, const TZefaListenerMethod& Method) {
  TZefaBand::RemoveListener(Name, Method);
  if (SameText(Name, kCalcNewData) && newDataListeners_) newDataListeners_->Remove(Method);
}

bool TZefaIterateBand::SupportsListener(const std::string& Name) { return SameText(Name, kCalcNewData); }

double TZefaIterateBand::GetWidth() const {
  const TZefaRegion* region = GetRegion();
  if (!region) return 0;
  // The gaps come off before dividing: a region column of 6.5 with 3 columns spaced 0.25 gives
  // (6.5 - 0.5) / 3 = 2.
  return (region->ColumnWidth() - (columns_ - 1) * columnSpacing_) / columns_;
}

double TZefaIterateBand::GetLeft() const {
  double left = TZefaBand::GetLeft();
  const TZefaComponent* project = ProjectComponent();
  // Only a printing project shifts the band; otherwise it reports its plain left. With width 2 and
  // spacing 0.25, column 3 starts 2 * 2.25 = 4.5 further right.
  if (columns_ >= 2 && columnIndex_ > 0 && project && project->ProjectPrinting())
    left += (GetWidth() + columnSpacing_) * (columnIndex_ - 1);
  return left;
}

// Tells the listeners once per row, however often the band prints for it. The flag drops before
// the call, and RestoreTrial brings it back, so the real print after a trial tells them again.
void TZefaIterateBand::BeforeBandPrint() {
  if (!newData_) return;
  newData_ = false;
  CallListeners(newDataListeners_.get(), nullptr);
}

void TZefaIterateBand::PositionBand() {
  TZefaBand::PositionBand();
  TZefaRegion* R = GetRegion();
  if (columns_ >= 2 && R) {
    // Cycles from 1 to columns_: with 3 columns, 0 gives 1, then 2, 3 and 1 again. A row goes
    // beside the last one only if the region is still in the column where the set began.
    columnIndex_ = columnIndex_ % columns_ + 1;
    if (columnIndex_ != 1 && R->CurrentColumn() == rowSetColumn_) {
      // Beside the previous row of the set.
      rowSetBottom_ = std::max(rowSetBottom_, R->Cursor());
      R->SetCursorPos(rowSetTop_);
      SetTop(rowSetTop_);
      return;
    }
    // Also reached when the region changed column in the middle of a set, so the index is forced
    // back to 1.
    columnIndex_ = 1;
    rowSetTop_ = R->Cursor();
    rowSetColumn_ = R->CurrentColumn();
  }
  // With no earlier row beside this one, zero leaves the cursor alone to decide where PrintLoc
  // continues.
  rowSetBottom_ = 0;
}

// Holds what printing changes, not the settings. A new member that printing changes belongs here,
// in RestoreTrial and in TZefaBandTrial, or a trial would leak into the real print.
void TZefaIterateBand::SaveTrial(TZefaBandTrial& State) const {
  TZefaBand::SaveTrial(State);
  State.NewData = newData_;
  State.InProgress = inProgress_;
  State.BreakLocation = breakLocation_;
  State.ColumnIndex = columnIndex_;
  State.RowSetColumn = rowSetColumn_;
  State.RowSetTop = rowSetTop_;
  State.RowSetBottom = rowSetBottom_;
  State.RowsLeft = rowsLeft_;
}

void TZefaIterateBand::RestoreTrial(const TZefaBandTrial& State) {
  TZefaBand::RestoreTrial(State);
  newData_ = State.NewData;
  inProgress_ = State.InProgress;
  breakLocation_ = State.BreakLocation;
  columnIndex_ = State.ColumnIndex;
  rowSetColumn_ = State.RowSetColumn;
  rowSetTop_ = State.RowSetTop;
  rowSetBottom_ = State.RowSetBottom;
  rowsLeft_ = State.RowsLeft;
}

void TZefaIterateBand::PrintAll(TBaseReport* Report) {
  if (!IsPrintable()) return;
  TZefaRegion* R = GetRegion();
  if (!R) return;
  // While the region reprints, only interrupted cycles resume.
  if (R->PendingBand() && !inProgress_) return;
  inProgress_ = true;
  PrintBody(Report);
  // After a break the flag stays set, which lets the next call past the pending band test above.
  if (!R->BreakFlag()) inProgress_ = false;
}

bool TZefaIterateBand::Trial(const std::function<bool()>& Body) {
  return TrialFrom(GetRegion()->SaveTrial(), Body);
}

// Takes the region state from the caller because PrintRows must capture it before its fresh start
// moves the source. The guard runs after Body has given its result.
bool TZefaIterateBand::TrialFrom(const TZefaRegionTrial& saved, const std::function<bool()>& Body) {
  TZefaRegion* R = GetRegion();
  SaveBandState();
  TScopeGuard restore([&] {
    RestoreBandState();
    R->RestoreTrial(saved);
  });
  return Body();
}

// Tries the whole body, or just its first OrphanRows rows, and finishes the page if that does not
// fit. The real print follows either way, so a body too long for one page still prints, broken. No
// trial starts inside another, nor at the top, where finishing the page would gain no room.
bool TZefaIterateBand::PrintBody(TBaseReport* Report) {
  TZefaRegion* R = GetRegion();
  const bool mayTry = !IsSaving() && !R->AtTop();
  if (keepBodyTogether_ && mayTry) {
    if (!PrintRows(Report, 0, true)) R->FinishPage();
  } else if (orphanRows_ > 0 && mayTry) {
    if (!PrintRows(Report, orphanRows_, true)) R->FinishPage();
  }
  return PrintRows(Report, 0, false);
}

bool TZefaIterateBand::PrintRows(TBaseReport* Report, int32_t RowLimit, bool Trial) {
  TZefaRegion* R = GetRegion();
  // A trial restores everything it changes, the fresh start included; the
  // source is saved only once it stands on the body's first row.
  std::optional<TZefaRegionTrial> saved;
  if (Trial) saved = R->SaveTrial();
  // Makes the first row on a new page open a new set of columns.
  if (R->Occurrence() == poNewPage) columnIndex_ = 0;
  if (R->Occurrence() == 0) {
    // A fresh body.
    columnIndex_ = 0;
    rowsLeft_ = maxRows_;
    for (TZefaBand* b : controlled_) b->ResetGroup();
    if (initToFirst_)
      FirstRow();
    else
      UseCurrentRow();
    if (!Eof()) newData_ = true;
  }
  if (Trial) return TrialFrom(*saved, [&] { return PrintCycle(Report, RowLimit); });
  return PrintCycle(Report, RowLimit);
}

bool TZefaIterateBand::PrintCycle(TBaseReport* Report, int32_t RowLimit) {
  TZefaRegion* R = GetRegion();
  // An empty source prints neither header nor footer, but a pending band must still be reached,
  // since the break may have come in a footer after the last row.
  if (Eof() && !R->PendingBand()) return true;
  if (!PrintLoc(Report, plBodyHeader)) return false;
  // MaxRows counts the rows of the whole body, also across resumed passes.
  while (!Eof() && !(maxRows_ > 0 && rowsLeft_ <= 0)) {
    if (!PrintLoc(Report, plGroupHeader)) return false;
    if (!PrintRow(Report)) return false;
    // A limit of 0 never stops the loop. With OrphanRows 2 the count goes 2, 1, 0, and the trial
    // succeeds after the second row, before its group footer.
    if (RowLimit > 0 && --RowLimit == 0) return true;
    if (!PrintLoc(Report, plGroupFooter)) return false;
    // A row counts only once its group footer is through, so a broken row is not counted twice.
    // With MaxRows 3 the third row ends the loop without advancing the source; if the body footer
    // then breaks, the resumed pass finds rowsLeft_ at 0 and skips the loop.
    if (maxRows_ > 0 && --rowsLeft_ <= 0) break;
    AdvanceRow();
    if (!Eof()) newData_ = true;
  }
  return PrintLoc(Report, plBodyFooter);
}

// Works like PrintBody for a single row: one trial, then the real print, which may still break if
// the row is taller than a page.
bool TZefaIterateBand::PrintRow(TBaseReport* Report) {
  TZefaRegion* R = GetRegion();
  if (keepRowTogether_ && !IsSaving() && !R->AtTop())
    if (!Trial([&] { return PrintRowParts(Report); })) R->FinishPage();
  return PrintRowParts(Report);
}

bool TZefaIterateBand::PrintRowParts(TBaseReport* Report) {
  for (TBandPrintLoc loc : {plRowHeader, plMaster, plDetail, plRowFooter})
    if (!PrintLoc(Report, loc)) return false;
  return true;
}

bool TZefaIterateBand::PrintLoc(TBaseReport* Report, TBandPrintLoc Location) {
  TZefaRegion* R = GetRegion();
  if (Location == plMaster) {
    R->SetLocation(plMaster);
    // The qualified call prints the band itself; the override would start the whole cycle again.
    TZefaBand::PrintAll(Report);
    // Moves below the tallest row of the set. If a row from 2 to 3 has a neighbour ending at 2.5,
    // rowSetBottom_ is 3 and the cursor goes to 3.
    R->SetCursorPos(std::max(R->Cursor(), rowSetBottom_));
  } else {
    R->PrintBands(Report, this, Location);
  }
  if (R->BreakFlag()) {
    // Kept for ControllerBreakLocation, which reports where the cycle stopped.
    breakLocation_ = Location;
    return false;
  }
  return true;
}

void DefineIterateBandProps() {
  auto& ib = const_cast<TClassInfo&>(TZefaIterateBand::StaticClass());
  // A second call changes nothing. TZefaBand's properties must be defined before the first, or the
  // loop below finds no ControllerBand to replace.
  if (!ib.OwnProps().empty()) return;
  // The band's controller is published as what it is, in its place.
  for (const auto& p : TZefaBand::StaticClass().OwnProps())
    if (p->Name == "ControllerBand") {
      *p = MakeProp<&TZefaBand::GetControllerBand, &TZefaBand::SetControllerBand>(
          "ControllerBand", TZefaIterateBand::StaticClass().TypeInfo());
      // Any other object is ignored, as the writer ignores it, rather than
      // read as nil.
      p->SetObj = [](TObject* Band, TObject* Value) {
        auto* controller = dynamic_cast<TZefaIterateBand*>(Value);
        if (Value && !controller) return;
        static_cast<TZefaBand*>(Band)->SetControllerBand(controller);
      };
    }
  // The defaults given from here on equal the member initializers in the class, and the two must
  // change together.
  ib.AddProp(MakeProp<&TZefaIterateBand::GetColumns, &TZefaIterateBand::SetColumns>("Columns", TypeInfoInteger()))
      .Default = 1;
  ib.AddProp(MakeProp<&TZefaIterateBand::GetColumnSpacing, &TZefaIterateBand::SetColumnSpacing>(
      "ColumnSpacing", TypeInfoZefaUnits()));
  ib.AddProp(
      MakeProp<&TZefaIterateBand::GetDetailKey, &TZefaIterateBand::SetDetailKey>("DetailKey", TypeInfoZefaFieldName()));
  ib.AddProp(MakeProp<&TZefaIterateBand::GetKeepBodyTogether, &TZefaIterateBand::SetKeepBodyTogether>(
                 "KeepBodyTogether", TypeInfoBoolean()))
      .Default = 0;
  ib.AddProp(MakeProp<&TZefaIterateBand::GetKeepRowTogether, &TZefaIterateBand::SetKeepRowTogether>(
                 "KeepRowTogether", TypeInfoBoolean()))
      .Default = 0;
  ib.AddProp(MakeProp<&TZefaIterateBand::GetMaxRows, &TZefaIterateBand::SetMaxRows>("MaxRows", TypeInfoInteger()))
      .Default = 0;
  ib.AddProp(
        MakeProp<&TZefaIterateBand::GetInitToFirst, &TZefaIterateBand::SetInitToFirst>("InitToFirst", TypeInfoBoolean()))
      .Default = 1;
  ib.AddProp(
        MakeProp<&TZefaIterateBand::GetOrphanRows, &TZefaIterateBand::SetOrphanRows>("OrphanRows", TypeInfoInteger()))
      .Default = 0;
  ib.AddProp(
        MakeProp<&TZefaIterateBand::GetWidowRows, &TZefaIterateBand::SetWidowRows>("WidowRows", TypeInfoInteger()))
      .Default = 0;
}

}  // namespace zefa
