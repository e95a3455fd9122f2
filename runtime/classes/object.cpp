#include "runtime/classes/object.h"

#include "runtime/classes/exceptions.h"

namespace zefa {

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignTo(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  throw EConvertError("Cannot assign");
}

}  // namespace zefa
