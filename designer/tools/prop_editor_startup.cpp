#include "designer/tools/prop_editor_startup.h"

#include "designer/tools/prop_editor_family.h"
#include "designer/tools/prop_editor_views.h"
#include "designer/tools/wizard_menu.h"
#include "designer/tools/wizard_views.h"

namespace zefa {

void StartPropEditorsAndWizards() {
  InitPropEditorUnits();
  InitWizardMenuUnit();
  InstallPropEditorDialogs();
  InstallWizardViews();
}

}  // namespace zefa
