// The project: reports, global pages and data objects with the project-wide
// settings, its file, unsaved-change tracking, unique names and the reader
// and writer of the project file (".zef").
//
// Project file, through a stream helper:
//   4 bytes  5A 45 46 1A                     signature
//   4 bytes  version, int32 little-endian    written as 40005
//   1 byte   header code 0
//   module section                           versions above 40004 only
//   string   active report name
//   record   the manager without children
//   item records to the end of the stream:  byte kind, string name,
//            (kind 6: string class name), block with the item's content.
//   Written: data objects as kind 6, global pages as 3, reports as 4, in
//   that order. Read: 2 a data view of older files, 3, 6; any other kind a
//   report.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/classes/string_list.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/zefa_project_item.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TBaseReport;
class TZefaBaseSecurity;
class TZefaModuleManager;
class TZefaPage;

// Called on import for an item whose name is taken; emptying Name skips it.
// It is asked while the import is rehearsed on a copy of the project and is
// shown the copy's item: it should only choose the name.
using TZefaImportConflictEvent = std::function<void(TZefaProjectItem* Item, std::string& Name)>;

class TZefaProjectManager : public TZefaProjectItem, public IZefaReferenceResolver, public IZefaReportProject {
  ZF_CLASS(TZefaProjectManager)
 public:
  explicit TZefaProjectManager(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;
  uint8_t ZefaRoles() const override { return zrProjectItem | zrProjectManager; }

  // ---- Published ----
  const std::string& GetAdminPassword() const { return adminPassword_; }
  void SetAdminPassword(const std::string& Value) { adminPassword_ = Value; }
  TStringList* GetCategories() const { return categories_; }
  void SetCategories(TStringList* Value);
  TStringList* GetParameters() const { return Parameters(); }
  void SetParametersProp(TStringList* Value) { SetParameters(Value); }
  TStringList* GetPIVars() const { return PIVars(); }
  void SetPIVarsProp(TStringList* Value) { SetPIVars(Value); }
  TZefaBaseSecurity* GetSecurityControl() const { return securityControl_; }
  void SetSecurityControl(TZefaBaseSecurity* Value) { securityControl_ = Value; }
  TPrintUnits GetUnits() const { return units_; }
  void SetUnits(TPrintUnits Value);
  double GetUnitsFactor() const { return unitsFactor_; }
  void SetUnitsFactor(double Value);

  // ---- State ----
  std::vector<TZefaReport*> Reports;
  std::vector<TZefaPage*> GlobalPages;
  std::vector<TZefaProjectItem*> DataObjects;
  TZefaReport* ActiveReport = nullptr;
  std::string ActiveReportName;
  std::string FileName;
  bool Saved = false;
  bool DataChanged = false;
  bool Printing = false;
  std::string Signature;
  int32_t FileVersion = 0;
  std::vector<TZefaProjectItem*>* ExportList = nullptr;
  bool ImportMode = false;
  bool ImportReplace = false;
  TZefaImportConflictEvent OnImportConflict;
  TStringList* Params = nullptr;
  bool StoreParams = false;
  TZefaProjectManager* MasterProjectRef = nullptr;
  bool RunCopy = false;
  TBaseReport* BaseReport = nullptr;
  TZefaModuleManager* ModuleManager() const { return moduleManager_; }

  TZefaComponent* MasterProject() const override;
  double ProjectUnitsPerInch() const override { return unitsFactor_; }
  bool ProjectPrinting() const override { return Printing; }
  std::string UniqueName(const std::string& Candidate, TComponent* Container, bool TryNameFirst) override;

  // ---- Whole files and streams ----
  // Reading goes through the whole image on a scratch project first, whose
  // items this project then takes over, so a damaged image leaves this
  // project as it was (the error passes to the caller). A run copy that
  // holds no items yet is read directly. An import is rehearsed on a copy of
  // this project, so an import that fails for any reason the copy meets too
  // leaves this project as it was; the conflict handler is then asked once
  // per conflict, during the rehearsal.
  void SaveToStream(TStream& Stream);
  void LoadFromStream(TStream& Stream);
  void SaveToStreamHelper(TStreamHelper* Helper) override;
  void LoadFromStreamHelper(TStreamHelper* Helper) override;
  void ExportItems(TZefaReport* Report, TStream& Stream);
  // An empty project with one report, named "Project1.zef".
  void New();
  void Load();
  // Written to a new file beside FileName that then replaces it.
  void Save();
  void ImportProject(const std::string& AFileName, bool ReplaceAll);
  void ExportProject(const std::string& AFileName, const std::vector<TZefaProjectItem*>& Items);

  // ---- Items ----
  TZefaReport* NewReport();
  TZefaPage* NewGlobalPage();
  TZefaProjectItem* NewDataObject(const TClassInfo& DataObjectClass);
  void DeleteItem(TZefaProjectItem* Item);
  void ActivateReport(TZefaReport* Report);
  void DeactivateReport();
  void Unload();
  void ClearItems();
  TZefaReport* FindReport(const std::string& Name, bool ByFullName) const;

  void SetParam(const std::string& Name, const std::string& Value);
  std::string GetParam(const std::string& Name) const;
  // A run-time parameter set from a row of data (a master row's key handed
  // to its detail query): what the value was read as, so that a query takes
  // it as a value and never as SQL text. The mark stays while the value
  // does; SetParam (the host, a script, a file) clears it. Typed: the value
  // is one column's (of Type; Null when it was null); otherwise it was made
  // from data of no one type.
  struct TDataParam {
    bool Typed = false;
    TPKDataType Type = dtString;
    bool Null = false;
  };
  void SetDataParam(const std::string& Name, const std::string& Value, const TDataParam& Source);
  // Null unless the parameter's value was set from data.
  const TDataParam* DataParam(const std::string& Name) const;
  // The run-time parameters of From, with their marks.
  void AssignParams(const TZefaProjectManager& From);
  void SetDataChanged(bool Value);
  void ClearChanged() { DataChanged = false; }

  // ---- Reference bookkeeping while reading ----
  TZefaComponent* FindZefaComponent(const std::string& Name, TComponent* Owner) override;
  void AddForwardRef(const std::string& Name, TObject* Instance, int Param, const TPropInfo* PropInfo,
                     TComponent* Owner) override;
  void AddLoadedName(const std::string& StoredName, TZefaComponent* Component) override;
  void ResolveForwardRefs(TZefaComponent* Component) override;
  void FreeForwardRefs();

  // ---- What its reports ask ----
  int32_t ReportFileVersion() const override { return FileVersion; }
  void ReportChanged() override { SetDataChanged(true); }
  void ReportOpened() override { FreeForwardRefs(); }

  // ---- Redefined ----
  void DefineProperties(TFiler* Filer) override;
  void ChangeOrder(TZefaComponent* Item, int How) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void Compile() override;

 protected:
  // An item that is freed leaves the project's lists, also when it was not
  // deleted through DeleteItem.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // The page of ActiveReport a dotted reference names (see the .cpp).
  TZefaComponent* ActivePageNamed(const std::string& Name);
  TZefaComponent* pageIndexReport_ = nullptr;
  uint64_t pageIndexGeneration_ = 0;
  std::unordered_map<std::string, TZefaComponent*> pageIndex_;

  struct ForwardRef {
    TZefaForwardRef Ref;
    TComponent* Owner;
    std::string Text;
  };
  void ReadProject(TStreamHelper* Helper);
  // The header, module section, active report name and manager record.
  void ReadSettings(TStreamHelper* Helper);
  // After the items: references, loaded pages, the active report, modules.
  void FinishRead();
  void DropReadState();
  void ClearSettings();
  void ImportImage(TMemoryStream& Image);
  void AdoptItems(TZefaProjectManager& Scratch, TStream& Image);
  void ReadParams(const std::string& Text);
  std::string WriteParams() const;
  void DropForwardRefsOf(TComponent* Item);
  void MarkItem(TComponent* X);
  void MarkReferences(TObject* Object, bool WithOwned);
  void WriteProjectFile(const std::string& AFileName, TStream& Image);

  std::string adminPassword_;
  TStringList* categories_ = nullptr;
  TZefaBaseSecurity* securityControl_ = nullptr;
  TPrintUnits units_ = unInch;
  double unitsFactor_ = 1.0;
  TZefaModuleManager* moduleManager_ = nullptr;
  // Upper-cased dotted name -> references waiting for it (ordered, so the
  // final pass runs in sorted order).
  std::multimap<std::string, ForwardRef>* forwardRefs_ = nullptr;
  std::map<std::string, TZefaComponent*>* loadedNames_ = nullptr;
  // Upper-cased parameter name -> where its value was read from.
  std::map<std::string, TDataParam> dataParams_;
  bool clearing_ = false;
};

// How many times a project image has been read through, item records and
// all, in this process (each load, run copy and import rehearsal counts).
int64_t ProjectFileReads();

// Registers the report and the project manager (queued under "ZFCL").
void ProjectRegister();
void DefineProjectProps();

}  // namespace zefa
