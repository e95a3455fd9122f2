// A design-time package of three units: a component editor, an editor that
// replaces the library's editor for integer properties, and a palette group
// with a component and a project editor that puts an item into the Tools
// menu.
#include "runtime/classes/type_registry.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"

namespace {
zefa::TClassInfo widget{"TPkgWidget", &zefa::TZefaComponent::StaticClass(), "pkgunits"};
zefa::TClassInfo widgetEditor{"TPkgWidgetEditor", nullptr, "pkgunits"};
zefa::TClassInfo intEditor{"TPkgIntegerEditor", &zefa::TZefaPropertyEditor::StaticClass(), "pkgeditors"};
const char* const units[] = {"PkgUnits", "PKGEDITORS", "NoProc", "PkgTools", nullptr};
}  // namespace

class TPkgToolEditor : public zefa::TZefaProjectEditor, public zefa::IZefaToolMenuEvents {
  ZF_CLASS(TPkgToolEditor)
 public:
  TPkgToolEditor() = default;
  void AddToolMenuItems(const zefa::TZefaAddMenuItemProc& Add) override { Add(this, "Package command", 7, 0); }
  void ToolMenuItemClick(int) override {}
};
ZF_DEFINE_CLASS(TPkgToolEditor, zefa::TZefaProjectEditor, "pkgtools")

extern "C" {
const char* ZefaPackageDescription() { return "Working test package"; }
const char* const* ZefaPackageUnits() { return units; }
void ZefaRegister_Pkgunits() { zefa::RegisterZefaComponentEditorProc(widget, widgetEditor); }
void ZefaRegister_Pkgeditors() { zefa::RegisterZefaPropertyEditorProc(zefa::TypeInfoInteger(), nullptr, "", intEditor); }
void ZefaRegister_Pkgtools() {
  zefa::RegisterZefaGroup("PkgGroup", "Package components");
  zefa::RegisterZefaComponents("PkgGroup", {&widget});
  zefa::RegisterZefaProjectEditor(TPkgToolEditor::StaticClass());
}
// Spelled otherwise than the lookup: never called.
void ZefaRegister_NoProc() { throw 1; }
}
