// What the designer's tools add to the designer library's start-up: their
// forms join the designer's forms, their register procedures the "IDE" and
// "ZFCL" queues. Runs once per process.
#include "designer/core/designer_forms.h"
#include "designer/tools/data_connection_timeout.h"
#include "designer/tools/editor_event_designer.h"
#include "designer/tools/prop_editor_startup.h"
#include "designer/tools/style_toolbars.h"
#include "designer/tools/toolbar_alignment.h"
#include "designer/tools/toolbar_designer.h"
#include "designer/tools/toolbar_project.h"
#include "designer/tools/toolbar_project_tree.h"
#include "designer/tools/toolbar_support.h"
#include "designer/tools/toolbar_zoom.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

void QueueToolRegisters() {
  InstallToolbarSupport();
  // The forms are never shown: they hold the tools' actions and controls.
  SetDesignerFormFactory("TProjectToolbarForm", [](QWidget*) { return new TProjectToolbarForm; });
  SetDesignerFormFactory("TProjectTreeForm", [](QWidget*) { return new TProjectTreeForm; });
  SetDesignerFormFactory("TZoomToolbarForm", [](QWidget*) { return new TZoomToolbarForm; });
  SetDesignerFormFactory("TDesignerToolbarForm", [](QWidget*) { return new TDesignerToolbarForm; });
  SetDesignerFormFactory("TAlignmentPaletteForm", [](QWidget*) { return new TAlignmentPaletteForm; });
  RegisterProc("IDE", RegisterProjectToolbar);
  RegisterProc("IDE", RegisterProjectTree);
  RegisterProc("IDE", RegisterZoomToolbar);
  RegisterProc("IDE", RegisterDesignerToolbar);
  RegisterProc("IDE", RegisterAlignmentToolbar);
  InitStyleToolbarUnits();
  InstallTimeoutDialog();
  StartPropEditorsAndWizards();
  // The event editor's page is the library's too, not only the program's.
  RegisterProc("ZFCL", RegisterEventEditor);
}

}  // namespace zefa::designer
