// Event objects: a component runs the script code of an event by calling
// Execute on it. The script side (module, code position) is attached by the
// event unit; without a script engine an event does nothing.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/classes/object.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

class TZefaComponent;

class TZefaEvent : public TPersistent {
  ZF_CLASS(TZefaEvent)
 public:
  TZefaEvent() = default;
  virtual void Execute() {}
};

class TZefaSimpleEvent : public TZefaEvent {
  ZF_CLASS(TZefaSimpleEvent)
 public:
  TZefaSimpleEvent() = default;
  TZefaComponent* Sender = nullptr;
};

}  // namespace zefa
