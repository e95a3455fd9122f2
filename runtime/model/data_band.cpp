/*
 * Moves a data view row by row for two kinds of repetition: a band printed once per row, and a
 * page printed once per row. The band keeps no row position itself; its row hooks pass straight to
 * the view, and a band without a view reads as ended. The cycle adds a count and an active flag:
 * BeforeReport resets them, Print moves the view and decides whether another pass follows, and
 * IsFinished reports the outcome. BeforeReport must therefore run before the first Print.
 */
#include "runtime/model/data_band.h"

#include "runtime/classes/exceptions.h"
#include "runtime/model/data_objects.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDataBand, TZefaIterateBand, "data_band")
ZF_DEFINE_CLASS(TZefaDataCycle, TZefaComponent, "data_band")

namespace {

// A null New comes back as null, so replacing a view by nothing clears the pointer; the error is
// kept for an object of another kind.
TZefaBaseDataView* ViewOrCastError(TZefaComponent* New) {
  auto* view = dynamic_cast<TZefaBaseDataView*>(New);
  if (New && !view) throw EInvalidCast("Invalid class typecast");
  return view;
}

}  // namespace

void TZefaDataBand::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaIterateBand::Changing(Old, New);
  // Without this, a null Old would equal a view that is not set, and New would be put into the
  // empty slot.
  if (!Old) return;
  if (dataView_ == Old) dataView_ = ViewOrCastError(New);
  if (masterDataView_ == Old) masterDataView_ = ViewOrCastError(New);
}

void TZefaDataBand::SaveBandState() {
  TZefaIterateBand::SaveBandState();
  if (dataView_) dataView_->SaveState();
}

void TZefaDataBand::RestoreBandState() {
  TZefaIterateBand::RestoreBandState();
  if (dataView_) dataView_->RestoreState();
}

bool TZefaDataBand::IsSaving() const {
  if (TZefaIterateBand::IsSaving()) return true;
  return dataView_ && dataView_->Saving;
}

void TZefaDataBand::FirstRow() {
  if (dataView_) dataView_->SetMasterDetail(GetDetailKey(), masterDataView_, masterKey_, sortKey_);
}

void TZefaDataBand::AdvanceRow() {
  if (dataView_) dataView_->Next();
}

void TZefaDataBand::UseCurrentRow() {
  if (dataView_) dataView_->GetCurrentRow();
}

bool TZefaDataBand::Eof() { return !dataView_ || dataView_->Eof(); }

// Without a view this is true for any N while Eof is true as well, so true here does not prove
// that a row exists.
bool TZefaDataBand::RowsLeft(int32_t N) { return !dataView_ || dataView_->CheckRowsLeft(N); }

// ---- Data cycle ---------------------------------------------------------------------

void TZefaDataCycle::BeforeReport() {
  cycleCount_ = 0;
  active_ = dataView_ != nullptr;
  TZefaComponent::BeforeReport();
}

bool TZefaDataCycle::IsFinished() {
  if (!active_) return true;
  return dataView_ && dataView_->Eof();
}

void TZefaDataCycle::Print(TBaseReport* Report) {
  if (!IsPrintable() || !active_) return;
  // A count of 0 marks the first pass, which must not call Next or it would leave the starting row
  // behind.
  if (cycleCount_ > 0)
    dataView_->Next();
  else if (initToFirst_)
    dataView_->SetMasterDetail(detailKey_, masterDataView_, masterKey_, sortKey_);
  else
    dataView_->GetCurrentRow();
  if (TZefaComponent* page = PageComponent()) page->SaveState();
  // Counted before the limit is tested: with MaxRows 3 the third pass makes the count 3, 3 < 3
  // fails, and the cycle ends there if the rows have not run out sooner.
  ++cycleCount_;
  // MaxRows ends the cycle when reached: no page more with the view at its
  // end. Without a limit the last row ends it.
  active_ = !dataView_->IsLastRow() && (maxRows_ <= 0 || cycleCount_ < maxRows_);
}

void TZefaDataCycle::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaComponent::Changing(Old, New);
  if (!Old) return;
  if (dataView_ == Old) dataView_ = ViewOrCastError(New);
  if (masterDataView_ == Old) masterDataView_ = ViewOrCastError(New);
}

void DefineDataBandProps() {
  auto& db = const_cast<TClassInfo&>(TZefaDataBand::StaticClass());
  // This one check covers both classes: the cycle's properties are added only along with the
  // band's, so a second call adds nothing twice.
  if (!db.OwnProps().empty()) return;
  const TTypeInfo* view = TZefaBaseDataView::StaticClass().TypeInfo();
  db.AddProp(MakeProp<&TZefaDataBand::GetDataView, &TZefaDataBand::SetDataView>("DataView", view)).Default = 0;
  db.AddProp(MakeProp<&TZefaDataBand::GetMasterDataView, &TZefaDataBand::SetMasterDataView>("MasterDataView", view))
      .Default = 0;
  db.AddProp(MakeProp<&TZefaDataBand::GetMasterKey, &TZefaDataBand::SetMasterKey>("MasterKey",
                                                                                  TypeInfoZefaFieldName()));
  db.AddProp(
      MakeProp<&TZefaDataBand::GetSortKey, &TZefaDataBand::SetSortKey>("SortKey", TypeInfoZefaFieldName()));

  auto& dc = const_cast<TClassInfo&>(TZefaDataCycle::StaticClass());
  dc.AddProp(MakeProp<&TZefaDataCycle::GetDataView, &TZefaDataCycle::SetDataView>("DataView", view)).Default = 0;
  dc.AddProp(
      MakeProp<&TZefaDataCycle::GetDetailKey, &TZefaDataCycle::SetDetailKey>("DetailKey", TypeInfoZefaFieldName()));
  dc.AddProp(MakeProp<&TZefaDataCycle::GetInitToFirst, &TZefaDataCycle::SetInitToFirst>("InitToFirst",
                                                                                        TypeInfoBoolean()))
      .Default = 1;
  dc.AddProp(MakeProp<&TZefaDataCycle::GetMasterDataView, &TZefaDataCycle::SetMasterDataView>("MasterDataView", view))
      .Default = 0;
  dc.AddProp(
      MakeProp<&TZefaDataCycle::GetMasterKey, &TZefaDataCycle::SetMasterKey>("MasterKey", TypeInfoZefaFieldName()));
  dc.AddProp(MakeProp<&TZefaDataCycle::GetMaxRows, &TZefaDataCycle::SetMaxRows>("MaxRows", TypeInfoInteger()))
      .Default = 0;
  dc.AddProp(
      MakeProp<&TZefaDataCycle::GetSortKey, &TZefaDataCycle::SetSortKey>("SortKey", TypeInfoZefaFieldName()));
}

}  // namespace zefa
