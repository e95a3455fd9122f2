#include "runtime/model/zefa_report.h"

#include <algorithm>
#include <memory>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_object_stubs.h"
#include "runtime/model/names.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/zefa_container.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/printer_device.h"
#include "runtime/output/job/report_system.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaReport, TZefaProjectItem, "zefa_report")

namespace {
constexpr int32_t kActivePageNameVersion = 30004;
}

TZefaReport::TZefaReport(TComponent* AOwner) : TZefaProjectItem(AOwner) {}

void TZefaReport::beforeDestruction() {
  TZefaProjectItem::beforeDestruction();
  loadedPages_.clear();
  FreeAndNil(pageList_);
}

TZefaProjectManager* TZefaReport::ProjectManager() const {
  return dynamic_cast<TZefaProjectManager*>(ProjectComponent());
}

void TZefaReport::SetPageList(TZefaComponentList* Value) {
  if (Value == pageList_) return;
  if (!Value || Value->Items.empty()) {
    FreeAndNil(pageList_);
    return;
  }
  if (!pageList_) pageList_ = Create<TZefaComponentList>();
  pageList_->Items = Value->Items;
}

TZefaPage* TZefaReport::GetLoaded(int Index) const {
  if (Index < 0 || Index >= GetLoadedCount()) return nullptr;
  return loadedPages_[static_cast<size_t>(Index)];
}

void TZefaReport::LoadPage(TZefaPage* Page) {
  loadedPages_.push_back(Page);
  Page->Open();
  if (SaveEnvOnly)
    if (auto* pm = ProjectManager()) pm->SetDataChanged(true);
}

void TZefaReport::UnloadPage(TZefaPage* Page) {
  if (!Page) return;
  Page->Close();
  std::erase(loadedPages_, Page);
  if (SaveEnvOnly)
    if (auto* pm = ProjectManager()) pm->SetDataChanged(true);
}

TZefaPage* TZefaReport::NewPage() {
  auto* page = Create<TZefaPage>(this);
  page->SetParent(this);
  auto* pm = ProjectManager();
  page->SetName(pm ? pm->UniqueName("Page", this, false) : ZefaUniqueName("Page", this, false));
  LoadPage(page);
  if (pm) pm->SetDataChanged(true);
  return page;
}

void TZefaReport::ResolveLoadedPages() {
  std::vector<std::string> names;
  names.swap(pendingLoaded_);
  auto* pm = ProjectManager();
  if (!pm) return;
  for (const std::string& n : names)
    if (auto* page = dynamic_cast<TZefaPage*>(pm->FindZefaComponent(n, this))) loadedPages_.push_back(page);
}

void TZefaReport::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaProjectItem::Changing(Old, New);
  // A new component is announced with Old null: nothing refers to it yet.
  if (!Old) return;
  if (firstPage_ == Old) firstPage_ = dynamic_cast<TZefaPage*>(New);
  if (static_cast<TZefaComponent*>(securityControl_) == Old)
    securityControl_ = dynamic_cast<TZefaBaseSecurity*>(New);
  if (pageList_) {
    auto* page = dynamic_cast<TZefaPage*>(New);
    auto& items = pageList_->Items;
    for (size_t i = items.size(); i-- > 0;)
      if (items[i] == Old) {
        if (page)
          items[i] = page;
        else
          items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  if (!New || !dynamic_cast<TZefaPage*>(New)) {
    std::erase(loadedPages_, Old);
  } else {
    for (auto& p : loadedPages_)
      if (p == Old) p = static_cast<TZefaPage*>(New);
  }
}

void TZefaReport::SaveToStreamHelper(TStreamHelper* Helper) {
  Helper->WriteString(ActivePageName);
  std::vector<TZefaPage*> pages;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* p = dynamic_cast<TZefaPage*>(Child(i))) pages.push_back(p);
  Helper->WriteIndex(static_cast<int64_t>(pages.size()));
  for (TZefaPage* p : pages) {
    Helper->WriteByte(0);
    Helper->WriteString(p->Name());
  }
  Helper->WriteIndex(static_cast<int64_t>(loadedPages_.size()));
  for (TZefaPage* p : loadedPages_) Helper->WriteString(p->Name());
  {
    std::unique_ptr<TZefaWriter, void (*)(TZefaWriter*)> w(Create<TZefaWriter>(Helper),
                                                          [](TZefaWriter* p) { p->free(); });
    w->WriteComponent(this, false);
  }
  for (TZefaPage* p : pages) {
    Helper->StartWriteBlock();
    p->SaveToStreamHelper(Helper);
    Helper->FinishWriteBlock();
  }
}

void TZefaReport::LoadFromStreamHelper(TStreamHelper* Helper) {
  auto* pm = ProjectManager();
  const int32_t version = pm ? pm->FileVersion : kProjectFileVersion;
  if (version >= kActivePageNameVersion) ActivePageName = Helper->ReadString();
  const int32_t pageCount = Helper->ReadIndex();
  std::vector<TZefaPage*> pages;
  for (int32_t i = 0; i < pageCount; ++i) {
    if (Helper->ReadByte() != 0) throw EClassNotFound(Trans("TZefaProjectItem class not found"));
    auto* page = Create<TZefaPage>(this);
    page->SetParent(this);
    pages.push_back(page);
    page->SetName(Helper->ReadString());
  }
  const int32_t loadedCount = Helper->ReadIndex();
  pendingLoaded_.clear();
  for (int32_t i = 0; i < loadedCount; ++i) pendingLoaded_.push_back(Helper->ReadString());
  // The report's own pages are always loaded.
  for (TZefaPage* p : pages) {
    bool listed = false;
    for (const std::string& n : pendingLoaded_)
      if (SameStr(n, p->Name())) listed = true;
    if (!listed) pendingLoaded_.push_back(p->Name());
  }
  {
    std::unique_ptr<TZefaReader, void (*)(TZefaReader*)> r(Create<TZefaReader>(Helper),
                                                          [](TZefaReader* p) { p->free(); });
    r->MasterProject = pm ? pm->MasterProject() : nullptr;
    r->ReadIntoComponent(this);
  }
  for (TZefaPage* p : pages) {
    Helper->StartReadBlock();
    p->LoadFromStreamHelper(Helper);
    Helper->FinishReadBlock();
  }
}

void TZefaReport::Open() {
  if (!Active()) {
    TZefaProjectItem::Open();
    for (int i = 0; i < ChildCount(); ++i)
      if (auto* p = dynamic_cast<TZefaPage*>(Child(i))) p->Open();
    for (TZefaPage* p : loadedPages_)
      if (p->IsGlobal()) p->Open();
  }
  if (auto* pm = ProjectManager()) pm->FreeForwardRefs();
}

void TZefaReport::Close() {
  if (!Active()) return;
  TZefaProjectItem::Close();
  for (TZefaPage* p : loadedPages_) p->Close();
}

void TZefaReport::Compile() {
  TZefaProjectItem::Compile();
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* item = dynamic_cast<TZefaProjectItem*>(Child(i))) item->Compile();
}

// ---- The report run --------------------------------------------------------------

namespace {

template <class T>
struct FreeOnExit {
  T* p;
  ~FreeOnExit() {
    if (p) p->free();
  }
};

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

}  // namespace

void TZefaReport::Execute(TObject* Engine) {
  TZefaProjectManager* pm = ProjectManager();
  if (!pm) ZefaError(Trans("The report belongs to no project"));
  // A nested run (a script executing a report) gives the flag back to the
  // outer one instead of clearing it.
  const bool wasExecuting = ExecutingReport;
  ExecutingReport = true;
  struct Restore {
    TZefaReport* self;
    bool executing;
    ~Restore() {
      self->RunProject = nullptr;
      ExecutingReport = executing;
    }
  } restore{this, wasExecuting};
  FreeOnExit<TMemoryStream> stream{Create<TMemoryStream>()};
  pm->ExportItems(this, *stream.p);

  FreeOnExit<TZefaContainerControl> holder{Create<TZefaContainerControl>(nullptr)};
  RunProject = Create<TZefaProjectManager>(holder.p);
  RunProject->MasterProjectRef = pm;
  try {
    stream.p->SetPosition(0);
    RunProject->RunCopy = true;
    RunProject->LoadFromStream(*stream.p);
    RunProject->Params->Assign(pm->Params);
  } catch (...) {
    RunProject->MasterProjectRef = nullptr;
    throw;
  }
  RunProject->MasterProjectRef = nullptr;

  // An empty FullName is not written, so the copy's follows its Name: the
  // copy holds only this report anyway.
  TZefaReport* copy = RunProject->FindReport(GetFullName(), true);
  if (!copy && RunProject->Reports.size() == 1) copy = RunProject->Reports.front();
  if (!copy) copy = RunProject->FindReport(Name(), false);
  if (!copy) ZefaError(Trans("The report could not be copied for printing"));
  copy->Run(Engine);
}

void TZefaReport::Run(TObject* Engine) {
  TZefaProjectManager* pm = ProjectManager();
  if (!pm) ZefaError(Trans("The report belongs to no project"));
  pm->InitModule();
  if (CurrentDesigner) CurrentDesigner->ClearSelection();
  SaveDesigned();
  for (TZefaPage* p : pm->GlobalPages) p->SaveDesigned();
  // The data communication system (its connection-list refresh and its
  // control) comes with the data views; without it the run goes on.
  pm->BeforeReport();
  pm->Printing = true;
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

namespace {

// The engine's three handlers and units factor, put back also when the job
// fails or is cancelled: left hooked, the handlers would point into the
// copy that Execute frees.
template <class Engine>
struct HookGuard {
  Engine* engine;
  std::function<void(double)> setFactor;
  double factor;
  bool hooked = false;
  TNotifyEvent onPrint{}, onBefore{}, onAfter{};
  // Keeps the handlers the engine has now, to be put back.
  void Save() {
    onPrint = engine->OnPrint;
    onBefore = engine->OnBeforePrint;
    onAfter = engine->OnAfterPrint;
    hooked = true;
  }
  ~HookGuard() {
    if (hooked) {
      engine->OnPrint = onPrint;
      engine->OnBeforePrint = onBefore;
      engine->OnAfterPrint = onAfter;
    }
    setFactor(factor);
  }
};

}  // namespace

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
  HookGuard<TReportSystem> guard{Engine, [printer](double f) { printer->SetUnitsFactor(f); },
                                 printer->UnitsFactor()};
  printer->SetUnitsFactor(1);
  // A report run from inside a job (a script executing a report) prints
  // into the job under way.
  if (TBaseReport* running = Engine->BaseReport(); running && running->Printing()) {
    pm->BaseReport = running;
    PrintPages(running);
    return;
  }
  guard.Save();
  HookHandlers(Engine->OnPrint, Engine->OnBeforePrint, Engine->OnAfterPrint);
  if (alwaysGenerate_) Engine->SystemOptions |= SystemOptionBit(soUseFiler);
  Engine->Execute();
}

void TZefaReport::RunWithNewReportSystem() {
  // The library has no main form to own it: the run frees it.
  FreeOnExit<TReportSystem> system{Create<TReportSystem>(nullptr)};
  TReportSystem* rs = system.p;
  rs->DefaultDest = PrintDestination;
  rs->TitleSetup = Trans("Output Options");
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
  HookGuard<TBaseReport> guard{Engine, [Engine](double f) { Engine->SetUnitsFactor(f); }, Engine->UnitsFactor()};
  Engine->SetUnitsFactor(1);
  if (Engine->Printing()) {
    pm->BaseReport = Engine;
    PrintPages(Engine);
    return;
  }
  guard.Save();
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

}  // namespace zefa
