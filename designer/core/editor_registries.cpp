/*
 * Holds three lists of records, for property editors, component editors and script functions, each
 * record tagged with the CurrentPackage of the moment it was made. The registering procedures
 * append to them, directly or through the hooks that InstallEditorRegistryHooks sets, and the
 * lookups search from the newest record back. Script functions are also announced to the engine's
 * hooks, so their removal goes through PurgeFunctions, while editor records are simply erased.
 */
#include "designer/core/editor_registries.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "runtime/classes/text_utils.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

// Copied into each new record, so it must be null again once a package has registered; otherwise
// later library records would be removed along with that package.
TZefaPackageReg* CurrentPackage = nullptr;

namespace {

// A null ComponentClass stands for any class and an empty PropertyName for any property. The class
// and type pointers are borrowed and must outlive the record.
struct TZefaPropertyEditorReg {
  const TZefaPackageReg* Package;
  const TTypeInfo* PropertyType;
  std::string PropertyName;
  const TClassInfo* ComponentClass;
  const TClassInfo* EditorClass;
};

struct TZefaComponentEditorReg {
  const TZefaPackageReg* Package;
  const TClassInfo* ComponentClass;
  const TClassInfo* EditorClass;
};

std::vector<TZefaFunctionInfo>& FunctionList() {
  static std::vector<TZefaFunctionInfo> regs;
  return regs;
}

void PurgeFunctions(const std::function<bool(const TZefaFunctionInfo&)>& Match) {
  auto& list = FunctionList();
  for (auto it = list.begin(); it != list.end();) {
    if (!Match(*it)) {
      ++it;
      continue;
    }
    // Copied because erase destroys the element and the hook still needs its name afterwards. The
    // hook must not change the list, as the iterator might not survive it.
    const TZefaFunctionInfo gone = *it;
    it = list.erase(it);
    if (UnregisterFuncProc) UnregisterFuncProc(gone.Name, gone.Module);
  }
}

std::vector<TZefaPropertyEditorReg>& PropertyEditorRegs() {
  static std::vector<TZefaPropertyEditorReg> regs;
  return regs;
}

std::vector<TZefaComponentEditorReg>& ComponentEditorRegs() {
  static std::vector<TZefaComponentEditorReg> regs;
  return regs;
}

bool IsOrDescends(const TClassInfo* Class, const TClassInfo* Ancestor) {
  return Class && Ancestor && Class->InheritsFrom(Ancestor);
}

const TClassInfo& DefaultEditor(const TTypeInfo* Type) {
  switch (Type ? Type->Kind : tkUnknown) {
    case tkInteger:
      return TZefaIntegerPropertyEditor::StaticClass();
    case tkEnumeration:
      return TZefaEnumPropertyEditor::StaticClass();
    case tkFloat:
      return TZefaFloatPropertyEditor::StaticClass();
    case tkString:
    case tkLString:
    case tkWString:
      return TZefaStringPropertyEditor::StaticClass();
    case tkClass:
      return TZefaComponentPropertyEditor::StaticClass();
    case tkVariant:
      return TZefaVariantPropertyEditor::StaticClass();
    default:
      return TZefaPropertyEditor::StaticClass();
  }
}

// Outside class types only the very same type matches. For class types a record for an ancestor
// also covers a property of a descendant class.
bool TypeMatches(const TTypeInfo* Registered, const TTypeInfo* Property) {
  if (Registered == Property) return true;
  return Registered && Property && Registered->Kind == tkClass && Property->Kind == tkClass &&
         IsOrDescends(Property->ClassRef, Registered->ClassRef);
}

}  // namespace

void InstallEditorRegistryHooks() {
  RegisterZefaPropertyEditorProc = DoRegisterZefaPropertyEditor;
  RegisterZefaComponentEditorProc = DoRegisterZefaComponentEditor;
  RegisterZefaFuncProc = DoRegisterZefaFunc;
}

void ClearEditorRegistries() {
  PurgeFunctions([](const TZefaFunctionInfo&) { return true; });
  PropertyEditorRegs().clear();
  ComponentEditorRegs().clear();
}

// Records are matched by pointer alone, so null removes the library's own.
void UnregisterEditorItems(const TZefaPackageReg* Package) {
  PurgeFunctions([&](const TZefaFunctionInfo& f) { return f.Package == Package; });
  std::erase_if(PropertyEditorRegs(), [&](const TZefaPropertyEditorReg& r) { return r.Package == Package; });
  std::erase_if(ComponentEditorRegs(), [&](const TZefaComponentEditorReg& r) { return r.Package == Package; });
}

void DoRegisterZefaPropertyEditor(const TTypeInfo* PropertyType, const TClassInfo* ComponentClass,
                                  const std::string& PropertyName, const TClassInfo& EditorClass) {
  // An identical registration is dropped: the first keeps its package and its place in the order,
  // so repeating it does not make it the newest.
  for (const TZefaPropertyEditorReg& r : PropertyEditorRegs())
    if (r.PropertyType == PropertyType && r.ComponentClass == ComponentClass && r.EditorClass == &EditorClass &&
        SameText(r.PropertyName, PropertyName))
      return;
  PropertyEditorRegs().push_back({CurrentPackage, PropertyType, PropertyName, ComponentClass, &EditorClass});
}

void DoRegisterZefaComponentEditor(const TClassInfo& ComponentClass, const TClassInfo& EditorClass) {
  for (const TZefaComponentEditorReg& r : ComponentEditorRegs())
    if (r.ComponentClass == &ComponentClass && r.EditorClass == &EditorClass) return;
  ComponentEditorRegs().push_back({CurrentPackage, &ComponentClass, &EditorClass});
}

void DoRegisterZefaFunc(TZefaNativeFunc Func, const std::string& Name, const std::string& Module) {
  // Func takes no part in the comparison, so a second function under a recorded name and module is
  // not passed to the engine.
  for (const TZefaFunctionInfo& f : FunctionList())
    if (SameText(f.Name, Name) && SameText(f.Module, Module)) return;
  FunctionList().push_back({CurrentPackage, Name, Module});
  if (RegisterFuncProc) RegisterFuncProc(Func, Name, Module);
}

std::vector<TZefaFunctionInfo> FunctionRegs() { return FunctionList(); }

const TClassInfo* FindPropertyEditor(const TTypeInfo* PropertyType, const TClassInfo* InstanceClass,
                                     const std::string& PropertyName) {
  const auto& regs = PropertyEditorRegs();
  // The newest match wins even over a more specific one: a record for any class made after one for
  // a single component class is found first.
  for (auto it = regs.rbegin(); it != regs.rend(); ++it) {
    if (!TypeMatches(it->PropertyType, PropertyType)) continue;
    if (it->ComponentClass && !IsOrDescends(InstanceClass, it->ComponentClass)) continue;
    if (!it->PropertyName.empty() && !SameText(it->PropertyName, PropertyName)) continue;
    return it->EditorClass;
  }
  return &DefaultEditor(PropertyType);
}

const TClassInfo* FindComponentEditor(const TClassInfo* ComponentClass) {
  const auto& regs = ComponentEditorRegs();
  // Age decides here too, not closeness: a later record for an ancestor hides an earlier one for
  // the class itself.
  for (auto it = regs.rbegin(); it != regs.rend(); ++it)
    if (IsOrDescends(ComponentClass, it->ComponentClass)) return it->EditorClass;
  return nullptr;
}

int PropertyEditorRegCount() { return static_cast<int>(PropertyEditorRegs().size()); }
int ComponentEditorRegCount() { return static_cast<int>(ComponentEditorRegs().size()); }

}  // namespace zefa::designer
