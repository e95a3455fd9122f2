#include "designer/core/designer_parts.h"

namespace zefa::designer {

namespace {

// Never destroyed: a designer left open at process exit closes its project
// from the library's own exit handler, which still asks the parts.
std::unique_ptr<TDesignerParts>& Slot() {
  static auto* parts = new std::unique_ptr<TDesignerParts>(std::make_unique<TDesignerParts>());
  return *parts;
}

}  // namespace

TDesignerParts& DesignerParts() { return *Slot(); }

void SetDesignerParts(std::unique_ptr<TDesignerParts> Parts) {
  Slot() = Parts ? std::move(Parts) : std::make_unique<TDesignerParts>();
}

// The real table lives at the top of the library, where every designer unit
// is known; a program built from the core alone gets this empty one.
[[gnu::weak]] void InitDesignerUnits() {}

}  // namespace zefa::designer
