// Property and component editors registered by the library and by design-time
// packages. Each record remembers the package whose registration made it, so
// that unregistering the package removes exactly its records; the newest
// registration wins a lookup, which lets a package replace a library editor.
#pragma once
#include <string>
#include <vector>

namespace zefa {
class TClassInfo;
struct TTypeInfo;
struct TNativeCall;
using TZefaNativeFunc = void (*)(TNativeCall& Call);
}  // namespace zefa

namespace zefa::designer {

struct TZefaPackageReg;
// A record's Package: null stands for the library itself.
// The package whose registration is running (set while a package registers).
extern TZefaPackageReg* CurrentPackage;

void InstallEditorRegistryHooks();
// Every record (the library's start); functions leave the script engine.
void ClearEditorRegistries();
// The records the package made.
void UnregisterEditorItems(const TZefaPackageReg* Package);

void DoRegisterZefaPropertyEditor(const TTypeInfo* PropertyType, const TClassInfo* ComponentClass,
                                  const std::string& PropertyName, const TClassInfo& EditorClass);
void DoRegisterZefaComponentEditor(const TClassInfo& ComponentClass, const TClassInfo& EditorClass);
// A script function: recorded once per name and module (without case) and
// passed on to the script engine; purging the record takes it back out.
void DoRegisterZefaFunc(TZefaNativeFunc Func, const std::string& Name, const std::string& Module);

struct TZefaFunctionInfo {
  const TZefaPackageReg* Package;
  std::string Name, Module;
};
std::vector<TZefaFunctionInfo> FunctionRegs();

// The editor class for one property of an instance of InstanceClass: the
// newest matching registration, else the default of the type's kind.
const TClassInfo* FindPropertyEditor(const TTypeInfo* PropertyType, const TClassInfo* InstanceClass,
                                     const std::string& PropertyName);
// The newest registration for the class or an ancestor; null when none.
const TClassInfo* FindComponentEditor(const TClassInfo* ComponentClass);

int PropertyEditorRegCount();
int ComponentEditorRegCount();

}  // namespace zefa::designer
