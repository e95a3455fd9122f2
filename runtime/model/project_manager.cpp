// The project manager: its settings and parameters, the changes it tracks,
// its items and the references between them, and its published properties.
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
#include "runtime/model/data_objects.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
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

ZF_DEFINE_CLASS(TZefaProjectManager, TZefaProjectItem, "project_manager")

namespace {

// Four characters; the array also has a closing zero, which is why the constructor passes the
// length.
constexpr char kSignature[] = "ZEF\x1A";

// "Page1.Text1" for a Text1 owned by Page1. In upper case this is the key form of both
// forwardRefs_ and loadedNames_.
std::string DottedName(TComponent* C, const std::string& Name) {
  return C->Owner() ? C->Owner()->Name() + "." + Name : Name;
}

// C counts as owned by itself, and a null C is owned by nobody.
bool OwnedBy(TComponent* C, TComponent* Owner) {
  for (; C; C = C->Owner())
    if (C == Owner) return true;
  return false;
}

// Moves Item within List by How (1 to the start, 2 one back, 3 one on, else
// to the end); false when it stays.
template <class T>
bool MoveInList(std::vector<T*>& List, T* Item, int How) {
  auto it = std::find(List.begin(), List.end(), Item);
  if (it == List.end()) return false;
  const int i = static_cast<int>(it - List.begin());
  const int n = static_cast<int>(List.size());
  // With three entries and the item at 1, How 3 gives target 2.
  const int target = How == 1 ? 0 : How == 2 ? i - 1 : How == 3 ? i + 1 : n - 1;
  // Stepping back from the start or on from the end leaves the range and counts as not moved.
  if (target < 0 || target >= n || target == i) return false;
  List.erase(it);
  // target is at most n - 1, which is the list's size after the erase, so inserting there is valid
  // even for the last place.
  List.insert(List.begin() + target, Item);
  return true;
}

}  // namespace

TZefaProjectManager::TZefaProjectManager(TComponent* AOwner)
    : TZefaProjectItem(AOwner),
      Params(Create<TStringList>()),
      BaseReport(GBaseReport),
      categories_(Create<TStringList>()),
      moduleManager_(Create<TZefaModuleManager>(this)) {
  Signature.assign(kSignature, 4);
  // Goes through the setter so that units_ is derived from the factor as well.
  SetUnitsFactor(ProjectUnitsFactor);
}

void TZefaProjectManager::afterConstruction() { TZefaProjectItem::afterConstruction(); }

void TZefaProjectManager::beforeDestruction() {
  // Set first, so that Changing returns at once for everything freed below. ClearItems puts back
  // the value it found, which is true here.
  clearing_ = true;
  DeactivateReport();
  // Items go before the module manager further down, since compiled items use types of the library
  // modules.
  ClearItems();
  // Both maps only point at components and own none, so deleting them frees no item.
  delete forwardRefs_;
  forwardRefs_ = nullptr;
  delete loadedNames_;
  loadedNames_ = nullptr;
  FreeAndNil(moduleManager_);
  FreeAndNil(Params);
  FreeAndNil(categories_);
  // The global may point to another project by now; only a pointer to this one is cleared.
  if (ProjectManager == this) ProjectManager = nullptr;
  TZefaProjectItem::beforeDestruction();
}

TZefaComponent* TZefaProjectManager::MasterProject() const { return MasterProjectRef; }

void TZefaProjectManager::SetCategories(TStringList* Value) {
  // The list is copied into the manager's own one, so the caller keeps Value. Null is ignored, and
  // so is the manager's own list.
  if (Value && Value != categories_) categories_->Assign(Value);
}

// ---- Units ---------------------------------------------------------------------

void TZefaProjectManager::SetUnits(TPrintUnits Value) {
  units_ = Value;
  switch (Value) {
    case unInch: unitsFactor_ = 1.0; break;
    case unMM: unitsFactor_ = 25.4; break;
    case unCM: unitsFactor_ = 2.54; break;
    case unPoint: unitsFactor_ = 72.0; break;
    // unUser has no factor of its own, so the current one stays in force.
    default: break;
  }
  if (CurrentDesigner) CurrentDesigner->Refresh();
}

void TZefaProjectManager::SetUnitsFactor(double Value) {
  // Zero, negative, infinite and NaN factors are ignored, and units_ then stays unchanged too.
  if (Value > 0 && std::isfinite(Value)) {
    unitsFactor_ = Value;
    // The unit follows from the factor within a tolerance: 2.54 gives unCM, while 10 matches none
    // of the four and gives unUser.
    units_ = FEQ(Value, 1.0) ? unInch : FEQ(Value, 25.4) ? unMM : FEQ(Value, 2.54) ? unCM
           : FEQ(Value, 72.0) ? unPoint : unUser;
  }
  if (CurrentDesigner) CurrentDesigner->Refresh();
}

std::string TZefaProjectManager::UniqueName(const std::string& Candidate, TComponent* Container, bool TryNameFirst) {
  return ZefaUniqueName(Candidate, Container, TryNameFirst);
}

// ---- Params --------------------------------------------------------------------

void TZefaProjectManager::SetParam(const std::string& Name, const std::string& Value) {
  // A value set here no longer comes from a data source, so the record of its source goes,
  // whatever case the name was written in.
  dataParams_.erase(UpperCase(Name));
  const int i = Params->IndexOfName(Name);
  // An empty value removes the parameter, so GetParam cannot tell an empty one from a missing one:
  // both answer "".
  if (Value.empty()) {
    if (i >= 0) Params->Delete(i);
    return;
  }
  if (i >= 0)
    Params->Put(i, Name + "=" + Value);
  else
    Params->Add(Name + "=" + Value);
}

std::string TZefaProjectManager::GetParam(const std::string& Name) const {
  const int i = Params->IndexOfName(Name);
  if (i < 0) return {};
  const std::string line = Params->Get(i);
  // Only the first "=" separates, so a value may contain more of them. For "City=Rome" it is at 4
  // and the value starts at 5.
  return line.substr(std::min(line.size(), line.find('=') + 1));
}

void TZefaProjectManager::SetDataParam(const std::string& Name, const std::string& Value, const TDataParam& Source) {
  // Must come first: SetParam erases the source entry for this name, so the other order would lose
  // Source.
  SetParam(Name, Value);
  dataParams_[UpperCase(Name)] = Source;
}

// Null for a parameter without a recorded source. The pointer goes into dataParams_, so a later
// SetParam of that name or an AssignParams ends its life.
const TZefaProjectManager::TDataParam* TZefaProjectManager::DataParam(const std::string& Name) const {
  const auto found = dataParams_.find(UpperCase(Name));
  return found == dataParams_.end() ? nullptr : &found->second;
}

void TZefaProjectManager::AssignParams(const TZefaProjectManager& From) {
  // Values and their sources are replaced together; copying only one would leave sources that
  // belong to other values.
  Params->Assign(From.Params);
  dataParams_ = From.dataParams_;
}

namespace {

// Counterpart of ReadQuoted: inner quotes are doubled, so say "hi" becomes "say ""hi""".
std::string Quote(const std::string& S) {
  std::string r = "\"";
  for (char c : S) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + '"';
}

// A double-quoted text at Pos ("" inside stands for one quote); Pos moves
// past the closing quote. False when Pos holds no opening quote.
bool ReadQuoted(const std::string& S, size_t& Pos, std::string& Out) {
  Out.clear();
  if (Pos >= S.size() || S[Pos] != '"') return false;
  ++Pos;
  while (Pos < S.size()) {
    if (S[Pos] == '"') {
      // A quote followed by another is text; a single one closes. The size test keeps a quote at
      // the very end from reading past the text.
      if (Pos + 1 < S.size() && S[Pos + 1] == '"') {
        Out += '"';
        Pos += 2;
        continue;
      }
      ++Pos;
      return true;
    }
    Out += S[Pos++];
  }
  return true;  // unterminated: the rest of the text
}

}  // namespace

// One pair per parameter, as in "City","Rome"; with the semicolon also after the last. Because
// both parts are quoted, names and values may contain commas and semicolons.
std::string TZefaProjectManager::WriteParams() const {
  std::string text;
  for (int i = 0; i < Params->Count(); ++i) {
    const std::string line = Params->Get(i);
    const size_t eq = line.find('=');
    // Without "=" the position is npos, and substr then takes the whole line as the name.
    const std::string name = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    text += Quote(name) + "," + Quote(value) + ";";
  }
  return text;
}

// Adds to the parameters already present and overwrites those of the same name. Reading stops at
// the first place where an opening quote is missing, and the pairs read up to there stay.
void TZefaProjectManager::ReadParams(const std::string& Text) {
  size_t pos = 0;
  std::string name, value;
  while (pos < Text.size()) {
    if (!ReadQuoted(Text, pos, name)) break;
    // The separator is skipped without a look at it. Should this step past the end, the next
    // ReadQuoted finds no quote and ends the loop.
    ++pos;  // the comma
    if (!ReadQuoted(Text, pos, value)) break;
    ++pos;  // the semicolon
    // A pair with an empty value removes that parameter, as SetParam does for any caller.
    SetParam(name, value);
  }
}

void TZefaProjectManager::DefineProperties(TFiler* Filer) {
  TZefaProjectItem::DefineProperties(Filer);
  // All parameters travel as one string in the WriteParams format, written only when StoreParams
  // is set and there is at least one.
  Filer->DefineProperty(
      "Params", [this](TReader& Reader) { ReadParams(Reader.ReadString()); },
      [this](TWriter& Writer) { Writer.WriteString(WriteParams()); }, StoreParams && Params->Count() > 0);
}

// ---- Changes -------------------------------------------------------------------

void TZefaProjectManager::SetDataChanged(bool Value) {
  // The flag can only be raised here; a call with false has no effect.
  if (!Value) return;
  // The message comes with the first change only, since DataChanged is set from then on. A project
  // without a file, or whose file is gone, raises none.
  if (!DataChanged && Saved && !FileName.empty() && platform::FileExists(FileName) &&
      platform::FileIsReadOnly(FileName))
    platform::Services().MessageBox(platform::MsgKind::Information,
                                    Trans("The report project file you are modifying is marked read only.  You "
                                          "will be prompted for another file name when saving."),
                                    platform::mbOK, platform::mrOk);
  DataChanged = true;
}

void TZefaProjectManager::Changing(TZefaComponent* Old, TZefaComponent* New) {
  // Nothing refers to a component that is only being announced (Old null),
  // nothing survives a project that is being freed, and no component of
  // this project refers into another project (a run copy's components only
  // point to the master, never the other way): all three broadcasts would
  // only cost a walk over every component.
  if (!Old || clearing_) return;
  TZefaComponent* oldProject = Old->ProjectComponent();
  // Components of another project are passed over, but the manager itself is still announced when
  // it is the one changing.
  if (oldProject && oldProject != this && Old != this) return;
  TZefaProjectItem::Changing(Old, New);
  // Compared by address. When New is null or no security component, the cast gives null and the
  // reference is cleared.
  if (static_cast<TZefaComponent*>(securityControl_) == Old) securityControl_ = dynamic_cast<TZefaBaseSecurity*>(New);
}

void TZefaProjectManager::Notification(TComponent* AComponent, TOperation Operation) {
  TZefaProjectItem::Notification(AComponent, Operation);
  // Items handed to another project are announced the same way: only an
  // item that is going away is dropped.
  if (Operation != opRemove || !AComponent || !AComponent->HasState(csDestroying)) return;
  auto* item = dynamic_cast<TZefaProjectItem*>(AComponent);
  if (!item) return;
  if (ActiveReport == item) ActiveReport = nullptr;
  // The item may be of any kind, so all three lists are tried. While ClearItems runs they are
  // already empty, which leaves its loops undisturbed.
  project_lists::EraseFrom(Reports, item);
  project_lists::EraseFrom(GlobalPages, item);
  project_lists::EraseFrom(DataObjects, item);
}

void TZefaProjectManager::ChangeOrder(TZefaComponent* Item, int How) {
  bool moved = false;
  // Reports and pages are tested first, because the last cast accepts any project item. A page
  // that is not global is not in GlobalPages, so it does not move.
  if (auto* r = dynamic_cast<TZefaReport*>(Item))
    moved = MoveInList(Reports, r, How);
  else if (auto* p = dynamic_cast<TZefaPage*>(Item))
    moved = MoveInList(GlobalPages, p, How);
  else if (auto* d = dynamic_cast<TZefaProjectItem*>(Item))
    moved = MoveInList(DataObjects, d, How);
  if (moved) Item->Invalidate();
}

void TZefaProjectManager::Compile() {
  // Everything goes through twice. In the second pass each item has already been compiled once,
  // whatever its place in the order of data objects, global pages and reports.
  for (int pass = 0; pass < 2; ++pass) {
    TZefaProjectItem::Compile();
    for (auto* d : DataObjects) d->Compile();
    for (auto* p : GlobalPages) p->Compile();
    for (auto* r : Reports) r->Compile();
  }
}

// ---- Items ---------------------------------------------------------------------

TZefaReport* TZefaProjectManager::NewReport() {
  auto* report = Create<TZefaReport>(this);
  report->SetParent(this);
  // The name must be set before ActivateReport, which copies it to ActiveReportName.
  report->SetName(UniqueName("Report", this, false));
  AddComponent(report);
  Reports.push_back(report);
  ActivateReport(report);
  report->NewPage();
  // Relies on the page just made being the first child; if that child were something else, the
  // cast would set no first page.
  report->SetFirstPage(dynamic_cast<TZefaPage*>(report->Child(0)));
  SetDataChanged(true);
  return report;
}

TZefaPage* TZefaProjectManager::NewGlobalPage() {
  auto* page = Create<TZefaPage>(this);
  page->SetParent(this);
  page->SetName(UniqueName("GlobalPage", this, false));
  GlobalPages.push_back(page);
  AddComponent(page);
  // Only the active report loads the new page at once; the other reports are left as they are.
  if (ActiveReport) ActiveReport->LoadPage(page);
  SetDataChanged(true);
  return page;
}

TZefaProjectItem* TZefaProjectManager::NewDataObject(const TClassInfo& DataObjectClass) {
  // Tested before anything is created, so a wrong class leaves the project unchanged.
  if (!DataObjectClass.InheritsFrom(TZefaDataObject::StaticClass()))
    throw EInvalidCast(DataObjectClass.Name() + " is not a data object class");
  auto* item = dynamic_cast<TZefaProjectItem*>(DataObjectClass.Create(this));
  item->SetParent(this);
  item->SetName(UniqueName(ZefaBaseName(DataObjectClass.Name()), item->Owner(), false));
  DataObjects.push_back(item);
  AddComponent(item);
  SetDataChanged(true);
  return item;
}

// The item leaves the lists and the loaded pages first, then its pending references go, and only
// then is it freed. Null is ignored.
void TZefaProjectManager::DeleteItem(TZefaProjectItem* Item) {
  if (!Item) return;
  TZefaReport* checkReport = nullptr;
  if (auto* report = dynamic_cast<TZefaReport*>(Item)) {
    if (Reports.size() == 1 && Reports[0] == report) {
      // The replacement is created and activated before the last report goes, so the project is
      // not left without one.
      NewReport();
    } else if (ActiveReport == report) {
      auto it = std::find(Reports.begin(), Reports.end(), report);
      // The neighbour takes over: with A, B and C, deleting B activates A and deleting A activates
      // B. Reports[1] exists, because the case of a single report was handled above.
      if (it != Reports.end()) ActivateReport(it == Reports.begin() ? Reports[1] : *(it - 1));
    }
    // Still true when the active report was not in Reports, so that no neighbour was chosen.
    if (ActiveReport == report) DeactivateReport();
    project_lists::EraseFrom(Reports, report);
  } else if (auto* page = dynamic_cast<TZefaPage*>(Item)) {
    if (ActiveReport) ActiveReport->UnloadPage(page);
    // No report may keep a page that is going away among its loaded pages.
    for (TZefaReport* r : Reports)
      if (r != ActiveReport && std::find(r->LoadedPages().begin(), r->LoadedPages().end(), page) !=
                                   r->LoadedPages().end())
        r->UnloadPage(page);
    if (page->IsGlobal())
      project_lists::EraseFrom(GlobalPages, page);
    else
      checkReport = ActiveReport;
  } else {
    project_lists::EraseFrom(DataObjects, Item);
  }
  DeleteComponent(Item);
  // Has to run before the free: it follows the owner chains of components that live inside Item.
  DropForwardRefsOf(Item);
  Item->free();
  // The report is touched only if it is still the active one after the free.
  if (checkReport && ActiveReport == checkReport) {
    bool hasPage = false;
    for (int i = 0; i < checkReport->ChildCount(); ++i)
      if (dynamic_cast<TZefaPage*>(checkReport->Child(i))) hasPage = true;
    // An active report that lost its last page gets a new empty one.
    if (!hasPage) checkReport->NewPage();
  }
}

void TZefaProjectManager::ActivateReport(TZefaReport* Report) {
  // Closes the current report even when Report is the same one, which is then opened afresh. With
  // null the call ends there, and ActiveReportName keeps the last name.
  DeactivateReport();
  ActiveReport = Report;
  if (!Report) return;
  Report->Open();
  ActiveReportName = Report->Name();
  if (SaveEnvOnly) SetDataChanged(true);
}

void TZefaProjectManager::DeactivateReport() {
  if (!ActiveReport) return;
  // Close runs while ActiveReport is still set, so code it reaches can still ask for the active
  // report.
  ActiveReport->Close();
  ActiveReport = nullptr;
  CurrentDesigner = nullptr;
}

void TZefaProjectManager::Unload() {
  // Needed before ClearItems, which only forgets the active report and does not close it.
  DeactivateReport();
  ClearItems();
}

void TZefaProjectManager::ClearItems() {
  // The old value is put back at the end, so a call from beforeDestruction leaves the flag set.
  const bool was = clearing_;
  clearing_ = true;
  ActiveReport = nullptr;
  // Reports first: their loaded-page lists point into the global pages.
  std::vector<TZefaReport*> reports;
  // Freeing an item leads to Notification, which erases from the member lists. Looping over a
  // swapped-out copy keeps those erasures away from the iteration.
  reports.swap(Reports);
  for (auto* r : reports) r->free();
  std::vector<TZefaPage*> pages;
  pages.swap(GlobalPages);
  for (auto* p : pages) p->free();
  std::vector<TZefaProjectItem*> objects;
  objects.swap(DataObjects);
  for (auto* d : objects) d->free();
  clearing_ = was;
}

TZefaReport* TZefaProjectManager::FindReport(const std::string& Name, bool ByFullName) const {
  // The first match in list order wins. The short name is accepted even when ByFullName is set.
  for (TZefaReport* r : Reports)
    if ((ByFullName && SameText(r->GetFullName(), Name)) || SameText(r->Name(), Name)) return r;
  return nullptr;
}

// ---- References ----------------------------------------------------------------

TZefaComponent* TZefaProjectManager::FindZefaComponent(const std::string& Name, TComponent* Owner) {
  TComponent* searchOwner = Owner ? Owner : this;
  std::string searched = Name;
  // Only the first dot splits: "Page1.Text1" searches for Text1 in the owner called Page1. Without
  // a dot, Owner or else the project is searched.
  const size_t dot = Name.find('.');
  if (dot != std::string::npos) {
    const std::string ownerName = Name.substr(0, dot);
    searched = Name.substr(dot + 1);
    // The owner is sought among the active report's pages first, then among the stored names, then
    // among the project's children.
    searchOwner = ActiveReport ? ActivePageNamed(ownerName) : nullptr;
    // An item read under another name than stored (an import renamed it)
    // is still what references written with the stored name mean.
    if (!searchOwner && loadedNames_) {
      auto it = loadedNames_->find(UpperCase(static_cast<TComponent*>(this)->Name() + "." + ownerName));
      // Only items owned directly by the project can stand for the prefix; a component deeper down
      // with the same key is not taken.
      if (it != loadedNames_->end() && it->second->Owner() == this) searchOwner = it->second;
    }
    for (int i = 0; i < ChildCount() && !searchOwner; ++i)
      if (SameText(Child(i)->Name(), ownerName)) searchOwner = Child(i);
    // An unknown prefix ends the search, so "Page9.Text1" does not settle for some other Text1.
    if (!searchOwner) return nullptr;
  }
  if (auto* c = dynamic_cast<TZefaComponent*>(searchOwner->FindComponent(searched))) return c;
  // The owner is known but lacks the component, so the project's own components are the last
  // resort.
  return dynamic_cast<TZefaComponent*>(FindComponent(searched));
}

// Callers make sure there is an active report, since a rebuild of the index reads it without a
// test.
TZefaComponent* TZefaProjectManager::ActivePageNamed(const std::string& Name) {
  // The first page of the active report's children with the name, without
  // case: a reference is resolved for every component a project load reads,
  // so the search is indexed, and the index is rebuilt when pages of any
  // report joined, left, moved or were renamed.
  if (pageIndexReport_ != ActiveReport || pageIndexGeneration_ != PageListGeneration()) {
    pageIndex_.clear();
    for (int i = 0; i < ActiveReport->ChildCount(); ++i) {
      TZefaComponent* c = ActiveReport->Child(i);
      // emplace keeps the entry already there, so of two pages with equal names the first child
      // wins.
      if (c->HasRole(zrPage)) pageIndex_.emplace(UpperCase(c->Name()), c);
    }
    // Report and generation are noted together; a change in either one makes the next call
    // rebuild.
    pageIndexReport_ = ActiveReport;
    pageIndexGeneration_ = PageListGeneration();
  }
  auto it = pageIndex_.find(UpperCase(Name));
  return it == pageIndex_.end() ? nullptr : it->second;
}

void TZefaProjectManager::AddForwardRef(const std::string& Name, TObject* Instance, int Param,
                                        const TPropInfo* PropInfo, TComponent* Owner) {
  std::string name = Name;
  // A bare "Text1" read inside Page1 becomes "Page1.Text1", the form ResolveForwardRefs looks for.
  if (name.find('.') == std::string::npos && Owner) name = Owner->Name() + "." + name;
  // A multimap, because several properties can wait for the same component. It is created with the
  // first reference.
  if (!forwardRefs_) forwardRefs_ = new std::multimap<std::string, ForwardRef>();
  ForwardRef f;
  f.Ref.Instance = Instance;
  f.Ref.PropInfo = PropInfo;
  f.Ref.Param = Param;
  // Kept so that DropForwardRefsOf can find entries whose Instance is not itself a component.
  f.Owner = Owner;
  // Text keeps the case as written for the later name searches, while the key is in upper case.
  f.Text = name;
  forwardRefs_->emplace(UpperCase(name), f);
}

void TZefaProjectManager::AddLoadedName(const std::string& StoredName, TZefaComponent* Component) {
  if (!loadedNames_) loadedNames_ = new std::map<std::string, TZefaComponent*>();
  // A component stored as Report1 and renamed on reading is entered under "PROJ.REPORT1" when its
  // owner is Proj. For a repeated key the first component stays.
  loadedNames_->emplace(UpperCase(DottedName(Component, StoredName)), Component);
}

void TZefaProjectManager::ResolveForwardRefs(TZefaComponent* Component) {
  if (!forwardRefs_ || forwardRefs_->empty()) return;
  // Works with the component's present name, so it has to have its final name and owner by now.
  // All references waiting for that name are filled in one go.
  auto range = forwardRefs_->equal_range(UpperCase(DottedName(Component, Component->Name())));
  for (auto it = range.first; it != range.second; ++it) FillForwardRef(it->second.Ref, Component);
  // Filled entries leave the map, so FreeForwardRefs deals only with what is still open.
  forwardRefs_->erase(range.first, range.second);
}

void TZefaProjectManager::FreeForwardRefs() {
  if (forwardRefs_) {
    // The map is moved to a local owner and the member cleared first: a reference added while
    // these are filled starts a new map instead of changing the one being walked, and an exception
    // still frees this one.
    std::unique_ptr<std::multimap<std::string, ForwardRef>> refs(forwardRefs_);
    forwardRefs_ = nullptr;
    for (auto& [key, f] : *refs) {
      TZefaComponent* found = nullptr;
      if (loadedNames_) {
        // Stored names come first, so that a renamed item is preferred to another that now bears
        // its old name.
        auto it = loadedNames_->find(key);
        if (it != loadedNames_->end()) found = it->second;
      }
      if (!found) {
        auto* inst = dynamic_cast<TZefaComponent*>(f.Ref.Instance);
        // For a name without a dot the search starts at the parent of the referring component.
        found = FindZefaComponent(f.Text, inst ? inst->Parent() : nullptr);
      }
      if (!found) found = dynamic_cast<TZefaComponent*>(FindGlobalComponent(f.Text));
      // A reference that no search could resolve is dropped, and its property keeps the value it
      // has.
      if (found) FillForwardRef(f.Ref, found);
    }
  }
  // Only now, because FindZefaComponent in the loop above consults this map too.
  delete loadedNames_;
  loadedNames_ = nullptr;
}

void TZefaProjectManager::DropForwardRefsOf(TComponent* Item) {
  if (forwardRefs_)
    for (auto it = forwardRefs_->begin(); it != forwardRefs_->end();) {
      // An Instance that is no component gives null, which OwnedBy answers with false; the
      // recorded Owner then decides.
      auto* inst = dynamic_cast<TComponent*>(it->second.Ref.Instance);
      // Entries go when the referring side lies within Item. References to Item are keyed by name
      // only and stay.
      if (OwnedBy(inst, Item) || OwnedBy(it->second.Owner, Item))
        it = forwardRefs_->erase(it);
      else
        ++it;
    }
  if (loadedNames_)
    for (auto it = loadedNames_->begin(); it != loadedNames_->end();) {
      // These entries point straight at components, so those within Item would dangle after its
      // free.
      if (OwnedBy(it->second, Item))
        it = loadedNames_->erase(it);
      else
        ++it;
    }
}

// ---- Published properties and registration -----------------------------------------

namespace {

const TTypeInfo* TypeInfoPrintUnits() {
  // Built on the first call and shared by all later ones.
  static const TTypeInfo* t = DefineEnumType("TPrintUnits", {"unInch", "unMM", "unCM", "unPoint", "unUser"});
  return t;
}

struct PropDesc {
  // A function instead of a reference, so that filling the table at program start does not yet ask
  // for any class; ProjectRegister makes the call.
  const TClassInfo& (*Class)();
  const char* Prop;
  const char* Text;
};

// The texts stand here untranslated and pass through Trans when ProjectRegister runs. Each Prop
// has to match the name under which DefineProjectProps publishes the property.
const PropDesc kProjectPropDescs[] = {
    {&TZefaReport::StaticClass, "AlwaysGenerate",
     "Determines whether the report will be generated before printing.  Set this property to true if the report "
     "uses the TotalPages report variable."},
    {&TZefaReport::StaticClass, "Category",
     "Defines the category that this report belongs to.  Categories are an effective way to organize your reports "
     "within the application."},
    {&TZefaReport::StaticClass, "Copies", "Defines the number of copies that this report will print."},
    {&TZefaReport::StaticClass, "FirstPage",
     "Defines the first page that will print when this report is executed.  If PageList is defined, this property "
     "will be ignored."},
    {&TZefaReport::StaticClass, "PageList",
     "Using the Page List Editor, defines a list of pages and the order to print them when this report is "
     "executed.  If this property is defined, FirstPage will be ignored."},
    {&TZefaReport::StaticClass, "Collate",
     "Defines whether multiple copies of the report will be collated.  This property will have no effect on "
     "printers that do not support collation."},
    {&TZefaReport::StaticClass, "Duplex",
     "Defines the duplex mode that the report will be printed in.  This property will have no effect on printers "
     "that do not support duplex printing."},
    {&TZefaReport::StaticClass, "MaxPages",
     "Defines the maximum number of pages that will be generated when this report is executed.  A value of 0 will "
     "cause all pages of the report to be printed."},
    {&TZefaReport::StaticClass, "Parameters",
     "Defines the project parameters for the report.  Values can be assigned to project parameters through "
     "calculation components and can be printed using DataText components.  Each parameter should be placed on a "
     "separate line in the editor."},
    {&TZefaReport::StaticClass, "PIVars",
     "Defines the PIVars (Post Initialize Variables) for the report.  Values can be assigned to PIVars through "
     "calculation components and can be printed using DataText components.  Each PIVar should be placed on a "
     "separate line in the editor."},
    {&TZefaReport::StaticClass, "Printer",
     "Defines the name of the printer to send the report to.  The name can be a sub-string such as \"FAX\" or "
     "\"LASER\".  A blank value will send the report to the default printer."},
    {&TZefaReport::StaticClass, "Resolution", "Defines the resolution (print quality) that the report will be printed in."},
    {&TZefaReport::StaticClass, "SecurityControl", ""},
    {&TZefaProjectManager::StaticClass, "Categories",
     "Defines categories that reports can belong to for an effective way to organize your reports within the "
     "application.  Each category should be placed on a separate line in the editor."},
    {&TZefaProjectManager::StaticClass, "Parameters",
     "Defines the project parameters for the report project.  Values can be assigned to project parameters from "
     "the application or through calculation components and can be printed using DataText components.  Each "
     "parameter should be placed on a separate line in the editor."},
    {&TZefaProjectManager::StaticClass, "PIVars",
     "Defines the PIVars (Post Initialize Variables) for the report project.  Values can be assigned to PIVars "
     "through calculation components and can be printed using DataText components.  Each PIVar should be placed "
     "on a separate line in the editor."},
    {&TZefaProjectManager::StaticClass, "SecurityControl", ""},
    {&TZefaProjectManager::StaticClass, "Units",
     "Defines the units that the report project will be edited in.  For custom unit modes, set the value of "
     "UnitsFactor directly."},
    {&TZefaProjectManager::StaticClass, "UnitsFactor",
     "Defines the units conversion factor.  This value represents the amount of units that equal one inch (e.g. "
     "2.54 cm per inch)."},
};

}  // namespace

void DefineProjectProps() {
  auto& report = const_cast<TClassInfo&>(TZefaReport::StaticClass());
  // A second call returns here. The report's properties stand for both classes, since the
  // manager's are added in the same run.
  if (!report.OwnProps().empty()) return;
  TZefaBaseDataView::StaticClass();
  TZefaDataView::StaticClass();
  // Both type descriptions serve the report and the manager alike.
  const TTypeInfo* strings = TStrings::StaticClass().TypeInfo();
  const TTypeInfo* security = TZefaBaseSecurity::StaticClass().TypeInfo();
  report.AddProp(MakeProp<&TZefaReport::GetAlwaysGenerate, &TZefaReport::SetAlwaysGenerate>("AlwaysGenerate",
                                                                                            TypeInfoBoolean()))
      .Default = 0;
  report.AddProp(MakeProp<&TZefaReport::GetCategory, &TZefaReport::SetCategory>("Category", TypeInfoString()));
  report.AddProp(MakeProp<&TZefaReport::GetCopies, &TZefaReport::SetCopies>("Copies", TypeInfoInteger())).Default = 0;
  report.AddProp(MakeProp<&TZefaReport::GetFirstPage, &TZefaReport::SetFirstPage>(
                     "FirstPage", TZefaPage::StaticClass().TypeInfo()))
      .Default = 0;
  report.AddProp(MakeProp<&TZefaReport::GetPageList, &TZefaReport::SetPageList>(
      "PageList", TZefaComponentList::StaticClass().TypeInfo()));
  report.AddProp(MakeProp<&TZefaReport::GetCollate, &TZefaReport::SetCollate>("Collate", TypeInfoZefaPrinterCollate()))
      .Default = pcDefault;
  report.AddProp(MakeProp<&TZefaReport::GetDuplex, &TZefaReport::SetDuplex>("Duplex", TypeInfoZefaPrinterDuplex()))
      .Default = pdDefault;
  report.AddProp(MakeProp<&TZefaReport::GetMaxPages, &TZefaReport::SetMaxPages>("MaxPages", TypeInfoInteger()))
      .Default = 0;
  report.AddProp(MakeProp<&TZefaReport::GetParameters, &TZefaReport::SetParametersProp>("Parameters", strings));
  report.AddProp(MakeProp<&TZefaReport::GetPIVars, &TZefaReport::SetPIVarsProp>("PIVars", strings));
  report.AddProp(MakeProp<&TZefaReport::GetPrinter, &TZefaReport::SetPrinter>("Printer", TypeInfoString()));
  report.AddProp(MakeProp<&TZefaReport::GetResolution, &TZefaReport::SetResolution>(
                     "Resolution", TypeInfoZefaPrinterResolution()))
      .Default = prDefault;
  report.AddProp(MakeProp<&TZefaReport::GetSecurityControl, &TZefaReport::SetSecurityControl>("SecurityControl",
                                                                                              security))
      .Default = 0;

  auto& pm = const_cast<TClassInfo&>(TZefaProjectManager::StaticClass());
  pm.AddProp(MakeProp<&TZefaProjectManager::GetAdminPassword, &TZefaProjectManager::SetAdminPassword>(
      "AdminPassword", TypeInfoString()));
  pm.AddProp(MakeProp<&TZefaProjectManager::GetCategories, &TZefaProjectManager::SetCategories>("Categories", strings));
  pm.AddProp(
      MakeProp<&TZefaProjectManager::GetParameters, &TZefaProjectManager::SetParametersProp>("Parameters", strings));
  pm.AddProp(MakeProp<&TZefaProjectManager::GetPIVars, &TZefaProjectManager::SetPIVarsProp>("PIVars", strings));
  pm.AddProp(MakeProp<&TZefaProjectManager::GetSecurityControl, &TZefaProjectManager::SetSecurityControl>(
                 "SecurityControl", security))
      .Default = 0;
  // Never stored, because UnitsFactor is enough: reading back 2.54 makes SetUnitsFactor choose
  // unCM again.
  pm.AddProp(MakeProp<&TZefaProjectManager::GetUnits, &TZefaProjectManager::SetUnits>("Units", TypeInfoPrintUnits()))
      .StoredKind = TStoredKind::Never;
  pm.AddProp(MakeProp<&TZefaProjectManager::GetUnitsFactor, &TZefaProjectManager::SetUnitsFactor>(
      "UnitsFactor", TypeInfoDouble()));
}

void ProjectRegister() {
  // The same two classes go to both registrations below.
  const TZefaClassList classes{&TZefaReport::StaticClass(), &TZefaProjectManager::StaticClass()};
  RegisterZefaComponents("", classes);
  RegisterZefaModuleClasses("ZFProj", classes);
  RegisterZefaProperties(&TZefaReport::StaticClass(), "Copies;FirstPage;PageList;PaperSize",
                         "AlwaysGenerate;Parameters;PIVars", "", "");
  RegisterZefaProperties(&TZefaProjectManager::StaticClass(), "Units", "Parameters;PIVars;UnitsFactor",
                         "AdminPassword;Categories", "");
  // Runs after the classes are registered, and translates with the language in force at that
  // moment.
  for (const PropDesc& d : kProjectPropDescs) SetPropDesc(&d.Class(), d.Prop, Trans(d.Text));
}

// Unit start-up: the classes that project files name and the register
// procedure.
void InitZFProjUnit() {
  // Properties come first, so a class already has them when it becomes known by name.
  DefineProjectProps();
  for (const TClassInfo* c : {&TZefaReport::StaticClass(), &TZefaProjectManager::StaticClass(),
                              &TZefaDataView::StaticClass(), &TZefaPage::StaticClass()})
    RegisterClass(*c);
  // The procedure is only handed over here; its descriptions and translations wait until it is
  // called.
  RegisterProc("ZFCL", ProjectRegister);
}

}  // namespace zefa
