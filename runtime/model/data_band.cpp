#include "runtime/model/data_band.h"

#include "runtime/classes/exceptions.h"
#include "runtime/model/data_objects.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDataBand, TZefaIterateBand, "data_band")

namespace {

TZefaBaseDataView* ViewOrCastError(TZefaComponent* New) {
  auto* view = dynamic_cast<TZefaBaseDataView*>(New);
  if (New && !view) throw EInvalidCast("Invalid class typecast");
  return view;
}

}  // namespace

void TZefaDataBand::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaIterateBand::Changing(Old, New);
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

bool TZefaDataBand::RowsLeft(int32_t N) { return !dataView_ || dataView_->CheckRowsLeft(N); }

void DefineDataBandProps() {
  auto& db = const_cast<TClassInfo&>(TZefaDataBand::StaticClass());
  if (!db.OwnProps().empty()) return;
  const TTypeInfo* view = TZefaBaseDataView::StaticClass().TypeInfo();
  db.AddProp(MakeProp<&TZefaDataBand::GetDataView, &TZefaDataBand::SetDataView>("DataView", view)).Default = 0;
  db.AddProp(MakeProp<&TZefaDataBand::GetMasterDataView, &TZefaDataBand::SetMasterDataView>("MasterDataView", view))
      .Default = 0;
  db.AddProp(MakeProp<&TZefaDataBand::GetMasterKey, &TZefaDataBand::SetMasterKey>("MasterKey",
                                                                                  TypeInfoZefaFieldName()));
  db.AddProp(
      MakeProp<&TZefaDataBand::GetSortKey, &TZefaDataBand::SetSortKey>("SortKey", TypeInfoZefaFieldName()));
}

}  // namespace zefa
