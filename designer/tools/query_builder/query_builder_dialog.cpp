/*
 * Runs one editing session of the query builder: the stored layout and parameter lines go into a
 * TOQBForm, and the SQL, parameters and layout come back if the user accepts it. The dialog and
 * its engine point at each other; SetOQBEngine ties and unties both ends, and Notification drops
 * the pointer when the engine is removed first.
 */
#include "designer/tools/query_builder/query_builder_dialog.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <memory>

#include "designer/tools/query_builder/query_builder_engine.h"
#include "designer/tools/query_builder/query_builder_form.h"
#include "runtime/classes/owned.h"

namespace zefa::designer {

ZF_DEFINE_CLASS(TOQBuilderDialog, TComponent, "query_builder_dialog")

TOQBuilderDialog::TOQBuilderDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TOQBuilderDialog::beforeDestruction() {
  SetOQBEngine(nullptr);
  TComponent::beforeDestruction();
}

void TOQBuilderDialog::SetOQBEngine(TOQBEngine* Value) {
  if (engine_) {
    engine_->Dialog = nullptr;
    engine_->ParamContext = nullptr;
    engine_->RemoveFreeNotification(this);
  }
  engine_ = Value;
  if (engine_) {
    engine_->Dialog = this;
    // The closure reads Component when it is called, so a data view set after the engine still
    // counts.
    engine_->ParamContext = [this] { return Component; };
    engine_->FreeNotification(this);
  }
}

void TOQBuilderDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == engine_) engine_ = nullptr;
}

bool TOQBuilderDialog::Execute() {
  // A set Form doubles as the running flag: a nested Execute returns false.
  if (Form || !engine_) return false;
  auto form = std::make_unique<TOQBForm>(this);
  Form = form.get();
  // Whatever happens, the query closes before the form goes.
  TScopeGuard done([this] {
    if (engine_) engine_->CloseResultQuery();
    Form = nullptr;
  });
  form->ReadTables();
  form->LoadLayout(LayoutText);
  QStringList params;
  for (int i = 0; i < ParamLines.Count(); ++i) params << QString::fromStdString(ParamLines[i]);
  form->memoParams->setPlainText(params.join('\n'));
  // Cancel leaves before the assignments, so all three stored texts keep their old values.
  if (form->exec() != QDialog::Accepted) return false;
  SQLText = form->rbtnAuto->isChecked() ? form->AutoSQLText : TOQBForm::MemoText(form->memoUserSQL);
  ParamLines.SetText(TOQBForm::MemoText(form->memoParams));
  LayoutText = form->SaveLayout();
  return true;
}

}  // namespace zefa::designer
