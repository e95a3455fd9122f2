/*
 * Holds one process-wide table of form rows whose factories start out null; SetDesignerFormFactory
 * fills them in by class name.
 */
#include "designer/core/designer_forms.h"

namespace zefa::designer {

std::array<TDesignerFormRow, kDesignerFormCount>& DesignerForms() {
  // Built on the first call, so factories can be set even during static initialisation of other
  // units.
  static std::array<TDesignerFormRow, kDesignerFormCount> rows{{
      {"TMainForm", nullptr},
      {"TZoomToolbarForm", nullptr},
      {"TColorToolbarForm", nullptr},
      {"TLineEditorForm", nullptr},
      {"TFillEditorForm", nullptr},
      {"TFontEditorForm", nullptr},
      {"TAlignmentPaletteForm", nullptr},
      {"TProjectTreeForm", nullptr},
      {"TPropertyPanelForm", nullptr},
      {"TPageDesignerForm", nullptr},
      {"TProjectToolbarForm", nullptr},
      {"TDesignerToolbarForm", nullptr},
  }};
  return rows;
}

bool SetDesignerFormFactory(const std::string& ClassName, std::function<QWidget*(QWidget* Parent)> Create) {
  for (TDesignerFormRow& row : DesignerForms())
    if (ClassName == row.ClassName) {
      // A second call for the same class replaces the earlier factory.
      row.Create = std::move(Create);
      return true;
    }
  return false;
}

}  // namespace zefa::designer
