// A down-cast by the class records instead of the language's run-time type
// search: the band walk and layout passes test every child of a band on every
// row, and the type search (name comparisons across the library) was a tenth
// of a report run. The class records name each class's parent as the class
// derives, so a record that inherits from T's is an object of T.
#pragma once
#include "runtime/classes/object.h"

namespace zefa {

template <class T>
T* ClassCast(TObject* Object) {
  return Object && Object->ClassType().InheritsFrom(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
}

}  // namespace zefa
