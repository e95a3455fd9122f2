// A package whose first unit raises while registering; the second registers.
#include "runtime/classes/type_registry.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_errors.h"

namespace {
zefa::TClassInfo gadget{"TPkgGadget", &zefa::TZefaComponent::StaticClass(), "second"};
zefa::TClassInfo gadgetEditor{"TPkgGadgetEditor", nullptr, "second"};
// The null ends the list. First stands before Second, so a raise has to be survived for the second
// to register.
const char* const units[] = {"First", "Second", nullptr};
}  // namespace

extern "C" {
const char* const* ZefaPackageUnits() { return units; }
// This text comes back in the message box with the package's path and the unit's name.
void ZefaRegister_First() { throw zefa::EZefaException("Class TPkgMissing not found"); }
void ZefaRegister_Second() { zefa::RegisterZefaComponentEditorProc(gadget, gadgetEditor); }
}
