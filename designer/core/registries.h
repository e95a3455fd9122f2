// The designer's sorted registries: which properties each user level sees,
// the data-object classes by caption, property descriptions and the module
// that declares a script class. Filled through the runtime's register hooks;
// never purged by a package unload, cleared when the runtime is freed.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zefa {
class TClassInfo;
}

namespace zefa::designer {

// Points the runtime's hooks at the implementations below (once per process
// is enough; again is harmless).
void InstallRegistryHooks();
// Frees every record, as unloading the library would.
void ClearRegistries();

// Each list: property names separated by ";"; replaces the class's lists.
void DoRegisterZefaProperties(const TClassInfo* Class, const std::string& Beginner, const std::string& Intermediate,
                              const std::string& Developer, const std::string& Hidden);
// Whether the property panel lists the property at the current user level:
// the most derived registered class that mentions it decides; none
// mentioning it, only the advanced level shows it.
bool IsPropertyVisible(const TClassInfo* Class, const std::string& PropName);

// A class re-registered under a new caption moves to it; a caption taken by
// another class keeps that class.
void DoRegisterZefaDataObject(const std::string& Caption, const TClassInfo* Class);
// Caption and class, sorted by caption without regard to case.
std::vector<std::pair<std::string, const TClassInfo*>> DataObjectRegs();

void DoSetPropDesc(const TClassInfo* Class, const std::string& PropName, const std::string& Text);
// The description of the class or its nearest ancestor up to the base
// component class, else the translated "No description available.".
void DoGetPropDesc(const TClassInfo* Class, const std::string& PropName, std::string& Text);

// The first module registered for a class stays.
void DoRegisterZefaModuleClasses(const std::string& ModuleName, const std::vector<const TClassInfo*>& Classes);
void DoFindZefaClassModule(const std::string& ClassName, std::string& ModuleName);

}  // namespace zefa::designer
