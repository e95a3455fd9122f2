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

// Repeats its page once per row of its view: each page pass moves the view
// on by one row when the cycle's turn comes among the page's components.
class TZefaDataCycle : public TZefaComponent {
  ZF_CLASS(TZefaDataCycle)
 public:
  using TZefaComponent::TZefaComponent;

  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }
  const std::string& GetDetailKey() const { return detailKey_; }
  void SetDetailKey(const std::string& Value) { detailKey_ = Value; }
  bool GetInitToFirst() const { return initToFirst_; }
  void SetInitToFirst(bool Value) { initToFirst_ = Value; }
  TZefaBaseDataView* GetMasterDataView() const { return masterDataView_; }
  void SetMasterDataView(TZefaBaseDataView* Value) { masterDataView_ = Value; }
  const std::string& GetMasterKey() const { return masterKey_; }
  void SetMasterKey(const std::string& Value) { masterKey_ = Value; }
  int32_t GetMaxRows() const { return maxRows_; }
  void SetMaxRows(int32_t Value) { maxRows_ = Value; }
  const std::string& GetSortKey() const { return sortKey_; }
  void SetSortKey(const std::string& Value) { sortKey_ = Value; }

  bool IsFinished() override;
  void BeforeReport() override;
  void Print(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;

 private:
  TZefaBaseDataView* dataView_ = nullptr;
  std::string detailKey_;
  bool initToFirst_ = true;
  TZefaBaseDataView* masterDataView_ = nullptr;
  std::string masterKey_;
  int32_t maxRows_ = 0;
  std::string sortKey_;
  int32_t cycleCount_ = 0;
  bool active_ = false;
};

void DefineDataBandProps();

}  // namespace zefa
