// Regions and bands. A region is a rectangle that lays its bands out from top
// to bottom in one or more columns and carries what does not fit over to the
// next column or page; the page is printed again while a band is pending. A
// band is a strip of the column's width holding controls; it prints once per
// region pass, or, when it names a controller band, at the locations of the
// controller's cycle that its style lists.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/model/data_objects.h"
#include "runtime/model/zefa_container.h"

namespace zefa {

enum TBandPrintLoc : uint8_t {
  plBodyHeader, plGroupHeader, plRowHeader, plMaster, plDetail, plRowFooter, plGroupFooter, plBodyFooter
};
// Bit n stands for ordinal n.
using TBandPrintLocSet = uint8_t;
constexpr TBandPrintLocSet kAllPrintLocs = 0xFF;

// Its ordinals double as the region's occurrence: 0 normal printing, 1 the
// region resumes on a new page, 2 in a new column.
enum TBandPrintOcc : uint8_t { poFirst, poNewPage, poNewColumn };
using TBandPrintOccSet = uint8_t;

enum TBandPositionMode : uint8_t { pmOffset, pmOverlay, pmAbsolute };

constexpr uint8_t SetBit(unsigned Ordinal) { return static_cast<uint8_t>(1u << Ordinal); }
constexpr bool InSet(uint8_t Set, unsigned Ordinal) { return (Set & SetBit(Ordinal)) != 0; }

class TZefaBand;
class TZefaIterateBand;

// What a trial print may change in one band; restored after the trial.
struct TZefaBandTrial {
  bool Printed = false;
  bool Continuing = false;
  std::string SavedGroupValue;
  // Kept by controller bands.
  bool NewData = false;
  bool InProgress = false;
  TBandPrintLoc BreakLocation = plDetail;
  int32_t ColumnIndex = 0;
  int32_t RowSetColumn = 0;
  int32_t RowsLeft = 0;
  double RowSetTop = 0;
  double RowSetBottom = 0;
};

// What a trial print may change in a region and its bands.
struct TZefaRegionTrial {
  double Cursor = 0;
  TZefaBand* PendingBand = nullptr;
  TBandPrintLoc BreakLocation = plDetail;
  bool BreakFlag = false;
  bool FinishFlag = false;
  bool AtTop = false;
  bool ColumnEmpty = true;
  bool PassPlacedContent = false;
  TBandPrintLoc Location = plDetail;
  int Occurrence = 0;
  std::vector<std::pair<TZefaBand*, TZefaBandTrial>> Bands;
};

class TZefaBandStyle : public TPersistent {
  ZF_CLASS(TZefaBandStyle)
 public:
  TZefaBandStyle() = default;
  TBandPrintLocSet GetPrintLoc() const { return printLoc_; }
  void SetPrintLoc(TBandPrintLocSet Value) { printLoc_ = Value; }
  TBandPrintOccSet GetPrintOcc() const { return printOcc_; }
  void SetPrintOcc(TBandPrintOccSet Value) { printOcc_ = Value; }
  void Assign(TPersistent* Source) override;

 private:
  TBandPrintLocSet printLoc_ = 0;
  TBandPrintOccSet printOcc_ = SetBit(poFirst);
};

// One band as the designer shows it: where its controller lies, the colours
// of the marks in its header bar and how far in they are drawn.
struct TZefaBandInfo {
  TZefaBand* Band = nullptr;
  bool ArrowDown = false;    // the controller comes later in the child order
  int ControllerColor = 0;   // colour number of the controller's mark
  int OwnColor = 0;          // colour number of its own diamond (colour owners)
  int Level = 0;             // nesting level, 1 at the outside
  int ChildLevel = 0;        // the level it gives the bands it controls
  bool ColorOwner = false;   // an iterate band or a band without a controller
  int Controller = -1;       // index of the controller's record
};

// The mark colours by number: 0 black, then 20 distinct colours.
TColor BandInfoColor(int Number);

// The state of one band walk over a region's children.
struct TZefaBandWalk {
  int32_t Index = -1;
  TZefaBand* Controller = nullptr;
  TBandPrintLoc Location = plDetail;
};

class TZefaRegion : public TZefaContainerControl {
  ZF_CLASS(TZefaRegion)
 public:
  explicit TZefaRegion(TComponent* AOwner);

  int32_t GetColumns() const { return columns_; }
  // Only values above 0 that differ from the current one.
  void SetColumns(int32_t Value);
  double GetColumnSpacing() const { return columnSpacing_; }
  void SetColumnSpacing(double Value);

  // Used by the band style dialog: the walk tests PreviewBand with
  // PreviewStyle instead of its own while both are set.
  TZefaBand* PreviewBand = nullptr;
  TZefaBandStyle* PreviewStyle = nullptr;

  // ---- Redefined ----
  void SetName(const std::string& Value) override;
  bool AcceptChild(const TClassInfo* ChildClass) override;
  bool IsFinished() override;
  void BeforeReport() override;
  // A page's state save does not reach the bands: their state is the
  // region's business.
  void SaveState() override {}
  void RestoreState() override {}
  void PrintAll(TBaseReport* Report) override;
  void PaintDesign(TCanvas& Canvas) override;
  void PaintDesignFront(TCanvas& Canvas) override;

  // One record per band, in child order (also used by the band style dialog).
  std::vector<TZefaBandInfo> CreateBandInfoList() const;

  // ---- The band walk ----
  TZefaBand* FirstBand(TZefaBandWalk& Walk, TZefaBand* Controller, TBandPrintLoc Location);
  TZefaBand* NextBand(TZefaBandWalk& Walk);
  void PrintBands(TBaseReport* Report, TZefaBand* Controller, TBandPrintLoc Location);
  void PushWalk();
  void PopWalk();

  // A trial print runs the same layout with output suppressed; these take
  // and put back everything it may change, so that it leaves no trace.
  TZefaRegionTrial SaveTrial() const;
  void RestoreTrial(const TZefaRegionTrial& State);

  // ---- Breaks and the cursor ----
  void BreakAt(TZefaBand* Band);
  void FinishPage();
  void SaveCursor() { savedCursor_ = cursor_; }
  void RestoreCursor() { cursor_ = savedCursor_; }
  double ColumnLeft() const;
  double ColumnWidth() const { return ColumnWidthFor(GetWidth()); }
  double ColumnWidthFor(double RegionWidth) const;
  double HeightLeft() const { return GetHeight() - cursor_; }

  double Cursor() const { return cursor_; }
  void SetCursorPos(double Value) { cursor_ = Value; }
  TZefaBand* PendingBand() const { return pendingBand_; }
  TBandPrintLoc BreakLocation() const { return breakLocation_; }
  bool BreakFlag() const { return breakFlag_; }
  bool FinishFlag() const { return finishFlag_; }
  bool AtTop() const { return atTop_; }
  TBandPrintLoc Location() const { return location_; }
  void SetLocation(TBandPrintLoc Value) { location_ = Value; }
  int Occurrence() const { return occurrence_; }
  int32_t CurrentColumn() const { return currentColumn_; }
  // Nothing but repeated headers has printed in the current column.
  bool ColumnEmpty() const { return columnEmpty_; }

 private:
  friend class TZefaBand;
  double cursor_ = 0;
  double savedCursor_ = 0;
  TZefaBandWalk walk_;
  std::vector<TZefaBandWalk> walkStack_;  // walks suspended while an iterate band walks its own
  TZefaBand* pendingBand_ = nullptr;
  TBandPrintLoc breakLocation_ = plDetail;
  bool breakFlag_ = false;
  bool finishFlag_ = false;
  bool atTop_ = false;
  TBandPrintLoc location_ = plDetail;
  int occurrence_ = 0;
  int32_t currentColumn_ = 1;
  int32_t columns_ = 1;
  double columnSpacing_ = 0;
  bool columnEmpty_ = true;
  bool passPlacedContent_ = false;
  int emptyBreaks_ = 0;
  // The children as bands (null for any other), by child index: the walk
  // asks for every band of every row, and a class never changes, so the
  // list is made again only when the children do.
  const std::vector<TZefaBand*>& ChildBands();
  std::vector<TZefaBand*> childBands_;
  uint64_t childBandsVersion_ = 0;
};

class TZefaBand : public TZefaContainerControl {
  ZF_CLASS(TZefaBand)
 public:
  explicit TZefaBand(TComponent* AOwner);
  void beforeDestruction() override;

  // ---- Published ----
  // Defined with the iterate band. The setter takes null or an iterate band
  // of the same region other than this one; anything else is ignored.
  TZefaIterateBand* GetControllerBand() const;
  void SetControllerBand(TZefaIterateBand* Value);
  // The same link for code below the iterate band: only controller bands
  // (see IsController) are taken.
  TZefaBand* ControllerLink() const { return controllerBand_; }
  void SetControllerLink(TZefaBand* Value);
  TBandPositionMode GetPositionMode() const { return positionMode_; }
  void SetPositionMode(TBandPositionMode Value) { positionMode_ = Value; }
  double GetPositionValue() const { return positionValue_; }
  void SetPositionValue(double Value) { positionValue_ = Value; }
  TZefaBandStyle* GetBandStyle() const { return bandStyle_; }
  void SetBandStyle(TZefaBandStyle* Value);
  TZefaBaseDataView* GetGroupDataView() const { return groupDataView_; }
  void SetGroupDataView(TZefaBaseDataView* Value) { groupDataView_ = Value; }
  const std::string& GetGroupKey() const { return groupKey_; }
  void SetGroupKey(const std::string& Value) { groupKey_ = Value; }
  TBandPrintLocSet GetReprintLocs() const { return reprintLocs_; }
  void SetReprintLocs(TBandPrintLocSet Value) { reprintLocs_ = Value; }
  bool GetStartNewPage() const { return startNewPage_; }
  void SetStartNewPage(bool Value) { startNewPage_ = Value; }
  bool GetFinishNewPage() const { return finishNewPage_; }
  void SetFinishNewPage(bool Value) { finishNewPage_ = Value; }
  bool GetDesignerHide() const { return designerHide_; }
  void SetDesignerHide(bool Value);
  bool GetAllowSplit() const { return allowSplit_; }
  void SetAllowSplit(bool Value) { allowSplit_ = Value; }
  double GetMinHeightLeft() const { return minHeightLeft_; }
  void SetMinHeightLeft(double Value) { minHeightLeft_ = Value; }
  TZefaStringEvent* GetOnGetGroup() const { return onGetGroup_; }
  void SetOnGetGroup(TZefaStringEvent* Value) { onGetGroup_ = Value; }

  bool Printed() const { return printed_; }
  bool Continuing() const { return continuing_; }
  const std::string& SavedGroupValue() const { return savedGroupValue_; }

  // ---- Class function ----
  static bool AcceptParentClass(const TClassInfo* ParentClass);

  // ---- Redefined ----
  void SetName(const std::string& Value) override;
  void BeforeReport() override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void PrintAll(TBaseReport* Report) override;
  bool ShowInDesigner(TZefaComponent* AskingChild) override;
  void AnchorAdjust(bool WChanged, bool HChanged, double OldW, double NewW, double OldH, double NewH) override;
  // The left offset and the width of the region's current column.
  double GetLeft() const override;
  double GetWidth() const override;
  void ResizeSelf() override;
  // One handle, at the middle of the bottom edge: a band only grows or
  // shrinks in height.
  void CreatePips() override;
  void MovePips() override;
  bool HitTestPoint(const TZefaPoint& P) override;
  void PaintDesignFront(TCanvas& Canvas) override;

  // The header bar's top and bottom in inches below the region's top, as
  // last painted (-1 without a bar).
  double HeaderTop() const { return headerTop_; }
  double HeaderBottom() const { return headerBottom_; }

  // ---- Added ----
  // Start and end a trial print; EZefaException when nested or unmatched.
  virtual void SaveBandState();
  virtual void RestoreBandState();
  virtual bool IsSaving() const;
  // Right before the band's real output.
  virtual void BeforeBandPrint() {}
  virtual void ResetGroup() { savedGroupValue_.clear(); }
  virtual void PositionBand();
  // Bands that other bands may name as their controller (the iterate bands)
  // answer true and keep the location at which they broke.
  virtual bool IsController() const { return false; }
  virtual TBandPrintLoc ControllerBreakLocation() const { return plDetail; }
  // A controller keeps the list of the bands that name it.
  virtual void AddControlledBand(TZefaBand* Band) {}
  virtual void RemoveControlledBand(TZefaBand* Band) {}
  virtual void SaveTrial(TZefaBandTrial& State) const;
  virtual void RestoreTrial(const TZefaBandTrial& State);
  // Decides at a group location whether the band prints and gives its new
  // group value: a header prints when the group of the current row differs
  // from its saved one, a footer when the next row's group does.
  virtual bool GroupCheck(std::string& Value);

  // "|" + each key item's text + "|" ... (empty without a key), through
  // OnGetGroup; PeekGroupValue is that of the next row of GroupDataView.
  std::string GetGroupValue();
  std::string PeekGroupValue();
  void DoGetGroup(std::string& Value);

  TZefaRegion* GetRegion() const;

 protected:
  void SetContinuing(bool Value) { continuing_ = Value; }
  void SetPrinted(bool Value) { printed_ = Value; }
  void SetSavedGroupValue(const std::string& Value) { savedGroupValue_ = Value; }

 private:
  friend class TZefaRegion;
  friend class TZefaIterateBand;
  double headerTop_ = -1, headerBottom_ = -1;
  std::string savedGroupValue_;
  bool printed_ = false;
  TZefaBand* controllerBand_ = nullptr;
  TBandPositionMode positionMode_ = pmOffset;
  double positionValue_ = 0;
  TZefaBandStyle* bandStyle_ = nullptr;
  TZefaBaseDataView* groupDataView_ = nullptr;
  std::string groupKey_;
  // groupKey_ cut into its items ("View." already split off), read again
  // only when the key's text differs from parsedGroupKey_.
  struct TGroupKeyItem {
    bool Qualified;    // "View.Field"; else a field of GroupDataView
    std::string View;
    std::string Field;
    TZefaBaseDataView::TKeptField Kept = {};
  };
  std::string parsedGroupKey_;
  std::vector<TGroupKeyItem> groupKeyItems_;
  TBandPrintLocSet reprintLocs_ = kAllPrintLocs;
  bool saving_ = false;
  bool startNewPage_ = false;
  bool finishNewPage_ = false;
  bool designerHide_ = false;
  bool allowSplit_ = false;
  double minHeightLeft_ = 0;
  bool continuing_ = false;
  TZefaStringEvent* onGetGroup_ = nullptr;
};

// The text of a data field in a group value; the data layer installs it
// (the fields are its own), and without it every field reads as empty.
class TZefaDataField;
extern std::string (*GroupFieldTextProc)(TZefaDataField* Field);

void DefineBandProps();

}  // namespace zefa
