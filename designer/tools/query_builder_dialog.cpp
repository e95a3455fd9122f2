/*
 * Links a dialog component to one query engine in both directions and drops the link when either
 * side goes away; Execute reports false without opening anything.
 */
#include "designer/tools/query_builder_dialog.h"

#include "designer/tools/query_builder_engine.h"

namespace zefa::designer {

ZF_DEFINE_CLASS(TOQBuilderDialog, TComponent, "query_builder_dialog")

TOQBuilderDialog::TOQBuilderDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TOQBuilderDialog::beforeDestruction() {
  // Passing null unhooks the engine, which would otherwise keep a pointer to this dialog.
  SetOQBEngine(nullptr);
  TComponent::beforeDestruction();
}

void TOQBuilderDialog::SetOQBEngine(TOQBEngine* Value) {
  if (engine_) {
    engine_->Dialog = nullptr;
    engine_->RemoveFreeNotification(this);
  }
  engine_ = Value;
  if (engine_) {
    engine_->Dialog = this;
    engine_->FreeNotification(this);
  }
}

void TOQBuilderDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The engine is being removed, so only our pointer is cleared and the engine is not touched.
  if (Operation == opRemove && AComponent == engine_) engine_ = nullptr;
}

bool TOQBuilderDialog::Execute() { return false; }

}  // namespace zefa::designer
