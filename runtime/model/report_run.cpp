#include "runtime/model/report_run.h"

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_container.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_report.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/output/base_report.h"
#include "runtime/classes/translation.h"
#include "runtime/output/job/report_system.h"
#include "runtime/output/job/snapshot_render.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa {

TDataControlProcs DataControlProcs;

TZefaProjectManager* TZefaReport::ProjectManager() const {
  return dynamic_cast<TZefaProjectManager*>(ProjectComponent());
}

namespace {

// A bin by the page's custom name, else by its number among the shared
// device's bins (only when that device has been made).
void ApplyBin(TZefaPage* Page, TBaseReport* Report) {
  if (!Page->GetBinCustom().empty()) {
    Report->SelectBin(Page->GetBinCustom());
    return;
  }
  if (Page->GetBin() == -1) return;
  TPKPrinterDevice* device = GlobalPrinterDevice();
  if (!device) return;
  TStrings* bins = device->Bins();
  if (!bins) return;
  std::vector<std::string> names;
  for (int i = 0; i < bins->Count(); ++i)
    if (static_cast<int32_t>(reinterpret_cast<intptr_t>(bins->GetObject(i))) == Page->GetBin())
      names.push_back(bins->Get(i));
  for (const std::string& n : names) Report->SelectBin(n);
}

// The name a preview without a title of its own shows: the report's
// description, else its name.
std::string PreviewName(const TZefaReport& Report) {
  return Report.GetDescription().empty() ? Report.Name() : Report.GetDescription();
}

}  // namespace

void TZefaReport::Execute(TObject* Engine) {
  TZefaProjectManager* pm = ProjectManager();
  if (!pm) ZefaError(Trans("The report belongs to no project"));
  // A nested run (a script executing a report) gives the flag back to the
  // outer one instead of clearing it.
  TRestoreOnExit<bool> restoreExecuting(ExecutingReport);
  ExecutingReport = true;
  TScopeGuard forgetCopy{[this] { RunProject = nullptr; }};
  auto stream = MakeOwned<TMemoryStream>();
  pm->ExportItems(this, *stream);

  auto holder = MakeOwned<TZefaContainerControl>(nullptr);
  RunProject = Create<TZefaProjectManager>(holder.get());
  {
    TScopeGuard forgetMaster{[this] { RunProject->MasterProjectRef = nullptr; }};
    RunProject->MasterProjectRef = pm;
    stream->SetPosition(0);
    RunProject->RunCopy = true;
    RunProject->LoadFromStream(*stream);
    RunProject->AssignParams(*pm);
  }

  // An empty FullName is not written, so the copy's follows its Name: the
  // copy holds only this report anyway.
  TZefaReport* copy = RunProject->FindReport(GetFullName(), true);
  if (!copy && RunProject->Reports.size() == 1) copy = RunProject->Reports.front();
  if (!copy) copy = RunProject->FindReport(Name(), false);
  if (!copy) ZefaError(Trans("The report could not be copied for printing"));
  // The databases connect while the run sets up its printer, fonts and
  // pages; a view's first query takes its link (or the connect's error).
  const std::shared_ptr<void> links =
      DataControlProcs.PrepareLinks ? DataControlProcs.PrepareLinks(RunProject->DataObjects) : nullptr;
  copy->Run(Engine);
}

void TZefaReport::Run(TObject* Engine) {
  TZefaProjectManager* pm = ProjectManager();
  if (!pm) ZefaError(Trans("The report belongs to no project"));
  pm->InitModule();
  if (CurrentDesigner) CurrentDesigner->ClearSelection();
  SaveDesigned();
  for (TZefaPage* p : pm->GlobalPages) p->SaveDesigned();
  if (DataControlProcs.MarkRefresh) DataControlProcs.MarkRefresh();
  pm->BeforeReport();
  pm->Printing = true;
  // Not a guard: the after-report step may fail after a good run, and that failure must propagate.
  auto finish = [&] {
    pm->AfterReport();
    if (CurrentDesigner) CurrentDesigner->Invalidate();
    pm->Printing = false;
  };
  try {
    if (auto* system = dynamic_cast<TReportSystem*>(Engine)) {
      RunOnReportSystem(system);
    } else if (auto* report = dynamic_cast<TBaseReport*>(Engine)) {
      RunOnBaseReport(report);
    } else if (Engine) {
      throw EInvalidCast(Trans("Invalid class typecast"));
    } else {
      RunWithNewReportSystem();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TZefaReport::HookHandlers(TNotifyEvent& OnPrint, TNotifyEvent& OnBeforePrint, TNotifyEvent& OnAfterPrint) {
  savedOnPrint_ = OnPrint;
  savedOnBeforePrint_ = OnBeforePrint;
  savedOnAfterPrint_ = OnAfterPrint;
  OnPrint = [this](TObject* Sender) { PrintPages(Sender); };
  OnBeforePrint = [this](TObject* Sender) { BeforePrintHandler(Sender); };
  OnAfterPrint = [this](TObject* Sender) { AfterPrintHandler(Sender); };
}

void TZefaReport::RunOnReportSystem(TReportSystem* Engine) {
  TZefaProjectManager* pm = ProjectManager();
  TSystemPrinter* printer = Engine->SystemPrinter();
  // The units factor and (once hooked) the three handlers are put back also
  // when the job fails or is cancelled: left hooked, the handlers would
  // point into the copy that Execute frees.
  TScopeGuard restoreFactor{[printer, factor = printer->UnitsFactor()] { printer->SetUnitsFactor(factor); }};
  printer->SetUnitsFactor(1);
  // A report run from inside a job (a script executing a report) prints
  // into the job under way.
  if (TBaseReport* running = Engine->BaseReport(); running && running->Printing()) {
    pm->BaseReport = running;
    PrintPages(running);
    return;
  }
  TRestoreOnExit<TNotifyEvent> onPrint(Engine->OnPrint), onBefore(Engine->OnBeforePrint), onAfter(Engine->OnAfterPrint);
  // A preview without a title of its own names the report.
  TRestoreOnExit<std::string> title(Engine->TitlePreview);
  if (Engine->TitlePreview.empty()) Engine->TitlePreview = PreviewName(*this);
  HookHandlers(Engine->OnPrint, Engine->OnBeforePrint, Engine->OnAfterPrint);
  if (alwaysGenerate_) Engine->SystemOptions |= SystemOptionBit(soUseFiler);
  Engine->Execute();
}

void TZefaReport::RunWithNewReportSystem() {
  // The library has no main form to own it: the run frees it.
  auto system = MakeOwned<TReportSystem>(nullptr);
  TReportSystem* rs = system.get();
  rs->DefaultDest = PrintDestination;
  rs->TitleSetup = Trans("Output Options");
  rs->TitlePreview = PreviewName(*this);
  if (AllowSetup)
    rs->SystemSetups |= SystemSetupBit(ssAllowSetup);
  else
    rs->SystemSetups &= static_cast<TSystemSetups>(~SystemSetupBit(ssAllowSetup));
  TSystemPreview* preview = rs->SystemPreview();
  preview->GridHoriz = PreviewGridHoriz;
  preview->GridVert = PreviewGridVert;
  TPen pen;
  pen.Assign(preview->GridPen());
  pen.SetColor(PreviewGridColor);
  pen.SetStyle(PreviewGridPenStyle);
  preview->SetGridPen(pen);
  preview->RulerType = static_cast<TRulerType>(PreviewRulerType);
  preview->MarginPercent = 2.5;
  preview->SetShadowDepth(PreviewShadowDepth);
  preview->ZoomInc = PreviewZoomInc;
  preview->SetZoomFactor(PreviewZoomFactor);
  preview->FormState = PreviewWindowState;
  preview->SetMonochrome(PreviewMonochrome);
  rs->SystemFiler()->AccuracyMethod = amAppearance;
  if (alwaysGenerate_) rs->SystemOptions |= SystemOptionBit(soUseFiler);
  // Nothing to chain: the new system has no handlers of its own.
  HookHandlers(rs->OnPrint, rs->OnBeforePrint, rs->OnAfterPrint);
  rs->SystemFiler()->StreamMode = smTempFile;
  rs->Execute();
}

void TZefaReport::RunOnBaseReport(TBaseReport* Engine) {
  TZefaProjectManager* pm = ProjectManager();
  // As on a report system: the factor and the handlers go back whatever happens.
  TScopeGuard restoreFactor{[Engine, factor = Engine->UnitsFactor()] { Engine->SetUnitsFactor(factor); }};
  Engine->SetUnitsFactor(1);
  if (Engine->Printing()) {
    pm->BaseReport = Engine;
    PrintPages(Engine);
    return;
  }
  TRestoreOnExit<TNotifyEvent> onPrint(Engine->OnPrint), onBefore(Engine->OnBeforePrint), onAfter(Engine->OnAfterPrint);
  HookHandlers(Engine->OnPrint, Engine->OnBeforePrint, Engine->OnAfterPrint);
  Engine->Execute();
}

void TZefaReport::BeforePrintHandler(TObject* Sender) {
  auto* report = dynamic_cast<TBaseReport*>(Sender);
  if (!report) return;
  if (auto* pm = ProjectManager()) pm->BaseReport = report;
  if (!printer_.empty()) report->SelectPrinter(printer_);
  if (collate_ != pcDefault) report->SetCollate(collate_ == pcTrue);
  if (duplex_ != pdDefault) report->SetDuplex(static_cast<uint8_t>(duplex_));
  if (resolution_ != prDefault) {
    if (platform::DevMode* m = report->GetDevMode()) {
      // prDraft .. prHigh are the device mode's qualities -1 .. -4.
      m->PrintQuality = static_cast<int16_t>(-1 - static_cast<int>(resolution_));
      m->Fields |= platform::DM_PRINTQUALITY;
    }
  }
  if (copies_ > 0) report->SetCopies(copies_);
  TZefaPage* first = pageList_ && !pageList_->Items.empty() ? dynamic_cast<TZefaPage*>(pageList_->Items.front())
                                                             : firstPage_;
  if (first) {
    if (first->GetPaperSize() == 256)
      report->SetPaperSize(0, first->GetPageWidth(), first->GetPageHeight());
    else if (first->GetPaperSize() != -1)
      report->SetPaperSize(first->GetPaperSize(), 0, 0);
    if (first->GetOrientation() != poDefault) report->SetOrientation(first->GetOrientation());
    ApplyBin(first, report);
  }
  if (savedOnBeforePrint_) savedOnBeforePrint_(Sender);
}

void TZefaReport::AfterPrintHandler(TObject* Sender) {
  if (auto* pm = ProjectManager()) pm->BaseReport = GBaseReport;
  if (savedOnAfterPrint_) savedOnAfterPrint_(Sender);
}

void TZefaReport::PrintPages(TObject* Sender) {
  auto* report = dynamic_cast<TBaseReport*>(Sender);
  if (!report) return;
  report->NoLineMerge = true;
  int32_t remaining = maxPages_;
  size_t listIndex = 0;
  TZefaPage* page = pageList_ && !pageList_->Items.empty() ? nullptr : firstPage_;
  bool first = true;
  std::vector<TZefaPage*> returnTo;
  for (;;) {
    if (!page) {
      if (returnTo.empty()) {
        if (!pageList_ || listIndex >= pageList_->Items.size()) break;
        page = dynamic_cast<TZefaPage*>(pageList_->Items[listIndex++]);
        if (!page) continue;
      } else {
        page = returnTo.back();
        returnTo.pop_back();
      }
    }
    if (!first) {
      if (page->GetOrientation() != poDefault) report->SetOrientation(page->GetOrientation());
      ApplyBin(page, report);
      report->NewPage();
    }
    first = false;
    page->PrintAll(report);
    const bool finished = page->IsFinished();
    TZefaPage* next = page->GetGotoPage();
    switch (page->GetGotoMode()) {
      case gmGotoDone:
        if (finished) page = next;
        break;
      case gmGotoNotDone:
        page = finished ? nullptr : next;
        break;
      case gmCallEach:
        if (next) {
          if (!finished) returnTo.push_back(page);
          page = next;
        } else if (finished) {
          page = nullptr;
        }
        break;
    }
    if (remaining > 0 && --remaining == 0) break;
  }
}

// ---- A host's run --------------------------------------------------------------------

TZefaReport& ReportToRun(TZefaProjectManager& Project, const std::string& Name) {
  TZefaReport* report = Name.empty() ? Project.ActiveReport : Project.FindReport(Name, true);
  if (!report) ZefaError(Format(Trans("no report \"%s\" in %s"), {Name, Project.FileName}));
  return *report;
}

TReportRunResult RunReportToFile(TZefaProjectManager& Project, const std::string& ReportName, TPKRender& Renderer,
                                 const std::string& OutputFileName) {
  TZefaReport& report = ReportToRun(Project, ReportName);
  // A long report's snapshot moves to a temporary file past 4 MiB (as a
  // print job's does), so memory stays flat however many pages the data makes.
  auto snapshot = MakeOwned<TSpillStream>(int64_t{4} << 20);
  auto filer = MakeOwned<TReportFiler>(nullptr);
  filer->StreamMode = smUser;
  filer->SetStream(snapshot.get());
  filer->Title = report.GetFullName().empty() ? report.Name() : report.GetFullName();
  report.Execute(filer.get());
  // An aborted job leaves no snapshot to read: say so rather than fail reading it.
  if (filer->Aborted()) throw EPrintwick(Trans("The report was aborted before it finished; nothing was written."));
  RenderSnapshot(*snapshot, Renderer, OutputFileName);
  return {filer->Title, filer->CurrentPage()};
}

}  // namespace zefa
