// Freeing the objects a list holds, and a stack of untyped pointers.
#pragma once
#include <vector>

namespace zefa {

class TObject;
class TComponent;
class TStringList;

// Frees every non-null entry, then empties the list. A null list is ignored.
void ClearObjectList(std::vector<TObject*>* List);
// The same for the objects of a string list.
void ClearStringList(TStringList* List);
void CopyComponentList(const std::vector<TComponent*>& Source, std::vector<TComponent*>& Dest);

// A stack of untyped pointers; the top is the last entry.
class TZefaStackList {
 public:
  bool IsEmpty() const { return items_.empty(); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Push(void* P) { items_.push_back(P); }
  void* Peek() const { return items_.empty() ? nullptr : items_.back(); }
  void* Pop();
  // The entry N places below the top (0 is the top); null when N is not
  // below the count or negative.
  void* PeekAt(int N) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<void*> items_;
};

}  // namespace zefa
