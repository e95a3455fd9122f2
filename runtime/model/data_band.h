// The iterate band whose rows are the rows of one data view, optionally the
// detail of a master view and sorted. A trial print saves and restores the
// view with the band, so the rows it read are replayed by the real print.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/model/iterate_band.h"

namespace zefa {

class TZefaBaseDataView;

class TZefaDataBand : public TZefaIterateBand {
  ZF_CLASS(TZefaDataBand)
 public:
  using TZefaIterateBand::TZefaIterateBand;

  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }
  TZefaBaseDataView* GetMasterDataView() const { return masterDataView_; }
  void SetMasterDataView(TZefaBaseDataView* Value) { masterDataView_ = Value; }
  const std::string& GetMasterKey() const { return masterKey_; }
  void SetMasterKey(const std::string& Value) { masterKey_ = Value; }
  const std::string& GetSortKey() const { return sortKey_; }
  void SetSortKey(const std::string& Value) { sortKey_ = Value; }

  // EInvalidCast when a view is replaced by something that is not a view.
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void SaveBandState() override;
  void RestoreBandState() override;
  // Also true while another band's trial saves this band's view.
  bool IsSaving() const override;
  void FirstRow() override;
  void AdvanceRow() override;
  void UseCurrentRow() override;
  bool Eof() override;
  bool RowsLeft(int32_t N) override;

 private:
  TZefaBaseDataView* dataView_ = nullptr;
  TZefaBaseDataView* masterDataView_ = nullptr;
  std::string masterKey_;
  std::string sortKey_;
};

void DefineDataBandProps();

}  // namespace zefa
