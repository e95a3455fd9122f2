// The object model's meeting point with the designer and the script engine:
// the registration queue, the hooks those subsystems fill when they start
// (each called through a wrapper that keeps a plain default while the hook is
// unset), the lists that streaming recognises, and a few process-wide
// references.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/string_list.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_define.h"

namespace zefa {

class TStream;
class TZefaBaseDataView;
class TZefaComponent;
class TZefaControl;
class TZefaDesigner;
class TZefaModule;
struct TNativeCall;

// ---- Registration queue --------------------------------------------------------

using TZefaRegisterProc = std::function<void()>;
// Appends (Group, Proc) to the queue. Called from unit start-up code.
void RegisterProc(const std::string& Group, TZefaRegisterProc Proc);
// Calls the queued procedures in queue order: with "*" all of them, otherwise
// those whose group equals Group (case ignored). Entries are never removed;
// entries queued while the pass runs wait for the next pass.
void CallRegisters(const std::string& Group);

// ---- Hooks -------------------------------------------------------------------------

using TZefaClassList = std::vector<const TClassInfo*>;
// A native script function: the adapter the interpreter calls with the staged
// arguments of one call (script/natives.h).
using TZefaNativeFunc = void (*)(TNativeCall& Call);
// Whether a component (of an optional class) belongs in a list of names.
using TZefaComponentFilter = std::function<bool(TZefaComponent* Component, const TClassInfo* Class)>;

extern std::function<void(const std::string& Group, const std::string& Caption)> RegisterZefaGroupProc;
extern std::function<void(const std::string& Group, const TZefaClassList& Classes)> RegisterZefaComponentsProc;
extern std::function<void(const TZefaClassList& Classes)> RegisterZefaClassesProc;
extern std::function<void(const std::string& ModuleName, const TZefaClassList& Classes)>
    RegisterZefaModuleClassesProc;
// Takes the class name, so that callers holding only a name (the script
// compiler) and callers holding a class ask the same way.
extern std::function<void(const std::string& ClassName, std::string& ModuleName)> FindZefaClassModuleProc;
// Each list is property names separated by ";".
extern std::function<void(const TClassInfo* Class, const std::string& Beginner, const std::string& Intermediate,
                          const std::string& Developer, const std::string& Hidden)>
    RegisterZefaPropertiesProc;
extern std::function<void(const TClassInfo* Class, const std::string& PropName, const std::string& Text)>
    SetPropDescProc;
extern std::function<void(const TClassInfo* Class, const std::string& PropName, std::string& Text)> GetPropDescProc;
extern std::function<void(const std::string& Caption, const TClassInfo* Class)> RegisterZefaDataObjectProc;
extern std::function<void(TZefaNativeFunc Func, const std::string& Name, const std::string& Module)>
    RegisterZefaFuncProc;
extern std::function<void(TZefaNativeFunc Func, const std::string& Name, const std::string& Module)>
    RegisterFuncProc;
extern std::function<void(const std::string& Name, const std::string& Module)> UnregisterFuncProc;
extern std::function<void(TZefaComponent* Component)> AddComponentProc;
extern std::function<void(TZefaComponent* Component)> DeleteComponentProc;
extern std::function<void(TZefaComponent* Component, const std::string& NewName)> ZefaNameChangeProc;
extern std::function<void(TZefaComponent* Item, bool Open)> OpenProjectItemProc;
// Class null: any class. The filter carries whatever its caller needs (a
// property editor binds itself).
extern std::function<void(TZefaComponent* Component, const TClassInfo* Class, TStrings* Strings,
                          const TZefaComponentFilter& Filter)>
    GetComponentNamesProc;
extern std::function<void(bool Rebuild)> ModifiedProc;
// Components known by a process-wide name ("ProjectManager" in the
// designer), which reference resolution asks last. Whoever installs a lookup
// keeps the one before and asks it for the names it does not know.
extern std::function<TComponent*(const std::string& Name)> FindGlobalComponentProc;
// Null without a lookup or when no lookup knows Name.
TComponent* FindGlobalComponent(const std::string& Name);
// ValueName: the settings value of the short-cut ("" stands for "Zefa@" +
// Name), or the caption of a row; Key and Shift: the two 16-bit short-cut
// values (key and shift state, or first and second default).
extern std::function<void(const std::string& Name, TComponent* Component, const std::string& ValueName,
                          uint16_t Key, uint16_t Shift)>
    CreateShortCutProc;
// Context: the component whose project resolves module names; Item: the
// module's project item (null for a library module).
extern std::function<TZefaModule*(TStream* Stream, TZefaComponent* Context, TZefaComponent* Item)>
    CreateModuleProc;
extern std::function<void(TZefaModule* Module)> BindModuleProc;
extern std::function<void(TZefaComponent* Item)> CompileProjectItemProc;
extern std::function<void(TZefaComponent* Item)> InitModuleDataProc;
extern std::function<void(TStrings* Strings)> GetLanguageNamesProc;

// Evaluates a data-text expression with a default data view; installed by
// the data layer. Unset, every expression gives an empty text.
using TProcessDataStrFunc =
    std::function<std::string(TZefaComponent* Context, const std::string& Expression, TZefaBaseDataView* DefaultView)>;
extern TProcessDataStrFunc ProcessDataStrProc;

// Set by the report component units; the designer calls them when the user
// drops a data field (Item is its field component) or a data object on a
// page. Unset: nothing is made.
using TZefaCreateControlProc = std::function<TZefaControl*(TZefaComponent* Page, TZefaComponent* Item)>;
extern TZefaCreateControlProc CreateTextControlProc;
extern TZefaCreateControlProc CreateDataTextControlProc;
extern TZefaCreateControlProc CreateDataMemoControlProc;

// Wrappers: each calls its hook when set, else behaves as noted.
void RegisterZefaGroup(const std::string& Group, const std::string& Caption);
// Unset: every class is registered for streaming (RegisterClass).
void RegisterZefaComponents(const std::string& Group, const TZefaClassList& Classes);
void RegisterZefaModuleClasses(const std::string& ModuleName, const TZefaClassList& Classes);
// Unset: ModuleName comes back empty.
void FindZefaClassModule(const std::string& ClassName, std::string& ModuleName);
void FindZefaClassModule(const TClassInfo& Class, std::string& ModuleName);
void RegisterZefaProperties(const TClassInfo* Class, const std::string& Beginner, const std::string& Intermediate,
                            const std::string& Developer, const std::string& Hidden);
void SetPropDesc(const TClassInfo* Class, const std::string& PropName, const std::string& Text);
void RegisterZefaDataObject(const std::string& Caption, const TClassInfo* Class);
void RegisterZefaFunc(TZefaNativeFunc Func, const std::string& Name, const std::string& Module);
void RegisterFunc(TZefaNativeFunc Func, const std::string& Name, const std::string& Module);
void UnregisterFunc(const std::string& Name, const std::string& Module);
// Both return at once while ExecutingReport is set, hook or not.
void AddComponent(TZefaComponent* Component);
void DeleteComponent(TZefaComponent* Component);
void OpenProjectItem(TZefaComponent* Item, bool Open);
// Unset: the list is left as passed.
void GetComponentNames(TZefaComponent* Component, const TClassInfo* Class, TStrings* Strings,
                       const TZefaComponentFilter& Filter);
void ZefaCreateShortCut(const std::string& Name, TComponent* Component, const std::string& ValueName, uint16_t Key,
                        uint16_t Shift);
// Unset: null (items keep no module).
TZefaModule* CreateModule(TStream* Stream, TZefaComponent* Context, TZefaComponent* Item);
void BindModule(TZefaModule* Module);
void CompileProjectItem(TZefaComponent* Item);
void InitModuleData(TZefaComponent* Item);

// Saves every hook (the plug-in hooks and broadcasters too) and the queue on construction and puts them back on
// destruction (tests).
class TZefaHookScope {
 public:
  TZefaHookScope();
  ~TZefaHookScope();
  TZefaHookScope(const TZefaHookScope&) = delete;
  TZefaHookScope& operator=(const TZefaHookScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

// ---- Process-wide references ------------------------------------------------------

// The design surface of the active page tab; null outside the designer.
extern TZefaDesigner* CurrentDesigner;
// The band whose printing continues on a new page; null otherwise.
extern TZefaComponent* ContinuedBand;
// The designer's project (a project manager); the project unit sets it.
extern TZefaComponent* ProjectManager;

// Component itself when it is of Class, else the nearest owner that is, else null.
TComponent* FindOwnerOfClass(TComponent* Component, const TClassInfo& Class);

// ---- Lists that streaming recognises ----------------------------------------------

// A list of owned persistent items made by class name. The list frees its
// items, except components that have an owner (the owner frees those).
class TZefaPersistentList : public TPersistent {
  ZF_CLASS(TZefaPersistentList)
 public:
  TZefaPersistentList() = default;
  void beforeDestruction() override;

  // Component classes are made with Owner, other persistent classes bare;
  // other classes give null. EClassNotFound for an unregistered name.
  virtual TPersistent* CreateItem(const std::string& ClassName, TComponent* Owner);

  int Count() const { return static_cast<int>(items_.size()); }
  TPersistent* Items(int Index) const { return items_.at(static_cast<size_t>(Index)); }
  int Add(TPersistent* Item);
  void Delete(int Index);  // frees the item
  void Clear();            // frees every item
  const std::vector<TPersistent*>& List() const { return items_; }

 private:
  void FreeItem(TPersistent* Item);
  std::vector<TPersistent*> items_;
};

// A plain list of component references.
class TZefaComponentList : public TPersistent {
  ZF_CLASS(TZefaComponentList)
 public:
  TZefaComponentList() = default;
  std::vector<TZefaComponent*> Items;
};

// A listener: called with the sending component and an untyped parameter.
// Code and Data identify it (Data is the listening object), so that it can
// be removed again.
struct TZefaListenerMethod {
  std::function<void(TZefaComponent* Sender, void* Param)> Call;
  const void* Code = nullptr;
  const void* Data = nullptr;
  bool SameAs(const TZefaListenerMethod& M) const { return Code == M.Code && Data == M.Data; }
};

// Builds a listener from a member function of an object.
template <class C>
TZefaListenerMethod ListenerMethod(C* Object, void (C::*Method)(TZefaComponent*, void*)) {
  TZefaListenerMethod m;
  m.Call = [Object, Method](TZefaComponent* s, void* p) { (Object->*Method)(s, p); };
  // Identity of the member function: its bytes, since member pointers have
  // no address of their own.
  static_assert(sizeof(Method) >= sizeof(void*));
  const void* code;
  std::memcpy(&code, &Method, sizeof code);
  m.Code = code;
  m.Data = Object;
  return m;
}

class TZefaMethodList : public TObject {
 public:
  int Add(const TZefaListenerMethod& Method);
  // Removes the last entry equal in code and data.
  void Remove(const TZefaListenerMethod& Method);
  void RemoveData(const void* Data);
  void ReplaceData(const void* Old, const void* New);
  int Count() const { return static_cast<int>(items_.size()); }
  const TZefaListenerMethod& Items(int Index) const { return items_.at(static_cast<size_t>(Index)); }

 private:
  std::vector<TZefaListenerMethod> items_;
};

// ---- Register procedure of the class unit ---------------------------------------

struct TZefaPropDescRow {
  const char* ClassName;
  const char* PropName;
  const char* Text;
  bool Translate;
};
extern const TZefaPropDescRow ZefaClassPropDescs[];
extern const int ZefaClassPropDescCount;
// Registers the base classes: streaming, script module, property levels and
// descriptions. Rows naming classes that are not defined are skipped.
void ZefaClassRegister();

}  // namespace zefa
