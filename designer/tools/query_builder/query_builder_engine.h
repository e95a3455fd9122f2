// The query builder's engine: the database's table and field lists, the
// table aliases, the statement lists and the generated SELECT text; and the
// query model (table boxes, links between their fields, the column grid)
// that the builder's layout page edits and the generator reads. Nothing here
// knows widgets.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/classes/component.h"
#include "runtime/classes/string_list.h"

namespace zefa {
class TILDataSet;
class TZefaBaseDataView;
class TZefaComponent;
}  // namespace zefa

namespace zefa::designer {

// One entry of a word table: the text written into grid cells and SQL, and
// the caption of its menu item (empty where the table has no menu).
struct TOQBWord {
  const char* Word;
  const char* MenuItem;
};

// The four word tables, read by the menus, the generator and the layout
// text alike. Sorts and functions are indexed by their menu tags (1 up; 0
// unused), operators and join types by their stored numbers.
extern const std::array<TOQBWord, 4> OQBSorts;      // 1 "", 2 "Asc", 3 "Desc"
extern const std::array<TOQBWord, 7> OQBFunctions;  // 1 "", 2 "Avg" .. 6 "Sum"
extern const std::array<TOQBWord, 6> OQBOperators;  // 0 "=" .. 5 "<>"
extern const std::array<TOQBWord, 4> OQBJoins;      // 0 inner (WHERE), 1 LEFT .. 3 FULL

// ---- The query model --------------------------------------------------------

struct TOQBBox {
  std::string TableName;
  std::string Alias;
  std::vector<std::string> Fields;  // "*" first
  std::vector<bool> Checked;        // one per entry of Fields
  int Top = 0, Left = 0, Width = 0, Height = 0;
};

struct TOQBLinkData {
  virtual ~TOQBLinkData() = default;
  TOQBBox* Box1 = nullptr;
  TOQBBox* Box2 = nullptr;
  int Index1 = 0, Index2 = 0;
  std::string FieldName1, FieldName2;
  int Operator = 0;  // OQBOperators
  int JoinType = 0;  // OQBJoins
};

struct TOQBColumn {
  std::string Field, Table, Show, Sort, Function, Group;
};

// Boxes and links each in creation order; columns numbered from 1 in the
// builder's terms (index 0 here). An Empty grid has one blank column.
struct TOQBQueryModel {
  std::vector<std::unique_ptr<TOQBBox>> Boxes;
  std::vector<std::unique_ptr<TOQBLinkData>> Links;
  std::vector<TOQBColumn> Columns;

  bool GridEmpty() const { return Columns.empty(); }
  TOQBBox* FindTable(const std::string& Name) const;  // exact, last first
  void Clear();
};

// ---- The engine -------------------------------------------------------------

class TOQBEngine : public TComponent {
  ZF_CLASS(TOQBEngine)
 public:
  explicit TOQBEngine(TComponent* AOwner);
  void beforeDestruction() override;

  const std::string& GetDatabaseName() const { return databaseName_; }
  bool ShowSystemTables = false;
  TStringList TableList;
  TStringList AliasList;
  TStringList FieldList;
  TStringList SQLLines;
  TStringList Columns;
  TStringList Functions;
  TStringList FromItems;
  TStringList WhereItems;
  TStringList GroupItems;
  TStringList OrderItems;
  bool UseTableAliases = true;
  // The dialog the engine serves and the data view in whose context that
  // dialog's parameter values are evaluated; the dialog sets and clears both.
  TComponent* Dialog = nullptr;
  std::function<TZefaComponent*()> ParamContext;

  // In slot order.
  virtual void SetDatabaseName(const std::string& Name);
  virtual void SetQuerySQL(const std::string& SQL, TStrings* Params) = 0;
  virtual void MakeTableAliases();
  virtual void ReadTableList() = 0;
  virtual void ReadFieldList(const std::string& TableName) = 0;
  virtual void GenerateSQL(std::string& Text);
  virtual void CloseConnection() = 0;
  virtual TILDataSet* ResultDataSet() = 0;
  virtual void OpenResultQuery() = 0;
  virtual void CloseResultQuery() = 0;

  // Each value replaced by its evaluation in the dialog's data view; a line
  // whose value comes out empty is removed.
  void EvaluateParams(TStrings* Lines);

  // The alias of a table name (its own name when it is not in TableList).
  std::string AliasOf(const std::string& TableName) const;

  // Fills the statement lists from the model and generates the text.
  std::string BuildAutoSQL(const TOQBQueryModel& Model);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  std::string databaseName_;
};

// Lower-cases the text outside double-quoted names: a quoted name keeps its
// case, which the back ends compare with.
std::string OQBLower(const std::string& S);

}  // namespace zefa::designer
