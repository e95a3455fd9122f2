#include "runtime/model/zefa_event.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaEvent, TPersistent, "zefa_event")
ZF_DEFINE_CLASS(TZefaSimpleEvent, TZefaEvent, "zefa_event")

}  // namespace zefa
