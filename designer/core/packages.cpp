/*
 * Loads design-time packages as shared libraries and runs the registration function of each unit
 * they name. Loading checks the file, opens it, confirms that it exports a package symbol, fills a
 * record and then registers the units. While a unit registers, two globals name its package, which
 * ties the new items to the record. Records are owned by one list here, and unregistering removes
 * a package's items before its record.
 */
#include "designer/core/packages.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "designer/core/editor_registries.h"
#include "designer/core/plugin_registries.h"
#include "platform/dynamic_library.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

namespace {

// The list holds pointers, so a record keeps its address while the list grows and the pointers
// handed out stay valid.
std::vector<std::unique_ptr<TZefaPackageReg>>& Regs() {
  static std::vector<std::unique_ptr<TZefaPackageReg>> regs;
  return regs;
}

using TDescriptionFunc = const char* (*)();
using TUnitsFunc = const char* const* (*)();
using TRegisterFunc = void (*)();

}  // namespace

const std::vector<std::unique_ptr<TZefaPackageReg>>& PackageRegs() { return Regs(); }

// Only the first letter is upper case, whatever the unit's own spelling: "myUNIT" gives
// "ZefaRegister_Myunit". A package must export exactly that name.
std::string RegisterProcName(const std::string& UnitName) {
  std::string name = LowerCase(UnitName);
  if (!name.empty()) name[0] = UpperCase(name.substr(0, 1))[0];
  return "ZefaRegister_" + name;
}

TZefaPackageReg* LoadZefaPackage(const std::string& FileName, bool Register) {
  auto package = std::make_unique<TZefaPackageReg>();
  package->FileName = FileName;
  if (const std::string problem = platform::LibraryFileProblem(FileName); !problem.empty())
    throw EZefaException(FileName + ": " + problem);
  // Clears any earlier error, so the text read after a failed dlopen belongs to this call.
  dlerror();
  package->Module = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!package->Module) {
    const char* why = dlerror();
    throw EZefaException(why ? why : ("Cannot load " + FileName));
  }
  const std::string baseName = std::filesystem::path(FileName).stem().string();
  auto description = reinterpret_cast<TDescriptionFunc>(dlsym(package->Module, "ZefaPackageDescription"));
  // Any shared library loads; only one that says it is a package is one.
  // The refused library stays mapped: its initialisers have run, and what
  // they made may point into it.
  if (!description && !dlsym(package->Module, "ZefaPackageUnits"))
    throw EZefaException(Format(Trans("\"%s\" is not a design-time package of Zefa."), {FileName}));
  const char* text = description ? description() : nullptr;
  package->Description = text ? text : baseName;
  package->ResourcePrefix = ":/" + baseName;
  // With Register false the package is listed without running its units.
  if (Register && !RegisterZefaPackage(*package)) {
    // Its records keep pointing at it: the record lives on, unlisted.
    static std::vector<std::unique_ptr<TZefaPackageReg>> failed;
    failed.push_back(std::move(package));
    return nullptr;
  }
  Regs().push_back(std::move(package));
  return Regs().back().get();
}

// A failing unit is reported and makes the result false, but the units after it still run. A unit
// without a registration function is skipped, and a package without a unit list succeeds.
bool RegisterZefaPackage(TZefaPackageReg& Package) {
  auto units = reinterpret_cast<TUnitsFunc>(dlsym(Package.Module, "ZefaPackageUnits"));
  const char* const* names = units ? units() : nullptr;
  bool result = true;
  for (; names && *names; ++names) {
    const std::string unit = *names;
    auto proc = reinterpret_cast<TRegisterFunc>(dlsym(Package.Module, RegisterProcName(unit).c_str()));
    if (!proc) continue;
    CurrentPackage = &Package;
    CurrentPackageModule = Package.ResourcePrefix;
    // The guard resets both globals at the end of each pass, also when the unit throws, so later
    // registrations are not credited to this package.
    TScopeGuard reset([] {
      CurrentPackage = nullptr;
      CurrentPackageModule.clear();
    });
    try {
      proc();
    } catch (const Exception& e) {
      platform::Services().MessageBox(
          platform::MsgKind::Error,
          Format(Trans("\"%0:s\" occurred while registering package \"%1:s\", unit \"%2:s\""),
                 {std::string(e.what()), Package.FileName, unit}),
          platform::mbOK, platform::mrOk);
      result = false;
    }
  }
  return result;
}

void UnregisterPackage(TZefaPackageReg* Package) {
  if (!Package) return;
  UnregisterEditorItems(Package);
  UnregisterPluginItems(Package);
  // This destroys the record, so Package must not be used afterwards. The library itself stays
  // mapped.
  std::erase_if(Regs(), [&](const std::unique_ptr<TZefaPackageReg>& p) { return p.get() == Package; });
}

// Pointers returned by LoadZefaPackage for listed packages end here.
void ClearPackages() { Regs().clear(); }

}  // namespace zefa::designer
