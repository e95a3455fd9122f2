// TReportSystem runs one whole print job in one call: setup, then (when the
// destination or the options need it) generation of a snapshot, then printing,
// preview, rendering or a snapshot file, and finally the clean-up of whatever
// the job made. Its settings sit in three persistent objects: TSystemPrinter
// (what the printing report gets), TSystemPreview (what the preview gets) and
// TSystemFiler (where the snapshot goes).
//
// The setup, status and preview forms are reached only through the override
// events; each is called with omCreate, omShow (and omWait where the step
// waits) and always ends with omFree, also after an error. Without an override
// the default handlers run, which show nothing until the forms are installed:
// the job then runs headless.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphics.h"
#include "runtime/classes/string_list.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TStream;
class TPKRender;
class TReportSystem;

enum TOverrideMode : uint8_t { omCreate, omShow, omWait, omFree };

// OverrideForm is the handler's own: omCreate stores the form there, omFree
// frees it and clears it.
using TReportSystemEvent =
    std::function<void(TReportSystem* ReportSystem, TOverrideMode OverrideMode, TComponent*& OverrideForm)>;

constexpr TSystemSetups kAllSystemSetups = 0x01FF;
constexpr TSystemOptions SystemOptionBit(TSystemOption Option) {
  return static_cast<TSystemOptions>(1u << Option);
}
constexpr TSystemSetups SystemSetupBit(TSystemSetup Setup) { return static_cast<TSystemSetups>(1u << Setup); }

// ---- Printing settings -------------------------------------------------------

class TSystemPrinter : public TPersistent {
 public:
  TSystemPrinter();
  void afterConstruction() override;
  void beforeDestruction() override;
  void Assign(TPersistent* Source) override;

  // ---- Published -------------------------------------------------------------
  int32_t Copies = 1;
  int32_t FirstPage = 1;
  int32_t LastPage = 9999;
  TLineHeightMethod LineHeightMethod = lhmFont;
  int32_t LinesPerInch = 6;
  double MarginBottom = 0, MarginLeft = 0, MarginRight = 0, MarginTop = 0;
  TOrientation Orientation = poPortrait;
  double ScaleX = 100, ScaleY = 100;
  std::string StatusFormat;  // Trans of "Printing page %p"
  TStringList* StatusText() const { return FStatusText; }
  void SetStatusText(const TStrings& Value);
  int32_t TabShade() const { return FTabShade; }
  void SetTabShade(int32_t Value);  // clamped to 0..100
  TBKMode TextBKMode = bkTransparent;
  std::string Title;  // Trans of "Printwick Report"
  TPrintUnits Units() const { return FUnits; }
  void SetUnits(TPrintUnits Value);
  double UnitsFactor() const { return FUnitsFactor; }
  void SetUnitsFactor(double Value);

  // ---- Not published ---------------------------------------------------------
  bool Collate = false;
  uint8_t Duplex = 0;  // the shared printer device's duplex mode when made

  // Copies the printing settings above into Report (collate and duplex only
  // while printers exist).
  void ApplyTo(TBaseReport& Report);

 private:
  TStringList* FStatusText = nullptr;
  int32_t FTabShade = 0;
  TPrintUnits FUnits = unInch;
  double FUnitsFactor = 1;
};

// ---- Preview settings --------------------------------------------------------

class TSystemPreview : public TPersistent {
 public:
  TSystemPreview() = default;
  void Assign(TPersistent* Source) override;

  // ---- Published -------------------------------------------------------------
  int32_t FormWidth = 615;
  int32_t FormHeight = 450;
  TWindowState FormState = wsNormal;
  double GridHoriz = 0;
  const TPen& GridPen() const { return FGridPen; }
  void SetGridPen(const TPen& Value) { FGridPen.Assign(Value); }
  double GridVert = 0;
  TMarginMethod MarginMethod = mmFixed;
  double MarginPercent = 0;
  bool Monochrome() const { return FMonochrome; }
  // Refused (message box, value kept) while ShadowDepth is above 0.
  void SetMonochrome(bool Value);
  int32_t PagesWide = 1;
  int32_t PagesHigh = 1;
  int32_t PageInc = 1;
  TRulerType RulerType = rtNone;
  int32_t ShadowDepth() const { return FShadowDepth; }
  // Refused above 0 (message box, value kept) while Monochrome is true.
  void SetShadowDepth(int32_t Value);
  double ZoomFactor() const { return FZoomFactor; }
  void SetZoomFactor(double Value);  // clamped to 10..200
  int32_t ZoomInc = 10;

  // Copies the preview settings into a TFilePreview; nothing for other reports.
  void ApplyTo(TBaseReport& Report);

 private:
  TPen FGridPen;
  bool FMonochrome = false;
  int32_t FShadowDepth = 0;
  double FZoomFactor = 100;
};

// ---- Snapshot settings -------------------------------------------------------

class TSystemFiler : public TPersistent {
 public:
  TSystemFiler();
  void afterConstruction() override;
  void beforeDestruction() override;
  void Assign(TPersistent* Source) override;

  // ---- Published -------------------------------------------------------------
  TAccuracyMethod AccuracyMethod = amPositioning;
  std::string FileName;
  std::string StatusFormat;  // Trans of "Generating page %p"
  TStringList* StatusText() const { return FStatusText; }
  void SetStatusText(const TStrings& Value);
  TStreamMode StreamMode = smMemory;

  // ---- Not published ---------------------------------------------------------
  // The snapshot stream: the caller's in mode smUser, the job's memory stream
  // in mode smMemory while a job runs. Never owned here.
  TStream* Stream = nullptr;
  // Makes the job's reports print embedded formatting codes as plain text.
  bool IgnoreTextCodes = false;
  // In mode smMemory, the most the job's snapshot holds in memory: past it
  // the snapshot moves to a temporary file, deleted when the job ends.
  int64_t MemoryBudget = int64_t{4} << 20;

  // Copies the snapshot settings into a TReportFiler, TFilePrinter or
  // TFilePreview (smMemory becomes smUser on the stream above).
  void ApplyTo(TBaseReport& Report);

 private:
  TStringList* FStatusText = nullptr;
};

// ---- The job -----------------------------------------------------------------

class TReportSystem : public TPKBaseComponent {
 public:
  explicit TReportSystem(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  // ---- Published -------------------------------------------------------------
  std::string TitleSetup;
  std::string TitleStatus;
  std::string TitlePreview;
  TSystemSetups SystemSetups = kAllSystemSetups;
  TSystemOptions SystemOptions = SystemOptionBit(soShowStatus) | SystemOptionBit(soAllowPrintFromPreview) |
                                 SystemOptionBit(soPreviewModal);
  TReportDest DefaultDest = rdPreview;
  TSystemFiler* SystemFiler() const { return FSystemFiler; }
  TSystemPreview* SystemPreview() const { return FSystemPreview; }
  TSystemPrinter* SystemPrinter() const { return FSystemPrinter; }
  // The setters copy Value into the owned object.
  void SetSystemFiler(TSystemFiler* Value);
  void SetSystemPreview(TSystemPreview* Value);
  void SetSystemPrinter(TSystemPrinter* Value);

  // Handed to the report object that runs the report.
  TNotifyEvent OnPrint, OnBeforePrint, OnAfterPrint, OnNewPage, OnNewColumn, OnPrintHeader, OnPrintFooter,
      OnEndOfSection;
  TPrintPageEvent OnPrintPage;
  TDecodeImageEvent OnDecodeImage;
  // Called with the file preview before the preview starts, and after its
  // first page is shown.
  TNotifyEvent OnPreviewSetup, OnPreviewShow;
  TReportSystemEvent OverrideSetup, OverrideStatus, OverridePreview;

  bool HasOption(TSystemOption Option) const { return (SystemOptions & SystemOptionBit(Option)) != 0; }
  bool HasSetup(TSystemSetup Setup) const { return (SystemSetups & SystemSetupBit(Setup)) != 0; }

  // ---- Public state of the job ----------------------------------------------
  TReportDest Destination = rdPreview;
  std::string OutputFileName;
  bool NativeOutput = true;
  // Not owned; a renderer that is freed is let go.
  TPKRender* Renderer() const { return FRenderer; }
  void SetRenderer(TPKRender* Value);
  bool Aborted = false;
  bool RepeatCopies = false;
  // The report object of the running step, null between steps.
  TBaseReport* BaseReport() const { return FBaseReport; }
  // The macro strings of the last generation, handed to the players.
  TStringList* MacroStrings() const { return FMacroStrings; }

  // ---- Operations -----------------------------------------------------------
  // Runs the whole job. Errors pass on to the caller after the clean-up.
  virtual void Execute();
  virtual void Setup();
  virtual void Generate();
  virtual void Print();
  virtual void Preview();
  virtual void Render();
  // Copies the ten print events (OnPrint to OnDecodeImage) into Report.
  void AssignEvents(TBaseReport& Report);
  // A host's (or the status form's) cancel: aborts the report object of the
  // running step, which also stops a script running inside it. Between
  // steps only a running script is stopped.
  void Abort();

  // The form handlers used while the matching override is not assigned. The
  // forms come with the GUI: until they are installed these show nothing,
  // and a job without overrides runs headless.
  virtual void DefaultOverrideSetup(TOverrideMode OverrideMode, TComponent*& OverrideForm);
  virtual void DefaultOverrideStatus(TOverrideMode OverrideMode, TComponent*& OverrideForm);
  virtual void DefaultOverridePreview(TOverrideMode OverrideMode, TComponent*& OverrideForm);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Calls OverrideStatus (when assigned) with Mode on the status form; omFree
  // only while the form is up, so that every omCreate gets exactly one omFree.
  void CallStatus(TOverrideMode Mode);
  void FreeStatusQuietly();
  void EnsureStatusHandler();
  void RunForm(const TReportSystemEvent& Handler);
  bool SnapshotNeeded() const;
  bool PlaysSnapshot() const;

  TSystemFiler* FSystemFiler = nullptr;
  TSystemPreview* FSystemPreview = nullptr;
  TSystemPrinter* FSystemPrinter = nullptr;
  TStringList* FMacroStrings = nullptr;
  TPKRender* FRenderer = nullptr;
  TBaseReport* FBaseReport = nullptr;
  TComponent* FStatusForm = nullptr;
  bool FStatusUp = false;
  // The status label of the last generation, for the player that follows.
  TPKStatusLabel* FStatusLabel = nullptr;
  // This run generated the snapshot it plays (so its page range, scale and
  // recorded output file name are its own).
  bool FGenerated = false;
  // The temporary snapshot file this run created (deleted at the end).
  std::string FTempFile;
};

}  // namespace zefa
