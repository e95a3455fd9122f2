// A design-time package of two units: a component editor, and an editor that
// replaces the library's editor for integer properties.
#include "runtime/classes/type_registry.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/zefa_component.h"

namespace {
zefa::TClassInfo widget{"TPkgWidget", &zefa::TZefaComponent::StaticClass(), "pkgunits"};
zefa::TClassInfo widgetEditor{"TPkgWidgetEditor", nullptr, "pkgunits"};
zefa::TClassInfo intEditor{"TPkgIntegerEditor", &zefa::TZefaPropertyEditor::StaticClass(), "pkgeditors"};
const char* const units[] = {"PkgUnits", "PKGEDITORS", "NoProc", nullptr};
}  // namespace

extern "C" {
const char* ZefaPackageDescription() { return "Working test package"; }
const char* const* ZefaPackageUnits() { return units; }
void ZefaRegister_Pkgunits() { zefa::RegisterZefaComponentEditorProc(widget, widgetEditor); }
void ZefaRegister_Pkgeditors() { zefa::RegisterZefaPropertyEditorProc(zefa::TypeInfoInteger(), nullptr, "", intEditor); }
// Spelled otherwise than the lookup: never called.
void ZefaRegister_NoProc() { throw 1; }
}
