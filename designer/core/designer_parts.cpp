#include "designer/core/designer_parts.h"

namespace zefa::designer {

namespace {

std::unique_ptr<TDesignerParts>& Slot() {
  static std::unique_ptr<TDesignerParts> parts = std::make_unique<TDesignerParts>();
  return parts;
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
