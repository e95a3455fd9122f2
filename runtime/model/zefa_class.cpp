/*
 * Connects the object model to the designer and script engine through global function hooks, so
 * the model also works when nothing has filled them. Start-up code queues procedures with
 * RegisterProc; CallRegisters later runs them, and they report classes, property levels and
 * descriptions through the wrappers, which forward to a hook or fall back to a default.
 * TZefaHookScope snapshots this shared state and puts it back. The rest is the ownership logic of
 * the persistent list, the identity logic of the listener list, and the tables that
 * ZefaClassRegister feeds through the wrappers.
 */
#include "runtime/model/zefa_class.h"

#include <algorithm>
#include <memory>

#include "runtime/classes/component.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_errors.h"

namespace zefa {

// ---- Registration queue ---------------------------------------------------------

namespace {

struct QueueEntry {
  std::string group;
  TZefaRegisterProc proc;
};
// Made by the first RegisterProc, so it does not depend on the order in which units start. It is
// null before that and after FinalizeZFClassUnit, and CallRegisters treats null as an empty queue.
std::unique_ptr<std::vector<QueueEntry>> gQueue;

}  // namespace

void RegisterProc(const std::string& Group, TZefaRegisterProc Proc) {
  if (!gQueue) gQueue = std::make_unique<std::vector<QueueEntry>>();
  gQueue->push_back({Group, std::move(Proc)});
}

void CallRegisters(const std::string& Group) {
  if (!gQueue) return;
  // The count is taken once, which is what holds new entries back. With 3 entries queued, if the
  // second procedure queues another, the vector grows to 4 but the loop still ends after index 2.
  const size_t count = gQueue->size();
  const bool all = Group == "*";
  for (size_t i = 0; i < count; ++i) {
    // Copy: a procedure may queue more entries and so move the vector.
    QueueEntry e = (*gQueue)[i];
    if (all || SameText(e.group, Group)) e.proc();
  }
}

// ---- Hooks -------------------------------------------------------------------------

std::function<void(const std::string&, const std::string&)> RegisterZefaGroupProc;
std::function<void(const std::string&, const TZefaClassList&)> RegisterZefaComponentsProc;
// No wrapper goes with this hook, nor with GetPropDescProc, ZefaNameChangeProc, ModifiedProc or
// GetLanguageNamesProc. Code that calls one of them directly has to test it first, since calling
// an empty std::function throws std::bad_function_call.
std::function<void(const TZefaClassList&)> RegisterZefaClassesProc;
std::function<void(const std::string&, const TZefaClassList&)> RegisterZefaModuleClassesProc;
std::function<void(const std::string&, std::string&)> FindZefaClassModuleProc;
std::function<void(const TClassInfo*, const std::string&, const std::string&, const std::string&, const std::string&)>
    RegisterZefaPropertiesProc;
std::function<void(const TClassInfo*, const std::string&, const std::string&)> SetPropDescProc;
std::function<void(const TClassInfo*, const std::string&, std::string&)> GetPropDescProc;
std::function<void(const std::string&, const TClassInfo*)> RegisterZefaDataObjectProc;
std::function<void(TZefaNativeFunc, const std::string&, const std::string&)> RegisterZefaFuncProc;
std::function<void(TZefaNativeFunc, const std::string&, const std::string&)> RegisterFuncProc;
std::function<void(const std::string&, const std::string&)> UnregisterFuncProc;
std::function<void(TZefaComponent*)> AddComponentProc;
std::function<void(TZefaComponent*)> DeleteComponentProc;
std::function<void(TZefaComponent*, const std::string&)> ZefaNameChangeProc;
std::function<void(TZefaComponent*, bool)> OpenProjectItemProc;
std::function<void(TZefaComponent*, const TClassInfo*, TStrings*, const TZefaComponentFilter&)> GetComponentNamesProc;
std::function<void(bool)> ModifiedProc;
std::function<TComponent*(const std::string& Name)> FindGlobalComponentProc;

TComponent* FindGlobalComponent(const std::string& Name) {
  return FindGlobalComponentProc ? FindGlobalComponentProc(Name) : nullptr;
}
std::function<void(const std::string&, TComponent*, const std::string&, uint16_t, uint16_t)> CreateShortCutProc;
std::function<TZefaModule*(TStream*, TZefaComponent*, TZefaComponent*)> CreateModuleProc;
std::function<void(TZefaModule*)> BindModuleProc;
std::function<void(TZefaComponent*)> CompileProjectItemProc;
std::function<void(TZefaComponent*)> InitModuleDataProc;
std::function<void(TStrings*)> GetLanguageNamesProc;

// Plain pointers that own nothing here: TZefaHookScope saves and restores the pointer values,
// never the objects.
TZefaDesigner* CurrentDesigner = nullptr;
TZefaComponent* ContinuedBand = nullptr;
TZefaComponent* ProjectManager = nullptr;

// Without a hook the call is dropped, not stored for later. The same holds for the other
// registration wrappers with no fallback, so hooks have to be set before CallRegisters runs the
// queued procedures.
void RegisterZefaGroup(const std::string& Group, const std::string& Caption) {
  if (RegisterZefaGroupProc) RegisterZefaGroupProc(Group, Caption);
}

void RegisterZefaComponents(const std::string& Group, const TZefaClassList& Classes) {
  // Returning here keeps the hook and the fallback exclusive: once a hook is set, registering for
  // streaming is left to it. The hook gets the list as passed, null entries included; only the
  // fallback loop skips them.
  if (RegisterZefaComponentsProc) return RegisterZefaComponentsProc(Group, Classes);
  for (const TClassInfo* c : Classes)
    if (c) RegisterClass(*c);
}

void RegisterZefaModuleClasses(const std::string& ModuleName, const TZefaClassList& Classes) {
  if (RegisterZefaModuleClassesProc) RegisterZefaModuleClassesProc(ModuleName, Classes);
}

void FindZefaClassModule(const std::string& ClassName, std::string& ModuleName) {
  if (FindZefaClassModuleProc) return FindZefaClassModuleProc(ClassName, ModuleName);
  // Clearing keeps a value left over in the caller's string from being taken for an answer.
  ModuleName.clear();
}

// Goes through the name overload, so a lookup by class and one by name reach the same hook and
// default.
void FindZefaClassModule(const TClassInfo& Class, std::string& ModuleName) {
  FindZefaClassModule(Class.Name(), ModuleName);
}

void RegisterZefaProperties(const TClassInfo* Class, const std::string& Beginner, const std::string& Intermediate,
                            const std::string& Developer, const std::string& Hidden) {
  if (RegisterZefaPropertiesProc) RegisterZefaPropertiesProc(Class, Beginner, Intermediate, Developer, Hidden);
}

void SetPropDesc(const TClassInfo* Class, const std::string& PropName, const std::string& Text) {
  if (SetPropDescProc) SetPropDescProc(Class, PropName, Text);
}

void RegisterZefaDataObject(const std::string& Caption, const TClassInfo* Class) {
  if (RegisterZefaDataObjectProc) RegisterZefaDataObjectProc(Caption, Class);
}

void RegisterZefaFunc(TZefaNativeFunc Func, const std::string& Name, const std::string& Module) {
  if (RegisterZefaFuncProc) RegisterZefaFuncProc(Func, Name, Module);
}

void RegisterFunc(TZefaNativeFunc Func, const std::string& Name, const std::string& Module) {
  if (RegisterFuncProc) RegisterFuncProc(Func, Name, Module);
}

void UnregisterFunc(const std::string& Name, const std::string& Module) {
  if (UnregisterFuncProc) UnregisterFuncProc(Name, Module);
}

void AddComponent(TZefaComponent* Component) {
  // The flag is tested before the hook, here and in DeleteComponent. A component both added and
  // deleted while a report executes is therefore announced neither way, and the hooks see no half
  // of the pair.
  if (ExecutingReport) return;
  if (AddComponentProc) AddComponentProc(Component);
}

void DeleteComponent(TZefaComponent* Component) {
  if (ExecutingReport) return;
  if (DeleteComponentProc) DeleteComponentProc(Component);
}

void OpenProjectItem(TZefaComponent* Item, bool Open) {
  // Without a designer a page's own active state already equals Open.
  if (OpenProjectItemProc) OpenProjectItemProc(Item, Open);
}

void GetComponentNames(TZefaComponent* Component, const TClassInfo* Class, TStrings* Strings,
                       const TZefaComponentFilter& Filter) {
  if (GetComponentNamesProc) GetComponentNamesProc(Component, Class, Strings, Filter);
}

void ZefaCreateShortCut(const std::string& Name, TComponent* Component, const std::string& ValueName, uint16_t Key,
                        uint16_t Shift) {
  if (CreateShortCutProc) CreateShortCutProc(Name, Component, ValueName, Key, Shift);
}

// Callers must be ready for null, which is the normal result when no module hook is installed.
TZefaModule* CreateModule(TStream* Stream, TZefaComponent* Context, TZefaComponent* Item) {
  return CreateModuleProc ? CreateModuleProc(Stream, Context, Item) : nullptr;
}

void BindModule(TZefaModule* Module) {
  if (BindModuleProc) BindModuleProc(Module);
}

void CompileProjectItem(TZefaComponent* Item) {
  if (CompileProjectItemProc) CompileProjectItemProc(Item);
}

void InitModuleData(TZefaComponent* Item) {
  if (InitModuleDataProc) InitModuleDataProc(Item);
}

// The snapshot is taken by the default member initializers: constructing a Saved copies each
// global as it stands at that moment. A new hook needs two changes, a member here and a matching
// assignment in ~TZefaHookScope; with only the first, a value set inside the scope would stay in
// force after it.
struct TZefaHookScope::Saved {
  decltype(RegisterZefaGroupProc) a1 = RegisterZefaGroupProc;
  decltype(RegisterZefaComponentsProc) a2 = RegisterZefaComponentsProc;
  decltype(RegisterZefaClassesProc) a3 = RegisterZefaClassesProc;
  decltype(RegisterZefaModuleClassesProc) a4 = RegisterZefaModuleClassesProc;
  decltype(FindZefaClassModuleProc) a5 = FindZefaClassModuleProc;
  decltype(RegisterZefaPropertiesProc) a6 = RegisterZefaPropertiesProc;
  decltype(SetPropDescProc) a7 = SetPropDescProc;
  decltype(GetPropDescProc) a8 = GetPropDescProc;
  decltype(RegisterZefaDataObjectProc) a9 = RegisterZefaDataObjectProc;
  decltype(RegisterZefaFuncProc) a10 = RegisterZefaFuncProc;
  decltype(RegisterFuncProc) a11 = RegisterFuncProc;
  decltype(UnregisterFuncProc) a12 = UnregisterFuncProc;
  decltype(AddComponentProc) a13 = AddComponentProc;
  decltype(DeleteComponentProc) a14 = DeleteComponentProc;
  decltype(ZefaNameChangeProc) a15 = ZefaNameChangeProc;
  decltype(OpenProjectItemProc) a16 = OpenProjectItemProc;
  decltype(GetComponentNamesProc) a17 = GetComponentNamesProc;
  decltype(ModifiedProc) a18 = ModifiedProc;
  decltype(CreateShortCutProc) a19 = CreateShortCutProc;
  // Lookups chain to the one installed before them. Putting this copy back therefore drops each
  // lookup added inside the scope in one step, without unwinding the chain.
  decltype(FindGlobalComponentProc) globalLookup = FindGlobalComponentProc;
  decltype(CreateModuleProc) a20 = CreateModuleProc;
  decltype(BindModuleProc) a21 = BindModuleProc;
  decltype(CompileProjectItemProc) a22 = CompileProjectItemProc;
  decltype(InitModuleDataProc) a23 = InitModuleDataProc;
  decltype(GetLanguageNamesProc) a24 = GetLanguageNamesProc;
  decltype(ProcessDataStrProc) a25 = ProcessDataStrProc;
  decltype(AbortReportProc) a26 = AbortReportProc;
  decltype(CreateTextControlProc) a27 = CreateTextControlProc;
  decltype(CreateDataTextControlProc) a28 = CreateDataTextControlProc;
  decltype(CreateDataMemoControlProc) a29 = CreateDataMemoControlProc;
  // Only the pointers are saved. The objects must outlive the scope, or the destructor puts back
  // pointers to freed objects.
  TZefaDesigner* designer = CurrentDesigner;
  TZefaComponent* band = ContinuedBand;
  TZefaComponent* project = ProjectManager;
  bool executing = ExecutingReport;
  // A copy of the entries, not a move, so procedures queued earlier can still be run inside the
  // scope. Entries added inside go only to the live queue and vanish on restore. A null queue is
  // saved as null, which keeps "never created" distinct from "empty".
  std::unique_ptr<std::vector<QueueEntry>> queue =
      gQueue ? std::make_unique<std::vector<QueueEntry>>(*gQueue) : nullptr;
  std::shared_ptr<TZefaPluginHookState> plugins = SavePluginHooks();
};

// Creating the Saved does all the work through its initializers. Scopes may nest, but must end in
// reverse order of creation, because each one puts back what it found.
TZefaHookScope::TZefaHookScope() : saved_(new Saved) {}

TZefaHookScope::~TZefaHookScope() {
  Saved& s = *saved_;
  RegisterZefaGroupProc = s.a1;
  RegisterZefaComponentsProc = s.a2;
  RegisterZefaClassesProc = s.a3;
  RegisterZefaModuleClassesProc = s.a4;
  FindZefaClassModuleProc = s.a5;
  RegisterZefaPropertiesProc = s.a6;
  SetPropDescProc = s.a7;
  GetPropDescProc = s.a8;
  RegisterZefaDataObjectProc = s.a9;
  RegisterZefaFuncProc = s.a10;
  RegisterFuncProc = s.a11;
  UnregisterFuncProc = s.a12;
  AddComponentProc = s.a13;
  DeleteComponentProc = s.a14;
  ZefaNameChangeProc = s.a15;
  OpenProjectItemProc = s.a16;
  GetComponentNamesProc = s.a17;
  ModifiedProc = s.a18;
  CreateShortCutProc = s.a19;
  FindGlobalComponentProc = s.globalLookup;
  CreateModuleProc = s.a20;
  BindModuleProc = s.a21;
  CompileProjectItemProc = s.a22;
  InitModuleDataProc = s.a23;
  GetLanguageNamesProc = s.a24;
  ProcessDataStrProc = s.a25;
  AbortReportProc = s.a26;
  CreateTextControlProc = s.a27;
  CreateDataTextControlProc = s.a28;
  CreateDataMemoControlProc = s.a29;
  CurrentDesigner = s.designer;
  ContinuedBand = s.band;
  ProjectManager = s.project;
  ExecutingReport = s.executing;
  // Assigning frees the queue in use, including entries added inside the scope. If there was no
  // queue at the start, gQueue becomes null again.
  gQueue = std::move(s.queue);
  RestorePluginHooks(*s.plugins);
  // Has to come last, since s refers to this object. The delete belongs in this source file
  // because Saved is only declared in the header and is complete only here.
  delete saved_;
}

// ---- Process-wide helpers ----------------------------------------------------------

TComponent* FindOwnerOfClass(TComponent* Component, const TClassInfo& Class) {
  // The walk starts at Component itself, then follows Owner upwards. A null Component never enters
  // the loop and gives null.
  for (TComponent* c = Component; c; c = c->Owner())
    if (c->InheritsFrom(Class)) return c;
  return nullptr;
}

// ---- Lists -------------------------------------------------------------------------

ZF_DEFINE_CLASS(TZefaPersistentList, TPersistent, "zefa_class")
ZF_DEFINE_CLASS(TZefaComponentList, TPersistent, "zefa_class")

TPersistent* TZefaPersistentList::CreateItem(const std::string& ClassName, TComponent* Owner) {
  // The new item is only returned, not put in the list; the caller has to Add it before the list
  // takes charge of freeing it.
  const TClassInfo& c = FindClass(ClassName);
  // Components are tested before plain persistents because a component class also counts as
  // persistent, and the next test would make it without its owner. A component class that has no
  // CreateWithOwner gives null here and does not fall through to bare creation.
  if (c.InheritsFrom(TComponent::StaticClass())) return c.CreateWithOwner ? c.Create(Owner) : nullptr;
  // The InheritsFrom test is what makes the static_cast valid, so the two must stay together.
  if (c.InheritsFrom(TPersistent::StaticClass()) && c.CreateBare) return static_cast<TPersistent*>(c.CreateBare());
  return nullptr;
}

// The list takes charge of the item from here on. Add an item only once: Delete and Clear free per
// entry and do not look for duplicates. The result is the index of the new entry, so the first Add
// on an empty list returns 0.
int TZefaPersistentList::Add(TPersistent* Item) {
  items_.push_back(Item);
  return Count() - 1;
}

// Decides who frees an item leaving the list. A component with an owner is left alone, since its
// owner frees it and a second free would hit dead memory; an ownerless component or any other
// persistent is freed here. Null entries are accepted and ignored.
void TZefaPersistentList::FreeItem(TPersistent* Item) {
  if (!Item) return;
  auto* comp = dynamic_cast<TComponent*>(Item);
  if (comp && comp->Owner()) return;
  Item->free();
}

void TZefaPersistentList::Delete(int Index) {
  // The checked access guards the unchecked erase below. An Index of -1 turns into a huge size_t,
  // so at() throws std::out_of_range and the list stays unchanged.
  TPersistent* item = items_.at(static_cast<size_t>(Index));
  // The entry goes before the item is freed, so code run by the item's destruction never finds a
  // dangling pointer in the list.
  items_.erase(items_.begin() + Index);
  FreeItem(item);
}

void TZefaPersistentList::Clear() {
  // Works from the back, so the item added last is freed first and nothing has to be shifted. Each
  // entry is popped before its item is freed, and the list is tested afresh every round, so the
  // loop stays correct if freeing an item changes the list.
  while (!items_.empty()) {
    TPersistent* item = items_.back();
    items_.pop_back();
    FreeItem(item);
  }
}

void TZefaPersistentList::beforeDestruction() {
  // The items are released before the base class does its own step; the order should stay this
  // way, so that the list is still intact while its items go.
  Clear();
  TPersistent::beforeDestruction();
}

// Duplicates are kept: a listener added twice has two entries and needs two calls of Remove.
int TZefaMethodList::Add(const TZefaListenerMethod& Method) {
  items_.push_back(Method);
  return Count() - 1;
}

void TZefaMethodList::Remove(const TZefaListenerMethod& Method) {
  // Counts down so that the latest matching entry goes first: from A, B, A, removing A leaves A,
  // B. The index is unsigned, so the test comes before the decrement; with 3 entries the body sees
  // 2, 1, 0, and with none it is never entered. A listener that is not found is no error.
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i].SameAs(Method)) {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Unlike Remove, this drops every entry of one listening object, whatever its Code, as is needed
// before that object goes away. The remaining listeners keep their order.
void TZefaMethodList::RemoveData(const void* Data) {
  items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& m) { return m.Data == Data; }),
               items_.end());
}

// Does not stop at the first match, so all entries registered under Old are afterwards found by
// Remove and RemoveData under New.
void TZefaMethodList::ReplaceData(const void* Old, const void* New) {
  for (auto& m : items_)
    if (m.Data == Old) m.Data = New;
}

// ---- Register procedure ---------------------------------------------------------------

namespace {

// One class with its property names for each level. An empty string means the class has no
// property at that level; null must not be used, since the fields are turned into std::string when
// passed on.
struct LevelRow {
  const char* cls;
  const char* beginner;
  const char* intermediate;
  const char* developer;
  const char* hidden;
};

// Classes are given by name and looked up only when ZefaClassRegister runs. The first row, for
// example, passes "Name" as beginner, "Locked;Tag" as intermediate and "DevLocked" as developer,
// with nothing hidden.
const LevelRow kClassLevels[] = {
    {"TZefaComponent", "Name", "Locked;Tag", "DevLocked", ""},
    {"TZefaControl", "Height;Left;Top;Width", "", "", ""},
    {"TZefaProjectItem", "Description;FullName", "", "", "CompileNeeded"},
    {"TZefaPage", "PageWidth;PageHeight", "Parameters;PIVars", "", ""},
};

const char* const kModuleClasses[] = {"TZefaComponent",          "TZefaControl",     "TZefaContainerControl",
                                      "TZefaContainerComponent", "TZefaProjectItem", "TZefaPage"};

}  // namespace

// Joins the suffix by literal concatenation, so the argument must be a string literal, not a
// variable. The suffix becomes part of the text that goes through Trans. The macro is undefined
// right after the table.
#define ZF_EVENT_DESC(text) text "|none"
// Each row gives class, property, text and whether the text goes through Trans; only the Module
// row of TZefaPage is passed on as written. Class names are resolved at registration, so a
// misspelt one is skipped silently.
const TZefaPropDescRow ZefaClassPropDescs[] = {
    {"TZefaComponent", "Locked", "Determines whether the properties and position of the component can be modified.", true},
    {"TZefaComponent", "DevLocked",
     "Determines whether the properties and position of the component can be modified.  Unlike Locked, this property "
     "is only visible to the developer so it can be used to protect certain areas or whole reports from end-user "
     "modification.",
     true},
    {"TZefaComponent", "Name",
     "The name of the component. The name can only contain the letters A-Z, 0-9 and the underscore character (_).  "
     "The name must be unique among all other components on the same page.",
     true},
    {"TZefaComponent", "Tag", "A holding place for numeric values. Typically used with scripting.", true},
    {"TZefaComponent", "OnAfterPrint", ZF_EVENT_DESC("This event is called each time after the component has printed."), true},
    {"TZefaComponent", "OnAfterReport", ZF_EVENT_DESC("This event is called after the entire report has printed."), true},
    {"TZefaComponent", "OnBeforePrint", ZF_EVENT_DESC("This event is called each time before the component is printed."), true},
    {"TZefaComponent", "OnBeforeReport", ZF_EVENT_DESC("This event is called before anything in the report is printed."), true},
    {"TZefaControl", "Cursor", "The cursor shape that will be displayed when the mouse is over the component.", true},
    {"TZefaControl", "FontJustify",
     "The justification of the component's  contents (Left, Right or Center) in its printed area.", true},
    {"TZefaControl", "BackColor", "The secondary color of the component.", true},
    {"TZefaControl", "ForeColor", "The primary color of the component.", true},
    {"TZefaControl", "FillStyle", "The style of fill that will be used to fill the interior of the component.", true},
    {"TZefaControl", "Text", "The text that the component will print.", true},
    {"TZefaControl", "LineWidth", "The width of the line or border of the component.  See also LineWidthType.", true},
    {"TZefaControl", "LineWidthType",
     "The units (Pixels or Points) that the line or border width is drawn in.  For line widths greater than one you "
     "will usually want to use Points for consistent printing results.",
     true},
    {"TZefaControl", "LineStyle", "The style (pattern) of the line  or border of the component.", true},
    {"TZefaControl", "Left", "The leftmost side of the component in units.", true},
    {"TZefaControl", "Top", "The topmost side of the component in units.", true},
    {"TZefaControl", "Width", "The width of the component in units.", true},
    {"TZefaControl", "Height", "The height of the component in units.", true},
    {"TZefaControl", "Anchor",
     "Defines how the component will move in relation to changes in the size of its parent component.", true},
    {"TZefaControl", "Mirror",
     "Defines another component, of the same type, that this component will use to duplicate property values "
     "excluding position and locked status. Normally used with Section components for the most flexibility.",
     true},
    {"TZefaControl", "DisplayOn",
     "Determines whether the component will show up on the printer only, the preview only, or both the printer and "
     "the preview.",
     true},
    {"TZefaProjectItem", "Description",
     "A description of the component, usually paragraph-sized, that can be used to tell the purpose and usage of the "
     "component.",
     true},
    {"TZefaProjectItem", "FullName",
     "A single line descriptive name of the component. Unlike the Name property, any letters including spaces can be "
     "used.",
     true},
    {"TZefaPage", "Bin",
     "Sets the paper tray that you want used for this page. If necessary, pages can have different bins within the "
     "same print job.",
     true},
    {"TZefaPage", "BinCustom",
     "If not blank, the page will attempt to print on the first bin whose name contains the text defined by "
     "BinCustom. If BinCustom is blank, the bin selection is determined by the Bin property.",
     true},
    {"TZefaPage", "GotoMode",
     "If gmGotoDone, control is passed to GotoPage after this page is fully completed. If gmGotoNotDone, control is "
     "passed only if it is not fully completed.  If gmCallEach, control is passed after each page and is returned "
     "when the called page is complete.",
     true},
    {"TZefaPage", "GotoPage",
     "Defines the page that will be printed after the current page according to the GotoMode property rule.", true},
    {"TZefaPage", "GridLines",
     "Defines the grid lines that are visible. A setting of 5 means that every fifth grid line will be visible.", true},
    {"TZefaPage", "GridSpacing", "Sets the spacing between grid lines.", true},
    {"TZefaPage", "Module", "Reserved for future use (scripting).", false},
    {"TZefaPage", "Orientation",
     "Sets page orientation to landscape or portrait. The poDefault value will use the default setting of the "
     "printer. If necessary, pages can have different orientations within the same print job.",
     true},
    {"TZefaPage", "PageHeight",
     "Defines the height of the page. Normally this is set with PaperSize but can be used for custom paper sizes if "
     "they are supported by the printer driver.",
     true},
    {"TZefaPage", "PageWidth",
     "Defines the width of the page. Normally this is set with PaperSize but can be used for custom paper sizes if "
     "they are supported by the printer driver.",
     true},
    {"TZefaPage", "PaperSize",
     "Defines the size of paper being used for this page.  Unlike the Bin and Orientation properties, paper sizes "
     "cannot change within the same print job.",
     true},
    {"TZefaPage", "Parameters",
     "Defines the project parameters for the page.  Values can be assigned to project parameters through "
     "calculation components and can be printed using DataText components.  Each parameter should be placed on a "
     "separate line in the editor.",
     true},
    {"TZefaPage", "PIVars",
     "Defines the PIVars (Post Initialize Variables) for the page.  Values can be assigned to PIVars through "
     "calculation components and can be printed using DataText components.  Each PIVar should be placed on a "
     "separate line in the editor.",
     true},
    {"TZefaPage", "WasteFit",
     "Determines whether the page will adjust the sides of any components so that they fit within the waste area of "
     "the destination printer.  A value of true will resize all components so that they fit on the current page.  "
     "Set the Anchor property for child controls so that they will adjust to changes in their parent.",
     true},
};
#undef ZF_EVENT_DESC
// Computed here because the header declares the array without a size, so other units cannot apply
// std::size to it. The header's extern declarations also matter for linking: without them,
// namespace-scope constants like these would be local to this file.
const int ZefaClassPropDescCount = static_cast<int>(std::size(ZefaClassPropDescs));

// Runs from the queue, through CallRegisters. It only uses the wrappers, so its effect depends on
// the hooks set at that time: with none set, TZefaPage is still registered for streaming and the
// other calls do nothing.
void ZefaClassRegister() {
  // Of the base classes only the page is registered as a component, under an empty group name.
  if (const TClassInfo* page = FindClassInfo("TZefaPage")) RegisterZefaComponents("", {page});
  TZefaClassList moduleClasses;
  // Undefined classes are left out here, so the hook never receives a null entry. The call below
  // is made even if the list ends up empty.
  for (const char* n : kModuleClasses)
    if (const TClassInfo* c = FindClassInfo(n)) moduleClasses.push_back(c);
  RegisterZefaModuleClasses("ZFClass", moduleClasses);
  for (const LevelRow& r : kClassLevels)
    if (const TClassInfo* c = FindClassInfo(r.cls))
      RegisterZefaProperties(c, r.beginner, r.intermediate, r.developer, r.hidden);
  // The text is translated at this point and handed over as a finished string, so a description
  // follows the language in force when the registration ran.
  for (const TZefaPropDescRow& r : ZefaClassPropDescs)
    if (const TClassInfo* c = FindClassInfo(r.ClassName))
      SetPropDesc(c, r.PropName, r.Translate ? Trans(r.Text) : std::string(r.Text));
}

// Only queues the work. The classes are registered when CallRegisters is given "*" or this group
// name, in upper or lower case.
void InitZFClassUnit() { RegisterProc("ZFCL", ZefaClassRegister); }

// Drops the entire queue, including entries queued by other units. A later CallRegisters returns
// at once, while a later RegisterProc starts a new queue.
void FinalizeZFClassUnit() { gQueue.reset(); }

}  // namespace zefa
