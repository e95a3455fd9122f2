// The output engine's base classes: the component its published components
// derive from, and the string object its lists carry.
#pragma once
#include <string>

#include "runtime/classes/component.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

// Publishes `Version`, which always reads "4.09b (VCL5)": whatever a stream
// or a caller writes to it is ignored.
class TPKComponent : public TComponent {
  ZF_CLASS(TPKComponent)
 public:
  explicit TPKComponent(TComponent* AOwner) : TComponent(AOwner) {}
  std::string Version() const { return "4.09b (VCL5)"; }
  void SetVersion(const std::string&) {}
};

class TPKStringObject : public TObject {
 public:
  explicit TPKStringObject(const std::string& AValue) : Value(AValue) {}
  std::string Value;
};

}  // namespace zefa
