// The project manager and its project file: saving and reading the project,
// importing and exporting items, and the export of one report with what it
// references.
#include "runtime/model/project_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/services.h"
#include "runtime/classes/damaged_file.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_lists.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_module.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/output_enums.h"

namespace zefa {

namespace {

constexpr uint8_t kKindDataView = 2, kKindGlobalPage = 3, kKindReport = 4, kKindDataObject = 6;

int64_t projectFileReads = 0;

}  // namespace

// ---- The project file ----------------------------------------------------------

int64_t ProjectFileReads() { return projectFileReads; }

void TZefaProjectManager::SaveToStream(TStream& Stream) {
  SaveToStreamHelper(MakeOwned<TStreamHelper>(&Stream).get());
}

void TZefaProjectManager::SaveToStreamHelper(TStreamHelper* Helper) {
  Helper->WriteBuf(Signature.data(), 4);
  FileVersion = kProjectFileVersion;
  const uint8_t version[4] = {static_cast<uint8_t>(FileVersion & 0xFF), static_cast<uint8_t>((FileVersion >> 8) & 0xFF),
                              static_cast<uint8_t>((FileVersion >> 16) & 0xFF),
                              static_cast<uint8_t>((FileVersion >> 24) & 0xFF)};
  Helper->WriteBuf(version, 4);
  Helper->WriteByte(0);
  moduleManager_->SaveToStreamHelper(Helper);
  Helper->WriteString(ActiveReportName);
  MakeOwned<TZefaWriter>(Helper)->WriteComponent(this, false);
  auto writeItem = [&](TZefaProjectItem* item, uint8_t kind) {
    if (ExportList && std::find(ExportList->begin(), ExportList->end(), item) == ExportList->end()) return;
    Helper->WriteByte(kind);
    Helper->WriteString(item->Name());
    if (kind == kKindDataObject) Helper->WriteString(item->ClassName());
    Helper->StartWriteBlock();
    item->SaveToStreamHelper(Helper);
    Helper->FinishWriteBlock();
  };
  for (auto* d : DataObjects) writeItem(d, kKindDataObject);
  for (auto* p : GlobalPages) writeItem(p, kKindGlobalPage);
  for (auto* r : Reports) writeItem(r, kKindReport);
  if (!ExportList) {
    ClearChanged();
    Saved = true;
  }
}

void TZefaProjectManager::LoadFromStreamHelper(TStreamHelper* Helper) {
  TScopeGuard dropUnlessRead([this] { DropReadState(); });
  ReadProject(Helper);
  dropUnlessRead.Dismiss();
}

void TZefaProjectManager::DropReadState() {
  // References recorded by a failed read may point at anything it made.
  ActiveReport =
      ActiveReport && std::find(Reports.begin(), Reports.end(), ActiveReport) != Reports.end() ? ActiveReport : nullptr;
  delete forwardRefs_;
  forwardRefs_ = nullptr;
  delete loadedNames_;
  loadedNames_ = nullptr;
}

void TZefaProjectManager::ReadSettings(TStreamHelper* Helper) {
  char sig[4];
  Helper->ReadBuf(sig, 4);
  if (std::memcmp(sig, Signature.data(), 4) != 0 || Signature.size() != 4)
    ZefaError(Trans("Invalid Project Format"));
  uint8_t v[4];
  Helper->ReadBuf(v, 4);
  FileVersion = static_cast<int32_t>(static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 |
                                     static_cast<uint32_t>(v[2]) << 16 | static_cast<uint32_t>(v[3]) << 24);
  if (Helper->ReadByte() != 0) ZefaError(Trans("Invalid Project Header Code"));
  // An import keeps the library modules this project's items were
  // compiled against.
  if (FileVersion > 40004) moduleManager_->LoadFromStreamHelper(Helper, ImportMode);

  const std::string activeName = Helper->ReadString();
  // The manager record must name a project manager, whatever else it says.
  {
    TStream* s = Helper->Stream();
    const int64_t start = s->Position();
    Helper->ReadByte();
    const TClassInfo* cls = GetClass(Helper->ReadString());
    s->SetPosition(start);
    if (!cls || !cls->InheritsFrom(TZefaProjectManager::StaticClass())) ZefaError(Trans("Invalid Project Format"));
  }
  if (ImportMode) {
    // Read into a scratch manager so the project's own settings stay.
    auto scratch = MakeOwned<TZefaProjectManager>(nullptr);
    MakeOwned<TZefaReader>(Helper)->ReadIntoComponent(scratch.get());
  } else {
    ActiveReportName = activeName;
    auto reader = MakeOwned<TZefaReader>(Helper);
    reader->MasterProject = MasterProjectRef;
    reader->ReadIntoComponent(this);
  }
}

void TZefaProjectManager::ReadProject(TStreamHelper* Helper) {
  ++projectFileReads;
  ReadSettings(Helper);
  while (!Helper->AtEnd()) {
    const uint8_t kind = Helper->ReadByte();
    std::string name = Helper->ReadString();
    const bool isReport = kind != kKindDataView && kind != kKindGlobalPage && kind != kKindDataObject;
    // The only report, replaced by a report: deleted once its successor is
    // listed, so that no empty report is made to keep one in the project.
    TZefaReport* replacedLast = nullptr;
    if (ImportMode && !name.empty()) {
      if (auto* existing = dynamic_cast<TZefaProjectItem*>(FindZefaComponent(name, this));
          existing && existing->Owner() == this) {
        if (OnImportConflict) {
          OnImportConflict(existing, name);
          // A name the handler left taken goes by the rules below: the
          // import never fails for it.
          existing = name.empty() ? nullptr : dynamic_cast<TZefaProjectItem*>(FindZefaComponent(name, this));
          if (existing && existing->Owner() != this) existing = nullptr;
        }
        if (!existing) {
        } else if (ImportReplace && isReport && Reports.size() == 1 && Reports[0] == existing) {
          replacedLast = Reports[0];
        } else if (ImportReplace) {
          DeleteItem(existing);
        } else {
          name = UniqueName(name, this, false);
        }
      }
    }
    TZefaProjectItem* item = nullptr;
    if (kind == kKindDataView) {
      item = Create<TZefaDataView>(this);
      DataObjects.push_back(item);
    } else if (kind == kKindGlobalPage) {
      auto* page = Create<TZefaPage>(this);
      GlobalPages.push_back(page);
      item = page;
    } else if (kind == kKindDataObject) {
      const std::string className = Helper->ReadString();
      const TClassInfo& cls = FindClass(className);
      // Only a data object may stand where the file promises one.
      if (!cls.InheritsFrom(TZefaDataObject::StaticClass()) || !cls.CreateWithOwner)
        throw EClassNotFound(Format(Trans("Class %s is not a data object"), {className}));
      item = dynamic_cast<TZefaProjectItem*>(cls.Create(this));
      DataObjects.push_back(item);
    } else {
      auto* report = Create<TZefaReport>(this);
      Reports.push_back(report);
      if (replacedLast) {
        if (ActiveReport == replacedLast) DeactivateReport();
        DeleteItem(replacedLast);
      }
      ActiveReport = report;
      item = report;
    }
    item->SetParent(this);
    if (!name.empty()) {
      item->SetName(name);
      AddComponent(item);
    }
    Helper->StartReadBlock();
    item->LoadFromStreamHelper(Helper);
    Helper->FinishReadBlock();
    ActiveReport = nullptr;
    if (name.empty()) {
      project_lists::EraseFrom(Reports, item);
      project_lists::EraseFrom(GlobalPages, item);
      project_lists::EraseFrom(DataObjects, item);
      DropForwardRefsOf(item);
      item->free();
    }
  }
  FinishRead();
}

void TZefaProjectManager::FinishRead() {
  FreeForwardRefs();
  TZefaReport* active = nullptr;
  for (TZefaReport* r : Reports) {
    r->ResolveLoadedPages();
    if (!active && r->Name() == ActiveReportName) active = r;
  }
  if (!active && !Reports.empty()) active = Reports.front();
  if (active) ActivateReport(active);
  FreeForwardRefs();
  ResolveModules();
  ClearChanged();
  Saved = true;
}

void TZefaProjectManager::LoadFromStream(TStream& Stream) {
  TZefaLoadScope oneLoad;
  auto image = MakeOwned<TMemoryStream>();
  image->LoadFromStream(Stream);
  image->SetPosition(0);
  if (ImportMode) return ImportImage(*image);
  if (RunCopy && Reports.empty() && GlobalPages.empty() && DataObjects.empty()) {
    // A run copy being filled holds nothing that a failed read could spoil,
    // and its maker frees it then: no scratch pass.
    ClearSettings();
    LoadFromStreamHelper(MakeOwned<TStreamHelper>(image.get()).get());
    return;
  }
  // The image is read into a scratch project first; only when all of it
  // reads is this project cleared and given the scratch project's items, so
  // a damaged image changes nothing and the items are read once.
  TRestoreOnExit<bool> quiet(ExecutingReport);
  ExecutingReport = true;  // the designer hears nothing of the scratch project
  auto scratch = MakeOwned<TZefaProjectManager>(nullptr);
  scratch->MasterProjectRef = MasterProjectRef;
  scratch->RunCopy = true;
  scratch->LoadFromStreamHelper(MakeOwned<TStreamHelper>(image.get()).get());
  scratch->DeactivateReport();
  {
    // What the scratch project left over is freed quietly again.
    TRestoreOnExit<bool> heard(ExecutingReport);
    ExecutingReport = quiet.Saved();
    AdoptItems(*scratch, *image);
  }
}

void TZefaProjectManager::ClearSettings() {
  adminPassword_.clear();
  categories_->Clear();
  Parameters()->Clear();
  PIVars()->Clear();
  securityControl_ = nullptr;
  Params->Clear();
  SetDescription({});
  SetFullName({});
}

namespace {

// Every project item at or below C (a report owns its pages).
void MoveItemModules(TComponent* C, TZefaComponent* From, TZefaComponent* To) {
  if (auto* item = dynamic_cast<TZefaProjectItem*>(C); item && item->Module()) item->Module()->MoveToProject(From, To);
  for (TComponent* owned : C->ComponentList()) MoveItemModules(owned, From, To);
}

}  // namespace

void TZefaProjectManager::AdoptItems(TZefaProjectManager& Scratch, TStream& Image) {
  Unload();
  ClearSettings();
  TScopeGuard dropUnlessAdopted([this] { DropReadState(); });
  // The header, module section and manager record once more (a few bytes
  // before the first item), so that the manager's own settings, module and
  // library modules are made for this project as a direct read makes them.
  Image.SetPosition(0);
  ReadSettings(MakeOwned<TStreamHelper>(&Image).get());
  // The items' modules use the scratch project's library modules and its
  // own module, down to their types: those come along with the items, and
  // the copies just read go to the scratch project, to be freed with it.
  std::swap(moduleManager_, Scratch.moduleManager_);
  moduleManager_->MoveToProject(this);
  Scratch.moduleManager_->MoveToProject(&Scratch);
  TZefaModule* readHere = Module();
  SetModule(Scratch.Module());
  Scratch.SetModule(readHere);
  if (Module()) Module()->MoveToProject(&Scratch, this);
  if (readHere) readHere->MoveToProject(this, &Scratch);
  // The items, in the order they were read, as a direct read links them.
  const std::vector<TComponent*> owned = Scratch.ComponentList();
  for (TComponent* c : owned) {
    Scratch.RemoveComponent(c);
    InsertComponent(c);
    RepointProject(c, &Scratch, this);
    MoveItemModules(c, &Scratch, this);
  }
  while (Scratch.ChildCount() > 0) Scratch.Child(0)->SetParent(this);
  Reports.swap(Scratch.Reports);
  GlobalPages.swap(Scratch.GlobalPages);
  DataObjects.swap(Scratch.DataObjects);
  // What a direct read announces: each item, and the components read into
  // data objects and global pages (a report's pages announce nothing).
  for (TComponent* c : owned) {
    auto* item = dynamic_cast<TZefaProjectItem*>(c);
    if (!item) continue;
    AddComponent(item);
    if (item->HasRole(zrReport)) continue;
    for (TComponent* inner : item->ComponentList())
      if (auto* z = dynamic_cast<TZefaComponent*>(inner)) AddComponent(z);
  }
  FinishRead();
  dropUnlessAdopted.Dismiss();
}

void TZefaProjectManager::ImportImage(TMemoryStream& Image) {
  // An import can also fail for reasons that lie in this project (a conflict
  // handler raising or answering a taken name, a replaced item that cannot
  // be deleted), so it is rehearsed on a copy of this project, read back
  // from memory, in import mode. The conflict handler is asked during the
  // rehearsal only, once per conflict, and is shown the copy's item (same
  // name, class and content); its answers are recorded and replayed when
  // the import is then applied here, so it should do nothing but choose the
  // name. A conflict the rehearsal did not meet goes to the handler itself.
  struct Answer {
    std::string Asked, Given;
    // The handler may turn replacing on for the rest of the import.
    bool Replace;
  };
  std::vector<Answer> answers;
  {
    TRestoreOnExit<bool> quiet(ExecutingReport);
    ExecutingReport = true;  // the designer hears nothing of the scratch project
    auto scratch = MakeOwned<TZefaProjectManager>(nullptr);
    scratch->MasterProjectRef = MasterProjectRef;
    scratch->RunCopy = true;
    scratch->SetName(Name());
    auto copy = MakeOwned<TMemoryStream>();
    {
      // Writing marks a project saved and unchanged: not this one.
      TRestoreOnExit<bool> changed(DataChanged), saved(Saved);
      TRestoreOnExit<int32_t> version(FileVersion);
      auto helper = MakeOwned<TStreamHelper>(copy.get());
      helper->CompressMethod = 0;
      SaveToStreamHelper(helper.get());
    }
    copy->SetPosition(0);
    scratch->LoadFromStreamHelper(MakeOwned<TStreamHelper>(copy.get()).get());
    scratch->ImportMode = true;
    scratch->ImportReplace = ImportReplace;
    if (OnImportConflict)
      scratch->OnImportConflict = [this, &answers, &scratch](TZefaProjectItem* Item, std::string& AName) {
        std::string asked = AName;
        OnImportConflict(Item, AName);
        answers.push_back({std::move(asked), AName, scratch->ImportReplace});
      };
    Image.SetPosition(0);
    scratch->LoadFromStreamHelper(MakeOwned<TStreamHelper>(&Image).get());
  }
  TRestoreOnExit<TZefaImportConflictEvent> restoreHandler(OnImportConflict);
  const TZefaImportConflictEvent& live = restoreHandler.Saved();
  size_t next = 0;
  if (live)
    OnImportConflict = [this, &answers, &next, &live](TZefaProjectItem* Item, std::string& AName) {
      if (next < answers.size() && answers[next].Asked == AName) {
        ImportReplace = answers[next].Replace;
        AName = answers[next++].Given;
        return;
      }
      live(Item, AName);
    };
  Image.SetPosition(0);
  LoadFromStreamHelper(MakeOwned<TStreamHelper>(&Image).get());
}

void TZefaProjectManager::New() {
  Unload();
  FileName = "Project1.zef";
  NewReport();
  ClearChanged();
  Saved = false;
}

namespace {

// A file that opened but does not read names itself (as a snapshot does).
void LoadNamingFile(const std::string& AFileName, const std::function<void()>& LoadIt) {
  auto text = [&](const Exception& E) { return DamagedFileText(AFileName, E.Message()); };
  try {
    LoadIt();
  } catch (const EFOpenError&) {
    throw;
  } catch (const EStreamError& E) {
    throw EReadError(text(E));
  } catch (const EZefaException& E) {
    throw EZefaException(text(E));
  }
}

// A file that is no project says so in its first bytes (the signature and
// the header code), before the whole of it is read into memory. A file too
// short to hold them is left to the reader, which says where it ends.
void CheckProjectFileStart(const std::string& AFileName, const std::string& Signature) {
  TFileStream f(AFileName, fmOpenRead);
  uint8_t head[9];
  const int64_t n = f.Read(head, sizeof head);
  if (n >= 4 && (Signature.size() != 4 || std::memcmp(head, Signature.data(), 4) != 0))
    ZefaError(Trans("Invalid Project Format"));
  if (n == sizeof head && head[8] != 0) ZefaError(Trans("Invalid Project Header Code"));
}

}  // namespace

void TZefaProjectManager::Load() {
  LoadNamingFile(FileName, [&] { CheckProjectFileStart(FileName, Signature); });
  auto image = MakeOwned<TMemoryStream>();
  image->LoadFromFile(FileName);
  image->SetPosition(0);
  LoadNamingFile(FileName, [&] { LoadFromStream(*image); });
}

void TZefaProjectManager::WriteProjectFile(const std::string& AFileName, TStream& Image) {
  auto* mem = dynamic_cast<TMemoryStream*>(&Image);
  const std::string error = platform::ReplaceFileContent(AFileName, mem->Memory(), mem->Size());
  if (!error.empty()) throw EFCreateError(Format(Trans("Cannot create file \"%s\". %s"), {AFileName, error}));
}

void TZefaProjectManager::Save() {
  const bool wasChanged = DataChanged, wasSaved = Saved;
  auto image = MakeOwned<TMemoryStream>();
  SaveToStream(*image);
  // The flags the image's writing cleared stand again if the file was not written.
  TScopeGuard restoreUnlessWritten([&] {
    DataChanged = wasChanged;
    Saved = wasSaved;
  });
  WriteProjectFile(FileName, *image);
  restoreUnlessWritten.Dismiss();
}

void TZefaProjectManager::ImportProject(const std::string& AFileName, bool ReplaceAll) {
  TScopeGuard clearFlags{[this] { ImportMode = ImportReplace = false; }};
  ImportMode = true;
  ImportReplace = ReplaceAll;
  LoadNamingFile(AFileName, [&] { CheckProjectFileStart(AFileName, Signature); });
  auto image = MakeOwned<TMemoryStream>();
  image->LoadFromFile(AFileName);
  image->SetPosition(0);
  LoadNamingFile(AFileName, [&] { LoadFromStream(*image); });
}

void TZefaProjectManager::ExportProject(const std::string& AFileName, const std::vector<TZefaProjectItem*>& Items) {
  std::vector<TZefaProjectItem*> list = Items;
  auto image = MakeOwned<TMemoryStream>();
  {
    TScopeGuard endExport{[this] { ExportList = nullptr; }};
    ExportList = &list;
    SaveToStream(*image);
  }
  WriteProjectFile(AFileName, *image);
}

// ---- Export of one report with what it references --------------------------------

void TZefaProjectManager::MarkItem(TComponent* X) {
  auto* item = dynamic_cast<TZefaProjectItem*>(X);
  if (!item || item->ExportMark || TZefaComponent::IsSharedWithMaster(item->ClassType())) return;
  item->ExportMark = true;
  MarkReferences(item, true);
}

void TZefaProjectManager::MarkReferences(TObject* Object, bool WithOwned) {
  for (const TPropInfo* p : Object->ClassType().Props()) {
    if (p->Kind() != tkClass || !p->GetObj) continue;
    TObject* value = p->GetObj(Object);
    if (!value) continue;
    if (auto* c = dynamic_cast<TZefaComponent*>(value)) {
      MarkItem(c->Owner());
      MarkItem(c);
    } else if (auto* list = dynamic_cast<TZefaComponentList*>(value)) {
      for (TZefaComponent* e : list->Items)
        if (e) {
          MarkItem(e->Owner());
          MarkItem(e);
        }
    } else if (auto* plist = dynamic_cast<TZefaPersistentList*>(value)) {
      for (TPersistent* e : plist->List())
        if (e) MarkReferences(e, false);
    } else if (dynamic_cast<TPersistent*>(value) && !dynamic_cast<TComponent*>(value)) {
      MarkReferences(value, false);
    }
  }
  if (WithOwned)
    if (auto* c = dynamic_cast<TComponent*>(Object))
      for (int i = 0; i < c->ComponentCount(); ++i) MarkReferences(c->Components(i), true);
}

void TZefaProjectManager::ExportItems(TZefaReport* Report, TStream& Stream) {
  std::function<void(TComponent*)> clear = [&](TComponent* c) {
    if (auto* item = dynamic_cast<TZefaProjectItem*>(c)) item->ExportMark = false;
    for (int i = 0; i < c->ComponentCount(); ++i) clear(c->Components(i));
  };
  for (auto* r : Reports) clear(r);
  for (auto* p : GlobalPages) clear(p);
  for (auto* d : DataObjects) clear(d);
  ExportMark = true;
  Report->ExportMark = true;
  // The report's pages are followed too: a data object or global page that
  // only a component on a page refers to must be in the copy.
  MarkReferences(Report, true);
  std::vector<TZefaProjectItem*> list{Report};
  for (auto* p : GlobalPages)
    if (p->ExportMark) list.push_back(p);
  for (auto* d : DataObjects)
    if (d->ExportMark) list.push_back(d);
  auto helper = MakeOwned<TStreamHelper>(&Stream);
  helper->CompressMethod = 0;
  TScopeGuard endExport{[this] { ExportList = nullptr; }};
  ExportList = &list;
  SaveToStreamHelper(helper.get());
}

}  // namespace zefa
