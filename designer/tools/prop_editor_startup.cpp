/*
 * Starts the property editors and wizards in four calls: both units are initialised first, then
 * the editors' dialogs and the wizards' views are installed.
 */
#include "designer/tools/prop_editor_startup.h"

#include "designer/tools/prop_editors/prop_editor_family.h"
#include "designer/tools/prop_editors/prop_editor_views.h"
#include "designer/tools/wizards/wizard_menu.h"
#include "designer/tools/wizards/wizard_views.h"

namespace zefa {

void StartPropEditorsAndWizards() {
  InitPropEditorUnits();
  InitWizardMenuUnit();
  InstallPropEditorDialogs();
  InstallWizardViews();
}

}  // namespace zefa
