// A band that repeats once per row of a source of rows. It prints in a fixed
// cycle: the bands it controls at the body header once, then per row the
// group headers, the row (row headers, itself as the master row, details,
// row footers) and the group footers, then the body footers. A detail may be
// an iterate band itself, so master/detail nests to any depth. The cycle
// survives page and column breaks, keeps bodies or rows together by trial
// prints that leave no trace, and may lay rows side by side in columns of
// its own. Where the rows come from is the business of descendants.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/model/bands.h"

namespace zefa {

class TZefaMethodList;

class TZefaIterateBand : public TZefaBand {
  ZF_CLASS(TZefaIterateBand)
 public:
  explicit TZefaIterateBand(TComponent* AOwner);
  void beforeDestruction() override;

  // ---- Published ----
  int32_t GetColumns() const { return columns_; }
  void SetColumns(int32_t Value);
  double GetColumnSpacing() const { return columnSpacing_; }
  void SetColumnSpacing(double Value);
  const std::string& GetDetailKey() const { return detailKey_; }
  void SetDetailKey(const std::string& Value) { detailKey_ = Value; }
  bool GetKeepBodyTogether() const { return keepBodyTogether_; }
  void SetKeepBodyTogether(bool Value) { keepBodyTogether_ = Value; }
  bool GetKeepRowTogether() const { return keepRowTogether_; }
  void SetKeepRowTogether(bool Value) { keepRowTogether_ = Value; }
  int32_t GetMaxRows() const { return maxRows_; }
  void SetMaxRows(int32_t Value) { maxRows_ = Value; }
  bool GetInitToFirst() const { return initToFirst_; }
  void SetInitToFirst(bool Value) { initToFirst_ = Value; }
  int32_t GetOrphanRows() const { return orphanRows_; }
  void SetOrphanRows(int32_t Value) { orphanRows_ = Value; }
  // Kept and streamed; the layout does not use it.
  int32_t GetWidowRows() const { return widowRows_; }
  void SetWidowRows(int32_t Value) { widowRows_ = Value; }

  const std::vector<TZefaBand*>& ControlledBands() const { return controlled_; }
  bool InProgress() const { return inProgress_; }
  int32_t ColumnIndex() const { return columnIndex_; }

  // ---- Redefined ----
  bool IsController() const override { return true; }
  // The first band column white, the others grey behind their gaps.
  void PaintDesignFront(TCanvas& Canvas) override;
  TBandPrintLoc ControllerBreakLocation() const override { return breakLocation_; }
  void AddControlledBand(TZefaBand* Band) override;
  void RemoveControlledBand(TZefaBand* Band) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void PrintAll(TBaseReport* Report) override;
  void AddListener(const std::string& Name, const TZefaListenerMethod& Method) override;
  void RemoveListener(const std::string& Name, const TZefaListenerMethod& Method) override;
  bool SupportsListener(const std::string& Name) override;
  double GetLeft() const override;
  double GetWidth() const override;
  void BeforeBandPrint() override;
  void PositionBand() override;
  void SaveTrial(TZefaBandTrial& State) const override;
  void RestoreTrial(const TZefaBandTrial& State) override;

  // ---- The source of rows ----
  virtual void FirstRow() { AbstractError("FirstRow"); }
  virtual void AdvanceRow() { AbstractError("AdvanceRow"); }
  virtual void UseCurrentRow() { AbstractError("UseCurrentRow"); }
  virtual bool Eof() { AbstractError("Eof"); }
  virtual bool RowsLeft(int32_t N) { AbstractError("RowsLeft"); }

 protected:
  bool PrintBody(TBaseReport* Report);
  bool PrintRows(TBaseReport* Report, int32_t RowLimit, bool Trial);
  // The body from its header to its footer, from where the source stands.
  bool PrintCycle(TBaseReport* Report, int32_t RowLimit);
  bool PrintRow(TBaseReport* Report);
  bool PrintRowParts(TBaseReport* Report);
  bool PrintLoc(TBaseReport* Report, TBandPrintLoc Location);
  // Runs Body as a trial print: output suppressed, and afterwards the
  // region, its bands and the source as they were, also on an exception.
  bool Trial(const std::function<bool()>& Body);
  bool TrialFrom(const TZefaRegionTrial& Saved, const std::function<bool()>& Body);

 private:
  bool newData_ = false;
  std::vector<TZefaBand*> controlled_;
  bool keepBodyTogether_ = false;
  bool keepRowTogether_ = false;
  int32_t orphanRows_ = 0;
  int32_t widowRows_ = 0;
  TBandPrintLoc breakLocation_ = plDetail;
  int32_t maxRows_ = 0;
  bool initToFirst_ = true;
  bool inProgress_ = false;
  TOwned<TZefaMethodList> newDataListeners_;
  int32_t columns_ = 1;
  double columnSpacing_ = 0;
  int32_t columnIndex_ = 0;
  double rowSetTop_ = 0;
  double rowSetBottom_ = 0;
  int32_t rowSetColumn_ = 0;
  std::string detailKey_;
  // Rows still allowed by MaxRows in the body now printing, kept across the
  // passes that resume it.
  int32_t rowsLeft_ = 0;
};

void DefineIterateBandProps();

}  // namespace zefa
