// The program's property editors of data views and databases: the SQL of an
// SQL data view, edited in the query builder, and a database's link type,
// chosen from the link types of the loaded drivers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "runtime/model/property_editors.h"

namespace zefa {
class TZefaDatabase;
class TZefaSQLDataView;
}

namespace zefa::designer {

// What the query builder edits: the SQL text, its layout and the parameter
// lines of the view, with the view's database as the source of tables.
struct TQueryBuilderRequest {
  TZefaSQLDataView* Component = nullptr;
  TZefaDatabase* Database = nullptr;
  std::string SQLText;
  std::string LayoutText;
  std::vector<std::string> ParamLines;
};
// The query builder's dialog: true when the user confirmed. Set by the
// query builder's unit; without it the SQL editor says it is missing.
extern std::function<bool(TQueryBuilderRequest& Request)> ExecuteQueryBuilderProc;

class TZefaSQLPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaSQLPropertyEditor)
 public:
  TZefaSQLPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paReadOnly; }
  void Edit() override;
};

class TZefaLinkTypePropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaLinkTypePropertyEditor)
 public:
  TZefaLinkTypePropertyEditor() = default;
  uint8_t GetAttributes() override { return paValueList | paReadOnly; }
  void GetValues(TStrings* Strings) override;
};

// Register procedure (group "ZFCL").
void RegisterSQLPropertyEditors();

}  // namespace zefa::designer
