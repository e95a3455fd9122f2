// Design-time packages: shared libraries on the runtime library that export
//   const char* ZefaPackageDescription()        (else the file's base name)
//   const char* const* ZefaPackageUnits()       (null-terminated; else none)
//   void ZefaRegister_<Unit>()                  per unit, the name lower-cased
//                                               with its first letter capital
// Registering runs each unit's procedure with CurrentPackage set, so the
// registries remember the package in every record made. A package is never
// unmapped: unregistering purges its records only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "designer/core/package_reg.h"

namespace zefa::designer {

// The listed packages in load order.
const std::vector<std::unique_ptr<TZefaPackageReg>>& PackageRegs();

// Loads the file (raising with the loader's message when it cannot be
// loaded, and with a message of its own when the library exports neither
// ZefaPackageDescription nor ZefaPackageUnits) and, when Register, runs its units' register procedures. Null
// when a unit failed: the package is then not listed, and what its units
// registered stays.
TZefaPackageReg* LoadZefaPackage(const std::string& FileName, bool Register);
// False when a unit's register procedure raised (told once per unit).
bool RegisterZefaPackage(TZefaPackageReg& Package);
void UnregisterPackage(TZefaPackageReg* Package);
// Forgets every package record (the libraries stay mapped).
void ClearPackages();

// "Units" becomes "ZefaRegister_Units".
std::string RegisterProcName(const std::string& UnitName);

}  // namespace zefa::designer
