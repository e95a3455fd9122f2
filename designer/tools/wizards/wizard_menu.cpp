/*
 * Offers two report wizards in the designer's tool menu and decides whether a click may start one.
 * A click counts the project's data views, refuses with a message when there are too few, and
 * otherwise passes the project to the runner held in one shared struct. The runners must be stored
 * there before a click can open anything.
 */
#include "designer/tools/wizards/wizard_menu.h"

#include "platform/services.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_view.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaWizardProjectEditor, TZefaProjectEditor, "wizard_menu")

TWizardRunners& WizardRunners() {
  static TWizardRunners runners;
  return runners;
}

void TZefaWizardProjectEditor::AddToolMenuItems(const TZefaAddMenuItemProc& AddProc) {
  AddProc(this, Trans("Report Wizards"), 1, 0);
  AddProc(this, Trans("Simple Table"), 101, 1);
  AddProc(this, Trans("Master/Detail Report"), 102, 1);
}

void TZefaWizardProjectEditor::ToolMenuItemClick(int Tag) {
  // The heading's tag 1 drops out here too, so clicking it does nothing.
  if (Tag != 101 && Tag != 102) return;
  auto* project = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  if (!project) return;
  int views = 0;
  for (TZefaProjectItem* item : project->DataObjects)
    if (dynamic_cast<TZefaBaseDataView*>(item)) ++views;
  const bool simple = Tag == 101;
  // With a single view, tag 101 goes on while tag 102 gets the message.
  if (views < (simple ? 1 : 2)) {
    platform::Services().MessageBox(platform::MsgKind::Information,
                                    Trans(simple ? "A Data View must be created before running this wizard."
                                                 : "At least two Data Views must be created before running this wizard."),
                                    platform::mbOK, platform::mrOk);
    return;
  }
  const auto& run = simple ? WizardRunners().SimpleTable : WizardRunners().MasterDetail;
  // Calling an empty std::function throws, so a wizard with no runner installed is passed over.
  if (run) run(*project);
}

void InitWizardMenuUnit() {
  static const bool queued =
      (RegisterProc("ZFCL", [] { RegisterZefaProjectEditor(TZefaWizardProjectEditor::StaticClass()); }), true);
  (void)queued;
}

}  // namespace zefa
