// The report wizards in the designer's Tools menu.
#pragma once
#include <functional>

#include "runtime/model/project_plugins.h"
#include "runtime/model/tool_menu_events.h"

namespace zefa {

class TZefaProjectManager;

class TZefaWizardProjectEditor : public TZefaProjectEditor, public IZefaToolMenuEvents {
  ZF_CLASS(TZefaWizardProjectEditor)
 public:
  TZefaWizardProjectEditor() = default;
  void AddToolMenuItems(const TZefaAddMenuItemProc& AddProc) override;
  // 101 the simple table wizard, 102 the master/detail wizard.
  void ToolMenuItemClick(int Tag) override;
};

// What runs a wizard over the project once the menu let it start; the Qt
// views install themselves, tests answer directly.
struct TWizardRunners {
  std::function<void(TZefaProjectManager& Project)> SimpleTable, MasterDetail;
};
TWizardRunners& WizardRunners();

// Queues the editor's registration under "ZFCL", once per process.
void InitWizardMenuUnit();

}  // namespace zefa
