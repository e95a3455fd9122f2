// A down-cast by the class records instead of the language's run-time type
// search. Report runs test the class of children and parents for every row
// (band walks, layout passes, a data field finding its view), and the type
// search, which compares type names across the library, was a tenth of a
// run. The class records name each class's parent as the class derives, so
// an object whose record inherits from T's is a T.
#pragma once
#include "runtime/classes/object.h"

namespace zefa {

template <class T>
T* ClassCast(TObject* Object) {
  return Object && Object->ClassType().InheritsFrom(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
}

}  // namespace zefa
