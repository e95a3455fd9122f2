// Rows of a data link's data sets, as the command-line clients print them:
// what the driver tests compare with the clients' answers.
#pragma once
#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/data/links/link.h"

namespace zefa::testing {

using TRows = std::vector<std::vector<std::string>>;

// The rows left in a data set, "<null>" for null.
inline TRows Rows(TILDataSet* ds) {
  TRows rows;
  for (; !ds->Eof(); ds->Next()) {
    rows.emplace_back();
    for (int i = 0; i < ds->FieldCount(); ++i)
      rows.back().push_back(ds->Field(i)->IsNull() ? "<null>" : ds->Field(i)->AsString());
  }
  return rows;
}

// Every row of a query through the link.
inline TRows Read(TILLink& link, const std::string& sql, TStrings* params = nullptr) {
  TOwned<TILDataSet> ds(link.CreateDataSet(sql, true, params));
  return Rows(ds.get());
}

}  // namespace zefa::testing
