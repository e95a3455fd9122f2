#include "designer/tools/query_builder/query_builder_engine.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "runtime/classes/text_utils.h"
#include "runtime/data/data_view.h"
#include "runtime/data/links/link.h"
#include "runtime/model/data_objects.h"

namespace zefa::designer {

const std::array<TOQBWord, 4> OQBSorts = {{{"", ""}, {"", "No Sort"}, {"Asc", "Ascending"}, {"Desc", "Descending"}}};
const std::array<TOQBWord, 7> OQBFunctions = {{{"", ""},
                                               {"", "No function"},
                                               {"Avg", "Average"},
                                               {"Count", "Count"},
                                               {"Max", "Maximum"},
                                               {"Min", "Minimum"},
                                               {"Sum", "Sum"}}};
const std::array<TOQBWord, 6> OQBOperators = {{{"=", "="}, {"<", "<"}, {">", ">"}, {"<=", "<="}, {">=", ">="}, {"<>", "<>"}}};
const std::array<TOQBWord, 4> OQBJoins = {{{"", "Inner"},
                                           {" LEFT OUTER JOIN ", "Left Outer"},
                                           {" RIGHT OUTER JOIN ", "Right Outer"},
                                           {" FULL OUTER JOIN ", "Full Outer"}}};

TOQBBox* TOQBQueryModel::FindTable(const std::string& Name) const {
  for (auto it = Boxes.rbegin(); it != Boxes.rend(); ++it)
    if ((*it)->TableName == Name) return it->get();
  return nullptr;
}

void TOQBQueryModel::Clear() {
  Links.clear();
  Boxes.clear();
  Columns.clear();
}

std::string OQBLower(const std::string& S) {
  std::string r = S;
  bool quoted = false;
  for (char& c : r) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

namespace {

// Characters as code points: a continuation byte starts none.
std::size_t CharLength(const std::string& S) {
  return static_cast<std::size_t>(
      std::count_if(S.begin(), S.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first character of a table name, the one inside the quotes for a
// quoted name, as a whole UTF-8 sequence.
std::string AliasStem(const std::string& Name) {
  std::size_t i = 0;
  if (Name.size() > 1 && Name[0] == '"') i = 1;
  if (i >= Name.size()) return Name.substr(0, 1);
  std::size_t j = i + 1;
  while (j < Name.size() && (static_cast<unsigned char>(Name[j]) & 0xC0) == 0x80) ++j;
  return Name.substr(i, j - i);
}

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

ZF_DEFINE_CLASS(TOQBEngine, TComponent, "query_builder_engine")

TOQBEngine::TOQBEngine(TComponent* AOwner) : TComponent(AOwner) {}

void TOQBEngine::beforeDestruction() {
  Dialog = nullptr;
  ParamContext = nullptr;
  TComponent::beforeDestruction();
}

void TOQBEngine::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == Dialog) {
    Dialog = nullptr;
    ParamContext = nullptr;
  }
}

void TOQBEngine::SetDatabaseName(const std::string& Name) {
  TableList.Clear();
  databaseName_ = Name;
  if (TILDataSet* ds = ResultDataSet(); ds && ds->Active()) ds->Close();
}

void TOQBEngine::MakeTableAliases() {
  AliasList.Clear();
  // Taken aliases and, per initial, the last number tried: a schema whose
  // tables share one initial costs one step per table, not a search of all
  // aliases so far for every number.
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, int> next;
  for (int i = 0; i < TableList.Count(); ++i) {
    const std::string stem = AliasStem(TableList[i]);
    const std::string key = AsciiUpper(stem);
    std::string alias = stem;
    if (taken.count(key)) {
      int& n = next[key];
      if (n < 2) n = 2;
      while (taken.count(key + std::to_string(n))) ++n;
      alias = stem + std::to_string(n);
      ++n;
    }
    taken.insert(AsciiUpper(alias));
    AliasList.Add(alias);
  }
}

std::string TOQBEngine::AliasOf(const std::string& TableName) const {
  const int i = TableList.IndexOf(TableName);
  if (i < 0 || i >= AliasList.Count()) return TableName;
  return AliasList[i];
}

void TOQBEngine::GenerateSQL(std::string& Text) {
  SQLLines.Clear();
  auto section = [this](const char* Keyword, const TStringList& Items, const char* Sep,
                        const TStringList* Funcs) {
    std::string line = Keyword;
    for (int i = 0; i < Items.Count(); ++i) {
      const bool last = i == Items.Count() - 1;
      if (Funcs && !(*Funcs)[i].empty())
        line += (*Funcs)[i] + "(" + Items[i] + ")";
      else
        line += Items[i];
      if (!last) line += Sep;
      if (CharLength(line) > 70 || last) {
        SQLLines.Add(line);
        line = "  ";
      }
    }
  };
  section("SELECT  ", Columns, ", ", &Functions);
  section("FROM  ", FromItems, ", ", nullptr);
  section("WHERE  ", WhereItems, " AND ", nullptr);
  section("GROUP BY  ", GroupItems, ", ", nullptr);
  section("ORDER BY  ", OrderItems, ", ", nullptr);
  Text.clear();
  for (int i = 0; i < SQLLines.Count(); ++i) Text += SQLLines[i] + "\r\n";
}

void TOQBEngine::EvaluateParams(TStrings* Lines) {
  TZefaComponent* component = ParamContext ? ParamContext() : nullptr;
  for (int i = 0; i < Lines->Count();) {
    const std::string& line = (*Lines)[i];
    const std::size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const TParamText result = ProcessParamStr(component, value);
    if (result.Text.empty()) {
      Lines->Delete(i);
      continue;
    }
    Lines->Put(i, name + "=" + result.Text);
    // A value read from data goes into the query as a value, never as SQL.
    Lines->PutObject(i, result.Kind == TParamKind::Sql ? nullptr : ParamKindTag(result.Kind));
    ++i;
  }
}

namespace {

// One item of FROM made of joins: its first table and the tables joined to
// it, each with its join text and ON condition.
struct TJoinItem {
  std::string Head;
  struct TStep {
    std::string Join, Table, On;
  };
  std::vector<TStep> Steps;
  std::vector<std::string> Keys;  // Keys[0] the head, Keys[k] joined by Steps[k-1]

  std::string Text() const {
    std::string r = Head;
    for (const TStep& s : Steps) r += s.Join + s.Table + " ON " + s.On;
    return r;
  }
  int Position(const std::string& Key) const {
    for (std::size_t k = 0; k < Keys.size(); ++k)
      if (Keys[k] == Key) return static_cast<int>(k);
    return -1;
  }
};

}  // namespace

std::string TOQBEngine::BuildAutoSQL(const TOQBQueryModel& Model) {
  Columns.Clear();
  Functions.Clear();
  FromItems.Clear();
  WhereItems.Clear();
  GroupItems.Clear();
  OrderItems.Clear();

  auto tbl = [this](const TOQBColumn& c) { return UseTableAliases ? AliasOf(c.Table) : c.Table; };
  auto boxAlias = [](const TOQBBox* b) { return b->Alias.empty() ? b->TableName : b->Alias; };
  auto key = [&](const TOQBBox* b) { return OQBLower(UseTableAliases ? boxAlias(b) : b->TableName); };

  // Columns: stars first, then the others not covered by their table's star.
  const int n = static_cast<int>(Model.Columns.size());
  std::vector<int> selectPos(n, -1);
  TStringList scratch;
  bool anyStar = false;
  auto addColumn = [&](int c) {
    const TOQBColumn& col = Model.Columns[c];
    selectPos[c] = scratch.Count();
    scratch.Add(OQBLower(tbl(col) + "." + col.Field));
    Functions.Add(AsciiUpper(col.Function));
  };
  for (int c = 0; c < n; ++c)
    if (Model.Columns[c].Show == "Show" && Model.Columns[c].Field == "*") {
      addColumn(c);
      anyStar = true;
    }
  for (int c = 0; c < n; ++c) {
    const TOQBColumn& col = Model.Columns[c];
    if (col.Show != "Show" || col.Field == "*") continue;
    if (scratch.IndexOf(OQBLower(tbl(col) + ".*")) >= 0) continue;
    addColumn(c);
  }
  Columns.Assign(&scratch);

  // Outer joins. A table is in FROM once: a link reaching a table already
  // joined extends that table's item; one whose two tables are both joined
  // already adds its condition to the item that holds both, or goes to
  // WHERE when they are in separate items.
  std::vector<TJoinItem> joins;
  auto findJoin = [&](const std::string& k) -> int {
    for (std::size_t j = 0; j < joins.size(); ++j)
      if (joins[j].Position(k) >= 0) return static_cast<int>(j);
    return -1;
  };
  auto tableExpr = [&](const TOQBBox* b) {
    return UseTableAliases ? OQBLower(b->TableName) + " " + key(b) : key(b);
  };
  for (const auto& link : Model.Links) {
    if (link->JoinType < 1 || link->JoinType > 3) continue;
    const std::string t1 = key(link->Box1), t2 = key(link->Box2);
    const std::string on = t1 + "." + OQBLower(link->FieldName1) + OQBOperators[link->Operator].Word + t2 + "." +
                           OQBLower(link->FieldName2);
    std::string join = OQBJoins[link->JoinType].Word;
    const int j1 = findJoin(t1), j2 = findJoin(t2);
    if (j1 < 0 && j2 < 0) {
      TJoinItem item;
      item.Head = tableExpr(link->Box1);
      item.Steps.push_back({join, tableExpr(link->Box2), on});
      item.Keys = {t1, t2};
      joins.push_back(std::move(item));
    } else if (j1 >= 0 && j2 < 0) {
      joins[j1].Steps.push_back({join, tableExpr(link->Box2), on});
      joins[j1].Keys.push_back(t2);
    } else if (j1 < 0) {
      // The new table is the link's first: the join reads from the other side.
      if (link->JoinType == 1)
        join = OQBJoins[2].Word;
      else if (link->JoinType == 2)
        join = OQBJoins[1].Word;
      joins[j2].Steps.push_back({join, tableExpr(link->Box1), on});
      joins[j2].Keys.push_back(t1);
    } else if (j1 == j2) {
      const int later = std::max(joins[j1].Position(t1), joins[j1].Position(t2));
      joins[j1].Steps[later - 1].On += " AND " + on;
    } else {
      WhereItems.Add(on);
    }
  }
  TStringList plain;
  for (const auto& box : Model.Boxes) {
    if (findJoin(key(box.get())) >= 0) continue;
    const std::string item = tableExpr(box.get());
    if (plain.IndexOf(item) < 0) plain.Add(item);
  }
  for (const TJoinItem& item : joins) FromItems.Add(item.Text());
  FromItems.AddStrings(plain);

  // Inner joins; the conditions of outer links between separate join items
  // follow them.
  TStringList where;
  auto name = [this](const TOQBBox* b) { return UseTableAliases && !b->Alias.empty() ? b->Alias : b->TableName; };
  for (const auto& link : Model.Links)
    if (link->JoinType == 0)
      where.Add(OQBLower(name(link->Box1) + "." + link->FieldName1 + OQBOperators[link->Operator].Word +
                         name(link->Box2) + "." + link->FieldName2));
  where.AddStrings(WhereItems);
  WhereItems.Assign(&where);

  for (const TOQBColumn& col : Model.Columns)
    if (!col.Group.empty()) GroupItems.Add(OQBLower(tbl(col) + "." + col.Field));

  // A sorted column with a function is ordered by its place in the SELECT
  // list, which is its grid number only when no column before it is hidden
  // or moved; where the list has a star (many columns) or lacks the column,
  // by its expression.
  for (int c = 0; c < n; ++c) {
    const TOQBColumn& col = Model.Columns[c];
    if (col.Sort.empty()) continue;
    std::string item;
    if (col.Function.empty())
      item = OQBLower(tbl(col) + "." + col.Field);
    else if (selectPos[c] >= 0 && !anyStar)
      item = std::to_string(selectPos[c] + 1);
    else
      item = AsciiUpper(col.Function) + "(" + OQBLower(tbl(col) + "." + col.Field) + ")";
    if (col.Sort == "Desc") item += " DESC";
    OrderItems.Add(item);
  }

  std::string text;
  GenerateSQL(text);
  return text;
}

}  // namespace zefa::designer
