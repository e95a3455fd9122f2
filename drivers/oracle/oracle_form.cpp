// The driver's side of its connection dialog: the form itself is in the
// dialogs library (drivers/common/form_library.h), loaded when it is first
// shown.
#include "drivers/common/form_library.h"
#include "drivers/oracle/oracle_link.h"

namespace zefa {

void InstallOracleForm() {
  TformILConfigOracle::ShowModal = [](TformILConfigOracle& Form) { return ShowLibraryForm("ZefaShowOracleForm", Form); };
}

}  // namespace zefa
