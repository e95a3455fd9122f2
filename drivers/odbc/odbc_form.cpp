// The driver's side of its connection dialog: the form itself is in the
// dialogs library (drivers/common/form_library.h), loaded when it is first
// shown.
#include "drivers/common/form_library.h"
#include "drivers/odbc/odbc_link.h"

namespace zefa {

void InstallOdbcForm() {
  TformILConfigODBC::ShowModal = [](TformILConfigODBC& Form) { return ShowLibraryForm("ZefaShowOdbcForm", Form); };
}

}  // namespace zefa
