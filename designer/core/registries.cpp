/*
 * Keeps the designer's registration tables in one shared record and answers lookups against them.
 * InstallRegistryHooks points the runtime's procedure variables at the functions below;
 * registrations then fill the tables, and the panel and the runtime query them. Text keys are
 * upper-cased on both storing and searching, so names match in any case. Class pointers are stored
 * as given and not owned.
 */
#include "designer/core/registries.h"

#include <map>
#include <memory>

#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_define.h"

namespace zefa::designer {

namespace {

struct TZefaUserLevelReg {
  // The map is keyed by name alone, so this pointer tells two classes of the same name apart.
  const TClassInfo* ComponentClass = nullptr;
  // The registration of the nearest registered ancestor, found once.
  TZefaUserLevelReg* Next = nullptr;
  // A null Next can also be a finished answer, no registered ancestor, so a separate flag says
  // whether the search was made.
  bool NextKnown = false;
  std::string Beginner, Intermediate, Developer, Hidden;
};

struct TRegistries {
  // Keys upper-cased: the lists are sorted and searched without case.
  std::map<std::string, std::unique_ptr<TZefaUserLevelReg>> UserLevel;
  std::map<std::string, std::pair<std::string, const TClassInfo*>> DataObjects;
  // The class itself, not a shortened address, with the property name.
  std::map<std::pair<const TClassInfo*, std::string>, std::string> PropDescs;
  std::map<std::string, std::string> ModuleClasses;
};

TRegistries& TheRegistries() {
  static TRegistries regs;
  return regs;
}

// Starts at Class itself and climbs to the root. A record found under the right name counts only
// if it was made for this very class. Null gives null.
TZefaUserLevelReg* UserLevelOf(const TClassInfo* Class) {
  for (; Class; Class = Class->Parent()) {
    auto it = TheRegistries().UserLevel.find(UpperCase(Class->Name()));
    if (it != TheRegistries().UserLevel.end() && it->second->ComponentClass == Class) return it->second.get();
  }
  return nullptr;
}

// Appended piece by piece: GCC 12 at -O2 takes ";" + std::string&& for a
// copy of an impossible length (-Wstringop-overflow), here and below.
std::string Key(const std::string& Names) {
  // The semicolons at both ends make a substring search match whole names: "Left;TopMargin"
  // becomes ";LEFT;TOPMARGIN;", in which ";TOP;" is not found.
  std::string key = ";";
  key += UpperCase(Names);
  key += ';';
  return key;
}

}  // namespace

void InstallRegistryHooks() {
  RegisterZefaPropertiesProc = DoRegisterZefaProperties;
  RegisterZefaDataObjectProc = DoRegisterZefaDataObject;
  SetPropDescProc = DoSetPropDesc;
  GetPropDescProc = DoGetPropDesc;
  RegisterZefaModuleClassesProc = DoRegisterZefaModuleClasses;
  FindZefaClassModuleProc = DoFindZefaClassModule;
}

void ClearRegistries() { TheRegistries() = TRegistries{}; }

void DoRegisterZefaProperties(const TClassInfo* Class, const std::string& Beginner, const std::string& Intermediate,
                              const std::string& Developer, const std::string& Hidden) {
  if (!Class) return;
  auto& slot = TheRegistries().UserLevel[UpperCase(Class->Name())];
  if (!slot || slot->ComponentClass != Class) {
    // Replacing a record frees the old one, which other records may still name as Next; the reset
    // below drops those links as well.
    slot = std::make_unique<TZefaUserLevelReg>();
    slot->ComponentClass = Class;
    // A class registered late may stand between a class and the ancestor
    // its cached link names: every walk looks again.
    for (auto& [name, reg] : TheRegistries().UserLevel) reg->NextKnown = false, reg->Next = nullptr;
  }
  slot->Beginner = Key(Beginner);
  slot->Intermediate = Key(Intermediate);
  slot->Developer = Key(Developer);
  slot->Hidden = Key(Hidden);
}

// Climbs from the most derived registered class and stops at the first list that settles the
// matter. If a class shows a property that its ancestor hides, the property is visible.
bool IsPropertyVisible(const TClassInfo* Class, const std::string& PropName) {
  bool result = UserLevel == 2;
  const std::string key = Key(PropName);
  const TClassInfo& base = TZefaComponent::StaticClass();
  for (TZefaUserLevelReg* reg = UserLevelOf(Class); reg;) {
    // Tested before the visible lists, so a property named in both Hidden and Beginner of one
    // class stays hidden.
    if (reg->Hidden.find(key) != std::string::npos ||
        (!DeveloperLevel && reg->Developer.find(key) != std::string::npos))
      return false;
    if (reg->Beginner.find(key) != std::string::npos ||
        (UserLevel != 0 && reg->Intermediate.find(key) != std::string::npos))
      return true;
    // The base component class is the last one consulted, even if it has registered ancestors.
    if (reg->ComponentClass == &base) break;
    if (!reg->NextKnown) {
      // Starts at the parent; starting at the class itself would find this same record again and
      // loop forever.
      reg->Next = UserLevelOf(reg->ComponentClass->Parent());
      reg->NextKnown = true;
    }
    reg = reg->Next;
  }
  return result;
}

void DoRegisterZefaDataObject(const std::string& Caption, const TClassInfo* Class) {
  auto& list = TheRegistries().DataObjects;
  // The map is sorted by caption, so finding a class takes a walk over the values. Erasing
  // invalidates the iterator, hence the break.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->second.second == Class) {
      list.erase(it);
      break;
    }
  list.emplace(UpperCase(Caption), std::make_pair(Caption, Class));
}

std::vector<std::pair<std::string, const TClassInfo*>> DataObjectRegs() {
  std::vector<std::pair<std::string, const TClassInfo*>> out;
  for (const auto& [key, entry] : TheRegistries().DataObjects) out.push_back(entry);
  return out;
}

void DoSetPropDesc(const TClassInfo* Class, const std::string& PropName, const std::string& Text) {
  TheRegistries().PropDescs[{Class, UpperCase(PropName)}] = Text;
}

void DoGetPropDesc(const TClassInfo* Class, const std::string& PropName, std::string& Text) {
  const std::string name = UpperCase(PropName);
  const TClassInfo& base = TZefaComponent::StaticClass();
  for (const TClassInfo* c = Class; c; c = c->Parent()) {
    auto it = TheRegistries().PropDescs.find({c, name});
    if (it != TheRegistries().PropDescs.end()) {
      Text = it->second;
      return;
    }
    // Tested after the lookup, so a description registered for the base class itself is still
    // found.
    if (c == &base) break;
  }
  Text = Trans("No description available.");
}

void DoRegisterZefaModuleClasses(const std::string& ModuleName, const std::vector<const TClassInfo*>& Classes) {
  for (const TClassInfo* c : Classes)
    if (c) TheRegistries().ModuleClasses.emplace(UpperCase(c->Name()), ModuleName);
}

void DoFindZefaClassModule(const std::string& ClassName, std::string& ModuleName) {
  auto it = TheRegistries().ModuleClasses.find(UpperCase(ClassName));
  // An unknown class empties ModuleName, so the caller does not keep an old value.
  ModuleName = it == TheRegistries().ModuleClasses.end() ? std::string() : it->second;
}

}  // namespace zefa::designer
