/*
 * Defines the event classes and copies one event's script text and position into another.
 */
#include "runtime/model/zefa_event.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaEvent, TPersistent, "zefa_event")
ZF_DEFINE_CLASS(TZefaSimpleEvent, TZefaEvent, "zefa_event")
ZF_DEFINE_CLASS(TZefaStringEvent, TZefaSimpleEvent, "zefa_event")
ZF_DEFINE_CLASS(TZefaFloatEvent, TZefaSimpleEvent, "zefa_event")

void TZefaEvent::AssignTo(TPersistent* Dest) {
  auto* d = dynamic_cast<TZefaEvent*>(Dest);
  if (!d) return TPersistent::AssignTo(Dest);
  // ModuleOwner and FirstLine are not copied, so Dest keeps its own.
  d->Header = Header;
  d->Body = Body;
  d->Position = Position;
}

}  // namespace zefa
