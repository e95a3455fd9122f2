/*
 * Queues the register procedures of the four style toolbars and installs factories that build
 * their forms under a given parent. A colour, fill or font form records itself as the current
 * instance in its constructor, so toolbar code that runs later finds it instead of making a
 * parentless one.
 */
#include "designer/tools/style_toolbars.h"

#include "designer/core/designer_forms.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/tools/color_toolbar.h"
#include "designer/tools/fill_toolbar.h"
#include "designer/tools/font_toolbar.h"
#include "designer/tools/line_toolbar.h"
#include "runtime/model/zefa_class.h"

namespace zefa::designer {

void CommitPanelEdit() {
  if (CurrentDesigner) PropertyPanelForm().Rows().CommitEdit();
}

void InitStyleToolbarUnits() {
  // The static initialiser runs on the first call only, and the comma operators keep the order
  // colour, line, fill, font; the factories below are set again on each call.
  static const bool queued = (RegisterProc("IDE", RegisterColorToolbar), RegisterProc("IDE", RegisterLineToolbar),
                              RegisterProc("IDE", RegisterFillToolbar), RegisterProc("IDE", RegisterFontToolbar), true);
  (void)queued;
  // The designer makes the forms (parented by its main window) before the
  // register procedures run.
  SetDesignerFormFactory("TColorToolbarForm", [](QWidget* Parent) -> QWidget* { return new TColorToolbarForm(Parent); });
  SetDesignerFormFactory("TLineEditorForm", [](QWidget* Parent) -> QWidget* { return new TLineEditorForm(Parent); });
  SetDesignerFormFactory("TFillEditorForm", [](QWidget* Parent) -> QWidget* { return new TFillEditorForm(Parent); });
  SetDesignerFormFactory("TFontEditorForm", [](QWidget* Parent) -> QWidget* { return new TFontEditorForm(Parent); });
}

}  // namespace zefa::designer
