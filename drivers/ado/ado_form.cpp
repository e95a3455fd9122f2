// The driver's side of its connection dialog: the form itself is in the
// dialogs library (drivers/common/form_library.h), loaded when it is first
// shown.
#include "drivers/ado/ado_link.h"
#include "drivers/common/form_library.h"

namespace zefa {

void InstallAdoForms() {
  TformILConfigADO::ShowModal = [](TformILConfigADO& Form) { return ShowLibraryForm("ZefaShowAdoForm", Form); };
  TformConnectionProperties::ShowModal = [](TformConnectionProperties& Form) {
    return ShowLibraryForm("ZefaShowAdoPropertiesForm", Form);
  };
}

}  // namespace zefa
