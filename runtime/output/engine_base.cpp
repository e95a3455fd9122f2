/*
 * Defines the class info of TPKComponent and adds its one property, Version, when the unit's init
 * function runs.
 */
#include "runtime/output/engine_base.h"

namespace zefa {

ZF_DEFINE_CLASS(TPKComponent, TComponent, "engine_base")

void DefinePKComponentProps() {
  auto& ci = const_cast<TClassInfo&>(TPKComponent::StaticClass());
  // Properties already present mean an earlier call did the work, so a repeated init does not add
  // Version twice.
  if (!ci.OwnProps().empty()) return;
  ci.AddProp(MakeProp<&TPKComponent::Version, &TPKComponent::SetVersion>("Version", TypeInfoString()));
}

void InitPKDefineUnit() { DefinePKComponentProps(); }

}  // namespace zefa
