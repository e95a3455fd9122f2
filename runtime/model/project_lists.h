// The project manager's lists of items (reports, global pages, data
// objects): taking an item out of one.
#pragma once
#include <algorithm>
#include <vector>

#include "runtime/classes/component.h"

namespace zefa::project_lists {

// Removes the null entries and then Item from List.
template <class T>
void EraseFrom(std::vector<T*>& List, TComponent* Item) {
  List.erase(std::remove(List.begin(), List.end(), static_cast<T*>(static_cast<void*>(nullptr))), List.end());
  for (auto it = List.begin(); it != List.end(); ++it)
    if (static_cast<TComponent*>(*it) == Item) {
      List.erase(it);
      return;
    }
}

}  // namespace zefa::project_lists
