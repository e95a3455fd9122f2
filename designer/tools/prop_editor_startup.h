// What the designer library's start-up does for the property editors and
// the wizards, once per process: their register procedures queued under
// "ZFCL" (editor units in their order, then the wizards' project editor),
// and the Qt dialogs installed as the editors' and the wizards' dialogs.
#pragma once

namespace zefa {

void StartPropEditorsAndWizards();

}  // namespace zefa
