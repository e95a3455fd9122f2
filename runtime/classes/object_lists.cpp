/*
 * Empties lists along with the objects they hold, and reads a pointer stack from its top without
 * ever freeing its entries.
 */
#include "runtime/classes/object_lists.h"

#include "runtime/classes/component.h"
#include "runtime/classes/string_list.h"

namespace zefa {

void ClearObjectList(std::vector<TObject*>* List) {
  if (!List) return;
  for (TObject*& o : *List) FreeAndNil(o);
  List->clear();
}

void ClearStringList(TStringList* List) {
  if (!List) return;
  for (int i = 0; i < List->Count(); ++i) {
    TObject* o = List->Objects(i);
    // The slot is cleared first, so code run by free() finds no dangling pointer in the list.
    List->PutObject(i, nullptr);
    if (o) o->free();
  }
  List->Clear();
}

void CopyComponentList(const std::vector<TComponent*>& Source, std::vector<TComponent*>& Dest) {
  Dest = Source;
}

void* TZefaStackList::Pop() {
  if (items_.empty()) return nullptr;
  void* p = items_.back();
  items_.pop_back();
  return p;
}

void* TZefaStackList::PeekAt(int N) const {
  if (N < 0 || N >= Count()) return nullptr;
  // With three entries, N = 2 reads index 0, the oldest.
  return items_[items_.size() - 1 - static_cast<std::size_t>(N)];
}

}  // namespace zefa
