// The driver's side of its connection dialog: the form itself is in the
// dialogs library (drivers/common/form_library.h), loaded when it is first
// shown.
#include "drivers/advantage/advantage_link.h"
#include "drivers/common/form_library.h"

namespace zefa {

void InstallAdvantageForm() {
  TformILConfigAdvantage::ShowModal = [](TformILConfigAdvantage& Form) {
    return ShowLibraryForm("ZefaShowAdvantageForm", Form);
  };
}

}  // namespace zefa
