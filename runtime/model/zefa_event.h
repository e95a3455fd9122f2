// Event objects: a component runs the script code of an event by calling
// Execute on it. The code lives in the compiled module of the event's
// project item (`ModuleOwner`) at `Position`; without a script engine items
// have no module and events do nothing.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/classes/object.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

class TZefaComponent;
class TZefaProjectItem;

class TZefaEvent : public TPersistent {
  ZF_CLASS(TZefaEvent)
 public:
  TZefaEvent() = default;
  // Runs the code at Position in ModuleOwner's module, when both exist.
  virtual void Execute();

  std::string Header;
  std::string Body;  // the script text of the handler
  int32_t Position = 0;
  TZefaProjectItem* ModuleOwner = nullptr;
  // First line of the handler in the generated module source (script engine).
  int32_t FirstLine = 0;

  const std::string& GetHeader() const { return Header; }
  void SetHeader(const std::string& Value) { Header = Value; }
  const std::string& GetBody() const { return Body; }
  void SetBody(const std::string& Value) { Body = Value; }
  int32_t GetPosition() const { return Position; }
  void SetPosition(int32_t Value) { Position = Value; }
  TZefaProjectItem* GetModuleOwner() const { return ModuleOwner; }
  void SetModuleOwner(TZefaProjectItem* Value) { ModuleOwner = Value; }

 protected:
  // Copies Header, Body and Position into another event.
  void AssignTo(TPersistent* Dest) override;
};

class TZefaSimpleEvent : public TZefaEvent {
  ZF_CLASS(TZefaSimpleEvent)
 public:
  TZefaSimpleEvent() = default;
  TZefaComponent* Sender = nullptr;
  TZefaComponent* GetSender() const { return Sender; }
  void SetSender(TZefaComponent* Value) { Sender = Value; }
};

// Scripts read and write ParamValue through the module variable "ParamString".
class TZefaStringEvent : public TZefaSimpleEvent {
  ZF_CLASS(TZefaStringEvent)
 public:
  TZefaStringEvent() = default;
  void Execute() override;
  std::string ParamValue;
  const std::string& GetParamValue() const { return ParamValue; }
  void SetParamValue(const std::string& Value) { ParamValue = Value; }
};

// Scripts read and write ParamValue through the module variable "ParamFloat".
class TZefaFloatEvent : public TZefaSimpleEvent {
  ZF_CLASS(TZefaFloatEvent)
 public:
  TZefaFloatEvent() = default;
  void Execute() override;
  double ParamValue = 0;
  double GetParamValue() const { return ParamValue; }
  void SetParamValue(double Value) { ParamValue = Value; }
};

}  // namespace zefa
