/*
 * Answers class questions through the virtual ClassType, and lets an assignment be handled by
 * either side: Assign passes to the source's AssignTo, which by default raises the error.
 */
#include "runtime/classes/object.h"

#include "runtime/classes/exceptions.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

void (*ObjectGoneHook)(TObject* Object) = nullptr;

const TClassInfo& TObject::StaticClass() {
  // Never deleted, so the record remains valid for objects destroyed at program exit.
  static const TClassInfo* ci = new TClassInfo("TObject", nullptr, "object");
  return *ci;
}

std::string TObject::ClassName() const { return ClassType().Name(); }

bool TObject::InheritsFrom(const TClassInfo& Class) const { return ClassType().InheritsFrom(Class); }

ZF_DEFINE_CLASS(TPersistent, TObject, "object")

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  if (!Dest) throw EConvertError("Cannot assign a " + ClassName() + " to a nil");
  // Here this is the source, so Dest raises the error to name both classes in the right order.
  Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
  throw EConvertError("Cannot assign a " + (Source ? Source->ClassName() : std::string("nil")) + " to a " +
                      ClassName());
}

}  // namespace zefa
