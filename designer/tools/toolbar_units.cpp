// What the toolbars add to the designer library's start-up: their forms join
// the designer's forms, their register procedures the "IDE" queue. Runs once
// per process.
#include "designer/core/designer_forms.h"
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
}

}  // namespace zefa::designer
