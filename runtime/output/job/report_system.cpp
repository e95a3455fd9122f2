/*
 * Runs a print job from settings objects that are copied into whichever report object does the
 * work. Execute calls Setup, which fixes Destination, then decides whether a snapshot is needed,
 * lets Generate write it, and hands it to Print, Render or Preview. The steps share Aborted, the
 * status form with its FStatusUp flag, FBaseReport for cancelling, and the snapshot's stream or
 * file name in FSystemFiler. Generate and Print set Aborted to true on entry and clear it only on
 * success, so a step that throws leaves the job marked as aborted. A scope guard in Execute undoes
 * the temporary state.
 */
#include "runtime/output/job/report_system.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"
#include "runtime/output/job/report_form_hooks.h"
#include "runtime/output/job/snapshot_render.h"
#include "runtime/output/output_enums.h"

#include <cmath>
#include <exception>
#include <limits>

#include "platform/file_io.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/print/canvas_report.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/render/render.h"
#include "runtime/output/snapshot/snapshot_player.h"
#include "runtime/output/snapshot/snapshot_preview.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa {

// ---- TSystemPrinter ------------------------------------------------------------------

TSystemPrinter::TSystemPrinter() {
  StatusFormat = Trans("Printing page %p");
  Title = Trans("Printwick Report");
}

void TSystemPrinter::afterConstruction() {
  TPersistent::afterConstruction();
  // The list exists only from here until beforeDestruction, so Assign, SetStatusText and ApplyTo
  // must not run outside that span.
  FStatusText = Create<TStringList>();
  TPKPrinterDevice& dev = GlobalDevice();
  // The device is asked for its duplex mode only when a printer exists; otherwise Duplex keeps its
  // initial 0.
  if (!dev.NoPrinters()) Duplex = dev.GetDuplex();
}

void TSystemPrinter::beforeDestruction() {
  FreeAndNil(FStatusText);
  TPersistent::beforeDestruction();
}

void TSystemPrinter::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TSystemPrinter*>(Source);
  // A null Source also fails the cast and ends up in the base class, like an object of another
  // type.
  if (!s) return TPersistent::Assign(Source);
  // Without this check SetStatusText would clear the very list it is about to copy, and the status
  // text would be lost.
  if (s == this) return;
  Copies = s->Copies;
  FirstPage = s->FirstPage;
  LastPage = s->LastPage;
  LineHeightMethod = s->LineHeightMethod;
  LinesPerInch = s->LinesPerInch;
  MarginBottom = s->MarginBottom;
  MarginLeft = s->MarginLeft;
  MarginRight = s->MarginRight;
  MarginTop = s->MarginTop;
  Orientation = s->Orientation;
  ScaleX = s->ScaleX;
  ScaleY = s->ScaleY;
  StatusFormat = s->StatusFormat;
  SetStatusText(*s->FStatusText);
  FTabShade = s->FTabShade;
  TextBKMode = s->TextBKMode;
  Title = s->Title;
  // Units and factor are copied as a pair, past the setters, so a user-defined factor arrives
  // exactly as the source holds it.
  FUnits = s->FUnits;
  FUnitsFactor = s->FUnitsFactor;
  Collate = s->Collate;
  Duplex = s->Duplex;
}

void TSystemPrinter::SetStatusText(const TStrings& Value) {
  FStatusText->Clear();
  for (int i = 0; i < Value.Count(); ++i) FStatusText->Add(Value.Get(i));
}

// Out-of-range values are pulled to the nearest limit instead of refused: 140 becomes 100 and -5
// becomes 0.
void TSystemPrinter::SetTabShade(int32_t Value) { FTabShade = Value > 100 ? 100 : (Value < 0 ? 0 : Value); }

void TSystemPrinter::SetUnits(TPrintUnits Value) {
  FUnits = Value;
  ApplyPrintUnits(Value, FUnitsFactor);
}

void TSystemPrinter::SetUnitsFactor(double Value) {
  // The negated comparison also catches NaN, which compares false with everything. Zero, negative,
  // NaN and infinite factors are ignored, leaving both the old factor and the old units in place.
  if (!(Value > 0) || !std::isfinite(Value)) return;
  FUnitsFactor = Value;
  // The units follow from the factor, so the two fields cannot be set to disagree through this
  // setter.
  FUnits = PrintUnitsOfFactor(Value);
}

void TSystemPrinter::ApplyTo(TBaseReport& Report) {
  Report.SetCopies(Copies);
  Report.FirstPage = FirstPage;
  Report.LastPage = LastPage;
  Report.LineHeightMethod = LineHeightMethod;
  Report.SetLinesPerInch(LinesPerInch);
  Report.SetMarginBottom(MarginBottom);
  Report.SetMarginLeft(MarginLeft);
  Report.SetMarginRight(MarginRight);
  Report.SetMarginTop(MarginTop);
  Report.SetOrientation(Orientation);
  Report.SetScaleX(ScaleX);
  Report.SetScaleY(ScaleY);
  Report.StatusFormat = StatusFormat;
  Report.StatusText()->Assign(FStatusText);
  Report.SetTabShade(FTabShade);
  Report.SetTextBKMode(TextBKMode);
  Report.Title = Title;
  Report.SetUnits(FUnits);
  // Only user-defined units need the factor passed on. It goes after SetUnits, so that choosing
  // the units cannot come last and replace it.
  if (FUnits == unUser) Report.SetUnitsFactor(FUnitsFactor);
  if (!Report.NoPrinters()) {
    Report.SetCollate(Collate);
    Report.SetDuplex(Duplex);
  }
}

// ---- TSystemPreview ------------------------------------------------------------------

void TSystemPreview::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TSystemPreview*>(Source);
  if (!s) return TPersistent::Assign(Source);
  if (s == this) return;
  FormWidth = s->FormWidth;
  FormHeight = s->FormHeight;
  FormState = s->FormState;
  GridHoriz = s->GridHoriz;
  FGridPen.Assign(s->FGridPen);
  GridVert = s->GridVert;
  MarginMethod = s->MarginMethod;
  MarginPercent = s->MarginPercent;
  // Monochrome and shadow depth are copied straight into the fields. Through the setters, the old
  // values here could refuse the new ones: with a shadow of 3 here, a monochrome source would
  // bring up the message box and be lost. The source already kept the rule.
  FMonochrome = s->FMonochrome;
  PagesWide = s->PagesWide;
  PagesHigh = s->PagesHigh;
  PageInc = s->PageInc;
  RulerType = s->RulerType;
  FShadowDepth = s->FShadowDepth;
  FZoomFactor = s->FZoomFactor;
  ZoomInc = s->ZoomInc;
}

void TSystemPreview::SetMonochrome(bool Value) {
  // Monochrome and a shadow above 0 exclude each other, and SetShadowDepth guards the other
  // direction. Turning monochrome off is accepted at any depth, so there is a way out of either
  // state.
  if (Value && FShadowDepth > 0) {
    platform::Services().MessageBox(
        platform::MsgKind::Warning,
        "Monochrome not allowed while shadows are in effect.\rChange ShadowDepth to 0 first", platform::mbOK,
        platform::mrOk);
    return;
  }
  FMonochrome = Value;
}

void TSystemPreview::SetShadowDepth(int32_t Value) {
  // Zero and negative depths pass even in monochrome, because only a visible shadow conflicts with
  // it.
  if (Value > 0 && FMonochrome) {
    platform::Services().MessageBox(
        platform::MsgKind::Warning,
        "Shadows not allowed while monochrome in effect.\rChange Monochrome to false first", platform::mbOK,
        platform::mrOk);
    return;
  }
  FShadowDepth = Value;
}

void TSystemPreview::SetZoomFactor(double Value) {
  if (!(Value >= 10)) Value = 10;  // NaN too
  // With the line above this keeps the zoom within 10 to 200: 5 becomes 10, 350 becomes 200.
  if (Value > 200) Value = 200;
  FZoomFactor = Value;
}

// FormWidth, FormHeight, FormState, PagesWide and PagesHigh are not handed over here; they
// describe the form rather than the report object.
void TSystemPreview::ApplyTo(TBaseReport& Report) {
  auto* p = dynamic_cast<TFilePreview*>(&Report);
  if (!p) return;
  p->GridHoriz = GridHoriz;
  p->SetGridPen(FGridPen);
  p->GridVert = GridVert;
  p->MarginMethod = MarginMethod;
  p->MarginPercent = MarginPercent;
  // Shadow first when it goes to 0, so that monochrome is not refused by the
  // preview's own rule on the way.
  if (FShadowDepth == 0) {
    p->SetShadowDepth(0);
    p->SetMonochrome(FMonochrome);
  } else {
    // A shadow above 0 means monochrome is false here, so this call first switches off any
    // monochrome left in the preview, which would otherwise make it refuse the shadow.
    p->SetMonochrome(FMonochrome);
    p->SetShadowDepth(FShadowDepth);
  }
  p->PageInc = PageInc;
  p->RulerType = RulerType;
  p->SetZoomFactor(FZoomFactor);
  p->ZoomInc = ZoomInc;
}

// ---- TSystemFiler --------------------------------------------------------------------

TSystemFiler::TSystemFiler() { StatusFormat = Trans("Generating page %p"); }

void TSystemFiler::afterConstruction() {
  TPersistent::afterConstruction();
  FStatusText = Create<TStringList>();
}

void TSystemFiler::beforeDestruction() {
  FreeAndNil(FStatusText);
  TPersistent::beforeDestruction();
}

void TSystemFiler::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TSystemFiler*>(Source);
  if (!s) return TPersistent::Assign(Source);
  if (s == this) return;
  AccuracyMethod = s->AccuracyMethod;
  FileName = s->FileName;
  StatusFormat = s->StatusFormat;
  SetStatusText(*s->FStatusText);
  StreamMode = s->StreamMode;
  // Only the pointer is copied: both objects then refer to one stream, which neither of them
  // frees.
  Stream = s->Stream;
  IgnoreTextCodes = s->IgnoreTextCodes;
  MemoryBudget = s->MemoryBudget;
}

void TSystemFiler::SetStatusText(const TStrings& Value) {
  FStatusText->Clear();
  for (int i = 0; i < Value.Count(); ++i) FStatusText->Add(Value.Get(i));
}

void TSystemFiler::ApplyTo(TBaseReport& Report) {
  // Tested apart from the casts below, because a report can be a canvas report and also one of the
  // snapshot classes.
  if (auto* c = dynamic_cast<TCanvasReport*>(&Report)) c->IgnoreCodes = IgnoreTextCodes;
  // The job's memory stream reaches the reports as the caller's stream would.
  const TStreamMode mode = StreamMode == smMemory ? smUser : StreamMode;
  if (auto* f = dynamic_cast<TReportFiler*>(&Report)) {
    f->AccuracyMethod = AccuracyMethod;
    f->FileName = FileName;
    f->StatusFormat = StatusFormat;
    f->StatusText()->Assign(FStatusText);
    f->StreamMode = mode;
    f->SetStream(Stream);
  } else if (auto* p = dynamic_cast<TFilePrinter*>(&Report)) {
    p->FileName = FileName;
    p->SetStreamMode(mode);
    p->SetStream(Stream);
  }
}

// ---- TReportSystem -------------------------------------------------------------------

TReportSystem::TReportSystem(TComponent* AOwner) : TPKBaseComponent(AOwner) {}

void TReportSystem::afterConstruction() {
  TPKBaseComponent::afterConstruction();
  FSystemFiler = Create<TSystemFiler>();
  FSystemPreview = Create<TSystemPreview>();
  FSystemPrinter = Create<TSystemPrinter>();
  FMacroStrings = Create<TStringList>();
  TComponent* owner = Owner();
  // Default titles are filled in only for a component newly placed in a designer. During loading
  // they are skipped, so titles left empty in the stored form stay empty.
  if (owner && owner->HasState(csDesigning) && !owner->HasState(csReading) && !owner->HasState(csLoading)) {
    TitleSetup = Trans("Output Options");
    TitleStatus = Trans("Report Status");
    TitlePreview = Trans("Report Preview");
  }
}

void TReportSystem::beforeDestruction() {
  // The renderer and the status label are not owned, so they only lose their link to this object;
  // otherwise they would later notify a destroyed component.
  SetRenderer(nullptr);
  if (FStatusLabel) FStatusLabel->RemoveFreeNotification(this);
  FStatusLabel = nullptr;
  FreeAndNil(FSystemFiler);
  FreeAndNil(FSystemPreview);
  FreeAndNil(FSystemPrinter);
  FreeAndNil(FMacroStrings);
  TPKBaseComponent::beforeDestruction();
}

// This setter and the next two copy the settings and keep the owned object, so pointers taken from
// the getters stay valid.
void TReportSystem::SetSystemFiler(TSystemFiler* Value) { FSystemFiler->Assign(Value); }
void TReportSystem::SetSystemPreview(TSystemPreview* Value) { FSystemPreview->Assign(Value); }
void TReportSystem::SetSystemPrinter(TSystemPrinter* Value) { FSystemPrinter->Assign(Value); }

void TReportSystem::SetRenderer(TPKRender* Value) {
  // Setting the same renderer again changes nothing, so its free notification stays registered.
  if (Value == FRenderer) return;
  if (FRenderer) FRenderer->RemoveFreeNotification(this);
  FRenderer = Value;
  if (FRenderer) FRenderer->FreeNotification(this);
}

void TReportSystem::Notification(TComponent* AComponent, TOperation Operation) {
  TPKBaseComponent::Notification(AComponent, Operation);
  // Each remembered component registered this object through FreeNotification, so whoever frees
  // it, the pointer is cleared here before it can dangle.
  if (Operation != opRemove) return;
  if (AComponent == FRenderer) FRenderer = nullptr;
  if (AComponent == FStatusLabel) FStatusLabel = nullptr;
  if (AComponent == FBaseReport) FBaseReport = nullptr;
}

void TReportSystem::Abort() {
  // FBaseReport is set only while Generate or Print has a report object; at other times the hook
  // is the one thing left to stop.
  if (FBaseReport)
    FBaseReport->Abort();
  else if (ReportAbortHook)
    ReportAbortHook();
}

void TReportSystem::AssignEvents(TBaseReport& Report) {
  Report.OnPrint = OnPrint;
  Report.OnPrintPage = OnPrintPage;
  Report.OnBeforePrint = OnBeforePrint;
  Report.OnAfterPrint = OnAfterPrint;
  Report.OnNewPage = OnNewPage;
  Report.OnNewColumn = OnNewColumn;
  Report.OnPrintHeader = OnPrintHeader;
  Report.OnPrintFooter = OnPrintFooter;
  Report.OnEndOfSection = OnEndOfSection;
  Report.OnDecodeImage = OnDecodeImage;
}

void TReportSystem::DefaultOverrideSetup(TOverrideMode Mode, TComponent*& Form) {
  if (ReportFormHandlers.Setup) ReportFormHandlers.Setup(*this, Mode, Form);
}
void TReportSystem::DefaultOverrideStatus(TOverrideMode Mode, TComponent*& Form) {
  if (ReportFormHandlers.Status) ReportFormHandlers.Status(*this, Mode, Form);
}
void TReportSystem::DefaultOverridePreview(TOverrideMode Mode, TComponent*& Form) {
  if (ReportFormHandlers.Preview) ReportFormHandlers.Preview(*this, Mode, Form);
}

// Repeated copies also play a snapshot, because the report's own events then run once, however
// many copies are printed.
bool TReportSystem::PlaysSnapshot() const { return HasOption(soUseFiler) || RepeatCopies; }

// Must be called after RepeatCopies is set. For example, a native file job without soUseFiler
// needs no snapshot, but the same job with RepeatCopies does.
bool TReportSystem::SnapshotNeeded() const {
  return Destination == rdPreview || HasOption(soUseFiler) || RepeatCopies ||
         (Destination == rdFile && !NativeOutput && !HasOption(soNoGenerate));
}

void TReportSystem::EnsureStatusHandler() {
  // The handler stays assigned for later jobs. It captures nothing and calls the virtual default
  // on the system passed in, so subclasses can still replace that default.
  if (!OverrideStatus)
    OverrideStatus = [](TReportSystem* RS, TOverrideMode Mode, TComponent*& Form) {
      RS->DefaultOverrideStatus(Mode, Form);
    };
}

void TReportSystem::CallStatus(TOverrideMode Mode) {
  if (!OverrideStatus) return;
  // The flag is raised before the handler runs, so a handler that fails halfway through omCreate
  // still gets its omFree.
  if (Mode == omCreate) FStatusUp = true;
  if (Mode == omFree) {
    if (!FStatusUp) return;
    // Lowered before the call, so an omFree that throws is not repeated by the clean-up.
    FStatusUp = false;
  }
  OverrideStatus(this, Mode, FStatusForm);
}

void TReportSystem::FreeStatusQuietly() {
  // Used on error paths and in the scope guard, where a second exception would hide the first one
  // or end the process.
  try {
    CallStatus(omFree);
  } catch (...) {
  }
}

// Runs Handler through omCreate, omShow, omWait and always omFree.
void TReportSystem::RunForm(const TReportSystemEvent& Handler) {
  // The form pointer is local to this run, so setup and preview forms never mix with FStatusForm.
  TComponent* form = nullptr;
  Handler(this, omCreate, form);
  try {
    Handler(this, omShow, form);
    Handler(this, omWait, form);
  } catch (...) {
    // An error from omFree is dropped here, so that the caller sees the one that broke the form.
    try {
      Handler(this, omFree, form);
    } catch (...) {
    }
    throw;
  }
  Handler(this, omFree, form);
}

void TReportSystem::Execute() {
  Setup();
  if (Aborted) return;
  // Set after Setup, whose form may change the copies. With Copies at 3 and a device that makes
  // one at a time, this is true, and Print plays the snapshot three times.
  RepeatCopies = GlobalDevice().MaxCopies() <= 1 && FSystemPrinter->Copies > 1;
  const bool needed = SnapshotNeeded();
  const bool noGenerate = HasOption(soNoGenerate);
  FGenerated = false;
  FTempFile.clear();
  FStatusUp = false;
  FStatusForm = nullptr;
  // Nothing can be read back from a memory stream this run did not fill.
  const bool readsSnapshot = Destination == rdPreview || PlaysSnapshot() ||
                             (Destination == rdFile && !NativeOutput && FRenderer);
  // Checked before the stream is created, because the fresh stream made below would be empty and
  // nothing would fill it.
  if (noGenerate && readsSnapshot && FSystemFiler->StreamMode == smMemory)
    RaiseError(Trans("Nothing to show: soNoGenerate needs a snapshot file or stream, but StreamMode is smMemory"));

  // Native output into a file goes through the shared device's output file;
  // later jobs must print to the printer again.
  const std::string deviceOutputFile = GlobalDevice().OutputFile();
  // The job's own snapshot keeps memory flat in the page count: past the
  // budget it goes on in a temporary file.
  TSpillStream* memory = nullptr;
  if (needed && FSystemFiler->StreamMode == smMemory) {
    // Put into FSystemFiler so that Generate, Print and Render all find the same stream there;
    // ApplyTo presents it to the reports as a caller's stream.
    memory = Create<TSpillStream>(FSystemFiler->MemoryBudget);
    FSystemFiler->Stream = memory;
  }
  // Runs however the job ends.
  TScopeGuard cleanUp{[&] {
    // A status form left up by a step that ended early (an aborted or failed
    // generation before printing) still gets its omFree.
    FreeStatusQuietly();
    if (memory) {
      // Cleared only if it is still this job's stream, so a stream that a handler put there in the
      // meantime survives.
      if (FSystemFiler->Stream == memory) FSystemFiler->Stream = nullptr;
      memory->free();
      memory = nullptr;
    }
    // Only a temporary file that this run made: with soNoGenerate the named
    // file is the user's snapshot.
    if (!FTempFile.empty()) {
      platform::DeleteFile(FTempFile);
      FTempFile.clear();
    }
    TPKPrinterDevice& device = GlobalDevice();
    // The output file is left alone while the device is still printing. Errors are swallowed
    // because this may run while another exception is already passing through.
    if (device.OutputFile() != deviceOutputFile && !device.Printing) {
      try {
        device.SetOutputFile(deviceOutputFile);
      } catch (...) {
      }
    }
  }};
  if (needed) Generate();
  // Generate leaves Aborted true when the user cancelled, and a partly written snapshot must not
  // go on to be printed or shown.
  if (Aborted) return;
  switch (Destination) {
    case rdPrinter:
      Print();
      break;
    case rdFile:
      if (NativeOutput) Print();
      else if (FRenderer) Render();
      else CallStatus(omFree);
      break;
    case rdPreview:
      Preview();
      break;
  }
}

void TReportSystem::Setup() {
  // Each job starts from DefaultDest, so a Destination set before Execute is overwritten. The
  // setup handler runs after this and may choose another one.
  Destination = DefaultDest;
  Aborted = false;
  if (!HasSetup(ssAllowSetup)) return;
  if (!OverrideSetup)
    OverrideSetup = [](TReportSystem* RS, TOverrideMode Mode, TComponent*& Form) {
      RS->DefaultOverrideSetup(Mode, Form);
    };
  RunForm(OverrideSetup);
}

void TReportSystem::Generate() {
  // Returns before Aborted is touched, so Execute goes on to play the existing snapshot.
  if (HasOption(soNoGenerate)) return;
  Aborted = true;
  EnsureStatusHandler();
  CallStatus(omCreate);
  TReportFiler* filer = Create<TReportFiler>(Owner());
  FBaseReport = filer;
  filer->FreeNotification(this);
  // Shared by the normal and the error path. It must read the label, the file name and the stream
  // mode before it frees the filer.
  auto finish = [&] {
    if (FStatusLabel) FStatusLabel->RemoveFreeNotification(this);
    FStatusLabel = filer->StatusLabel();
    if (FStatusLabel) FStatusLabel->FreeNotification(this);
    // The writer may have chosen the name itself, as in temporary file mode; copying it back is
    // how Print and Render find the file.
    if (!filer->FileName.empty()) FSystemFiler->FileName = filer->FileName;
    if (filer->StreamMode == smTempFile && !filer->FileName.empty()) FTempFile = filer->FileName;
    FBaseReport = nullptr;
    filer->free();
  };
  try {
    FSystemPrinter->ApplyTo(*filer);
    FSystemFiler->ApplyTo(*filer);
    // The writer names its temporary file itself: an empty name afterwards
    // means that none was made.
    if (filer->StreamMode == smTempFile) filer->FileName.clear();
    // With a file destination and no renderer, a non-native job needs no further step: the
    // snapshot itself is the output, written directly under OutputFileName whatever StreamMode
    // says.
    if (Destination == rdFile && !FRenderer) {
      if (NativeOutput) {
        filer->SetOutputFile(OutputFileName);
      } else {
        filer->StreamMode = smFile;
        filer->FileName = OutputFileName;
      }
    }
    AssignEvents(*filer);
    CallStatus(omShow);
    filer->Execute();
    FMacroStrings->Assign(filer->MacroStrings());
    Aborted = filer->Aborted();
    FGenerated = true;
  } catch (...) {
    finish();
    // When printing would follow, the form is left up here and Execute's guard frees it.
    if (Destination == rdPreview || (Destination == rdFile && !NativeOutput)) FreeStatusQuietly();
    throw;
  }
  finish();
  // For a printer or native file the form stays up, and Print goes on using it and its label.
  if (Destination == rdPreview || (Destination == rdFile && !NativeOutput)) CallStatus(omFree);
}

void TReportSystem::Print() {
  Aborted = true;
  EnsureStatusHandler();
  const bool noGenerate = HasOption(soNoGenerate);
  TBaseReport* report = nullptr;
  bool ready = true, noPrinter = false;
  auto finish = [&] {
    FBaseReport = nullptr;
    if (report) report->free();
    report = nullptr;
  };
  try {
    if (PlaysSnapshot()) {
      // Generate, when it ran, has already created the status form. With soNoGenerate it returned
      // early, so the form has to be created here.
      if (noGenerate) CallStatus(omCreate);
      auto* player = Create<TFilePrinter>(Owner());
      report = player;
      FBaseReport = player;
      player->FreeNotification(this);
      player->SetMacroStrings(*FMacroStrings);
      player->OnDecodeImage = OnDecodeImage;
      // A snapshot from elsewhere must not override the printer settings.
      if (noGenerate) player->KeepPrinterSettings = true;
      FSystemPrinter->ApplyTo(*player);
      // Comes after ApplyTo, which would otherwise leave the player with the units from the
      // printer settings.
      player->SetUnits(unInch);
      if (FGenerated) {
        // Range and scale were applied when the snapshot was made, and its
        // pages are numbered from 1: play them all.
        player->FirstPage = 1;
        player->LastPage = std::numeric_limits<int32_t>::max();
        player->SetScaleX(100);
        player->SetScaleY(100);
        player->SnapshotFromThisJob = true;
      }
      FSystemFiler->ApplyTo(*player);
      if (Destination == rdFile) player->SetOutputFile(OutputFileName);
      // The label belongs to the form from the generation step, so it is used only while that form
      // is still up.
      if (FStatusUp && FStatusLabel) player->SetStatusLabel(FStatusLabel);
      if (noGenerate) CallStatus(omShow);
      // The player shows its message for a snapshot it cannot open and ends
      // without an error; the job must not then report success.
      ready = player->OpenStream();
    } else {
      // Printing directly means that no generation came before, so this branch creates the status
      // form itself.
      CallStatus(omCreate);
      auto* direct = Create<TPrintwick>(Owner());
      report = direct;
      FBaseReport = direct;
      direct->FreeNotification(this);
      FSystemPrinter->ApplyTo(*direct);
      AssignEvents(*direct);
      // Only a file destination prints into a file.
      direct->SetOutputFile(Destination == rdFile ? OutputFileName : std::string());
      CallStatus(omShow);
    }
    int32_t n = 1;
    if (RepeatCopies) {
      n = report->Copies();
      // The loop below makes the copies, so each pass must ask for one. Without this, 3 copies
      // would be requested in each of 3 passes.
      report->SetCopies(1);
    }
    report->StatusCopies = n;
    // Without RepeatCopies n stays 1 and the report keeps its own copy count. A cancelled copy
    // ends the loop, so the remaining ones are not started.
    for (int32_t i = 1; ready && i <= n; ++i) {
      report->CurrentCopy = i;
      report->Execute();
      if (report->Aborted()) break;
    }
    Aborted = !ready || report->Aborted();
    // Read here because finish frees the report; the exception itself waits until the report and
    // the status form are gone.
    noPrinter = Aborted && report->NoPrinters();
    if (!Aborted) CallStatus(omWait);
  } catch (...) {
    finish();
    FreeStatusQuietly();
    throw;
  }
  finish();
  CallStatus(omFree);
  // The message was shown (or, with no screen, went nowhere); the caller
  // learns from the silent abort that nothing printed, and why.
  if (noPrinter) throw EAbort(Trans("No printers are defined, aborting print job."));
}

void TReportSystem::Render() {
  if (FStatusUp) CallStatus(omFree);
  if (!FRenderer) return;
  // Holds only streams opened in this method, which are freed on return or error. The job's or
  // caller's stream is reached through the plain pointer and left alive.
  TOwned<TStream> owned;
  TStream* stream = nullptr;
  std::string snapshotFile;
  switch (FSystemFiler->StreamMode) {
    case smMemory:
      // Read where it is, in memory or spilled to its file: a copy would
      // hold the whole snapshot again.
      if (FSystemFiler->Stream) {
        stream = FSystemFiler->Stream;
        // Generation leaves the position behind the last byte written, so reading has to start
        // over from the beginning.
        stream->SetPosition(0);
      } else {
        // Without a job stream, as when Render is called outside Execute, the renderer step gets
        // an empty stream instead of a null pointer.
        owned.reset(Create<TMemoryStream>());
        stream = owned.get();
      }
      break;
    case smUser:
      if (!FSystemFiler->Stream) RaiseError(Trans("StreamMode is smUser but Stream is nil"));
      stream = FSystemFiler->Stream;
      break;
    case smFile:
    case smTempFile:
      // Read as it goes: converting a long snapshot holds a page, not the file.
      owned.reset(Create<TBufferedFileStream>(FSystemFiler->FileName));
      stream = owned.get();
      // Stays empty for the stream modes, which have no file name to pass on.
      snapshotFile = FSystemFiler->FileName;
      break;
  }
  RenderSnapshot(*stream, *FRenderer, OutputFileName, snapshotFile);
}

void TReportSystem::Preview() {
  if (!OverridePreview)
    OverridePreview = [](TReportSystem* RS, TOverrideMode Mode, TComponent*& Form) {
      RS->DefaultOverridePreview(Mode, Form);
    };
  // No preview object is created here: the handler has to build and show it, using this system's
  // settings.
  RunForm(OverridePreview);
}

}  // namespace zefa
