// Rows of a data link's data sets, as the command-line clients print them:
// what the driver tests compare with the clients' answers.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/data/links/link.h"

namespace zefa::testing {

using TRows = std::vector<std::vector<std::string>>;

// The rows left in a data set, "<null>" for null; each value also read in
// place (StringView, BytesView), which must give the same.
inline TRows Rows(TILDataSet* ds) {
  TRows rows;
  for (; !ds->Eof(); ds->Next()) {
    rows.emplace_back();
    for (int i = 0; i < ds->FieldCount(); ++i) {
      const TILField* f = ds->Field(i);
      // What a reader takes in place is what it would copy.
      const std::string text = f->AsString(), bytes = f->AsBytes();
      EXPECT_EQ(f->StringView(), text) << f->FieldName() << " in row " << rows.size();
      EXPECT_EQ(f->BytesView(), bytes) << f->FieldName() << " in row " << rows.size();
      if (f->DisplayIsString()) {
        EXPECT_EQ(f->DisplayText(), text) << f->FieldName() << " in row " << rows.size();
      }
      rows.back().push_back(f->IsNull() ? "<null>" : text);
    }
  }
  return rows;
}

// Every row of a query through the link.
inline TRows Read(TILLink& link, const std::string& sql, TStrings* params = nullptr) {
  TOwned<TILDataSet> ds(link.CreateDataSet(sql, true, params));
  return Rows(ds.get());
}

}  // namespace zefa::testing
