// A query builder engine without a database: the fixture's tables and
// fields, for the tests and the layout text's fuzz target.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "designer/tools/query_builder/query_builder_engine.h"

namespace zefa::designer::qbtest {

// The fixture's tables as a link lists them, their fields upper-case as
// some back ends report them.
inline const std::vector<std::pair<std::string, std::vector<std::string>>>& FixtureTables() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> t = {
      {"CUSTOMER", {"CUSTNO", "NAME", "COUNTRY"}},
      {"COUNTRY", {"CODE", "NAME"}},
      {"ORDERS", {"ORDERNO", "CUSTNO", "TOTAL"}},
      {"ITEMS", {"ITEMNO", "ORDERNO", "QTY", "PRICE"}},
      {"\"Order Details\"", {"ORDERNO", "LINE", "NOTE"}},
  };
  return t;
}

class TFakeEngine : public TOQBEngine {
 public:
  using TOQBEngine::TOQBEngine;
  std::vector<std::pair<std::string, std::vector<std::string>>> Tables = FixtureTables();
  int TableReads = 0, CloseCount = 0;
  std::string LastSQL;

  void SetQuerySQL(const std::string& SQL, TStrings*) override { LastSQL = SQL; }
  void ReadTableList() override {
    ++TableReads;
    TableList.Clear();
    for (const auto& t : Tables) TableList.Add(t.first);
  }
  void ReadFieldList(const std::string& TableName) override {
    for (const auto& t : Tables)
      if (t.first == TableName) {
        FieldList.Clear();
        FieldList.Add("*");
        for (const auto& f : t.second) FieldList.Add(f);
        return;
      }
    throw std::runtime_error("no such table: " + TableName);
  }
  void CloseConnection() override { ++CloseCount; }
  TILDataSet* ResultDataSet() override { return nullptr; }
  void OpenResultQuery() override {}
  void CloseResultQuery() override {}
};

}  // namespace zefa::designer::qbtest
