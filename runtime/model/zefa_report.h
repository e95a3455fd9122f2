// One report of a project: a project item whose children are its pages, with
// its print settings, the order its pages print in and the pages (own and
// global) the designer has open for it.
//
// Report block in the project file:
//   string  ActivePageName                   (files of version 30004 and up)
//   index P, P times (byte 0, string name)  the report's own pages
//   index L, L times string                  names of the loaded pages
//   record                                   the report without children
//   P blocks                                 each page's content
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_project_item.h"

namespace zefa {

class TBaseReport;
class TReportSystem;
class TZefaBaseSecurity;
class TZefaProjectManager;

constexpr int32_t kProjectFileVersion = 40005;

// What a report asks of the project that holds it (the project manager
// answers), so that the report knows its project by no more than this.
class IZefaReportProject {
 public:
  // The version of the project file being read.
  virtual int32_t ReportFileVersion() const = 0;
  // SetDataChanged (True).
  virtual void ReportChanged() = 0;
  // An opened report may have read references to resolve (FreeForwardRefs).
  virtual void ReportOpened() = 0;

 protected:
  ~IZefaReportProject() = default;
};

class TZefaReport : public TZefaProjectItem {
  ZF_CLASS(TZefaReport)
 public:
  explicit TZefaReport(TComponent* AOwner);
  void beforeDestruction() override;
  uint8_t ZefaRoles() const override { return zrProjectItem | zrReport; }

  // ---- Published ----
  bool GetAlwaysGenerate() const { return alwaysGenerate_; }
  void SetAlwaysGenerate(bool Value) { alwaysGenerate_ = Value; }
  const std::string& GetCategory() const { return category_; }
  void SetCategory(const std::string& Value) { category_ = Value; }
  int32_t GetCopies() const { return copies_; }
  void SetCopies(int32_t Value) { copies_ = Value; }
  TZefaPage* GetFirstPage() const { return firstPage_; }
  void SetFirstPage(TZefaPage* Value) { firstPage_ = Value; }
  // Null while absent.
  TZefaComponentList* GetPageList() const { return pageList_; }
  // Copies the entries; a null or empty value frees the list.
  void SetPageList(TZefaComponentList* Value);
  TZefaPrinterCollate GetCollate() const { return collate_; }
  void SetCollate(TZefaPrinterCollate Value) { collate_ = Value; }
  TZefaPrinterDuplex GetDuplex() const { return duplex_; }
  void SetDuplex(TZefaPrinterDuplex Value) { duplex_ = Value; }
  int32_t GetMaxPages() const { return maxPages_; }
  void SetMaxPages(int32_t Value) { maxPages_ = Value; }
  TStringList* GetParameters() const { return Parameters(); }
  void SetParametersProp(TStringList* Value) { SetParameters(Value); }
  TStringList* GetPIVars() const { return PIVars(); }
  void SetPIVarsProp(TStringList* Value) { SetPIVars(Value); }
  const std::string& GetPrinter() const { return printer_; }
  void SetPrinter(const std::string& Value) { printer_ = Value; }
  TZefaPrinterResolution GetResolution() const { return resolution_; }
  void SetResolution(TZefaPrinterResolution Value) { resolution_ = Value; }
  TZefaBaseSecurity* GetSecurityControl() const { return securityControl_; }
  void SetSecurityControl(TZefaBaseSecurity* Value) { securityControl_ = Value; }

  // ---- State ----
  std::string ActivePageName;
  int GetLoadedCount() const { return static_cast<int>(loadedPages_.size()); }
  // Null outside 0 .. count - 1.
  TZefaPage* GetLoaded(int Index) const;
  const std::vector<TZefaPage*>& LoadedPages() const { return loadedPages_; }
  // Null outside a project.
  TZefaProjectManager* ProjectManager() const;

  void LoadPage(TZefaPage* Page);
  void UnloadPage(TZefaPage* Page);
  TZefaPage* NewPage();
  // Turns the page names read with the report block into LoadedPages.
  void ResolveLoadedPages();

  // ---- Redefined ----
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void SaveToStreamHelper(TStreamHelper* Helper) override;
  void LoadFromStreamHelper(TStreamHelper* Helper) override;
  void Open() override;
  void Close() override;
  void Compile() override;

  // ---- The report run (report_run.cpp) ----
  // Prints a private copy of the report and what it references through
  // Engine (null, a report system or a base report); the edited project is
  // left as it was, whatever the copy's events do.
  void Execute(TObject* Engine);
  // Prints this report object (the copy) with Engine.
  void Run(TObject* Engine);
  // The engine's handlers while Run has them hooked.
  void PrintPages(TObject* Sender);
  void BeforePrintHandler(TObject* Sender);
  void AfterPrintHandler(TObject* Sender);
  // The temporary project of the copy, only while Execute runs.
  TZefaProjectManager* RunProject = nullptr;

 protected:
  // A loaded page that is freed leaves the report's lists, also when nobody
  // unloaded it first.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool alwaysGenerate_ = false;
  std::string category_;
  int32_t copies_ = 0;
  TZefaPage* firstPage_ = nullptr;
  TZefaComponentList* pageList_ = nullptr;
  TZefaPrinterCollate collate_ = pcDefault;
  TZefaPrinterDuplex duplex_ = pdDefault;
  int32_t maxPages_ = 0;
  std::string printer_;
  TZefaPrinterResolution resolution_ = prDefault;
  TZefaBaseSecurity* securityControl_ = nullptr;
  std::vector<TZefaPage*> loadedPages_;
  std::vector<std::string> pendingLoaded_;
  TNotifyEvent savedOnPrint_, savedOnBeforePrint_, savedOnAfterPrint_;
  // Points an engine's three print handlers at this report; the ones it had
  // are chained from the report's own.
  void HookHandlers(TNotifyEvent& OnPrint, TNotifyEvent& OnBeforePrint, TNotifyEvent& OnAfterPrint);
  IZefaReportProject* ReportProject() const;
  void RunOnBaseReport(TBaseReport* Engine);
  void RunOnReportSystem(TReportSystem* Engine);
  void RunWithNewReportSystem();
};

// What a run asks of the data communication system, installed by the data
// layer. A run takes no control of it: the direct data views that talk to
// hosts of other processes hold it while they are connected, so runs that
// read no such view never wait for another.
struct TDataControlProcs {
  // The next connection a view opens refreshes the connection lists first.
  void (*MarkRefresh)() = nullptr;
  // Starts connecting, beside the run's start-up, what the run's data
  // objects (the run's copy) will read through; the run holds the result
  // to its end, which waits for what is still connecting.
  std::shared_ptr<void> (*PrepareLinks)(const std::vector<TZefaProjectItem*>& DataObjects) = nullptr;
};
extern TDataControlProcs DataControlProcs;

}  // namespace zefa
