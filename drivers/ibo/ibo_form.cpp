// The driver's side of its connection dialog: the form itself is in the
// dialogs library (drivers/common/form_library.h), loaded when it is first
// shown.
#include "drivers/common/form_library.h"
#include "drivers/ibo/ibo_link.h"

namespace zefa {

void InstallInterbaseForm() {
  TformILConfigInterbase::ShowModal = [](TformILConfigInterbase& Form) {
    return ShowLibraryForm("ZefaShowInterbaseForm", Form);
  };
}

}  // namespace zefa
