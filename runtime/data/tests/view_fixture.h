// A memory view with its field components, freed with the test.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/data/data_field.h"
#include "runtime/data/testing/memory_data_view.h"

namespace zefa::testing {

using TViewPtr = TOwned<TZefaMemoryDataView>;

inline TViewPtr MakeView(const std::string& Name, std::vector<TZefaMemoryDataView::TColumn> Columns,
                         const std::vector<std::vector<std::string>>& Rows, TComponent* Owner = nullptr) {
  auto v = MakeOwned<TZefaMemoryDataView>(Owner);
  v->SetName(Name);
  v->SetTable(std::move(Columns), Rows);
  CreateMemoryFields(v.get());
  return v;
}

// A one-column integer view over 1..Count.
inline TViewPtr Numbers(int Count) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= Count; ++i) rows.push_back({std::to_string(i)});
  return MakeView("Nums", {{"N", dtInteger}}, rows);
}

}  // namespace zefa::testing
