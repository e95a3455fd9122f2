// What the designer's tools add to the designer library's start-up: their
// forms join the designer's forms, their register procedures the "IDE" and
// "ZFCL" queues. Runs once per process.
#include "designer/tools/tool_units.h"

#include "designer/core/designer_forms.h"
#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/inspector/preferences_form.h"
#include "designer/tools/about/about_box.h"
#include "designer/tools/color_picker/color_picker.h"
#include "designer/tools/data_connection/data_connection_form.h"
#include "designer/tools/data_connection/data_connection_timeout.h"
#include "designer/tools/event_editor/editor_event_designer.h"
#include "designer/tools/prop_editor_startup.h"
#include "designer/tools/style_toolbars/style_toolbars.h"
#include "designer/tools/toolbars/toolbar_alignment.h"
#include "designer/tools/toolbars/toolbar_designer.h"
#include "designer/tools/toolbars/toolbar_project.h"
#include "designer/tools/toolbars/toolbar_project_tree.h"
#include "designer/tools/toolbars/toolbar_support.h"
#include "designer/tools/toolbars/toolbar_zoom.h"
#include "runtime/model/zefa_project_item.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

void QueueToolRegisters() {
  InstallToolbarSupport();
  // The designer's seams that the tools fill: Help > About, the preferences'
  // colour buttons, the project toolbar's data connections.
  ShowAboutBoxProc = [] { ShowAboutBox(Library().MainForm.get()); };
  PreferencesColorProc = [](uint32_t& Color, QWidget* Parent) {
    TColor c = static_cast<TColor>(Color);
    if (!TColorPickerDialog::Execute(c, Parent)) return false;
    Color = static_cast<uint32_t>(c);
    return true;
  };
  // The library's dialog starts on the direct views, the program's on the
  // object types.
  DataConnectionDialogProc = [](QWidget* Owner) -> TComponent* {
    if (!Library().Project) return nullptr;
    TGetDataConnectionForm form(Library().Project.get(), !ProgramBuild, Owner);
    if (form.exec() != QDialog::Accepted) return nullptr;
    return form.Model.Result;
  };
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
