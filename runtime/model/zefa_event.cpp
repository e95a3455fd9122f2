#include "runtime/model/zefa_event.h"

#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_module.h"
#include "runtime/model/zefa_project_item.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaEvent, TPersistent, "zefa_event")
ZF_DEFINE_CLASS(TZefaSimpleEvent, TZefaEvent, "zefa_event")
ZF_DEFINE_CLASS(TZefaStringEvent, TZefaSimpleEvent, "zefa_event")
ZF_DEFINE_CLASS(TZefaFloatEvent, TZefaSimpleEvent, "zefa_event")

namespace {
TZefaModule* ModuleOf(const TZefaEvent& E) { return E.ModuleOwner ? E.ModuleOwner->Module() : nullptr; }
}  // namespace

void TZefaEvent::Execute() {
  if (TZefaModule* m = ModuleOf(*this)) m->Execute(Position);
}

void TZefaEvent::AssignTo(TPersistent* Dest) {
  auto* d = dynamic_cast<TZefaEvent*>(Dest);
  if (!d) return TPersistent::AssignTo(Dest);
  d->Header = Header;
  d->Body = Body;
  d->Position = Position;
}

void TZefaStringEvent::Execute() {
  TZefaModule* m = ModuleOf(*this);
  if (!m) return;
  m->SetStringVar("ParamString", ParamValue);
  m->Execute(Position);
  ParamValue = m->GetStringVar("ParamString");
}

void TZefaFloatEvent::Execute() {
  TZefaModule* m = ModuleOf(*this);
  if (!m) return;
  m->SetFloatVar("ParamFloat", ParamValue);
  m->Execute(Position);
  ParamValue = m->GetFloatVar("ParamFloat");
}

void DefineZefaEventProps() {
  auto& ev = const_cast<TClassInfo&>(TZefaEvent::StaticClass());
  if (!ev.OwnProps().empty()) return;
  ev.AddProp(MakeProp<&TZefaEvent::GetBody, &TZefaEvent::SetBody>("Body", TypeInfoString()));
  ev.AddProp(MakeProp<&TZefaEvent::GetHeader, &TZefaEvent::SetHeader>("Header", TypeInfoString()));
  ev.AddProp(MakeProp<&TZefaEvent::GetModuleOwner, &TZefaEvent::SetModuleOwner>(
      "ModuleOwner", TZefaProjectItem::StaticClass().TypeInfo()));
  ev.AddProp(MakeProp<&TZefaEvent::GetPosition, &TZefaEvent::SetPosition>("Position", TypeInfoInteger()));
  auto& simple = const_cast<TClassInfo&>(TZefaSimpleEvent::StaticClass());
  simple.AddProp(MakeProp<&TZefaSimpleEvent::GetSender, &TZefaSimpleEvent::SetSender>(
      "Sender", TZefaComponent::StaticClass().TypeInfo()));
  auto& str = const_cast<TClassInfo&>(TZefaStringEvent::StaticClass());
  str.AddProp(MakeProp<&TZefaStringEvent::GetParamValue, &TZefaStringEvent::SetParamValue>("ParamValue",
                                                                                          TypeInfoString()));
  auto& flt = const_cast<TClassInfo&>(TZefaFloatEvent::StaticClass());
  flt.AddProp(MakeProp<&TZefaFloatEvent::GetParamValue, &TZefaFloatEvent::SetParamValue>("ParamValue",
                                                                                         TypeInfoExtended()));
}

}  // namespace zefa
